#pragma once

#include "Analysis.h"
#include "RenderOptions.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <functional>

class TolvaneAudioProcessor;

namespace tolvane::render
{
/** What the processor showed after one block. */
struct BlockTrace
{
    double seconds = 0.0; // the block's start
    float gainDb = 0.0f; // the published current adjustment
    float target = 0.0f, range = 0.0f;
    float inputMeterLeft = 0.0f, inputMeterRight = 0.0f, outputMeterLeft = 0.0f, outputMeterRight = 0.0f;
};

struct RenderResult
{
    LevelStats input, output;
    ShortTermLevel inputLevel, outputLevel;
    float minGainDb = 0.0f, maxGainDb = 0.0f;
    double seconds = 0.0; // the file's length
    double realTimeFactor = 0.0; // seconds of audio ridden per second of processing
    std::vector<BlockTrace> trace;
    int automationApplied = 0;
};

/** Applies a factory preset (exact name) or else a user preset (listed name). Returns an
    error naming the available presets when there is no such preset. */
juce::String applyPreset (TolvaneAudioProcessor& processor, const juce::String& name);

/** Sets the given parameters through the processor's parameter tree, as a host would. */
void applyParameters (TolvaneAudioProcessor& processor, const ParameterSettings& settings);

/** Rides the buffer in place: the real processor, prepared once, in blocks of blockSize.
    Each automation point takes effect at the block that contains its time, as a host's would. */
RenderResult renderInPlace (TolvaneAudioProcessor& processor,
                            juce::AudioBuffer<float>& buffer,
                            double sampleRate,
                            int blockSize,
                            const std::vector<AutomationPoint>& automation = {},
                            const std::function<void (double)>& onProgress = {});
} // namespace tolvane::render
