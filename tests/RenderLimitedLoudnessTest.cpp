// The loudness a loudness target is found from: that of the ride gained and limited, worked out
// from the ride's outline and the stretches the limiter acts on, held to a pass over the whole.

#include "Bs1770Meter.h"
#include "LimitedLoudness.h"
#include "Limiter.h"
#include "Loudness.h"
#include "LoudnessTarget.h"
#include "RenderTestHelpers.h"
#include "SoundFile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace tolvane::render;
using tolvane::test::RenderFixture;

namespace
{
enum class Material
{
    phrases, // loud syllables among quiet ones, some close together, some far apart
    loudThroughout, // the limiter never lets go
    quiet // nothing comes near the ceiling
};

std::vector<float> makeMaterial (Material m, int channels, double rate, double seconds)
{
    const auto frames = (int) (seconds * rate);
    std::vector<float> x ((size_t) frames * (size_t) channels);
    juce::Random random (5);

    for (int i = 0; i < frames; ++i)
    {
        const auto t = i / rate;
        // A phrase every 0.7 s, every third one hot and every seventh one a peak.
        const auto phrase = (int) (t / 0.7);
        float level = m == Material::loudThroughout ? 0.9f : m == Material::quiet ? 0.05f
                                                                                  : 0.12f;

        if (m == Material::phrases && std::fmod (t, 0.7) < 0.25)
            level = phrase % 7 == 0 ? 0.95f : phrase % 3 == 0 ? 0.6f
                                                              : 0.25f;

        for (int c = 0; c < channels; ++c)
            x[(size_t) (i * channels + c)] = level * (float) (0.6 * std::sin (2.0 * juce::MathConstants<double>::pi * (190.0 + 40.0 * c) * t) + 0.4 * (random.nextFloat() * 2.0f - 1.0f));
    }

    return x;
}

/** Every frame of the gained ride through one limiter and one meter, as the writing pass goes. */
double wholePass (const std::vector<float>& ride, int channels, double rate, double gainDb, double ceilingDbtp)
{
    const auto gain = gainFactor (gainDb);
    std::vector<float> gained (ride), out;

    for (auto& x : gained)
        x *= gain;

    TruePeakLimiter limiter (channels, rate, ceilingDbtp);
    limiter.process (gained.data(), (int) (gained.size() / (size_t) channels), out);
    limiter.finish (out);
    Bs1770Meter meter (channels, rate);
    meter.add (out.data(), (int) (out.size() / (size_t) channels));
    return meter.integratedLufs();
}

double unlimited (const std::vector<float>& ride, int channels, double rate, double gainDb)
{
    return wholePass (ride, channels, rate, gainDb, 100.0);
}
} // namespace

TEST_F (RenderFixture, TheLimitedLoudnessIsThatOfAPassOverTheWholeRide)
{
    struct Case
    {
        Material material;
        int channels;
        double rate;
        double gainDb;
        bool limiterActs;
    };

    const Case cases[] = {
        { Material::phrases, 2, 48000.0, 4.0, true },
        { Material::phrases, 2, 48000.0, 9.0, true },
        { Material::phrases, 1, 44100.0, 6.0, true },
        { Material::loudThroughout, 2, 48000.0, 3.0, true },
        { Material::quiet, 2, 96000.0, 6.0, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String ((int) c.material) + ", " + juce::String (c.channels) + " channels at " + juce::String (c.rate) + " Hz, " + juce::String (c.gainDb) + " dB");
        const auto ride = makeMaterial (c.material, c.channels, c.rate, 20.0);
        const auto frames = (int) (ride.size() / (size_t) c.channels);

        // The ride as the renderer leaves it: a float file, and the outline its meter kept,
        // measured in pieces of an uneven size.
        const auto file = folder.getChildFile ("ridden.wav");
        {
            SoundFileWriter writer (file, OutputFormat::floatWav, c.channels, c.rate);
            ASSERT_TRUE (writer.error().isEmpty()) << writer.error();
            auto copy = ride;
            ASSERT_TRUE (writer.write (copy.data(), frames));
            ASSERT_TRUE (writer.commit().isEmpty());
        }

        LoudnessMeter meter (c.channels, c.rate, true, false);
        meter.keepOutline();

        for (int at = 0; at < frames; at += 9999)
            meter.add (ride.data() + (size_t) at * (size_t) c.channels, std::min (9999, frames - at));

        const auto outline = meter.takeOutline();
        ASSERT_EQ (outline.frames, frames);

        juce::String error;
        const auto found = limitedLoudness (file, outline, c.channels, c.rate, c.gainDb, -1.0, error);
        ASSERT_TRUE (found.has_value()) << error;

        const auto expected = wholePass (ride, c.channels, c.rate, c.gainDb, -1.0);
        EXPECT_NEAR (*found, expected, 1.0e-4);

        // The cases show what they are meant to: a limiter that takes loudness off, or none.
        const auto loss = unlimited (ride, c.channels, c.rate, c.gainDb) - expected;

        if (c.limiterActs)
            EXPECT_GT (loss, 0.01);
        else
            EXPECT_EQ (loss, 0.0);
    }

    // A ride that cannot be read back is said so, not measured as silence.
    const auto ride = makeMaterial (Material::phrases, 2, 48000.0, 5.0);
    LoudnessMeter meter (2, 48000.0, true, false);
    meter.keepOutline();
    meter.add (ride.data(), (int) (ride.size() / 2));
    juce::String error;
    EXPECT_FALSE (limitedLoudness (folder.getChildFile ("gone.wav"), meter.takeOutline(), 2, 48000.0, 6.0, -1.0, error).has_value());
    EXPECT_TRUE (error.isNotEmpty());
}
