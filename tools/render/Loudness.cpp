#include "Loudness.h"

#include "Bs1770Meter.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>
#include <vector>

extern "C"
{
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

namespace tolvane::render
{
double gainToDecibels (double linear)
{
    return linear > 0.0 ? 20.0 * std::log10 (linear) : LoudnessFigures::silence;
}

/** The true peak as ffmpeg's ebur128 filter finds it: the largest sample once resampled to
    192 kHz by libswresample. libebur128's own estimate uses the short interpolator of
    BS.1770, which reads up to a few tenths of a dB lower on bright material; a delivery
    ceiling is checked with the stricter reading. */
class LoudnessMeter::TruePeak
{
public:
    TruePeak (int numChannels, double sampleRate)
        : channels (numChannels)
    {
        AVChannelLayout layout;
        av_channel_layout_default (&layout, channels);

        // ffmpeg resamples doubles; floats read the same to far below a hundredth of a dB, at
        // half the cost.
        if (swr_alloc_set_opts2 (&context, &layout, AV_SAMPLE_FMT_FLT, 192000, &layout, AV_SAMPLE_FMT_FLT, juce::roundToInt (sampleRate), 0, nullptr) < 0
            || swr_init (context) < 0)
            swr_free (&context);

        av_channel_layout_uninit (&layout);
    }

    ~TruePeak() { swr_free (&context); }

    void add (const float* interleaved, int numFrames)
    {
        if (context == nullptr)
            return;

        // In small pieces, so that the resampler's buffers stay small and in cache.
        for (int start = 0; start < numFrames; start += piece)
        {
            const int frames = std::min (piece, numFrames - start);
            const auto* in = reinterpret_cast<const uint8_t*> (interleaved + (size_t) start * (size_t) channels);
            const int room = swr_get_out_samples (context, frames);
            output.resize ((size_t) std::max (room, 0) * (size_t) channels);
            auto* out = reinterpret_cast<uint8_t*> (output.data());
            const int made = swr_convert (context, &out, room, &in, frames);

            if (made > 0)
            {
                const auto range = juce::FloatVectorOperations::findMinAndMax (output.data(), made * channels);
                peak = std::max ({ peak, (double) -range.getStart(), (double) range.getEnd() });
            }
        }
    }

    double highest() const { return peak; }

private:
    static constexpr int piece = 4096;
    int channels;
    SwrContext* context = nullptr;
    std::vector<float> output;
    double peak = 0.0;
};

struct LoudnessMeter::Measurement
{
    Measurement (int channels, double sampleRate)
        : meter (channels, sampleRate) {}

    Bs1770Meter meter;
};

LoudnessMeter::LoudnessMeter (int numChannels, double sampleRate, bool measureLoudness, bool measureTruePeak)
    : channels (numChannels)
{
    if (measureLoudness)
        measurement = std::make_unique<Measurement> (channels, sampleRate);

    if (measureTruePeak)
        truePeakMeter = std::make_unique<TruePeak> (channels, sampleRate);
}

LoudnessMeter::~LoudnessMeter() = default;

void LoudnessMeter::add (const float* interleaved, int numFrames)
{
    const auto range = juce::FloatVectorOperations::findMinAndMax (interleaved, numFrames * channels);
    peak = std::max ({ peak, -range.getStart(), range.getEnd() });

    if (measurement != nullptr)
        measurement->meter.add (interleaved, numFrames);

    if (truePeakMeter != nullptr)
        truePeakMeter->add (interleaved, numFrames);
}

LoudnessFigures LoudnessMeter::figures() const
{
    LoudnessFigures f;
    f.samplePeakDb = gainToDecibels (peak);

    if (truePeakMeter != nullptr)
        f.truePeakDb = gainToDecibels (std::max (truePeakMeter->highest(), (double) peak));

    if (measurement == nullptr)
        return f;

    const auto lufs = measurement->meter.integratedLufs();
    f.integratedLufs = std::isfinite (lufs) ? lufs : LoudnessFigures::silence;
    f.rangeLu = measurement->meter.rangeLu();
    return f;
}
} // namespace tolvane::render
