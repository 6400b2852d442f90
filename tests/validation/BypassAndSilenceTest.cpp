#include "ValidationHelpers.h"

using namespace tolvane;
using namespace tolvane::test;

TEST (BypassAndSilence, SilenceInGivesSilenceOut)
{
    for (const bool powerOn : { true, false })
        for (const bool bypassed : { false, true })
        {
            TolvaneAudioProcessor p;
            p.setParamValue (ParameterFacts::power.id, powerOn ? 1.0f : 0.0f);
            p.setParamValue (ParameterFacts::output.id, 12.0f);
            prepare (p, 48000.0, 2, 512);
            juce::MidiBuffer midi;

            for (int block = 0; block < 200; ++block)
            {
                juce::AudioBuffer<float> silence (2, 512);
                silence.clear();

                if (bypassed)
                    p.processBlockBypassed (silence, midi);
                else
                    p.processBlock (silence, midi);

                ASSERT_EQ (silence.getMagnitude (0, 512), 0.0f) << powerOn << bypassed << " block " << block;
            }
        }
}

TEST (BypassAndSilence, HostBypassIsClickFree)
{
    // A low tone, whose own step from sample to sample is small, ridden well away from 0 dB.
    const double rate = 48000.0;
    const int length = (int) (rate * 3.0);
    juce::AudioBuffer<float> tone (2, length);

    for (int i = 0; i < length; ++i)
        for (int ch = 0; ch < 2; ++ch)
            tone.setSample (ch, i, 0.02f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 80.0 * i / rate));

    float signalStep = 0.0f;

    for (int i = 1; i < length; ++i)
        signalStep = std::max (signalStep, std::abs (tone.getSample (0, i) - tone.getSample (0, i - 1)));

    TolvaneAudioProcessor p;
    p.setParamValue (ParameterFacts::speed.id, 0.0f);
    prepare (p, rate, 2, 256);
    auto out = tone;
    juce::MidiBuffer midi;

    for (int start = 0, block = 0; start < length; start += 256, ++block)
    {
        juce::AudioBuffer<float> view (out.getArrayOfWritePointers(), 2, start, juce::jmin (256, length - start));
        const bool bypassed = (block / 120) % 2 == 1; // the host toggles bypass every 640 ms

        if (bypassed)
            p.processBlockBypassed (view, midi);
        else
            p.processBlock (view, midi);
    }

    ASSERT_GT (p.getEngine().getGainDb(), 3.0f); // the rider really is lifting the tone

    float outputStep = 0.0f;

    for (int i = 1; i < length; ++i)
        outputStep = std::max (outputStep, std::abs (out.getSample (0, i) - out.getSample (0, i - 1)));

    // The ridden tone is louder, so its own steps are larger by the gain; a jump between dry
    // and ridden would be far larger still.
    const float maxGain = LevelRider::dbToGain (8.0f);
    EXPECT_LE (outputStep, signalStep * maxGain * 1.05f);

    // The framework's own bypass, which jumps straight to the dry signal, fails the same check:
    // the check would catch a click.
    TolvaneAudioProcessor plain;
    plain.setParamValue (ParameterFacts::speed.id, 0.0f);
    prepare (plain, rate, 2, 256);
    auto jumpy = tone;
    float jumpyStep = 0.0f;

    for (int start = 0, block = 0; start < length; start += 256, ++block)
    {
        juce::AudioBuffer<float> view (jumpy.getArrayOfWritePointers(), 2, start, juce::jmin (256, length - start));

        if ((block / 120) % 2 == 1)
            plain.juce::AudioProcessor::processBlockBypassed (view, midi);
        else
            plain.processBlock (view, midi);
    }

    for (int i = 1; i < length; ++i)
        jumpyStep = std::max (jumpyStep, std::abs (jumpy.getSample (0, i) - jumpy.getSample (0, i - 1)));

    EXPECT_GT (jumpyStep, signalStep * maxGain * 1.05f);
}
