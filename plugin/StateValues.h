#pragma once

/*
    The check a restored state document's values pass before the parameter tree reads them: a
    value of one of our parameters must be a plain, finite decimal number. And the whole reading
    of a state blob into the document that a restore hands the parameter tree, made of these
    checks and those of StateText.h.

    Included by the plug-in's source unit (and by the tests of these checks and the XML fuzz
    target); everything here has internal linkage, so each copy stays private to its unit.
*/

#include "ParameterTable.h"
#include "StateText.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <cmath>

namespace
{

/*  A state document is outside input. A child naming one of our parameters whose value is not a
    finite number ("nan", "inf", "loud") counts as missing, so that the parameter restores to its
    default instead of whatever a text-to-number conversion makes of it.
*/
inline bool isFiniteNumber (const juce::String& text)
{
    // A plain decimal number with at most a four-digit exponent: JUCE's text-to-number conversion
    // overflows its exponent arithmetic on longer ones.
    const auto trimmed = text.trim();

    if (trimmed.isEmpty() || trimmed.length() > 64)
        return false;

    auto p = trimmed.getCharPointer();
    const auto digits = [&p]
    {
        int count = 0;

        for (; juce::CharacterFunctions::isDigit (*p); ++p)
            ++count;

        return count;
    };

    if (*p == '+' || *p == '-')
        ++p;

    auto mantissaDigits = digits();

    if (*p == '.')
    {
        ++p;
        mantissaDigits += digits();
    }

    if (mantissaDigits == 0)
        return false;

    if (*p == 'e' || *p == 'E')
    {
        ++p;

        if (*p == '+' || *p == '-')
            ++p;

        const auto exponentDigits = digits();

        if (exponentDigits == 0 || exponentDigits > 4)
            return false;
    }

    if (! p.isEmpty())
        return false;

    const auto value = trimmed.getDoubleValue();
    return std::isfinite (value) && std::isfinite ((float) value);
}

/** Whether an ID names one of our parameters: exactly, as the parameter tree compares them. */
inline bool isParameterId (const juce::String& id)
{
    return std::any_of (glazewheel::parameterTable.begin(), glazewheel::parameterTable.end(),
                        [&] (const auto& row)
                        { return id == row.id; });
}

/** Drops every value of ours that is no finite number. The parameter tree reads a value from
    every child of the root whose ID names a parameter, whatever the child's tag, and it reads an
    attribute base64:value as that child's value too (a binary one, which is no number at all). */
inline void dropUnusableValues (juce::XmlElement& document)
{
    for (auto* child : document.getChildIterator())
    {
        if (! isParameterId (child->getStringAttribute ("id")))
            continue;

        child->removeAttribute ("base64:value");

        if (child->hasAttribute ("value") && ! isFiniteNumber (child->getStringAttribute ("value")))
            child->removeAttribute ("value");
    }
}

/** The document a restore hands the parameter tree, read from a state blob: none when the blob's
    text fails the checks of StateText.h (JUCE's parser never sees it then), when the parser finds
    no document in it, or when its root is not a state of the given type. Otherwise the document
    without the values that dropUnusableValues drops. */
inline std::unique_ptr<juce::XmlElement> restorableState (const void* data, int sizeInBytes, const juce::Identifier& stateType)
{
    if (! hasWellFormedText (data, sizeInBytes))
        return {};

    auto xml = juce::AudioProcessor::getXmlFromBinary (data, sizeInBytes);

    if (xml == nullptr || ! xml->hasTagName (stateType))
        return {};

    dropUnusableValues (*xml);
    return xml;
}

} // namespace
