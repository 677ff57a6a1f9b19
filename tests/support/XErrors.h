#pragma once

// Like any X host, the test programs that open windows handle X errors instead of letting Xlib end
// the process. Under a bare virtual server (no window manager) JUCE asks for window-manager atoms
// that do not exist, and the server answers with BadAtom; on a desktop those atoms are there. JUCE
// installs a handler of its own only in a standalone application.

#include <X11/Xlib.h>

#include <cstdio>

namespace support
{

/** Notes the error on stderr and carries on. */
inline int tolerateXError (Display*, XErrorEvent* error)
{
    std::fprintf (stderr, "X error %d (request %d) tolerated\n", (int) error->error_code, (int) error->request_code);
    return 0;
}

/** Carries on without a note: for a program that opens windows so often that the notes would bury
    its output. */
inline int ignoreXError (Display*, XErrorEvent*)
{
    return 0;
}

/** Tolerates X errors with the given handler while it lives, then puts back the one it replaced. */
class ToleratingXErrors
{
public:
    explicit ToleratingXErrors (XErrorHandler handler = tolerateXError) : previous (XSetErrorHandler (handler)) {}
    ~ToleratingXErrors() { XSetErrorHandler (previous); }

    ToleratingXErrors (const ToleratingXErrors&) = delete;
    ToleratingXErrors& operator= (const ToleratingXErrors&) = delete;

private:
    XErrorHandler previous;
};

} // namespace support
