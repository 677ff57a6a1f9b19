/*
 * Opens a desktop window that can hold a plug-in view, reads back what the screen shows there, and
 * picks apart a DLL that is already mapped into the process. A capture copies screen pixels into
 * its own vector, so it outlives the window, and the pixel lookups and the PNG writer work on that
 * copy. The DLL readers take the module handle as the image's base address and follow its headers
 * or resources in place. They copy what they find into strings and numbers, so their results stay
 * usable after the module is unloaded, but the module must be loaded during the call.
 */
#include "WindowsSupport.h"

#ifndef NOMINMAX
 #define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#if GLAZEWHEEL_PNG_SCREENSHOTS
 #include "tests/support/PngFile.h" // the tests' own PNG writer, for the window captures
#endif

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace host
{

uint32_t Capture::pixelAt (int x, int y) const
{
    // Points outside the capture read as black, so callers can probe near an edge without checking
    // the size first.
    if (x < 0 || y < 0 || x >= width || y >= height)
        return 0;

    // Rows are stored top to bottom without padding: in a capture 4 pixels wide, (1, 2) is index 2
    // * 4 + 1 = 9.
    return pixels[(size_t) y * (size_t) width + (size_t) x];
}

int channelDistance (uint32_t a, uint32_t b)
{
    int largest = 0;

    // Each channel becomes an int before the subtraction, since an unsigned difference would wrap.
    // For 0x102030 and 0x122820 the blue, green and red differences are 16, 8 and 2, so the answer
    // is 16.
    for (int shift = 0; shift < 24; shift += 8)
        largest = std::max (largest, std::abs ((int) ((a >> shift) & 0xff) - (int) ((b >> shift) & 0xff)));

    return largest;
}

#if GLAZEWHEEL_PNG_SCREENSHOTS
bool Capture::writePng (const std::string& path) const
{
    return support::writePng (path, width, height, false, [this] (int x, int y)
                              { return pixelAt (x, y); });
}
#else
bool Capture::writePng (const std::string&) const
{
    return false; // built without zlib
}
#endif

//==============================================================================
TestWindow::TestWindow (int clientWidth, int clientHeight)
{
    const auto* className = L"GlazewheelTestHostWindow";

    WNDCLASSEXW windowClass {};
    windowClass.cbSize = sizeof (windowClass);
    windowClass.lpfnWndProc = DefWindowProcW;
    windowClass.hInstance = GetModuleHandleW (nullptr);
    windowClass.lpszClassName = className;
    RegisterClassExW (&windowClass); // fails harmlessly when a previous window registered it

    // Clipping children keeps this window's own background painting from drawing over the
    // plug-in's child window.
    const DWORD style = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
    RECT bounds { 0, 0, clientWidth, clientHeight };
    // Grows the client rectangle by the borders and title bar. Left and top turn negative, so the
    // outer size has to be taken as right - left and bottom - top.
    AdjustWindowRect (&bounds, style, FALSE);

    window = CreateWindowExW (0, className, L"Glazewheel", style, 0, 0, bounds.right - bounds.left, bounds.bottom - bounds.top,
                              nullptr, nullptr, windowClass.hInstance, nullptr);

    if (window != nullptr)
    {
        ShowWindow (static_cast<HWND> (window), SW_SHOWNORMAL);
        UpdateWindow (static_cast<HWND> (window));
    }
}

TestWindow::~TestWindow()
{
    // Destroying a window also destroys its children, and Windows allows it only on the thread
    // that created the window.
    if (window != nullptr)
        DestroyWindow (static_cast<HWND> (window));
}

bool TestWindow::hasChildWindow() const
{
    return GetWindow (static_cast<HWND> (window), GW_CHILD) != nullptr;
}

// The message is posted, not sent: true means only that it was queued, and the child handles it
// once its thread's message queue is pumped. False also covers a window that has no child yet.
bool TestWindow::postMouse (Mouse action, int x, int y) const
{
    const auto child = GetWindow (static_cast<HWND> (window), GW_CHILD);
    const UINT message = action == Mouse::press ? WM_LBUTTONDOWN : (action == Mouse::dragTo ? WM_MOUSEMOVE : WM_LBUTTONUP);
    // The button state describes the moment after the event, so a press and a drag carry the left
    // button and a release carries none.
    const WPARAM buttons = action == Mouse::release ? 0 : MK_LBUTTON;
    return child != nullptr && PostMessageW (child, message, buttons, MAKELPARAM (x, y)) != 0;
}

Capture TestWindow::capture() const
{
    Capture result;
    const auto hwnd = static_cast<HWND> (window);

    RECT client {};
    GetClientRect (hwnd, &client);
    result.width = client.right;
    result.height = client.bottom;

    // What is on screen where the client area is: the editor's own child window included.
    POINT origin { 0, 0 };
    ClientToScreen (hwnd, &origin);

    // Reading from the screen rather than from the window also picks up anything that covers it,
    // so the window must be visible and unobstructed for a faithful capture.
    auto* screen = GetDC (nullptr);
    auto* memory = CreateCompatibleDC (screen);

    BITMAPINFO info {};
    info.bmiHeader.biSize = sizeof (info.bmiHeader);
    info.bmiHeader.biWidth = result.width;
    info.bmiHeader.biHeight = -result.height; // top-down rows
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;

    void* bits = nullptr;
    auto* bitmap = CreateDIBSection (memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);

    if (bitmap != nullptr && bits != nullptr)
    {
        auto* previous = SelectObject (memory, bitmap);
        BitBlt (memory, 0, 0, result.width, result.height, screen, origin.x, origin.y, SRCCOPY);
        // GDI may batch drawing calls. Without this flush the bitmap's memory could be read before
        // the copy has reached it.
        GdiFlush();

        const auto* source = static_cast<const uint32_t*> (bits);
        // At 32 bits per pixel the rows need no padding, so the whole image is one contiguous run.
        result.pixels.assign (source, source + (size_t) result.width * (size_t) result.height);

        // The top byte of a 32-bit BI_RGB pixel is unused and its content is not defined; clearing
        // it leaves plain 0xRRGGBB for comparisons.
        for (auto& p : result.pixels)
            p &= 0xffffff;

        // A bitmap cannot be deleted while it is selected into a device context, so the previous
        // one goes back first.
        SelectObject (memory, previous);
        DeleteObject (bitmap);
    }

    DeleteDC (memory);
    ReleaseDC (nullptr, screen);
    return result;
}

//==============================================================================
Exports exportsOf (void* module)
{
    Exports result;
    const auto* base = static_cast<const unsigned char*> (module);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*> (base);
    // The addresses in these headers are offsets from the image base, which works directly here
    // because the loader has already mapped the sections.
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*> (base + dos->e_lfanew);
    const auto& entry = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];

    if (entry.VirtualAddress == 0)
        return result;

    const auto* directory = reinterpret_cast<const IMAGE_EXPORT_DIRECTORY*> (base + entry.VirtualAddress);
    const auto* names = reinterpret_cast<const DWORD*> (base + directory->AddressOfNames);

    result.dllName = reinterpret_cast<const char*> (base + directory->Name);
    // This can exceed the number of names, because a function may be exported by ordinal alone.
    result.numFunctions = directory->NumberOfFunctions;

    for (DWORD i = 0; i < directory->NumberOfNames; ++i)
        result.names.emplace_back (reinterpret_cast<const char*> (base + names[i]));

    return result;
}

namespace
{
    std::string narrow (const wchar_t* text, size_t maxLength)
    {
        std::string result;

        // Yields exactly one char per UTF-16 unit, with '?' for non-ASCII ones. readVersionNode
        // relies on this to get a key's length in units from the narrowed string.
        for (size_t i = 0; i < maxLength && text[i] != 0; ++i)
            result += text[i] < 0x80 ? (char) text[i] : '?';

        return result;
    }

    /** One node of a version resource: its key, its value and its children, as the format lays
        them out (lengths in bytes, except a text value's, which counts UTF-16 units). */
    struct VersionNode
    {
        std::string key;
        bool isText = false;
        // Points into the module's resource and is not a copy, so it is valid only while the
        // module stays loaded.
        const unsigned char* value = nullptr;
        size_t valueBytes = 0;
        std::vector<VersionNode> children;
    };

    size_t alignedTo4 (size_t offset) { return (offset + 3) & ~(size_t) 3; }

    /** Reads the node at offset of a resource that starts at base; false if it does not fit. */
    bool readVersionNode (const unsigned char* base, size_t offset, size_t end, VersionNode& node)
    {
        // The fixed header is three 16-bit words: the node's whole length, its value's length and
        // its type.
        if (offset + 6 > end)
            return false;

        WORD header[3];
        std::memcpy (header, base + offset, sizeof (header));
        const size_t length = header[0], valueLength = header[1];
        node.isText = header[2] == 1;

        // The minimum of 6 also guarantees that the loop over the children moves forward with each
        // child.
        if (length < 6 || offset + length > end)
            return false;

        const auto nodeEnd = offset + length;
        auto at = offset + 6;
        const auto* key = reinterpret_cast<const wchar_t*> (base + at);
        const auto keyUnits = (nodeEnd - at) / 2;
        node.key = narrow (key, keyUnits);
        // Skips the key and its terminator, then pads to 4 bytes counted from the start of the
        // resource. For the root key "VS_VERSION_INFO" that is 6 + 2 * 16 = 38, rounded up to 40.
        at = alignedTo4 (at + 2 * (node.key.size() + 1));

        node.valueBytes = node.isText ? 2 * valueLength : valueLength;
        node.value = base + at;

        if (at + node.valueBytes > nodeEnd)
            return false;

        at = alignedTo4 (at + node.valueBytes);

        while (at < nodeEnd)
        {
            VersionNode child;

            // The child is bounded by its parent's end, not the resource's, and one malformed
            // child makes the whole tree fail.
            if (! readVersionNode (base, at, nodeEnd, child))
                return false;

            WORD childLength = 0;
            std::memcpy (&childLength, base + at, sizeof (childLength));
            node.children.push_back (std::move (child));
            // A node's length leaves out the padding after it, so the next sibling starts at the
            // rounded-up offset.
            at = alignedTo4 (at + childLength);
        }

        return true;
    }
}

VersionResource versionResourceOf (void* module)
{
    VersionResource result;
    const auto hmodule = static_cast<HMODULE> (module);
    auto* info = FindResourceW (hmodule, MAKEINTRESOURCEW (1), MAKEINTRESOURCEW (16));

    if (info == nullptr)
        return result;

    const auto* base = static_cast<const unsigned char*> (LockResource (LoadResource (hmodule, info)));
    const auto size = (size_t) SizeofResource (hmodule, info);
    VersionNode root;

    // The 52 bytes are the 13 DWORDs copied below; a shorter value would be read past its end. Any
    // failure up to the signature test returns with found still false.
    if (base == nullptr || ! readVersionNode (base, 0, size, root) || root.key != "VS_VERSION_INFO" || root.valueBytes < 52)
        return result;

    DWORD fixed[13];
    std::memcpy (fixed, root.value, sizeof (fixed));

    if (fixed[0] != 0xFEEF04BD)
        return result;

    result.found = true;
    result.fileVersionMS = fixed[2];
    result.fileVersionLS = fixed[3];
    result.productVersionMS = fixed[4];
    result.productVersionLS = fixed[5];
    result.flagsMask = fixed[6];
    result.flags = fixed[7];
    result.os = fixed[8];
    result.type = fixed[9];
    result.subtype = fixed[10];

    for (const auto& block : root.children)
    {
        if (block.key == "StringFileInfo")
        {
            for (const auto& table : block.children)
            {
                // Creates the entry even for a table without strings, so an empty block still
                // shows up by name.
                auto& strings = result.stringTables[table.key];

                for (const auto& entry : table.children)
                    strings.emplace_back (entry.key, narrow (reinterpret_cast<const wchar_t*> (entry.value), entry.valueBytes / 2));
            }
        }
        else if (block.key == "VarFileInfo")
        {
            for (const auto& variable : block.children)
            {
                if (variable.key != "Translation")
                    continue;

                // Each entry is 4 bytes, so a value of 8 bytes gives two pairs, and a trailing
                // partial entry is ignored.
                for (size_t i = 0; i + 4 <= variable.valueBytes; i += 4)
                {
                    WORD pair[2];
                    std::memcpy (pair, variable.value + i, sizeof (pair));
                    result.translations.emplace_back (pair[0], pair[1]);
                }
            }
        }
    }

    return result;
}

std::string resourceText (void* module, int type, int id)
{
    const auto hmodule = static_cast<HMODULE> (module);
    auto* info = FindResourceW (hmodule, MAKEINTRESOURCEW (id), MAKEINTRESOURCEW (type));

    if (info == nullptr)
        return {};

    const auto* bytes = static_cast<const char*> (LockResource (LoadResource (hmodule, info)));
    // Resource data has no terminator, so its length has to come from SizeofResource; embedded
    // zero bytes are kept.
    return bytes != nullptr ? std::string (bytes, SizeofResource (hmodule, info)) : std::string();
}

} // namespace host
