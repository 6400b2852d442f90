#include "Loudness.h"

#include <ebur128.h>
#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>

namespace tolvane::render
{
double gainToDecibels (double linear)
{
    return linear > 0.0 ? 20.0 * std::log10 (linear) : LoudnessFigures::silence;
}

struct LoudnessMeter::Measurement
{
    Measurement (int channels, double sampleRate, int mode)
        : state (ebur128_init ((unsigned int) channels, (unsigned long) juce::roundToInt (sampleRate), mode)) {}

    ~Measurement()
    {
        if (state != nullptr)
            ebur128_destroy (&state);
    }

    ebur128_state* state;
};

LoudnessMeter::LoudnessMeter (int numChannels, double sampleRate, bool measureLoudness, bool measureTruePeak)
    : channels (numChannels), truePeak (measureTruePeak)
{
    int mode = measureLoudness ? (EBUR128_MODE_I | EBUR128_MODE_LRA) : 0;

    if (measureTruePeak)
        mode |= EBUR128_MODE_TRUE_PEAK;

    if (mode != 0)
        measurement = std::make_unique<Measurement> (channels, sampleRate, mode);
}

LoudnessMeter::~LoudnessMeter() = default;

void LoudnessMeter::add (const float* interleaved, int numFrames)
{
    const auto range = juce::FloatVectorOperations::findMinAndMax (interleaved, numFrames * channels);
    peak = std::max ({ peak, -range.getStart(), range.getEnd() });

    if (measurement != nullptr && measurement->state != nullptr)
        ebur128_add_frames_float (measurement->state, interleaved, (size_t) numFrames);
}

LoudnessFigures LoudnessMeter::figures() const
{
    LoudnessFigures f;
    f.samplePeakDb = gainToDecibels (peak);

    if (measurement == nullptr || measurement->state == nullptr)
        return f;

    auto* state = measurement->state;

    if ((state->mode & EBUR128_MODE_I) == EBUR128_MODE_I)
    {
        double lufs = 0.0, lu = 0.0;

        if (ebur128_loudness_global (state, &lufs) == EBUR128_SUCCESS)
            f.integratedLufs = std::isfinite (lufs) ? lufs : LoudnessFigures::silence;

        if (ebur128_loudness_range (state, &lu) == EBUR128_SUCCESS)
            f.rangeLu = lu;
    }

    if (truePeak)
    {
        double highest = 0.0;

        for (int ch = 0; ch < channels; ++ch)
        {
            double p = 0.0;

            if (ebur128_true_peak (state, (unsigned int) ch, &p) == EBUR128_SUCCESS)
                highest = std::max (highest, p);
        }

        f.truePeakDb = gainToDecibels (highest);
    }

    return f;
}
} // namespace tolvane::render
