#include "Analysis.h"

#include <algorithm>
#include <cmath>

namespace tolvane::render
{
float toDecibels (double linear)
{
    return linear > 0.0 ? (float) (20.0 * std::log10 (linear)) : LevelStats::silenceDb;
}

LevelStats LevelStats::of (const juce::AudioBuffer<float>& buffer)
{
    double peak = 0.0, sumOfSquares = 0.0;
    const auto count = (double) buffer.getNumChannels() * buffer.getNumSamples();

    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
    {
        const auto* data = buffer.getReadPointer (ch);

        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            peak = std::max (peak, (double) std::abs (data[i]));
            sumOfSquares += (double) data[i] * data[i];
        }
    }

    LevelStats stats;
    stats.peakDb = toDecibels (peak);
    stats.rmsDb = count > 0 ? toDecibels (std::sqrt (sumOfSquares / count)) : silenceDb;
    return stats;
}

ShortTermLevel ShortTermLevel::of (const juce::AudioBuffer<float>& buffer, double sampleRate, double hopSeconds)
{
    ShortTermLevel s;
    s.hopSeconds = hopSeconds;
    const int window = std::max (1, (int) std::lround (windowSeconds * sampleRate));
    const int hop = std::max (1, (int) std::lround (hopSeconds * sampleRate));
    const int channels = buffer.getNumChannels();

    if (channels == 0)
        return s;

    // A running sum of squares per sample frame, in double so that long files stay exact enough.
    std::vector<double> cumulative ((size_t) buffer.getNumSamples() + 1, 0.0);

    for (int i = 0; i < buffer.getNumSamples(); ++i)
    {
        double frame = 0.0;

        for (int ch = 0; ch < channels; ++ch)
            frame += (double) buffer.getSample (ch, i) * buffer.getSample (ch, i);

        cumulative[(size_t) i + 1] = cumulative[(size_t) i] + frame;
    }

    for (int start = 0; start + window <= buffer.getNumSamples(); start += hop)
    {
        const double energy = cumulative[(size_t) (start + window)] - cumulative[(size_t) start];
        s.levelsDb.push_back (toDecibels (std::sqrt (std::max (energy, 0.0) / ((double) window * channels))));
    }

    return s;
}

float ShortTermLevel::percentile (std::vector<float> values, float fraction)
{
    std::sort (values.begin(), values.end());
    const double position = fraction * (double) (values.size() - 1);
    const auto below = (size_t) std::floor (position);
    const auto above = std::min (below + 1, values.size() - 1);
    const double t = position - (double) below;
    return (float) ((1.0 - t) * values[below] + t * values[above]);
}

std::optional<float> ShortTermLevel::spreadDb() const
{
    std::vector<float> audible;

    for (auto level : levelsDb)
        if (level >= gateDb)
            audible.push_back (level);

    if (audible.empty())
        return std::nullopt;

    return percentile (audible, 0.95f) - percentile (audible, 0.10f);
}
} // namespace tolvane::render
