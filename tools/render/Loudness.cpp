#include "Loudness.h"

#include "Bs1770Meter.h"
#include "TruePeak.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace tolvane::render
{
double gainToDecibels (double linear)
{
    return linear > 0.0 ? 20.0 * std::log10 (linear) : LoudnessFigures::silence;
}

LoudnessMeter::LoudnessMeter (int numChannels, double sampleRate, bool measureLoudness, bool measureTruePeak)
    : channels (numChannels)
{
    if (measureLoudness)
        loudnessMeter = std::make_unique<Bs1770Meter> (channels, sampleRate);

    if (measureTruePeak)
        truePeakMeter = std::make_unique<TruePeak> (channels, sampleRate);
}

LoudnessMeter::~LoudnessMeter() = default;

void LoudnessMeter::add (const float* interleaved, int numFrames)
{
    const auto range = juce::FloatVectorOperations::findMinAndMax (interleaved, numFrames * channels);
    peak = std::max ({ peak, -range.getStart(), range.getEnd() });

    if (loudnessMeter != nullptr)
        loudnessMeter->add (interleaved, numFrames);

    if (truePeakMeter != nullptr)
        truePeakMeter->add (interleaved, numFrames);
}

LoudnessFigures LoudnessMeter::figures() const
{
    LoudnessFigures f;
    f.samplePeakDb = gainToDecibels (peak);

    if (truePeakMeter != nullptr)
        f.truePeakDb = gainToDecibels (truePeakMeter->highest()); // the samples themselves included

    if (loudnessMeter == nullptr)
        return f;

    const auto lufs = loudnessMeter->integratedLufs();
    f.integratedLufs = std::isfinite (lufs) ? lufs : LoudnessFigures::silence;
    f.rangeLu = loudnessMeter->rangeLu();
    return f;
}
} // namespace tolvane::render
