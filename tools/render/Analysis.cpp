/*
 * Measures short-term level as a window built from hops, keeping each hop's energy in a ring so
 * that a new window needs no rescan. Timeline then gathers those levels and per-block traces into
 * fixed-width time columns as sums and counts.
 */
#include "Analysis.h"

#include <cmath>

namespace tolvane::render
{
ShortTermLevel::ShortTermLevel (int numChannels, double sampleRate)
    : channels (numChannels), hopFrames (std::max (1, (int) std::lround (windowSeconds / hopsPerWindow * sampleRate))), hopSeconds (hopFrames / sampleRate)
{
}

double ShortTermLevel::sumOfSquares (const float* x, int n)
{
    // Eight float partial sums can be vectorised; the tail of fewer than eight samples goes
    // straight into the double.
    constexpr int lanes = 8;
    float partial[lanes] = {};
    int i = 0;

    for (; i + lanes <= n; i += lanes)
        for (int j = 0; j < lanes; ++j)
            partial[j] += x[i + j] * x[i + j];

    double sum = 0.0;

    for (; i < n; ++i)
        sum += (double) x[i] * x[i];

    for (auto p : partial)
        sum += p;

    return sum;
}

ShortTermLevel::Window ShortTermLevel::finishHop()
{
    // Overwrites the oldest hop's slot.
    recent[hopsDone % hopsPerWindow] = hopEnergy;
    ++hopsDone;
    hopEnergy = 0.0;
    hopFill = 0;

    // Until hopsPerWindow hops exist, a start of -1 marks the window as incomplete.
    if (hopsDone < hopsPerWindow)
        return { -1.0, silenceDb };

    double energy = 0.0;

    for (auto e : recent)
        energy += e;

    const double meanSquare = energy / ((double) hopFrames * hopsPerWindow * channels);
    // Zero energy gives silenceDb rather than the log of zero.
    const auto level = meanSquare > 0.0 ? (float) (10.0 * std::log10 (meanSquare)) : silenceDb;
    // The window starts at the oldest kept hop: after exactly hopsPerWindow hops, that is 0 s.
    return { (double) (hopsDone - hopsPerWindow) * hopSeconds, level };
}

Timeline::Timeline (int numColumns, double totalSeconds)
    : columns ((size_t) std::max (1, numColumns)), seconds (std::max (totalSeconds, 1.0e-3))
{
}

int Timeline::columnAt (double t) const
{
    // A time equal to seconds would give columns.size(), so it is clamped to the last column.
    return juce::jlimit (0, (int) columns.size() - 1, (int) std::floor (t / seconds * (double) columns.size()));
}

void Timeline::addLevel (const ShortTermLevel::Window& w, double Column::*sum, int Column::*count)
{
    // The first windows are not complete yet.
    if (w.startSeconds < 0.0)
        return;

    // A window is filed by its centre, not its start.
    auto& c = columns[(size_t) columnAt (w.startSeconds + 0.5 * ShortTermLevel::windowSeconds)];
    c.*sum += w.levelDb;
    ++(c.*count);
}

void Timeline::addBlock (const BlockTrace& block)
{
    auto& c = columns[(size_t) columnAt (block.seconds)];
    c.gainDb += block.gainDb;
    ++c.blocks;
    // The block processed last in a column sets its target and range.
    c.target = block.target;
    c.range = block.range;
}
} // namespace tolvane::render
