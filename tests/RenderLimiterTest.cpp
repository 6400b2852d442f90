// The delivery limiter: the true peak held at the ceiling as libswresample reads it, the audio
// aligned with its input, and untouched away from the peaks it caught.

#include "Limiter.h"
#include "TruePeak.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace tolvane::render;

namespace
{
constexpr double rate = 48000.0;

/** Quiet noise with a loud burst of a quarter-rate sine whose samples miss its crests: they
    read 3 dB under the true peak, which a sample-peak limiter would let through. */
std::vector<float> burstBetweenQuietParts (int frames, int burstStart, int burstEnd, float crest)
{
    std::vector<float> x ((size_t) frames * 2);
    juce::Random random (3);

    for (int i = 0; i < frames; ++i)
    {
        for (int c = 0; c < 2; ++c)
        {
            float v = 0.05f * (random.nextFloat() * 2.0f - 1.0f);

            if (i >= burstStart && i < burstEnd)
                v = crest * (float) std::sin (juce::MathConstants<double>::halfPi * i + juce::MathConstants<double>::pi / 4.0 + c);

            x[(size_t) (2 * i + c)] = v;
        }
    }

    return x;
}

std::vector<float> limited (const std::vector<float>& input, double ceilingDb, int chunk, TruePeakLimiter* keep = nullptr, TruePeakLimiter::Pace pace = TruePeakLimiter::Pace::skipsQuietStretches)
{
    TruePeakLimiter limiter (2, rate, ceilingDb, pace);
    std::vector<float> out;
    const int frames = (int) (input.size() / 2);

    for (int at = 0; at < frames; at += chunk)
        limiter.process (input.data() + (size_t) at * 2, std::min (chunk, frames - at), out);

    limiter.finish (out);

    if (keep != nullptr)
        *keep = limiter;

    return out;
}

double decibels (double x) { return 20.0 * std::log10 (x); }
} // namespace

TEST (TruePeakLimiter, HoldsTheTruePeakAtTheCeilingAndLeavesTheRestAlone)
{
    const int frames = 4 * (int) rate, burstStart = (int) rate, burstEnd = (int) (1.5 * rate);
    const auto input = burstBetweenQuietParts (frames, burstStart, burstEnd, 1.0f);
    ASSERT_GT (decibels (TruePeak::measureWhole (input.data(), frames, 2, rate)), -0.2);

    for (const double ceiling : { -1.0, -3.0 })
    {
        SCOPED_TRACE (ceiling);
        TruePeakLimiter figures (2, rate, ceiling);
        const auto out = limited (input, ceiling, 65536, &figures);
        ASSERT_EQ (out.size(), input.size());

        const auto peak = decibels (TruePeak::measureWhole (out.data(), frames, 2, rate));
        EXPECT_LE (peak, ceiling + 0.05);
        EXPECT_GT (peak, ceiling - 0.3) << "held, not squashed";
        // The burst's abrupt start rings half a dB over its steady crests.
        EXPECT_GE (figures.largestReductionDb(), -ceiling - 0.05);
        EXPECT_LT (figures.largestReductionDb(), -ceiling + 1.0);
        if (ceiling < -1.5)
        {
            EXPECT_NEAR ((double) figures.framesReducedByMoreThan1Db() / frames, 0.5 / 4.0, 0.03);
        }

        // Before the attack and after the release, the very same samples.
        const int attack = (int) (0.01 * rate), release = (int) (1.5 * rate);

        for (int i = 0; i < frames; ++i)
        {
            if (i < burstStart - attack || i >= burstEnd + release)
            {
                ASSERT_EQ (out[(size_t) (2 * i)], input[(size_t) (2 * i)]) << "frame " << i;
            }
        }
    }
}

TEST (TruePeakLimiter, AudioUnderTheCeilingPassesUnchangedWhateverTheChunks)
{
    const int frames = (int) rate;
    const auto input = burstBetweenQuietParts (frames, 1000, 20000, 0.8f); // -1.9 dBTP

    for (const int chunk : { 1, 100, 4096, 65536 })
    {
        SCOPED_TRACE (chunk);
        EXPECT_EQ (limited (input, -1.0, chunk), input);
    }

    // And a limited stream is the same in any chunks.
    const auto loud = burstBetweenQuietParts (frames, 1000, 20000, 1.0f);
    const auto whole = limited (loud, -1.0, 65536);
    EXPECT_EQ (limited (loud, -1.0, 1), whole);
    EXPECT_EQ (limited (loud, -1.0, 333), whole);
}

TEST (TruePeakLimiter, SkippingQuietStretchesChangesNoSampleAndNoFigure)
{
    // Programme-like: bursts of every length and crest, some close enough together that one's
    // release runs into the next one's attack, others far apart.
    const int frames = 6 * (int) rate;
    std::vector<float> input ((size_t) frames * 2);
    juce::Random random (11);

    for (int i = 0; i < frames; ++i)
    {
        const auto phrase = (i / 2400) % 7;
        const float level = phrase == 3 ? 1.3f : phrase == 5 ? 0.95f
                                                             : 0.2f;

        for (int c = 0; c < 2; ++c)
            input[(size_t) (2 * i + c)] = level * (float) std::sin (0.3 * i + c) * (0.5f + 0.5f * random.nextFloat());
    }

    for (const int chunk : { 1, 777, 65536 })
    {
        SCOPED_TRACE (chunk);
        TruePeakLimiter quick (2, rate, -1.0), plain (2, rate, -1.0);
        const auto expected = limited (input, -1.0, chunk, &plain, TruePeakLimiter::Pace::everyFrame);
        ASSERT_EQ (limited (input, -1.0, chunk, &quick), expected);
        EXPECT_EQ (quick.largestReductionDb(), plain.largestReductionDb());
        EXPECT_EQ (quick.framesReducedByMoreThan1Db(), plain.framesReducedByMoreThan1Db());
        EXPECT_GT (plain.framesReducedByMoreThan1Db(), 0);
    }
}
