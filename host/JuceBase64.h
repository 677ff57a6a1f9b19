#pragma once

// JUCE's own text form of a block of bytes (MemoryBlock::toBase64Encoding), in which JUCE's LV2
// client stores the plug-in's state blob: the byte count, a dot, then six bits per character,
// taken from the bytes' bits in order, each byte's least significant bit first. Without JUCE, so
// that the LV2 tests and the LV2 preset writer read what a host stores as the host sees it.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace lv2host
{

inline constexpr char juceBase64Alphabet[] = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+";

inline std::string toJuceBase64 (const std::vector<std::uint8_t>& bytes)
{
    const auto numBits = bytes.size() * 8;
    std::string text = std::to_string (bytes.size()) + ".";

    for (size_t i = 0; i < numBits / 6 + 1; ++i)
    {
        unsigned value = 0;

        for (size_t k = 0; k < 6 && i * 6 + k < numBits; ++k)
            value |= ((bytes[(i * 6 + k) / 8] >> ((i * 6 + k) % 8)) & 1u) << k;

        text += juceBase64Alphabet[value];
    }

    return text;
}

/** The bytes of a text in JUCE's form; nothing if it is not in that form. */
inline std::optional<std::vector<std::uint8_t>> fromJuceBase64 (const std::string& text)
{
    const auto dot = text.find ('.');

    if (dot == std::string::npos || dot == 0 || text.find_first_not_of ("0123456789") != dot)
        return std::nullopt;

    std::vector<std::uint8_t> bytes (std::stoul (text.substr (0, dot)));
    size_t bit = 0;

    for (size_t i = dot + 1; i < text.size(); ++i, bit += 6)
    {
        const auto* at = std::char_traits<char>::find (juceBase64Alphabet, 64, text[i]);

        if (at == nullptr)
            return std::nullopt;

        for (size_t k = 0; k < 6 && (bit + k) / 8 < bytes.size(); ++k)
            bytes[(bit + k) / 8] |= (std::uint8_t) ((((unsigned) (at - juceBase64Alphabet) >> k) & 1u) << ((bit + k) % 8));
    }

    return bit >= bytes.size() * 8 ? std::optional (bytes) : std::nullopt;
}

} // namespace lv2host
