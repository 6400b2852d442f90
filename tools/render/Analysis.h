#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <optional>
#include <vector>

namespace tolvane::render
{
/** Peak and RMS of a whole buffer, all channels together, in dBFS. */
struct LevelStats
{
    static constexpr float silenceDb = -200.0f;

    float peakDb = silenceDb;
    float rmsDb = silenceDb;

    static LevelStats of (const juce::AudioBuffer<float>& buffer);
};

/** Short-term level: RMS over all channels in 400 ms windows, every hop. */
struct ShortTermLevel
{
    static constexpr double windowSeconds = 0.4;
    static constexpr float gateDb = -70.0f;

    double hopSeconds = 0.1;
    std::vector<float> levelsDb; // window k starts at k * hop

    static ShortTermLevel of (const juce::AudioBuffer<float>& buffer, double sampleRate, double hopSeconds = 0.1);

    /** The 10th to 95th percentile range of the windows above the gate, in dB; none when
        every window is silent. */
    std::optional<float> spreadDb() const;

    static float percentile (std::vector<float> sortedOrNot, float fraction);
};

float toDecibels (double linear);
} // namespace tolvane::render
