#pragma once

#include "RenderOptions.h"

#include <juce_audio_basics/juce_audio_basics.h>

class TolvaneAudioProcessor;

namespace tolvane::render
{
struct LevelStats
{
    float peakDb = -200.0f;
    float rmsDb = -200.0f;

    static LevelStats of (const juce::AudioBuffer<float>& buffer);
};

struct RenderSummary
{
    LevelStats input, output;
    float minGainDb = 0.0f;
    float maxGainDb = 0.0f;
};

/** Applies a factory preset (exact name) or else a user preset (listed name). Returns an
        error naming the available presets when there is no such preset. */
juce::String applyPreset (TolvaneAudioProcessor& processor, const juce::String& name);

/** Sets the given parameters through the processor's parameter tree, as a host would. */
void applyParameters (TolvaneAudioProcessor& processor, const ParameterSettings& settings);

/** Rides the buffer in place: the real processor, prepared once, in blocks of blockSize. */
RenderSummary renderInPlace (TolvaneAudioProcessor& processor, juce::AudioBuffer<float>& buffer, double sampleRate, int blockSize);
} // namespace tolvane::render
