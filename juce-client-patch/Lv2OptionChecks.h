#pragma once

/*
    What the build's copy of JUCE's LV2 client (Lv2Edits.cmake) takes of its host's features and
    options when it makes an instance, where JUCE made none unless the host gave urid:map, the
    options and the maximum block length in JUCE's own form.

    JUCE reads the maximum block length only as an atom of its type's own size (an atom:Int of 4
    bytes, an atom:Long of 8, ...). Debian's Audacity 3.2 gives it as an atom:Int 8 bytes long,
    holding a 64-bit integer, so JUCE refused every instance there and Audacity listed the plug-in
    as incompatible. This reads that form too, as the 64-bit integer it holds; every other form is
    read as JUCE reads it. A host that states no length at all (lilv's lv2apply, which gives no
    feature whatever) gets an instance prepared for unstatedMaxBlockLength. Without the host's
    urid:map, the instance maps its URIs in a map of the plug-in's own; such a host connects no atom
    port and saves no state, where the plug-in's URIs would meet the host's.
*/

#include <cstdint>
#include <cstring>
#include <limits>
#include <map>
#include <mutex>
#include <string>

namespace Lv2OptionChecks
{

/** The block length an instance is prepared for when its host states none. */
constexpr int unstatedMaxBlockLength = 8192;

/** The data of the host's feature with the URI, or null (also when the host gives no list). */
template <typename Data>
Data findFeatureData (const LV2_Feature* const* features, const char* uri)
{
    if (features != nullptr)
        for (auto feature = features; *feature != nullptr; ++feature)
            if (std::strcmp ((*feature)->URI, uri) == 0)
                return static_cast<Data> ((*feature)->data);

    return {};
}

/** The host's urid:map, or the plug-in's own map where the host gives none. The plug-in's own
    maps every URI once, for the life of the module, and only while instances are made. */
inline const LV2_URID_Map* uridMap (const LV2_Feature* const* features)
{
    if (const auto* hostMap = findFeatureData<const LV2_URID_Map*> (features, LV2_URID__map))
        return hostMap;

    struct OwnMap
    {
        std::mutex lock;
        std::map<std::string, LV2_URID> ids;
        LV2_URID_Map feature { this, [] (LV2_URID_Map_Handle handle, const char* uri) -> LV2_URID
                               {
                                   auto& self = *static_cast<OwnMap*> (handle);
                                   const std::lock_guard<std::mutex> guard (self.lock);
                                   return self.ids.emplace (uri, (LV2_URID) self.ids.size() + 1).first->second;
                               } };
    };

    static OwnMap own;
    return &own.feature;
}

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
