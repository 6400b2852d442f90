/*
 * Helpers for the renderer tests. They run the command-line renderer as a child process and
 * capture its exit status together with its stdout and stderr. They also write and read audio
 * through JUCE writers or libsndfile, and build a seeded noise signal. RenderFixture gives each
 * test an empty scratch folder. Its expectedOutput drives a TolvaneAudioProcessor in-process, so a
 * test can compare the renderer's file, read back with readAudio, sample for sample with
 * expectIdentical. runRenderer puts the tool path from renderToolPath in front of the given
 * arguments and hands the whole command to runCommand.
 */
#pragma once

#include "TestHelpers.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <poll.h>
#include <signal.h>
#include <sndfile.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <string>
#include <vector>

namespace tolvane::test
{

// exitCode stays -1 when the pipe or the spawn fails, and then output is empty.
struct RunResult
{
    int exitCode = -1;
    juce::String output;
};

/** Runs a command with stdout and stderr together. A child killed by a signal counts as failed,
    128 + the signal, as a shell would say: a crash must never pass for success. */
inline RunResult runCommand (const juce::StringArray& command)
{
    RunResult result;
    // out[0] is the read end the parent keeps; out[1] is the write end the child gets as both fd 1
    // and fd 2.
    int out[2];

    if (::pipe (out) != 0)
        return result;

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_adddup2 (&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2 (&actions, out[1], STDERR_FILENO);
    // The child closes both original pipe descriptors after the dup2s, so the write end survives
    // there only as stdout and stderr.
    posix_spawn_file_actions_addclose (&actions, out[0]);
    posix_spawn_file_actions_addclose (&actions, out[1]);

    // argv points into the strings held by args, so args must stay alive until the spawn returns.
    // The array ends with nullptr as exec requires.
    std::vector<std::string> args;

    for (const auto& a : command)
        args.push_back (a.toStdString());

    std::vector<char*> argv;

    for (auto& a : args)
        argv.push_back (a.data());

    argv.push_back (nullptr);
    pid_t pid = 0;
    // posix_spawnp searches PATH when argv[0] has no slash, which lets a test run commands such as
    // script by name. It returns an error number instead of setting errno.
    const auto spawned = posix_spawnp (&pid, argv[0], &actions, nullptr, argv.data(), environ);
    // After the actions are freed, the parent closes its own write end. If it stayed open, read
    // would never see end of file and the loop below would wait for the deadline.
    posix_spawn_file_actions_destroy (&actions);
    ::close (out[1]);

    // A failed spawn leaves exitCode at -1 and output empty.
    if (spawned != 0)
    {
        ::close (out[0]);
        return result;
    }

    // A child that hangs is killed after five minutes, so that the test fails rather than waits.
    juce::MemoryOutputStream text;
    char buffer[4096];
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + 300000.0;
    bool timedOut = false;

    for (;;)
    {
        pollfd readable { out[0], POLLIN, 0 };
        // left is recomputed on every pass, so the deadline bounds the whole run rather than each
        // poll. poll returning 0 means nothing arrived before it.
        const auto left = (int) (deadline - juce::Time::getMillisecondCounterHiRes());

        if (left <= 0 || ::poll (&readable, 1, left) == 0)
        {
            timedOut = true;
            ::kill (pid, SIGKILL);
            break;
        }

        // read returns 0 once every copy of the write end is closed. An error other than EINTR
        // also ends the loop, keeping what was read so far.
        const auto got = ::read (out[0], buffer, sizeof (buffer));

        if (got > 0)
            text.write (buffer, (size_t) got);
        else if (got == 0 || errno != EINTR)
            break;
    }

    ::close (out[0]);
    result.output = text.toString();
    int status = 0;

    // Retried while interrupted, so the child is reaped, including one just killed on timeout.
    while (::waitpid (pid, &status, 0) < 0 && errno == EINTR)
    {
    }

    if (WIFEXITED (status))
    {
        result.exitCode = WEXITSTATUS (status);
    }
    else if (WIFSIGNALED (status))
    {
        // For example, a child killed on timeout by SIGKILL (9) reports 137.
        result.exitCode = 128 + WTERMSIG (status);
        result.output << (timedOut ? "\n(killed after five minutes)" : "\n(killed by signal " + juce::String (WTERMSIG (status)) + ")");
    }

    return result;
}

// Writes WAV, or AIFF when aiff is set, with bits per sample. The old file is deleted first
// because JUCE's FileOutputStream appends to an existing file. The data is complete only once
// writer is destroyed as the function returns. An ASSERT here returns only from this function.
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
    // Zeroed, then filled with the channels, rate and SF_FORMAT_* code that libsndfile takes when
    // opening for writing.
    SF_INFO info {};
    info.channels = buffer.getNumChannels();
    info.samplerate = (int) sampleRate;
    info.format = sfFormat;
    auto* sf = sf_open (file.getFullPathName().toRawUTF8(), SFM_WRITE, &info);
    ASSERT_NE (sf, nullptr) << sf_strerror (nullptr);

    // libsndfile takes frames interleaved: sample i of channel ch goes to index i * channels + ch,
    // so in stereo the right sample of frame 3 lands at 7.
    std::vector<float> interleaved ((size_t) buffer.getNumSamples() * (size_t) info.channels);

    for (int i = 0; i < buffer.getNumSamples(); ++i)
        for (int ch = 0; ch < info.channels; ++ch)
            interleaved[(size_t) (i * info.channels + ch)] = buffer.getSample (ch, i);

    // sf_writef_float counts frames, not samples, so it is compared with getNumSamples.
    EXPECT_EQ (sf_writef_float (sf, interleaved.data(), buffer.getNumSamples()), buffer.getNumSamples());
    sf_close (sf);
}

/** A file as the renderer reads it (libsndfile), with its rate and sample format. */
inline juce::AudioBuffer<float> readAudio (const juce::File& file, double* sampleRate = nullptr, int* bits = nullptr, int* sfFormat = nullptr)
{
    // Zeroed as libsndfile expects for reading; sf_open then fills in frames, channels, rate and
    // format.
    SF_INFO info {};
    auto* sf = sf_open (file.getFullPathName().toRawUTF8(), SFM_READ, &info);
    juce::AudioBuffer<float> buffer;

    if (sf == nullptr)
    {
        ADD_FAILURE() << "cannot read " << file.getFullPathName();
        return buffer;
    }

    // The whole file is read at once. On a short read the check fails, but the buffer still has
    // the full length, with zeros where frames are missing.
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
        // Only the 16-bit, 24-bit and float subtypes map to a depth; any other subtype, such as
        // 8-bit or double, yields 0.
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
    // The fixed seed 42 makes equal arguments give equal samples. Each segment lasts 0.4 s: at
    // 44.1 kHz samples 0 to 17639 peak at 0.3, the next 17640 at 0.01, then silence, 0.1 and
    // 0.003, and the pattern repeats every 2 s. Channels share the level but draw their own random
    // values.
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

// Fixture for tests that run the renderer on files. folder is recreated empty before each test and
// removed after it, so files from one test never reach another.
class RenderFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        testHome().getChildFile ("Library").deleteRecursively(); // no user presets from other tests
        folder = testHome().getChildFile ("render-test");
        folder.deleteRecursively();
        // A fatal failure in SetUp stops the test before its body runs.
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

    // Exact float equality with no tolerance. The first differing sample ends the check and is
    // reported as channel:index.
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

/** The renderer under test: this build's, or another build's (a sanitizer's) named by TOLVANE_RENDER. */
inline juce::String renderToolPath()
{
    // An empty or unset TOLVANE_RENDER falls back to the path built in as TOLVANE_RENDER_PATH.
    const auto other = juce::SystemStats::getEnvironmentVariable ("TOLVANE_RENDER", {});
    return other.isNotEmpty() ? other : juce::String (TOLVANE_RENDER_PATH);
}

inline RunResult runRenderer (const juce::StringArray& args)
{
    // The tool path becomes argv[0], so the renderer's own arguments follow it unchanged.
    juce::StringArray command (renderToolPath());
    command.addArray (args);
    return runCommand (command);
}
} // namespace tolvane::test
