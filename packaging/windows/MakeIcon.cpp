/*
    glazewheel-make-icon: writes the Windows installer's icon, Glazewheel's glazed donut as the
    editor paints it, at the sizes that Windows shows an installer and an uninstall entry in.

        glazewheel-make-icon OUTPUT.ico

    Each size is painted by JUCE's software renderer onto a transparent square and stored as a
    32-bit BGRA bitmap with its transparency mask, the form that every Windows version and makensis
    read (the plug-in's code, which this tool uses, has no PNG writer: codec-stand-ins/). The same
    build writes the same bytes. The file appears whole or not at all.
*/

#include "plugin/DonutEditor.h"

#include <array>
#include <cstdio>
#include <vector>

namespace
{

constexpr std::array<int, 4> iconSizes { 16, 32, 48, 256 };

// The square of the window that an icon shows: the dough's bounds with a little room round them.
constexpr float margin = 2.0f;

juce::Image paintIcon (int size)
{
    juce::Image image (juce::Image::ARGB, size, size, true, juce::SoftwareImageType());
    const auto shown = Artwork::doughOuter.expanded (margin);
    const auto side = juce::jmax (shown.getWidth(), shown.getHeight());
    const auto half = (float) size / 2.0f;

    {
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::translation (-shown.getCentreX(), -shown.getCentreY())
                            .scaled ((float) size / side)
                            .translated (half, half));
        DonutEditor::paintDonut (g);
    }

    return image;
}

// ICO's numbers are little-endian, as JUCE's streams write them.
constexpr int directoryBytes = 6, entryBytes = 16, bitmapHeaderBytes = 40;

int maskRowBytes (int size) { return (size + 31) / 32 * 4; }
int imageBytes (int size) { return bitmapHeaderBytes + size * size * 4 + size * maskRowBytes (size); }

/** One image: its bitmap header (twice the height: the colours, then the mask), the rows of
    pixels bottom up, each pixel blue, green, red and unpremultiplied alpha, then the mask, a bit
    per pixel that is set where the pixel is wholly transparent. */
void writeImage (juce::MemoryOutputStream& out, const juce::Image& image)
{
    const auto size = image.getWidth();
    out.writeInt (bitmapHeaderBytes);
    out.writeInt (size);
    out.writeInt (2 * size);
    out.writeShort (1);  // planes
    out.writeShort (32); // bits per pixel
    out.writeInt (0);    // uncompressed
    out.writeInt (imageBytes (size) - bitmapHeaderBytes);

    for (int i = 0; i < 4; ++i)
        out.writeInt (0); // resolution, and no palette

    for (int y = size - 1; y >= 0; --y)
    {
        for (int x = 0; x < size; ++x)
        {
            const auto c = image.getPixelAt (x, y);
            out.writeByte ((char) c.getBlue());
            out.writeByte ((char) c.getGreen());
            out.writeByte ((char) c.getRed());
            out.writeByte ((char) c.getAlpha());
        }
    }

    for (int y = size - 1; y >= 0; --y)
    {
        std::vector<juce::uint8> row ((size_t) maskRowBytes (size), 0);

        for (int x = 0; x < size; ++x)
            if (image.getPixelAt (x, y).getAlpha() == 0)
                row[(size_t) x / 8] |= (juce::uint8) (0x80 >> (x % 8));

        out.write (row.data(), row.size());
    }
}

juce::MemoryBlock makeIcon()
{
    juce::MemoryOutputStream out;
    out.writeShort (0); // reserved
    out.writeShort (1); // an icon
    out.writeShort ((short) iconSizes.size());

    auto offset = directoryBytes + entryBytes * (int) iconSizes.size();

    for (const auto size : iconSizes)
    {
        out.writeByte ((char) (size % 256)); // 256 is written as 0
        out.writeByte ((char) (size % 256));
        out.writeByte (0); // no palette
        out.writeByte (0);
        out.writeShort (1);
        out.writeShort (32);
        out.writeInt (imageBytes (size));
        out.writeInt (offset);
        offset += imageBytes (size);
    }

    for (const auto size : iconSizes)
        writeImage (out, paintIcon (size));

    jassert ((int) out.getDataSize() == offset);
    return out.getMemoryBlock();
}

} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::fputs ("usage: glazewheel-make-icon OUTPUT.ico\n"
                    "Writes Glazewheel's icon, the editor's donut at 16, 32, 48 and 256 pixels.\n",
                    stderr);
        return 2;
    }

    const auto output = juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (argv[1]));

    // The new file is renamed over the output, which would replace a link or a device with it.
    if (output.isSymbolicLink() || (output.exists() && ! output.existsAsFile()))
    {
        std::fprintf (stderr, "glazewheel-make-icon: %s is not a plain file; left as it is\n", output.getFullPathName().toRawUTF8());
        return 1;
    }

    const auto icon = makeIcon();

    // Written to a hidden file beside the output, which replaces the output only once it is
    // whole (and goes, with the temporary file, when anything fails).
    juce::TemporaryFile partial (output, juce::TemporaryFile::useHiddenFile);
    auto written = false;

    {
        juce::FileOutputStream stream (partial.getFile());
        written = stream.openedOk() && stream.write (icon.getData(), icon.getSize());
        stream.flush();
        written = written && stream.getStatus().wasOk();
    }

    if (! written || partial.getFile().getSize() != (juce::int64) icon.getSize() || ! partial.overwriteTargetFileWithTemporary())
    {
        std::fprintf (stderr, "glazewheel-make-icon: could not write %s\n", output.getFullPathName().toRawUTF8());
        return 1;
    }

    return 0;
}
