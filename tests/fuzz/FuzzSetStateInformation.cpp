// libFuzzer target: arbitrary bytes as the processor's state blob. Whatever arrives, the processor
// must not crash, read outside the bytes, or end up with a parameter that is not finite.

#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    // Never destroyed: libFuzzer leaves through exit(), where JUCE's shutdown would run after some
    // of the objects it tidies up were already destroyed.
    static auto* juce = new juce::ScopedJuceInitialiser_GUI();
    static auto* plugin = createPluginFilter();
    juce::ignoreUnused (juce);

    plugin->setStateInformation (data, (int) std::min (size, (size_t) std::numeric_limits<int>::max()));

    for (auto* p : plugin->getParameters())
        if (! std::isfinite (p->getValue()))
            std::abort();

    juce::MemoryBlock saved;
    plugin->getStateInformation (saved);
    return 0;
}
