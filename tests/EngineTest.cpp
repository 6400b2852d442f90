/*
 * Checks the level rider end to end, mostly through TolvaneAudioProcessor and in places through a
 * bare LevelRider. It covers where a constant input settles, and how silence, bypass and a
 * zero-length block move the gain and the meters. It also follows the power and output ramps
 * sample by sample, and checks how non-finite input, channel layouts and prepareToPlay are
 * handled. Each test builds a fresh processor or rider, prepares it, feeds signal from the shared
 * helpers and reads back the atomics the processor publishes or the engine's getters. Static
 * conversions, the speed-to-coefficient mapping and LinearRamp are pinned with exact numbers.
 */
#include "TestHelpers.h"

#include <array>
#include <cmath>

using namespace tolvane;
using namespace tolvane::test;

namespace
{
// One settling scenario: a constant input level in dBFS and the adjustment the rider must reach
// for it, within 0.02 dB.
struct SettleCase
{
    float inputDbfs;
    float expectedGainDb;
};

class EngineSettling : public ::testing::TestWithParam<SettleCase>
{
};

// Amplitude for a level in dB, e.g. -40 dB gives 10^-2 = 0.01 and -10 dB about 0.316.
float dbToLinear (float db) { return std::pow (10.0f, db / 20.0f); }

using Meters = std::array<float, 4>;

// Snapshot of the four published meters in the order input left, input right, output left, output
// right; the index printed on a failure follows this order.
Meters metersOf (const TolvaneAudioProcessor& p)
{
    return { p.inputMeterLeft, p.inputMeterRight, p.outputMeterLeft, p.outputMeterRight };
}

/** Every meter is the value it had before one block, times the decay. */
void expectMetersDecayedOnce (const TolvaneAudioProcessor& p, const Meters& before)
{
    const auto after = metersOf (p);

    for (size_t i = 0; i < after.size(); ++i)
        EXPECT_FLOAT_EQ (after[i], before[i] * 0.9f) << "meter " << i;
}
} // namespace

TEST_P (EngineSettling, ConstantLevelSettlesAtTheWeightedClampedCorrection)
{
    const auto c = GetParam();
    TolvaneAudioProcessor p;
    // Speed 0 gives the shortest time constants (see TimeConstantsFollowSpeed), so four seconds of
    // constant input is enough to settle.
    p.setParamValue (ParameterFacts::speed.id, 0.0f);
    prepare (p, 48000.0);

    const float x = dbToLinear (c.inputDbfs);
    feedConstant (p, 2, x, 4.0);

    // The published adjustment, as left by the last block of the feed.
    EXPECT_NEAR (p.currentAdjustmentDb.load(), c.expectedGainDb, 0.02f);

    // The audio carries that gain too.
    auto block = constant (2, 64, x);
    // One more 64-sample block at the same level; the last right-channel sample divided by the
    // input is the gain actually applied, turned into dB by 20·log10.
    processInBlocks (p, block, 64);
    EXPECT_NEAR (20.0f * std::log10 (block.getSample (1, 63) / x), c.expectedGainDb, 0.02f);
}

// Names come from the negated level cast to int, so -40 becomes "At40dBFS"; the levels must stay
// distinct as whole numbers or the names collide.
INSTANTIATE_TEST_SUITE_P (DcInputs,
                          EngineSettling,
                          ::testing::Values (SettleCase { -40.0f, 6.0f }, // distance clamped to +8, weight 0.75
                                             SettleCase { -10.0f, -4.0f }, // full weight, not limited by Range
                                             SettleCase { -46.0f, 4.0f }), // half of the clamped correction
                          [] (const auto& info)
                          { return "At" + std::to_string ((int) -info.param.inputDbfs) + "dBFS"; });

TEST (Engine, SilenceReturnsTheGainToUnityAndDecaysTheMeters)
{
    for (float level : { 0.01f, 0.316f }) // gain settled above, then below unity
    {
        TolvaneAudioProcessor p;
        prepare (p, 48000.0);
        feedConstant (p, 2, level, 3.0);
        const float settled = p.currentAdjustmentDb.load();
        // Each level must really have moved the gain by more than 3 dB, otherwise the return to
        // unity below would prove nothing.
        ASSERT_GT (std::abs (settled), 3.0f);

        const auto meters = metersOf (p);
        auto silence = constant (2, 512, 0.0f);
        juce::MidiBuffer midi;
        // One 512-sample silent block: the meters decay exactly once, and the output stays exactly
        // zero whatever the gain, since gain times zero is zero.
        p.processBlock (silence, midi);

        expectMetersDecayedOnce (p, meters);
        EXPECT_EQ (silence.getMagnitude (0, 512), 0.0f);

        // Four more seconds of silence must bring the adjustment back within 0.01 dB of 0 dB.
        feedConstant (p, 2, 0.0f, 4.0);
        EXPECT_NEAR (p.currentAdjustmentDb.load(), 0.0f, 0.01f);
        EXPECT_LT (std::abs (p.currentAdjustmentDb.load()), std::abs (settled));
    }
}

TEST (Engine, PowerOffPassesAudioUnchangedWhileTheRiderKeepsMeasuring)
{
    TolvaneAudioProcessor p;
    // Power off together with +6 dB Output: the bit-exact comparison below shows that Output is
    // not applied while bypassed either.
    p.setParamValue (ParameterFacts::power.id, 0.0f);
    p.setParamValue (ParameterFacts::output.id, 6.0f);
    prepare (p, 44100.0);

    // One second of noise with peak 0.02 (about -34 dBFS) and seed 7, so every run sees the same
    // samples.
    auto buffer = whiteNoise (2, 44100, 0.02f, 7);

    // Unprocessed copy to compare against sample for sample.
    juce::AudioBuffer<float> dry (buffer);
    processInBlocks (p, buffer, 256);

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            ASSERT_EQ (buffer.getSample (ch, i), dry.getSample (ch, i)) << ch << ":" << i;

    // The rider still measured the quiet input and raised its adjustment, though none of it
    // reached the audio.
    EXPECT_GT (p.currentAdjustmentDb.load(), 2.0f);
}

TEST (Engine, PowerOnCrossFadesLinearlyOver20Milliseconds)
{
    LevelRider rider;
    // Prepared with Output 0 dB and power 0, so the power ramp starts at 0 and the params below
    // switch it on.
    rider.prepare (44100.0, 0.0f, 0.0f);
    RiderParams params;
    params.power = 1.0f;

    // 20 ms at 44.1 kHz: 44100 × 0.02 = 882 samples.
    const int rampLength = 882;
    ASSERT_EQ (rider.getPowerRamp().getStepsToTarget(), rampLength);

    float sample[1];
    float* channels[] = { sample };
    const float x = 0.1f;

    // One sample per call, running five calls past the end so the settled state is checked too.
    for (int k = 1; k <= rampLength + 5; ++k)
    {
        sample[0] = x;
        rider.process (channels, 1, 1, params);
        const float p = rider.getPowerRamp().getCurrentValue();
        // After k samples the share is k/882, e.g. 441 gives 0.5, capped at 1 once the ramp ends.
        const float expectedShare = std::min (1.0f, (float) k / rampLength);
        ASSERT_NEAR (p, expectedShare, 1.0e-5f) << k;
        // isSmoothing turns false exactly on sample 882.
        ASSERT_EQ (rider.getPowerRamp().isSmoothing(), k < rampLength) << k;

        // The cross-fade between dry and ridden signal, exactly as applied.
        const float g = LevelRider::dbToGain (rider.getGainDb());
        // Wet is gain × x × the unit Output factor; the result is dry plus (wet - dry) times the
        // power share, written in the same order of operations so ASSERT_FLOAT_EQ can hold.
        ASSERT_FLOAT_EQ (sample[0], (g * x * 1.0f - x) * p + x) << k;
    }

    EXPECT_EQ (rider.getPowerRamp().getCurrentValue(), 1.0f);
}

TEST (Engine, OutputChangeRampsTheLinearFactorOver40Milliseconds)
{
    struct Case
    {
        double sampleRate;
        int steps;
    };

    // 40 ms in samples: 44100 × 0.04 = 1764 and 48000 × 0.04 = 1920.
    for (const auto c : { Case { 44100.0, 1764 }, Case { 48000.0, 1920 } })
    {
        LevelRider rider;
        rider.prepare (c.sampleRate, 0.0f, 1.0f);
        ASSERT_EQ (rider.getOutputGainRamp().getStepsToTarget(), c.steps);
        ASSERT_EQ (rider.getOutputGainRamp().getCurrentValue(), 1.0f);

        RiderParams params;
        params.output = 6.0f;
        // +6 dB as a factor: 10^(6/20) = 10^0.3 ≈ 1.995.
        const float target = std::pow (10.0f, 0.3f);
        // Silent data, so only the Output ramp is observed; the buffer is longer than the ramp.
        std::vector<float> data ((size_t) c.steps + 10, 0.0f);
        float* channels[] = { data.data() };

        // All but the last step: (steps - 1)/steps of the way from 1 to the target, e.g. 1763/1764
        // at 44.1 kHz.
        rider.process (channels, 1, c.steps - 1, params);
        const float beforeEnd = rider.getOutputGainRamp().getCurrentValue();
        EXPECT_NEAR (beforeEnd, 1.0f + (target - 1.0f) * (float) (c.steps - 1) / (float) c.steps, 2.0e-4f); // step sums drift a little in float
        EXPECT_TRUE (rider.getOutputGainRamp().isSmoothing());

        // The final step lands exactly on dbToGain(6) rather than on an accumulated sum, and
        // smoothing stops.
        rider.process (channels, 1, 1, params);
        EXPECT_EQ (rider.getOutputGainRamp().getCurrentValue(), LevelRider::dbToGain (6.0f));
        EXPECT_NEAR (rider.getOutputGainRamp().getCurrentValue(), target, 1.0e-6f);
        EXPECT_FALSE (rider.getOutputGainRamp().isSmoothing());
    }
}

TEST (Engine, MonoLayoutLetsTheRightMetersOnlyDecay)
{
    TolvaneAudioProcessor p;
    // Stereo first, so both right meters hold a high value before the layout changes.
    prepare (p, 48000.0, 2);
    feedConstant (p, 2, 0.5f, 0.1);
    // A 0.5 input is about -6 dBFS, which the meter scale maps to (60 - 6)/63 ≈ 0.857.
    ASSERT_GT (p.inputMeterRight.load(), 0.8f);

    prepare (p, 48000.0, 1);
    ASSERT_EQ (p.getTotalNumInputChannels(), 1);

    for (int block = 0; block < 20; ++block)
    {
        const float inRight = p.inputMeterRight, outRight = p.outputMeterRight;
        auto buffer = constant (1, 512, 0.5f);
        juce::MidiBuffer midi;
        p.processBlock (buffer, midi);
        // With no right input, the right meters only get the per-block 0.9 decay, while the left
        // meter keeps showing the signal.
        ASSERT_FLOAT_EQ (p.inputMeterRight, inRight * 0.9f);
        ASSERT_FLOAT_EQ (p.outputMeterRight, outRight * 0.9f);
        ASSERT_GT (p.inputMeterLeft.load(), 0.8f);
    }
}

TEST (Engine, ZeroSampleBlockDecaysMetersAndRepublishesTheGain)
{
    TolvaneAudioProcessor p;
    prepare (p, 48000.0);
    feedConstant (p, 2, 0.01f, 1.0);

    const auto meters = metersOf (p);
    // Engine gain after a second at -40 dBFS; the empty block must publish exactly this.
    const float gain = p.getEngine().getGainDb();
    p.currentAdjustmentDb.store (123.0f); // proves the block writes it again

    juce::AudioBuffer<float> empty (2, 0);
    juce::MidiBuffer midi;
    // A block of zero samples processes no audio, yet still decays the meters once and stores the
    // engine gain into the atomic.
    p.processBlock (empty, midi);

    expectMetersDecayedOnce (p, meters);
    EXPECT_EQ (p.currentAdjustmentDb.load(), gain);
    EXPECT_EQ (p.getEngine().getGainDb(), gain);
}

TEST (Engine, NoInputChannelsClearsTheOutputsAndPublishesNothing)
{
    LevelRider rider;
    rider.prepare (48000.0, 0.0f, 1.0f);
    std::vector<float> left (64, 0.7f), right (64, -0.7f);
    float* channels[] = { left.data(), right.data() };

    // Zero input channels out of two: processBlock returns false, zeroes both outputs, and leaves
    // the published meter and the envelope at 0.
    EXPECT_FALSE (rider.processBlock (channels, 0, 2, 64, RiderParams()));

    for (int i = 0; i < 64; ++i)
        ASSERT_TRUE (left[(size_t) i] == 0.0f && right[(size_t) i] == 0.0f);

    EXPECT_EQ (rider.getPublished().inputMeterLeft, 0.0f);
    EXPECT_EQ (rider.getEnvelope(), 0.0f);
}

TEST (Engine, OutputOnlyChannelsAreCleared)
{
    LevelRider rider;
    rider.prepare (48000.0, 0.0f, 1.0f);
    std::vector<float> in (32, 0.25f), extra (32, 0.9f);
    float* channels[] = { in.data(), extra.data() };

    // One input out of two channels: the second is output only and comes back zeroed, and the call
    // returns true.
    EXPECT_TRUE (rider.processBlock (channels, 1, 2, 32, RiderParams()));

    for (int i = 0; i < 32; ++i)
        ASSERT_EQ (extra[(size_t) i], 0.0f);

    // The input channel is processed, not cleared.
    EXPECT_NE (in[31], 0.0f);
}

TEST (Engine, NonFiniteInputDoesNotPoisonTheRider)
{
    const float bad[] = { std::numeric_limits<float>::quiet_NaN(),
                          std::numeric_limits<float>::infinity(),
                          -std::numeric_limits<float>::infinity(),
                          3.0e38f }; // finite, but its square overflows the detector

    for (const float badSample : bad)
    {
        // Each bad value runs in its own fresh processor.
        TolvaneAudioProcessor p;
        prepare (p, 48000.0);

        auto buffer = whiteNoise (2, 4800, 0.05f, 3);

        // With 480-sample blocks, index 1000 falls in the third block (960 to 1439).
        const int badIndex = 1000;
        buffer.setSample (0, badIndex, badSample);
        processInBlocks (p, buffer, 480);

        // The sample itself passes through as it came.
        if (std::isnan (badSample))
        {
            EXPECT_TRUE (std::isnan (buffer.getSample (0, badIndex)));
        }
        else if (std::isinf (badSample))
        {
            EXPECT_EQ (buffer.getSample (0, badIndex), badSample);
        }

        // Every later sample on both channels stays finite, so the bad value left nothing behind
        // in the detector or the gain.
        for (int ch = 0; ch < 2; ++ch)
            for (int i = badIndex + 1; i < buffer.getNumSamples(); ++i)
                ASSERT_TRUE (std::isfinite (buffer.getSample (ch, i))) << ch << ":" << i;

        for (float v : { p.inputMeterLeft.load(), p.inputMeterRight.load(), p.outputMeterLeft.load(), p.outputMeterRight.load(), p.currentAdjustmentDb.load() })
            EXPECT_TRUE (std::isfinite (v));

        EXPECT_TRUE (std::isfinite (p.getEngine().getEnvelope()));
        EXPECT_TRUE (std::isfinite (p.getEngine().getGainDb()));
    }
}

TEST (Engine, PrepareRestartsDetectorAndGainAndJumpsTheRamps)
{
    TolvaneAudioProcessor p;
    prepare (p, 48000.0);
    feedConstant (p, 2, 0.01f, 1.0);
    // At -40 dBFS the gain has risen above 1 dB before the reset.
    ASSERT_GT (p.currentAdjustmentDb.load(), 1.0f);
    const float meter = p.inputMeterLeft;

    p.setParamValue (ParameterFacts::output.id, -6.0f);
    p.setParamValue (ParameterFacts::power.id, 0.0f);
    // Parameters change before prepareToPlay at a new rate, so the ramps must take the new values
    // at once rather than glide to them.
    p.prepareToPlay (44100.0, 512);

    const auto& engine = p.getEngine();
    EXPECT_EQ (engine.getEnvelope(), 0.0f);
    EXPECT_EQ (engine.getGainDb(), 0.0f);
    EXPECT_EQ (p.currentAdjustmentDb.load(), 0.0f);
    EXPECT_EQ (p.inputMeterLeft.load(), meter); // meters are left as they were
    EXPECT_EQ (engine.getOutputGainRamp().getCurrentValue(), LevelRider::dbToGain (-6.0f));
    EXPECT_FALSE (engine.getOutputGainRamp().isSmoothing());
    EXPECT_EQ (engine.getPowerRamp().getCurrentValue(), 0.0f);
    // Power ramp at 0, with its length recomputed for 44.1 kHz: 882 steps, 20 ms.
    EXPECT_EQ (engine.getPowerRamp().getStepsToTarget(), 882);
}

TEST (Engine, MeterScaleAndConversions)
{
    struct Case
    {
        float sample, meter;
    };

    // The meter maps -60..+3 dBFS linearly onto 0..1 as (dB + 60)/63 and ignores the sign: 0 dBFS
    // gives 60/63, -30 dBFS gives 30/63 = 0.5/1.05, and 1.4125376 (+3 dBFS) reaches 1.
    const Case cases[] = {
        { 0.0f, 0.0f }, { 0.000001f, 0.0f }, { -0.001f, 0.0f }, // -60 dBFS is the bottom
        { 1.0f, 60.0f / 63.0f },
        { -1.0f, 60.0f / 63.0f }, // 0 dBFS
        { 1.4125376f, 1.0f },
        { 10.0f, 1.0f }, // +3 dBFS and above
        { 0.031622775f, 0.5f / 1.05f }, // -30 dBFS
    };

    for (const auto& c : cases)
        EXPECT_NEAR (LevelRider::meterScale (c.sample), c.meter, 1.0e-5f) << c.sample;

    // gainToDb returns the given floor for zero and for anything under it, e.g. 1e-9 is -180 dB,
    // below -72.
    EXPECT_EQ (LevelRider::gainToDb (0.0f, -72.0f), -72.0f);
    EXPECT_EQ (LevelRider::gainToDb (1.0e-9f, -72.0f), -72.0f);
    EXPECT_NEAR (LevelRider::gainToDb (0.1f, -72.0f), -20.0f, 1.0e-5f);
    // dbToGain treats -100 dB as silence and returns exactly 0, while -99.9 dB still gives a
    // positive factor.
    EXPECT_EQ (LevelRider::dbToGain (-100.0f), 0.0f);
    EXPECT_GT (LevelRider::dbToGain (-99.9f), 0.0f);
    EXPECT_NEAR (LevelRider::dbToGain (6.0f), 1.9952623f, 1.0e-6f);
}

TEST (Engine, TimeConstantsFollowSpeed)
{
    struct Case
    {
        float speed;
        float upMs, downMs, releaseMs, attackMs;
    };

    // Each time constant moves linearly with speed between its values at 0 and 100, e.g. up at 52:
    // 120 + 0.52 × (1500 - 120) = 837.6 ms.
    const Case cases[] = {
        { 0.0f, 120.0f, 18.0f, 55.0f, 6.0f },
        { 52.0f, 837.6f, 143.84f, 203.2f, 39.28f },
        { 100.0f, 1500.0f, 260.0f, 340.0f, 70.0f },
    };

    for (const auto& c : cases)
    {
        const auto coeffs = RiderCoefficients::fromSpeed (c.speed, 48000.0);
        const auto expected = [] (float ms)
        { return std::exp (-1.0f / (48000.0f * ms * 0.001f)); };
        EXPECT_NEAR (coeffs.up, expected (c.upMs), 1.0e-6f) << c.speed;
        EXPECT_NEAR (coeffs.down, expected (c.downMs), 1.0e-6f) << c.speed;
        EXPECT_NEAR (coeffs.release, expected (c.releaseMs), 1.0e-6f) << c.speed;
        EXPECT_NEAR (coeffs.attack, expected (c.attackMs), 1.0e-6f) << c.speed;
    }

    // At very low rates a time constant can fall under one sample.
    EXPECT_EQ (RiderCoefficients::fromSpeed (0.0f, 100.0).attack, std::exp (-1.0f));
}

TEST (LinearRamp, BehavesLikeTheFrameworksLinearSmoother)
{
    LinearRamp ramp;
    ramp.setTargetValue (0.5f); // no length yet: jumps
    EXPECT_EQ (ramp.getCurrentValue(), 0.5f);
    EXPECT_FALSE (ramp.isSmoothing());

    ramp.reset (1000.0, 0.004); // four steps
    // From 0.5 to 1.5 in four steps of 0.25.
    ramp.setTargetValue (1.5f);
    EXPECT_EQ (ramp.getNextValue(), 0.75f);
    EXPECT_EQ (ramp.getNextValue(), 1.0f);

    // A target that only differs by rounding does not restart the ramp.
    ramp.setTargetValue (1.5f + 1.0e-7f);
    // Two steps remain, as before the near-identical target was set.
    EXPECT_EQ (ramp.getCountdown(), 2);
    EXPECT_EQ (ramp.getNextValue(), 1.25f);
    EXPECT_EQ (ramp.getNextValue(), 1.5f);
    // Once at the target, the ramp holds it.
    EXPECT_EQ (ramp.getNextValue(), 1.5f);
    EXPECT_EQ (ramp.getTargetValue(), 1.5f);

    // A denormal-sized gap from 0 counts as equal; a relative gap of 1e-4 does not, and neither
    // does infinity against any finite value.
    EXPECT_TRUE (LinearRamp::approximatelyEqual (0.0f, 1.0e-39f));
    EXPECT_FALSE (LinearRamp::approximatelyEqual (1.0f, 1.0001f));
    EXPECT_FALSE (LinearRamp::approximatelyEqual (std::numeric_limits<float>::infinity(), 1.0e38f));
}
