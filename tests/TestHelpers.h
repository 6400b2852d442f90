#pragma once

#include "engine/Parameters.h"
#include "engine/PluginProcessor.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace tolvane::test
{
/** This test process's own home folder inside the build tree (see the test main). */
inline juce::File testHome()
{
    return juce::File (TOLVANE_TEST_HOME).getChildFile (juce::String ((int) getpid()));
}

inline float param (TolvaneAudioProcessor& p, const char* id)
{
    return p.apvts.getRawParameterValue (id)->load();
}

inline void setLayout (TolvaneAudioProcessor& p, int channels)
{
    const auto set = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);
    ASSERT_TRUE (p.setBusesLayout (layout));
}

inline void prepare (TolvaneAudioProcessor& p, double sampleRate, int channels = 2, int blockSize = 512)
{
    setLayout (p, channels);
    p.setRateAndBufferSizeDetails (sampleRate, blockSize);
    p.prepareToPlay (sampleRate, blockSize);
}

inline juce::AudioBuffer<float> constant (int channels, int samples, float value)
{
    juce::AudioBuffer<float> b (channels, samples);

    for (int ch = 0; ch < channels; ++ch)
        juce::FloatVectorOperations::fill (b.getWritePointer (ch), value, samples);

    return b;
}

/** Uniform white noise of the given peak level, the same for every run with the same seed. */
inline juce::AudioBuffer<float> whiteNoise (int channels, int samples, float level, juce::int64 seed)
{
    juce::AudioBuffer<float> b (channels, samples);
    juce::Random random (seed);

    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < samples; ++i)
            b.setSample (ch, i, level * (random.nextFloat() * 2.0f - 1.0f));

    return b;
}

/** Runs a signal through the processor in blocks, in place. */
inline void processInBlocks (TolvaneAudioProcessor& p, juce::AudioBuffer<float>& buffer, int blockSize)
{
    juce::MidiBuffer midi;

    for (int start = 0; start < buffer.getNumSamples(); start += blockSize)
    {
        const int length = juce::jmin (blockSize, buffer.getNumSamples() - start);
        juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start, length);
        p.processBlock (block, midi);
    }
}

/** Feeds a constant level for the given time, block by block. */
inline void feedConstant (TolvaneAudioProcessor& p, int channels, float value, double seconds, int blockSize = 512)
{
    auto buffer = constant (channels, (int) (seconds * p.getSampleRate()), value);
    processInBlocks (p, buffer, blockSize);
}

inline juce::MemoryBlock saveState (TolvaneAudioProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

inline void restoreState (TolvaneAudioProcessor& p, const juce::MemoryBlock& block)
{
    p.setStateInformation (block.getData(), (int) block.getSize());
}
} // namespace tolvane::test
