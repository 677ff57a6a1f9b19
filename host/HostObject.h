#pragma once

// What every object of the test host needs: an answer to queryInterface for the interfaces it
// implements, and reference counting for objects whose lifetime the host controls (they live on
// the stack or inside another object, so a release never deletes them). The VST3 SDK's interfaces
// only, nothing of JUCE.

#include <pluginterfaces/base/funknown.h>

#include <tuple>

namespace host
{

using namespace Steinberg;

/** Answers queryInterface for an object implementing the listed interfaces, the first of them
    also standing for FUnknown. */
template <typename... Interfaces, typename Object>
tresult answer (Object* self, const TUID targetIid, void** obj)
{
    *obj = nullptr;

    const auto tryOne = [&] (auto* typed, const FUID& id)
    {
        if (*obj == nullptr && FUnknownPrivate::iidEqual (targetIid, id))
        {
            typed->addRef();
            *obj = typed;
        }
    };

    (tryOne (static_cast<Interfaces*> (self), Interfaces::iid), ...);
    tryOne (static_cast<FUnknown*> (static_cast<std::tuple_element_t<0, std::tuple<Interfaces...>>*> (self)), FUnknown::iid);
    return *obj != nullptr ? kResultOk : kNoInterface;
}

} // namespace host

/** Reference counting for host-side objects whose lifetime the host controls. */
#define GLAZEWHEEL_HOST_REFCOUNT                             \
 uint32 PLUGIN_API addRef() override { return ++refCount; }  \
 uint32 PLUGIN_API release() override { return --refCount; } \
 uint32 refCount = 1;
