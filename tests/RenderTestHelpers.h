#pragma once

#include "TestHelpers.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <sndfile.h>

namespace tolvane::test
{

struct RunResult
{
    int exitCode = -1;
    juce::String output;
};

inline RunResult runCommand (const juce::StringArray& command)
{
    juce::ChildProcess child;
    RunResult result;

    if (! child.start (command))
        return result;

    result.output = child.readAllProcessOutput();
    child.waitForProcessToFinish (60000);
    result.exitCode = (int) child.getExitCode();
    return result;
}

inline void writeAudio (const juce::File& file, const juce::AudioBuffer<float>& buffer, double sampleRate, int bits, bool aiff = false)
{
    file.deleteFile();
    std::unique_ptr<juce::AudioFormat> format;

    if (aiff)
        format = std::make_unique<juce::AiffAudioFormat>();
    else
        format = std::make_unique<juce::WavAudioFormat>();

    auto* stream = new juce::FileOutputStream (file);
    std::unique_ptr<juce::AudioFormatWriter> writer (format->createWriterFor (stream, sampleRate, (unsigned int) buffer.getNumChannels(), bits, {}, 0));
    ASSERT_NE (writer, nullptr);
    ASSERT_TRUE (writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples()));
}

/** Any file libsndfile writes, from a buffer: sfFormat is its SF_FORMAT_* major | subtype. */
inline void writeSoundFile (const juce::File& file, const juce::AudioBuffer<float>& buffer, double sampleRate, int sfFormat)
{
    file.deleteFile();
    SF_INFO info {};
    info.channels = buffer.getNumChannels();
    info.samplerate = (int) sampleRate;
    info.format = sfFormat;
    auto* sf = sf_open (file.getFullPathName().toRawUTF8(), SFM_WRITE, &info);
    ASSERT_NE (sf, nullptr) << sf_strerror (nullptr);

    std::vector<float> interleaved ((size_t) buffer.getNumSamples() * (size_t) info.channels);

    for (int i = 0; i < buffer.getNumSamples(); ++i)
        for (int ch = 0; ch < info.channels; ++ch)
            interleaved[(size_t) (i * info.channels + ch)] = buffer.getSample (ch, i);

    EXPECT_EQ (sf_writef_float (sf, interleaved.data(), buffer.getNumSamples()), buffer.getNumSamples());
    sf_close (sf);
}

/** A file as the renderer reads it (libsndfile), with its rate and sample format. */
inline juce::AudioBuffer<float> readAudio (const juce::File& file, double* sampleRate = nullptr, int* bits = nullptr, int* sfFormat = nullptr)
{
    SF_INFO info {};
    auto* sf = sf_open (file.getFullPathName().toRawUTF8(), SFM_READ, &info);
    juce::AudioBuffer<float> buffer;

    if (sf == nullptr)
    {
        ADD_FAILURE() << "cannot read " << file.getFullPathName();
        return buffer;
    }

    std::vector<float> interleaved ((size_t) info.frames * (size_t) info.channels);
    EXPECT_EQ (sf_readf_float (sf, interleaved.data(), info.frames), info.frames);
    sf_close (sf);
    buffer.setSize (info.channels, (int) info.frames);

    for (int i = 0; i < (int) info.frames; ++i)
        for (int ch = 0; ch < info.channels; ++ch)
            buffer.setSample (ch, i, interleaved[(size_t) (i * info.channels + ch)]);

    if (sampleRate != nullptr)
        *sampleRate = info.samplerate;

    if (bits != nullptr)
    {
        const auto subtype = info.format & SF_FORMAT_SUBMASK;
        *bits = subtype == SF_FORMAT_PCM_16 ? 16 : subtype == SF_FORMAT_PCM_24 ? 24
                                               : subtype == SF_FORMAT_FLOAT    ? 32
                                                                               : 0;
    }

    if (sfFormat != nullptr)
        *sfFormat = info.format;

    return buffer;
}

/** Bursts of noise at very different levels, with gaps: the rider has work to do. */
inline juce::AudioBuffer<float> makeTestSignal (int channels, int samples, double sampleRate)
{
    juce::AudioBuffer<float> b (channels, samples);
    juce::Random random (42);
    const float levels[] = { 0.3f, 0.01f, 0.0f, 0.1f, 0.003f };
    const int segment = (int) (0.4 * sampleRate);

    for (int i = 0; i < samples; ++i)
    {
        const float level = levels[(i / segment) % 5];

        for (int ch = 0; ch < channels; ++ch)
            b.setSample (ch, i, level * (random.nextFloat() * 2.0f - 1.0f));
    }

    return b;
}

class RenderFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        testHome().getChildFile ("Library").deleteRecursively(); // no user presets from other tests
        folder = testHome().getChildFile ("render-test");
        folder.deleteRecursively();
        ASSERT_TRUE (folder.createDirectory());
    }

    void TearDown() override { folder.deleteRecursively(); }

    /** The usual input: the stereo test signal at 44.1 kHz, written to in.wav as 32-bit float. */
    juce::AudioBuffer<float> writeStereoInput (int samples) const
    {
        auto input = makeTestSignal (2, samples, 44100.0);
        writeAudio (inputFile(), input, 44100.0, 32);
        return input;
    }

    juce::File inputFile() const { return folder.getChildFile ("in.wav"); }
    juce::File outputFile() const { return folder.getChildFile ("out.wav"); }

    /** What the processor gives, driven directly as a host would. */
    static juce::AudioBuffer<float> expectedOutput (juce::AudioBuffer<float> input, double sampleRate, int blockSize, const std::function<void (TolvaneAudioProcessor&)>& setup)
    {
        TolvaneAudioProcessor p;
        setup (p);
        prepare (p, sampleRate, input.getNumChannels(), blockSize);
        processInBlocks (p, input, blockSize);
        return input;
    }

    static void expectIdentical (const juce::AudioBuffer<float>& actual, const juce::AudioBuffer<float>& expected)
    {
        ASSERT_EQ (actual.getNumChannels(), expected.getNumChannels());
        ASSERT_EQ (actual.getNumSamples(), expected.getNumSamples());

        for (int ch = 0; ch < actual.getNumChannels(); ++ch)
            for (int i = 0; i < actual.getNumSamples(); ++i)
                ASSERT_EQ (actual.getSample (ch, i), expected.getSample (ch, i)) << ch << ":" << i;
    }

    juce::File folder;
};

inline RunResult runRenderer (const juce::StringArray& args)
{
    juce::StringArray command (TOLVANE_RENDER_PATH);
    command.addArray (args);
    return runCommand (command);
}
} // namespace tolvane::test
