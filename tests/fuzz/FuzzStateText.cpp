// libFuzzer target: arbitrary bytes as a processor state blob, read as the plug-in reads one on a
// restore (restorableState in plugin/StateValues.h: the text checks of plugin/StateText.h, JUCE's
// XML parser, the root's tag, the value checks), without the processor. Whatever arrives, nothing
// may crash, read outside the bytes or hang, and every value that the parameter tree would then
// read must be the text of a finite number, as the C library reads numbers.

#include "plugin/StateValues.h"

#include <juce_data_structures/juce_data_structures.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);

namespace
{

/** The processor's state type, as its saved states carry it (the seeds do too). */
const juce::Identifier stateType { "RaverIrirera" };

/** Whether strtod reads all of the text, trimmed, as a number that is finite as a float. */
bool isTextOfFiniteFloat (const juce::String& text)
{
    const auto trimmed = text.trim().toStdString();

    if (trimmed.empty())
        return false;

    char* end = nullptr;
    const auto value = std::strtod (trimmed.c_str(), &end);
    return end == trimmed.c_str() + trimmed.size() && std::isfinite ((float) value);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto sizeInBytes = (int) std::min (size, (size_t) std::numeric_limits<int>::max());
    const auto xml = restorableState (data, sizeInBytes, stateType);

    if (xml == nullptr)
        return 0;

    // What the parameter tree then reads, as it reads it: the value of every child whose ID names
    // a parameter.
    for (const auto& child : juce::ValueTree::fromXml (*xml))
    {
        if (! isParameterId (child.getProperty ("id").toString()) || ! child.hasProperty ("value"))
            continue;

        const auto& value = child.getProperty ("value");

        if (! value.isString() || ! isTextOfFiniteFloat (value.toString()))
            std::abort();
    }

    return 0;
}
