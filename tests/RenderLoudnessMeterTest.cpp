// The renderer's BS.1770 meter against libebur128 in its exact mode, the library it replaces
// for speed: the same integrated loudness and loudness range, to rounding, on every layout,
// rate and way of feeding it.

#include "Bs1770Meter.h"
#include "Loudness.h"
#include "TruePeak.h"

#include <ebur128.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace
{
struct Case
{
    const char* name;
    int channels;
    int rate;
    double seconds;
    int chunk; // frames per call
    double level; // the loud passages' amplitude; 0 for silence
};

/** Speech-like: noise whose level changes every 700 ms over 30 dB, with pauses, different on
    each channel. Deterministic. */
std::vector<float> material (const Case& c)
{
    const auto frames = (size_t) std::llround (c.seconds * c.rate);
    std::vector<float> samples (frames * (size_t) c.channels);
    uint32_t seed = 12345u;
    const auto noise = [&seed]
    {
        seed = seed * 1664525u + 1013904223u;
        return (float) ((double) (seed >> 8) / (double) (1u << 24) * 2.0 - 1.0);
    };

    for (size_t f = 0; f < frames; ++f)
    {
        const auto passage = (int) ((double) f / (0.7 * c.rate));
        const double gain = passage % 5 == 4 ? 0.0 : c.level * std::pow (10.0, -((passage * 7) % 31) / 20.0);

        for (int ch = 0; ch < c.channels; ++ch)
            samples[f * (size_t) c.channels + (size_t) ch] = (float) (gain * (1.0 - 0.15 * ch) * noise());
    }

    return samples;
}

class Bs1770MeterAgainstLibebur128 : public ::testing::TestWithParam<Case>
{
};
} // namespace

TEST_P (Bs1770MeterAgainstLibebur128, GivesTheSameFigures)
{
    const auto& c = GetParam();
    const auto samples = material (c);
    const auto frames = samples.size() / (size_t) c.channels;

    tolvane::render::Bs1770Meter meter (c.channels, c.rate);
    ebur128_state* reference = ebur128_init ((unsigned int) c.channels, (unsigned long) c.rate, EBUR128_MODE_I | EBUR128_MODE_LRA);
    ASSERT_NE (reference, nullptr);

    for (size_t f = 0; f < frames; f += (size_t) c.chunk)
    {
        const auto n = std::min ((size_t) c.chunk, frames - f);
        meter.add (samples.data() + f * (size_t) c.channels, (int) n);
        ebur128_add_frames_float (reference, samples.data() + f * (size_t) c.channels, n);
    }

    double lufs = 0.0, lu = 0.0;
    ASSERT_EQ (ebur128_loudness_global (reference, &lufs), EBUR128_SUCCESS);
    ASSERT_EQ (ebur128_loudness_range (reference, &lu), EBUR128_SUCCESS);
    ebur128_destroy (&reference);

    if (std::isinf (lufs))
    {
        EXPECT_TRUE (std::isinf (meter.integratedLufs()) && meter.integratedLufs() < 0.0) << meter.integratedLufs();
    }
    else
    {
        EXPECT_NEAR (meter.integratedLufs(), lufs, 1.0e-9);
    }

    EXPECT_NEAR (meter.rangeLu(), lu, 1.0e-9);

    // Long loud material has a range to measure, so the range's own path is compared too.
    if (c.seconds >= 10.0 && c.level >= 0.1)
    {
        EXPECT_GT (lu, 3.0);
    }
}

INSTANTIATE_TEST_SUITE_P (Layouts,
                          Bs1770MeterAgainstLibebur128,
                          ::testing::Values (Case { "Stereo48kInBlocks", 2, 48000, 40.0, 4096, 0.5 },
                                             Case { "Stereo48kFrameByFrameShort", 2, 48000, 4.5, 1, 0.5 },
                                             Case { "Mono44k1OddChunks", 1, 44100, 25.0, 997, 0.3 },
                                             Case { "FiveChannelsWithSurroundWeights", 5, 48000, 12.0, 1500, 0.4 },
                                             Case { "SixChannelsWithoutTheLfe", 6, 48000, 8.0, 4800, 0.4 },
                                             Case { "OddRateWhoseStepsRound", 2, 11025, 20.0, 333, 0.5 },
                                             Case { "HighRate", 2, 192000, 6.0, 8192, 0.5 },
                                             Case { "ShorterThanABlock", 2, 48000, 0.35, 256, 0.5 },
                                             Case { "Silence", 2, 48000, 5.0, 4096, 0.0 },
                                             Case { "MostlyBelowTheAbsoluteGate", 2, 48000, 15.0, 4096, 0.0004 }),
                          [] (const auto& info)
                          { return std::string (info.param.name); });

// The renderer measures the output's true peak one channel per thread: the resampler works on
// each channel alone, so the largest of the channels' figures is the figure of all at once.
TEST (RenderTruePeak, ChannelByChannelIsTheSameAsAllAtOnce)
{
    const Case c { "Stereo", 2, 48000, 6.0, 4096, 0.9 };
    auto samples = material (c);

    // A bright passage, so that the peak between samples is well above the samples' own.
    for (size_t f = 48000; f < 48000 + 4800; ++f)
        for (size_t ch = 0; ch < 2; ++ch)
            samples[f * 2 + ch] = (ch == 0 ? 0.95f : 0.7f) * (float) std::sin (2.0 * M_PI * 11025.0 * (double) f / 48000.0 + 0.8);

    const auto frames = samples.size() / 2;
    tolvane::render::LoudnessMeter both (2, 48000.0, false, true);
    tolvane::render::LoudnessMeter left (1, 48000.0, false, true), right (1, 48000.0, false, true);
    std::vector<float> l (frames), r (frames);

    for (size_t f = 0; f < frames; ++f)
    {
        l[f] = samples[f * 2];
        r[f] = samples[f * 2 + 1];
    }

    for (size_t f = 0; f < frames; f += 4096)
    {
        const auto n = (int) std::min<size_t> (4096, frames - f);
        both.add (samples.data() + f * 2, n);
        left.add (l.data() + f, n);
        right.add (r.data() + f, n);
    }

    const auto all = both.figures();
    ASSERT_TRUE (all.truePeakDb.has_value());
    EXPECT_GT (*all.truePeakDb, all.samplePeakDb + 0.5); // the bright passage's peak lies between samples
    EXPECT_EQ (*all.truePeakDb, std::max (*left.figures().truePeakDb, *right.figures().truePeakDb));
}

namespace
{
class TruePeakPassingPiecesOver : public ::testing::TestWithParam<Case>
{
};
} // namespace

// Passing over the pieces that cannot reach the peak gives exactly the figure of one resampler
// over the whole stream, wherever the peak falls and however the stream is fed.
TEST_P (TruePeakPassingPiecesOver, GivesTheFigureOfTheWholeStream)
{
    const auto& c = GetParam();
    auto samples = material (c);
    const auto frames = samples.size() / (size_t) c.channels;

    // Bright bursts whose peaks lie between samples, one near the end.
    for (const double at : { 0.31, 0.77, 0.995 })
    {
        const auto first = (size_t) (at * (double) frames);

        for (size_t f = first; f < std::min (frames, first + 300); ++f)
            for (size_t ch = 0; ch < (size_t) c.channels; ++ch)
                samples[f * (size_t) c.channels + ch] = (float) (c.level * (1.0 - 0.2 * (double) ch) * std::sin (2.0 * M_PI * 0.23 * (double) f + at));
    }

    tolvane::render::TruePeak meter (c.channels, c.rate);

    for (size_t f = 0; f < frames; f += (size_t) c.chunk)
        meter.add (samples.data() + f * (size_t) c.channels, (int) std::min ((size_t) c.chunk, frames - f));

    const auto whole = tolvane::render::TruePeak::measureWhole (samples.data(), (int) frames, c.channels, c.rate);
    EXPECT_GT (whole, 0.0);
    EXPECT_EQ (meter.highest(), whole);
}

INSTANTIATE_TEST_SUITE_P (Streams,
                          TruePeakPassingPiecesOver,
                          ::testing::Values (Case { "Stereo48k", 2, 48000, 30.0, 4096, 0.9 },
                                             Case { "Stereo48kOddChunks", 2, 48000, 12.0, 1001, 0.7 },
                                             Case { "Mono48kFrameByFrame", 1, 48000, 0.5, 1, 0.9 },
                                             Case { "Mono96k", 1, 96000, 10.0, 4096, 0.8 },
                                             Case { "Stereo32k", 2, 32000, 10.0, 3000, 0.9 },
                                             Case { "Stereo44k1ResampledWhole", 2, 44100, 5.0, 4096, 0.9 },
                                             Case { "ShorterThanAPiece", 2, 48000, 0.05, 512, 0.9 },
                                             Case { "Quiet", 2, 48000, 8.0, 4096, 0.001 }),
                          [] (const auto& info)
                          { return std::string (info.param.name); });
