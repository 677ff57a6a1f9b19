#pragma once

// Windows only: a top-level window for a plug-in view to live in, read back pixel by pixel, and
// what a loaded DLL's headers and resources say about it.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace host
{

/** The pixels of a window's client area, as 0xRRGGBB. */
struct Capture
{
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;

    uint32_t pixelAt (int x, int y) const;

    /** Writes the capture as an 8-bit RGB PNG. */
    bool writePng (const std::string& path) const;
};

/** The largest difference of any one colour channel between two 0xRRGGBB colours. */
int channelDistance (uint32_t a, uint32_t b);

class TestWindow
{
public:
    TestWindow (int clientWidth, int clientHeight);
    ~TestWindow();

    TestWindow (const TestWindow&) = delete;
    TestWindow& operator= (const TestWindow&) = delete;

    bool isValid() const noexcept { return window != nullptr; }
    void* handle() const noexcept { return window; }

    Capture capture() const;
    bool hasChildWindow() const;

    /** Posts left-button mouse input to the window's first child (a plug-in view's own window),
        at a point of its client area, as Windows posts a user's. */
    enum class Mouse
    {
        press,
        dragTo,
        release
    };
    bool postMouse (Mouse action, int x, int y) const;

private:
    void* window = nullptr;
};

//==============================================================================
/** The names a loaded DLL exports, in the export directory's order, and the DLL name recorded there. */
struct Exports
{
    std::string dllName;
    uint32_t numFunctions = 0;
    std::vector<std::string> names;
};

Exports exportsOf (void* module);

/** The version resource (type 16, ID 1) of a loaded DLL. */
struct VersionResource
{
    bool found = false;
    uint32_t fileVersionMS = 0, fileVersionLS = 0, productVersionMS = 0, productVersionLS = 0;
    uint32_t flagsMask = 0, flags = 0, os = 0, type = 0, subtype = 0;

    /** String blocks by name ("040904E4"), each with its keys and values in order. */
    std::map<std::string, std::vector<std::pair<std::string, std::string>>> stringTables;

    /** The "Translation" entries of VarFileInfo: language, code page. */
    std::vector<std::pair<uint16_t, uint16_t>> translations;
};

VersionResource versionResourceOf (void* module);

/** A resource's bytes as text, or nothing when the DLL has no such resource. */
std::string resourceText (void* module, int type, int id);

} // namespace host
