#pragma once

// Writes pixels as a PNG file, compressed with zlib: the tests' screenshots (the editor's snapshot
// for the README, the Windows module's window under Wine). Without JUCE, whose PNG writer a build
// against Debian's JUCE leaves out of the plug-in's code (codec-stand-ins/).

#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace support
{

namespace png
{
    inline void appendBigEndian (std::vector<unsigned char>& out, uint32_t value)
    {
        for (int shift = 24; shift >= 0; shift -= 8)
            out.push_back ((unsigned char) (value >> shift));
    }

    /** One PNG chunk: length, type, data, and the CRC of type and data. */
    inline void appendChunk (std::vector<unsigned char>& out, const char* type, const std::vector<unsigned char>& data)
    {
        appendBigEndian (out, (uint32_t) data.size());
        const auto typeStart = out.size();
        out.insert (out.end(), type, type + 4);
        out.insert (out.end(), data.begin(), data.end());
        appendBigEndian (out, (uint32_t) crc32 (0, out.data() + typeStart, (uInt) (out.size() - typeStart)));
    }
}

/** Writes width x height pixels, each 0xAARRGGBB (not premultiplied) as argbAt (x, y) gives it,
    as an 8-bit RGBA PNG when withAlpha and as RGB otherwise. False when any step fails. */
template <typename ArgbAt>
bool writePng (const std::string& path, int width, int height, bool withAlpha, ArgbAt&& argbAt)
{
    std::vector<unsigned char> header;
    png::appendBigEndian (header, (uint32_t) width);
    png::appendBigEndian (header, (uint32_t) height);
    header.insert (header.end(), { 8, (unsigned char) (withAlpha ? 6 : 2), 0, 0, 0 }); // 8 bits, RGB(A), deflate, no filtering, no interlace

    // Every row starts with filter type 0 (none).
    std::vector<unsigned char> raw;

    for (int y = 0; y < height; ++y)
    {
        raw.push_back (0);

        for (int x = 0; x < width; ++x)
        {
            const uint32_t p = argbAt (x, y);
            raw.insert (raw.end(), { (unsigned char) (p >> 16), (unsigned char) (p >> 8), (unsigned char) p });

            if (withAlpha)
                raw.push_back ((unsigned char) (p >> 24));
        }
    }

    auto compressedSize = compressBound ((uLong) raw.size());
    std::vector<unsigned char> compressed (compressedSize);

    if (compress2 (compressed.data(), &compressedSize, raw.data(), (uLong) raw.size(), 9) != Z_OK)
        return false;

    compressed.resize (compressedSize);

    std::vector<unsigned char> bytes { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n' };
    png::appendChunk (bytes, "IHDR", header);
    png::appendChunk (bytes, "IDAT", compressed);
    png::appendChunk (bytes, "IEND", {});

    auto* file = std::fopen (path.c_str(), "wb");

    if (file == nullptr)
        return false;

    const auto written = std::fwrite (bytes.data(), 1, bytes.size(), file);
    return std::fclose (file) == 0 && written == bytes.size();
}

} // namespace support
