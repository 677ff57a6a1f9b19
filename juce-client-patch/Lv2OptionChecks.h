#pragma once

/*
    How the build's copy of JUCE's LV2 client (Lv2Edits.cmake) reads the host's
    maximum block length, which it needs to make an instance at all.

    JUCE reads the option only as an atom of its type's own size (an atom:Int of 4 bytes, an
    atom:Long of 8, ...) and otherwise refuses to instantiate. Debian's Audacity 3.2 gives it as an
    atom:Int 8 bytes long, holding a 64-bit integer, so JUCE refused every instance there and
    Audacity listed the plug-in as incompatible. This reads that form too, as the 64-bit integer it
    holds; every other form is read as JUCE reads it.
*/

#include <cstdint>
#include <cstring>
#include <limits>

namespace Lv2OptionChecks
{

/** The option's block length, as JUCE's parser reads it or in the 64-bit atom:Int form. */
template <typename Parser>
auto maxBlockLength (const Parser& parser, const LV2_Options_Option* option, LV2_URID atomInt)
{
    auto length = parser.template parseNumericOption<std::int64_t> (option);

    if (! length.hasValue() && option != nullptr && option->value != nullptr && option->type == atomInt && option->size == sizeof (std::int64_t))
    {
        std::int64_t value = 0;
        std::memcpy (&value, option->value, sizeof (value));

        if (value > 0 && value <= std::numeric_limits<int>::max())
            length = value;
    }

    return length;
}

} // namespace Lv2OptionChecks
