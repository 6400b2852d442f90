#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace tolvane::render
{
/** A deterministic speech-like clip whose passages sit at very different levels
        (normal, quiet, loud, silence, normal), so the rider has something to do. */
struct DemoClip
{
    static constexpr double sampleRate = 48000.0;

    static juce::AudioBuffer<float> make();
};
} // namespace tolvane::render
