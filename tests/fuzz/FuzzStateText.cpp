// libFuzzer target: arbitrary bytes as a processor state blob, through the checks a restore makes
// before JUCE's XML parser sees the text (plugin/StateText.h), the parser, and the value checks
// (plugin/StateValues.h), without the processor. Whatever arrives, nothing may crash, read outside
// the bytes or hang, and every value that the parameter tree would read must be a finite number.

#include "plugin/StateText.h"
#include "plugin/StateValues.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <cstdlib>
#include <limits>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto sizeInBytes = (int) std::min (size, (size_t) std::numeric_limits<int>::max());

    if (! hasWellFormedText (data, sizeInBytes))
        return 0;

    auto xml = juce::AudioProcessor::getXmlFromBinary (data, sizeInBytes);

    if (xml == nullptr)
        return 0;

    dropUnusableValues (*xml);

    // What the parameter tree then reads, as it reads it: the value of every child whose ID names
    // a parameter, which must be text of a finite number.
    for (const auto& child : juce::ValueTree::fromXml (*xml))
    {
        if (! isParameterId (child.getProperty ("id").toString()) || ! child.hasProperty ("value"))
            continue;

        const auto value = child.getProperty ("value");

        if (! value.isString() || ! std::isfinite ((float) value))
            std::abort();
    }

    return 0;
}
