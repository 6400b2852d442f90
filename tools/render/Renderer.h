#pragma once

#include "Analysis.h"
#include "Frames.h"
#include "Loudness.h"
#include "RenderOptions.h"

#include <functional>

class TolvaneAudioProcessor;

namespace tolvane::render
{
/** Frames read, ridden and written at a time. Memory stays at a few of these whatever the
    length; larger chunks gained nothing measurable. */
inline constexpr int defaultChunkFrames = 65536;

struct StreamSettings
{
    int blockSize = 512; // what the processor sees, as from a host
    int chunkFrames = defaultChunkFrames;
    bool loudness = true; // integrated loudness and loudness range, in and out
    bool truePeak = false; // of the input and the output
    bool outputTruePeak = false; // of the output alone
    bool outputOutline = false; // kept for a loudness target; needs the loudness
};

/** What else watches the ride, besides the loudness meters. All optional. */
struct RenderTaps
{
    Timeline* timeline = nullptr; // levels and gain for the plot
    std::function<bool (const BlockTrace&)> onBlock; // false stops the ride (a failed table)
    std::function<void (double)> onProgress; // the fraction done
};

struct RenderResult
{
    LoudnessFigures input, output; // the output as written: clipped and rounded as the file holds it
    RideOutline outputOutline; // when asked for
    double peakBeforeWritingDb = LoudnessFigures::silence; // the ridden audio's sample peak, before the file's format clipped it
    float minGainDb = 0.0f, maxGainDb = 0.0f; // over the blocks ridden with Power on
    bool powerWasOn = false; // in any block
    double seconds = 0.0; // the audio's length
    int automationApplied = 0;
    juce::int64 nonFiniteSamples = 0; // NaN or infinite input samples, ridden as silence
    juce::int64 firstNonFiniteFrame = -1;
    juce::String error; // non-empty: the ride stopped
};

/** Applies a factory preset (exact name) or else a user preset (listed name). Returns an
    error naming the available presets when there is no such preset. */
juce::String applyPreset (TolvaneAudioProcessor& processor, const juce::String& name);

/** Sets the given parameters through the processor's parameter tree, as a host would. */
void applyParameters (TolvaneAudioProcessor& processor, const ParameterSettings& settings);

/** Rides the source into the sink through the real processor, prepared once, in blocks of
    blockSize counted from the start whatever the chunk size. Each automation point takes
    effect at the block that contains its time, as a host's would. */
RenderResult renderStream (TolvaneAudioProcessor& processor,
                           FrameSource& source,
                           FrameSink& sink,
                           const StreamSettings& settings,
                           const std::vector<AutomationPoint>& automation = {},
                           const RenderTaps& taps = {});
} // namespace tolvane::render
