/*
 * Measures interleaved audio as it streams past: the sample peak always, and loudness and true
 * peak through the optional meters made at construction. add() scans each chunk once for its
 * largest magnitude, and while an outline is kept it cuts the chunk at framesPerPeak boundaries so
 * that each stretch's peak lands in outline.peaks. keepOutline() covers only the frames added
 * after it. takeOutline() moves the outline out, with the loudness meter's steps, and figures()
 * turns what was gathered into dB.
 */
#include "Loudness.h"

#include "Bs1770Meter.h"
#include "Magnitude.h"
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
    // Kept in an outline, each piece's largest sample is the whole's too: one scan, not two.
    if (! keepingOutline)
        peak = std::max (peak, largestMagnitude (interleaved, (size_t) numFrames * (size_t) channels));
    else
    {
        for (int done = 0; done < numFrames;)
        {
            // The position inside the current stretch, counted across calls: with 1024 frames per
            // peak and 1500 frames already outlined, inPiece is 476, so this piece takes at most
            // 548 frames and closes that stretch.
            const auto inPiece = (int) (outline.frames % RideOutline::framesPerPeak);
            const auto n = std::min (numFrames - done, RideOutline::framesPerPeak - inPiece);
            const auto largest = largestMagnitude (interleaved + (size_t) done * (size_t) channels, (size_t) n * (size_t) channels);

            peak = std::max (peak, largest);

            // A piece that starts on a boundary opens a new entry; any other piece continues the
            // stretch an earlier call left open.
            if (inPiece == 0)
                outline.peaks.push_back (largest);
            else
                outline.peaks.back() = std::max (outline.peaks.back(), largest);

            outline.frames += n;
            done += n;
        }
    }

    if (loudnessMeter != nullptr)
        loudnessMeter->add (interleaved, numFrames);

    if (truePeakMeter != nullptr)
        truePeakMeter->add (interleaved, numFrames);
}

void LoudnessMeter::keepOutline()
{
    jassert (loudnessMeter != nullptr);

    // Without the loudness meter, no outline is kept, and takeOutline() hands back an empty one.
    if (loudnessMeter != nullptr)
    {
        keepingOutline = true;
        loudnessMeter->keepSteps();
    }
}

RideOutline LoudnessMeter::takeOutline()
{
    if (keepingOutline)
    {
        outline.stepEnergies = loudnessMeter->steps();
        outline.stepStates = loudnessMeter->stepStartStates();
        outline.framesPerStep = loudnessMeter->framesInEachStep();
    }

    return std::move (outline);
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
    // A non-finite integrated loudness is reported as silence, -inf.
    f.integratedLufs = std::isfinite (lufs) ? lufs : LoudnessFigures::silence;
    f.rangeLu = loudnessMeter->rangeLu();
    return f;
}
} // namespace tolvane::render
