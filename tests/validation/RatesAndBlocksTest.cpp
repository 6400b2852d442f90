/*
 * Runs the processor through every combination of six sample rates, five block sizes and one or
 * two channels, 60 setups in all. Each setup is prepared twice and fed noise at six levels from 0
 * to 4.0. Random automation is applied about every 32 samples. Each level must come out free of
 * non-finite and subnormal samples, as must one block larger than prepared, and the meters must
 * stay finite.
 */
#include "ValidationHelpers.h"

using namespace tolvane;
using namespace tolvane::test;

namespace
{
struct Setup
{
    double rate;
    int block;
    int channels;
};

std::vector<Setup> allSetups()
{
    std::vector<Setup> setups;

    for (double rate : { 44100.0, 48000.0, 88200.0, 96000.0, 8000.0, 192000.0 })
        for (int block : { 1, 17, 64, 512, 4096 })
            for (int channels : { 1, 2 })
                setups.push_back ({ rate, block, channels });

    return setups;
}

class RatesAndBlocks : public ::testing::TestWithParam<Setup>
{
};
} // namespace

TEST_P (RatesAndBlocks, NoiseWithRandomAutomationGivesCleanOutput)
{
    const auto s = GetParam();
    TolvaneAudioProcessor p;
    setLayout (p, s.channels);
    p.setRateAndBufferSizeDetails (s.rate, s.block);
    p.prepareToPlay (s.rate, s.block);
    p.prepareToPlay (s.rate, s.block); // hosts do prepare twice

    // The seed is derived from the setup, so each run repeats exactly. For example, 48000 Hz,
    // block 512, stereo gives 48000 + 3584 + 2 = 51586.
    RandomAutomation automation (p, (unsigned) (s.rate + s.block * 7 + s.channels));
    juce::MidiBuffer midi;
    // Each level lasts 0.15 s, which is 7200 samples at 48000 Hz.
    const int perLevel = (int) (0.15 * s.rate);
    int sinceAutomation = 0;

    for (const float level : { 0.0f, 1.0e-4f, 0.01f, 0.3f, 1.0f, 4.0f })
    {
        auto signal = whiteNoise (s.channels, perLevel, level, (juce::int64) (level * 1000) + 1);

        for (int start = 0; start < perLevel; start += s.block)
        {
            // Every 32 samples, as a host automating all five parameters would.
            for (sinceAutomation += s.block; sinceAutomation >= 32; sinceAutomation -= 32)
                automation.step();

            // This is a view into signal, so processing writes in place and the whole level can be
            // checked afterwards. The last block may be short: 7200 samples in blocks of 512 gives
            // 14 full blocks and a final block of 32.
            juce::AudioBuffer<float> block (signal.getArrayOfWritePointers(), s.channels, start, juce::jmin (s.block, perLevel - start));
            p.processBlock (block, midi);
        }

        ASSERT_EQ (firstUncleanSample (signal), "") << "level " << level;
    }

    // A block larger than the one prepared.
    auto big = whiteNoise (s.channels, s.block * 3 + 5, 0.5f, 99);
    p.processBlock (big, midi);
    EXPECT_EQ (firstUncleanSample (big), "");

    for (float v : { p.inputMeterLeft.load(), p.outputMeterRight.load(), p.currentAdjustmentDb.load() })
        EXPECT_TRUE (std::isfinite (v));
}

// Names each instance from its setup, for example 44100Hz_block17_mono.
INSTANTIATE_TEST_SUITE_P (AllSetups, RatesAndBlocks, ::testing::ValuesIn (allSetups()), [] (const auto& info)
                          { return std::to_string ((int) info.param.rate) + "Hz_block" + std::to_string (info.param.block) + (info.param.channels == 1 ? "_mono" : "_stereo"); });
