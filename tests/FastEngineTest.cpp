// The engine alone, without the framework: the fast form against the literal one.

#include "engine/rider/FastMath.h"
#include "engine/rider/FlushDenormals.h"
#include "engine/rider/LevelRider.h"
#include "engine/rider/ReferenceRider.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

using namespace tolvane;

namespace
{
constexpr double pi = 3.14159265358979323846;

/** Channels of samples, each its own array as a host hands them over. */
struct Signal
{
    // Every channel gets the same length, so getNumSamples reads it from channel 0, and a signal
    // with no channels reports 0.
    Signal (int channels, int samples)
        : data ((size_t) channels, std::vector<float> ((size_t) samples, 0.0f)) {}

    int getNumChannels() const { return (int) data.size(); }
    int getNumSamples() const { return data.empty() ? 0 : (int) data[0].size(); }
    float getSample (int ch, int i) const { return data[(size_t) ch][(size_t) i]; }
    void setSample (int ch, int i, float v) { data[(size_t) ch][(size_t) i] = v; }
    // Pointer into channel ch from sample i, the per-channel layout processBlock takes.
    float* getWritePointer (int ch, int i) { return data[(size_t) ch].data() + i; }

    std::vector<std::vector<float>> data;
};

/** Uniform noise in -level..level from a fixed seed: the framework's generator, number for
    number, so that the signals are the ones the engine has always been checked with. */
Signal whiteNoise (int channels, int samples, float level, std::int64_t seed)
{
    Signal s (channels, samples);

    const auto nextFloat = [&seed]
    {
        // Linear congruential step on the seed, keeping only its low 48 bits.
        seed = (std::int64_t) ((((std::uint64_t) seed) * 0x5deece66dULL + 11) & 0xffffffffffffULL);
        // Bits 16 to 47 of the state as an unsigned 32-bit value, divided by 2^32.
        const auto result = (float) (std::uint32_t) (int) (seed >> 16) / ((float) std::numeric_limits<std::uint32_t>::max() + 1.0f);
        // The float division can round up to exactly 1, which is replaced by 1 minus epsilon so
        // the range stays [0, 1).
        return result == 1.0f ? 1.0f - std::numeric_limits<float>::epsilon() : result;
    };

    // Channels draw from one shared sequence in turn, so channel 1 continues where channel 0
    // ended.
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < samples; ++i)
            s.setSample (ch, i, level * (nextFloat() * 2.0f - 1.0f));

    return s;
}

struct Change
{
    int atSample;
    RiderParams params;
};

struct SignalCase
{
    const char* name;
    double sampleRate;
    int channels;
    int blockSize;
    std::function<Signal()> make;
    std::vector<Change> changes; // parameter changes, from the block containing the sample on
};

std::string scientific (float v)
{
    char text[32];
    // Three decimals in exponent form, e.g. 1.5e-6 becomes "1.500e-06", for the recorded test
    // properties.
    std::snprintf (text, sizeof (text), "%.3e", (double) v);
    return text;
}

// Builds a whole parameter set from defaults plus the edits, so each change in the table replaces
// all parameters rather than adding to the previous change.
RiderParams with (std::function<void (RiderParams&)> edit)
{
    RiderParams p;
    edit (p);
    return p;
}

Signal bursts (int channels, int samples, double rate)
{
    auto b = whiteNoise (channels, samples, 1.0f, 11);
    const float levels[] = { 0.3f, 0.01f, 0.0f, 0.1f, 0.003f, 0.9f, 0.05f };
    // Segments of 0.15 s (7200 samples at 48 kHz) cycle through the seven levels; level 0 gives
    // true digital silence.
    const int segment = (int) (0.15 * rate);

    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < samples; ++i)
            b.setSample (ch, i, b.getSample (ch, i) * levels[(i / segment) % 7]);

    return b;
}

Signal sweepTone (int channels, int samples, double rate)
{
    Signal b (channels, samples);

    for (int i = 0; i < samples; ++i)
    {
        const double t = i / rate;
        const float amplitude = (float) std::pow (10.0, (-60.0 + 60.0 * std::fmod (t, 2.0) / 2.0) / 20.0); // -60 to 0 dBFS ramps
        const float v = amplitude * (float) std::sin (2.0 * pi * (100.0 + 900.0 * t) * t);

        // Channel 1 is the same tone inverted and 6 dB quieter, so the left and right meters
        // differ.
        for (int ch = 0; ch < channels; ++ch)
            b.setSample (ch, i, ch == 0 ? v : -0.5f * v);
    }

    return b;
}

Signal withBadSamples (int channels, int samples, double rate)
{
    auto b = bursts (channels, samples, rate);
    const float bad[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(), 3.0e38f, 1.0e-40f };

    // Five bad values, alternating channels in stereo, at samples 1000, 4777, 8554, 12331 and
    // 16108; 1e-40 is a denormal.
    for (int k = 0; k < 5; ++k)
        b.setSample (k % channels, 1000 + 3777 * k, bad[k]);

    return b;
}

/** Drives an engine over the whole signal in blocks, applying the changes as a host would. */
template <typename Rider>
std::vector<RiderPublished> run (Rider& rider, Signal& buffer, const SignalCase& c)
{
    const FlushDenormals noDenormals; // as in the processor
    RiderParams params;
    // Both engines start from default parameters, taking Output and power from them.
    rider.prepare (c.sampleRate, params.output, params.power);
    std::vector<RiderPublished> published;
    size_t nextChange = 0;

    // The start == 0 clause runs one block even for an empty signal, and a block size of 0 still
    // advances start by 1.
    for (int start = 0; start < buffer.getNumSamples() || start == 0; start += std::max (c.blockSize, 1))
    {
        // Block size 0 means zero-length blocks; otherwise the last block is whatever remains.
        const int length = c.blockSize == 0 ? 0 : std::min (c.blockSize, buffer.getNumSamples() - start);

        // A change applies when its sample lies before the end of this block, e.g. with 128-sample
        // blocks the change at 10000 is picked up by the block starting at 9984; max(length, 1)
        // lets a zero-length block pick up a change at its own start.
        while (nextChange < c.changes.size() && c.changes[nextChange].atSample < start + std::max (length, 1))
            params = c.changes[nextChange++].params;

        float* pointers[8] = {};

        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            pointers[ch] = buffer.getWritePointer (ch, std::min (start, std::max (buffer.getNumSamples() - 1, 0)));

        // Every channel is passed as an input, none as output only.
        rider.processBlock (pointers, buffer.getNumChannels(), buffer.getNumChannels(), length, params);
        published.push_back (rider.getPublished());

        // Zero-length blocks never move through the signal, so the run is cut after 21 of them.
        if (c.blockSize == 0 && published.size() > 20)
            break;
    }

    return published;
}

const std::vector<SignalCase>& cases()
{
    static const std::vector<SignalCase> table = {
        { "bursts stereo 48k / 512", 48000.0, 2, 512, []
          { return bursts (2, 96000, 48000.0); },
          {} },
        { "bursts mono 44.1k / 64", 44100.0, 1, 64, []
          { return bursts (1, 88200, 44100.0); },
          {} },
        { "bursts stereo 96k / 4096", 96000.0, 2, 4096, []
          { return bursts (2, 150000, 96000.0); },
          {} },
        { "bursts stereo 48k / 1", 48000.0, 2, 1, []
          { return bursts (2, 20000, 48000.0); },
          {} },
        { "bursts stereo 48k / 37 (odd)", 48000.0, 2, 37, []
          { return bursts (2, 60000, 48000.0); },
          {} },
        { "bursts stereo 22.05k / 33", 22050.0, 2, 33, []
          { return bursts (2, 40000, 22050.0); },
          {} },
        { "sweep stereo 48k / 512", 48000.0, 2, 512, []
          { return sweepTone (2, 192000, 48000.0); },
          {} },
        { "three channels 48k / 100", 48000.0, 3, 100, []
          { return bursts (3, 30000, 48000.0); },
          {} },
        { "zero-sample blocks", 48000.0, 2, 0, []
          { return bursts (2, 512, 48000.0); },
          {} },
        { "bad samples stereo 48k / 256", 48000.0, 2, 256, []
          { return withBadSamples (2, 60000, 48000.0); },
          {} },
        { "parameter changes stereo 44.1k / 128",
          44100.0,
          2,
          128,
          []
          { return bursts (2, 176400, 44100.0); },
          { { 10000, with ([] (auto& p)
                           { p.speed = 0.0f; p.target = -20.0f; }) },
            { 40000, with ([] (auto& p)
                           { p.speed = 100.0f; p.range = 18.0f; p.output = 6.0f; }) },
            { 70000, with ([] (auto& p)
                           { p.power = 0.0f; p.output = -12.0f; }) },
            { 90000, with ([] (auto& p)
                           { p.power = 1.0f; p.range = 1.0f; p.target = -6.0f; }) },
            { 130000, with ([] (auto& p)
                            { p.speed = 33.33f; p.target = -24.0f; p.output = 0.5f; }) } } },
        { "power toggling mono 48k / 300",
          48000.0,
          1,
          300,
          []
          { return sweepTone (1, 96000, 48000.0); },
          { { 3000, with ([] (auto& p)
                          { p.power = 0.0f; }) },
            { 3500, with ([] (auto& p)
                          { p.power = 1.0f; }) },
            { 30000, with ([] (auto& p)
                           { p.power = 0.2f; p.output = 12.0f; }) },
            { 31000, with ([] (auto& p)
                           { p.power = 0.7f; }) } } },
    };

    return table;
}

class FastEngine : public ::testing::TestWithParam<size_t>
{
};
} // namespace

TEST_P (FastEngine, MatchesTheLiteralFormSampleForSample)
{
    const auto& c = cases()[GetParam()];
    auto input = c.make();
    // Each engine works on its own copy of the same input.
    auto fastOut = input, referenceOut = input;

    LevelRider fast;
    ReferenceRider reference;
    const auto fastPublished = run (fast, fastOut, c);
    const auto referencePublished = run (reference, referenceOut, c);

    float worst = 0.0f;

    for (int ch = 0; ch < input.getNumChannels(); ++ch)
    {
        for (int i = 0; i < input.getNumSamples(); ++i)
        {
            const float a = fastOut.getSample (ch, i), b = referenceOut.getSample (ch, i);

            // Non-finite output must match in kind: NaN for NaN, and the same infinity for
            // infinity.
            if (std::isnan (b))
            {
                ASSERT_TRUE (std::isnan (a)) << ch << ":" << i;
                continue;
            }

            if (std::isinf (b))
            {
                ASSERT_EQ (a, b) << ch << ":" << i;
                continue;
            }

            worst = std::max (worst, std::abs (a - b));
            // Finite samples may differ by at most 1e-5; the largest gap is also kept for the
            // report.
            ASSERT_NEAR (a, b, 1.0e-5f) << ch << ":" << i;
        }
    }

    ASSERT_EQ (fastPublished.size(), referencePublished.size());

    for (size_t k = 0; k < fastPublished.size(); ++k)
    {
        const auto& f = fastPublished[k];
        const auto& r = referencePublished[k];
        // Input meters must match exactly, while the output meters and the adjustment only need to
        // fall within tolerance.
        ASSERT_EQ (f.inputMeterLeft, r.inputMeterLeft) << k;
        ASSERT_EQ (f.inputMeterRight, r.inputMeterRight) << k;
        ASSERT_NEAR (f.outputMeterLeft, r.outputMeterLeft, 1.0e-5f) << k;
        ASSERT_NEAR (f.outputMeterRight, r.outputMeterRight, 1.0e-5f) << k;
        ASSERT_NEAR (f.currentAdjustmentDb, r.currentAdjustmentDb, 1.0e-4f) << k;
    }

    EXPECT_NEAR (fast.getEnvelope(), reference.getEnvelope(), 1.0e-7f);
    RecordProperty ("worstDifference", scientific (worst));
}

INSTANTIATE_TEST_SUITE_P (Signals, FastEngine, ::testing::Range<size_t> (0, cases().size()), [] (const auto& info)
                          {
    // Names keep only letters and digits, e.g. "bursts stereo 48k / 512" becomes
    // "burstsstereo48k512".
    std::string name (cases()[info.param].name);
    name.erase (std::remove_if (name.begin(), name.end(), [] (unsigned char c)
                                { return std::isalnum (c) == 0; }),
                name.end());
    return name; });

TEST (FastMath, ErrorsAgainstLibmStayWithinTheirBudget)
{
    // Levels from the envelope's floor (1e-6) to far above full scale.
    float worstDb = 0.0f;

    // About 230,000 levels, each a factor of 1.0001 above the last, across ten decades.
    for (float x = 1.0e-6f; x < 1.0e4f; x *= 1.0001f)
        worstDb = std::max (worstDb, std::abs (fastmath::decibels (x) - 20.0f * std::log10 (x)));

    // Gains the rider can reach (Range is at most 18 dB) must be close relative to their size;
    // deep cuts only need to be close in absolute terms.
    float worstRelative = 0.0f, worstAbsoluteBelow = 0.0f;

    for (float d = -99.9f; d < 18.5f; d += 0.0007f)
    {
        // 0.05 × dB is dB / 20, so pow10 here performs the dB-to-gain step, sampled every 0.0007
        // dB.
        const float t = 0.05f * d;
        const float exact = std::pow (10.0f, t);
        const float error = std::abs (fastmath::pow10 (t) - exact);

        // The -18.5 dB edge keeps the full 18 dB Range, with some margin, inside the relative
        // check.
        if (d >= -18.5f)
            worstRelative = std::max (worstRelative, error / exact);
        else
            worstAbsoluteBelow = std::max (worstAbsoluteBelow, error);
    }

    EXPECT_LT (worstAbsoluteBelow, 1.0e-7f);
    RecordProperty ("worstLevelErrorDb", scientific (worstDb));
    RecordProperty ("worstGainRelativeError", scientific (worstRelative));
    EXPECT_LT (worstDb, 2.0e-5f);
    EXPECT_LT (worstRelative, 3.0e-7f);
}
