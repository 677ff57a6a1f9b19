#pragma once

/*
    The check a restored state document's values pass before the parameter tree reads them: a
    value of one of our parameters must be a plain, finite decimal number.

    Included by the plug-in's source unit (and by the tests of these checks and the XML fuzz
    target); everything here has internal linkage, so each copy stays private to its unit.
*/

#include "ParameterTable.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>

namespace
{

/*  A state document is outside input. A PARAM child naming one of our parameters whose value is
    not a finite number ("nan", "inf", "loud") counts as missing, so that parameter restores to
    its default instead of whatever a text-to-number conversion makes of it.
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

/** Whether a PARAM child's ID names one of our parameters: exactly, as the parameter tree reads it. */
inline bool isParameterId (const juce::String& id)
{
    return std::any_of (glazewheel::parameterTable.begin(), glazewheel::parameterTable.end(),
                        [&] (const auto& row) { return id == row.id; });
}

inline void dropUnusableValues (juce::XmlElement& document)
{
    for (auto* child : document.getChildWithTagNameIterator ("PARAM"))
    {
        if (isParameterId (child->getStringAttribute ("id")) && child->hasAttribute ("value")
            && ! isFiniteNumber (child->getStringAttribute ("value")))
            child->removeAttribute ("value");
    }
}

} // namespace
