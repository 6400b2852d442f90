/*
 * Runs the command-line renderer as a child process through runRenderer and checks its exit code,
 * its printed text and the audio it writes. For the audio, the usual check renders the same input
 * in-process with TolvaneAudioProcessor through expectedOutput, using the same settings and block
 * size, and requires expectIdentical to hold sample for sample. RenderFixture supplies the scratch
 * folder, the inputFile and outputFile paths, the makeTestSignal generator and the writeAudio,
 * writeSoundFile and readAudio helpers that every test builds on. Most tests keep their cases in a
 * local Case array and loop over it under SCOPED_TRACE, so a failure names its case. Exit code 0
 * is success, 2 is a usage error such as a bad option value, and 1 is a refusal of input the
 * renderer cannot write as asked.
 */
#include "RenderTestHelpers.h"

#include "DemoClip.h"
#include "Loudness.h"

using namespace tolvane;
using namespace tolvane::test;

// Sets every rider option and a block of 300, so the in-process render below must be given the
// same 300 to split the audio into the same chunks. Three seconds at 44.1 kHz is 132300 frames.
TEST_F (RenderFixture, StereoWavMatchesTheProcessorSampleForSample)
{
    const auto input = writeStereoInput (3 * 44100);
    const auto in = inputFile();
    const auto out = outputFile();

    // The "peak" and "rider gain" checks below only confirm that the summary was printed, not what
    // its figures are.
    const auto run = runRenderer ({ in.getFullPathName(), out.getFullPathName(), "--target", "-18", "--speed", "30", "--range", "10", "--output", "2", "--block", "300" });
    ASSERT_EQ (run.exitCode, 0) << run.output;
    EXPECT_TRUE (run.output.contains ("peak")) << run.output;
    EXPECT_TRUE (run.output.contains ("rider gain")) << run.output;

    double rate = 0;
    int bits = 0;
    // readAudio reports the decoded rate and bit depth through its pointer arguments. With no
    // --format and a .wav name, the output is 32-bit float at the input's rate.
    const auto actual = readAudio (out, &rate, &bits);
    EXPECT_EQ (rate, 44100.0);
    EXPECT_EQ (bits, 32);

    // The lambda puts on the processor the same four values the command line gave. 300 is passed
    // to match --block, where the other tests use the default of 512.
    const auto expected = expectedOutput (input, 44100.0, 300, [] (TolvaneAudioProcessor& p)
                                          {
        p.setParamValue (ParameterFacts::target.id, -18.0f);
        p.setParamValue (ParameterFacts::speed.id, 30.0f);
        p.setParamValue (ParameterFacts::range.id, 10.0f);
        p.setParamValue (ParameterFacts::output.id, 2.0f); });
    expectIdentical (actual, expected);

    // It really rode: the first loud burst (about -15 dBFS) is pulled down toward -18 dBFS.
    const int from = (int) (0.25 * 44100), length = (int) (0.15 * 44100);
    // The window runs from frame 11025 for 6615 frames (0.25 s to 0.40 s) on channel 0. The ridden
    // RMS there must be under 0.85 of the input's, about 1.4 dB lower.
    EXPECT_LT (actual.getRMSLevel (0, from, length), 0.85f * input.getRMSLevel (0, from, length));
}

// Default options with a mono 24-bit AIFF input at 48 kHz, then the same input with Power off,
// where the written file must equal the decoded input exactly.
TEST_F (RenderFixture, MonoAiffWithDefaultsAndPowerOff)
{
    const auto input = makeTestSignal (1, 48000, 48000.0);
    const auto in = folder.getChildFile ("in.aiff");
    writeAudio (in, input, 48000.0, 24, true);
    // The expected output starts from the file as read back, not from the float signal. Storing it
    // at 24 bits has already rounded every sample, and the renderer only sees the rounded values.
    const auto storedInput = readAudio (in);

    const auto out = folder.getChildFile ("ridden.wav");
    // Only two paths are given, so every option takes its default and the .wav name selects 32-bit
    // float output.
    ASSERT_EQ (runRenderer ({ in.getFullPathName(), out.getFullPathName() }).exitCode, 0);
    // An empty setup lambda leaves the processor at its defaults, and 512 is the block size the
    // renderer uses when --block is not given.
    expectIdentical (readAudio (out), expectedOutput (storedInput, 48000.0, 512, [] (TolvaneAudioProcessor&) {}));

    const auto bypassed = folder.getChildFile ("bypassed.wav");
    ASSERT_EQ (runRenderer ({ in.getFullPathName(), bypassed.getFullPathName(), "--power", "off" }).exitCode, 0);
    expectIdentical (readAudio (bypassed), storedInput);
}

// Half a second of stereo input. The clamped values are announced in the output, and the render
// then goes ahead with exit code 0.
TEST_F (RenderFixture, OutOfRangeOptionsAreClampedLikeTheParameterAndSaidSo)
{
    const auto input = writeStereoInput (22050);
    const auto in = inputFile();
    const auto out = outputFile();

    const auto run = runRenderer ({ in.getFullPathName(), out.getFullPathName(), "--speed", "150", "--range", "-3" });
    ASSERT_EQ (run.exitCode, 0) << run.output;
    EXPECT_TRUE (run.output.contains ("--speed 150 is outside 0 to 100; using 100")) << run.output;
    EXPECT_TRUE (run.output.contains ("--range -3 is outside 1 to 18; using 1")) << run.output;

    // The expected render uses the clamped values, speed 100 and range 1. So clamping must produce
    // the same parameter state as setting those limits directly.
    expectIdentical (readAudio (out), expectedOutput (input, 44100.0, 512, [] (TolvaneAudioProcessor& p)
                                                      {
                         p.setParamValue (ParameterFacts::speed.id, 100.0f);
                         p.setParamValue (ParameterFacts::range.id, 1.0f); }));
}

TEST_F (RenderFixture, DoubleDashEndsTheOptions)
{
    writeAudio (inputFile(), makeTestSignal (2, 1000, 44100.0), 44100.0, 16);
    // An option placed before "--" is still parsed. Everything after "--" is taken as a file name.
    const auto run = runRenderer ({ "--quiet", "--", inputFile().getFullPathName(), outputFile().getFullPathName() });
    EXPECT_EQ (run.exitCode, 0) << run.output;
    EXPECT_TRUE (outputFile().existsAsFile());
}

// Every case must fail with a non-zero exit code and a first line that starts with the tool's name
// and holds the case's message, without printing the usage text.
TEST_F (RenderFixture, BadInputFailsWithOneClearLineAndNoOutput)
{
    const auto good = folder.getChildFile ("good.wav");
    writeAudio (good, makeTestSignal (2, 1000, 44100.0), 44100.0, 16);

    const auto threeChannels = folder.getChildFile ("three.wav");
    writeAudio (threeChannels, makeTestSignal (3, 1000, 44100.0), 44100.0, 16);

    const auto notAudio = folder.getChildFile ("text.wav");
    // A file with a .wav name whose bytes are plain text, for the decoder to reject.
    notAudio.replaceWithText ("RIFF? no, just text");

    // Headers that give rates no meter can serve: it hung at 1 to 4 Hz and printed NaN at 100.
    const auto fourHertz = folder.getChildFile ("4hz.wav"), hundredHertz = folder.getChildFile ("100hz.wav");
    // writeSoundFile takes a libsndfile format code directly. It is used here because the header
    // must state rates far below anything playable: 400 frames at 4 Hz is 100 s, and 4000 frames
    // at 100 Hz is 40 s.
    writeSoundFile (fourHertz, makeTestSignal (1, 400, 4.0), 4.0, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    writeSoundFile (hundredHertz, makeTestSignal (1, 4000, 100.0), 100.0, SF_FORMAT_WAV | SF_FORMAT_PCM_16);

    // aFile is a regular file used as if it were a folder in an output path. aFolder is a
    // directory whose name ends in .wav, so its extension alone cannot decide what it is.
    const auto aFile = folder.getChildFile ("plain-file");
    aFile.replaceWithText ("x");
    const auto aFolder = folder.getChildFile ("folder.wav");
    ASSERT_TRUE (aFolder.createDirectory());

    struct Case
    {
        const char* what;
        juce::StringArray args;
        juce::String message;
    };

    // All cases share this one output path. Because its absence is checked after each case, a case
    // that created it would also make every later case fail.
    const auto out = folder.getChildFile ("out.wav").getFullPathName();
    // In "output of no known kind" the output is the scratch folder itself, which has no
    // extension. In the last case, "--target" comes after "--" and so becomes the output name,
    // which also has no extension.
    const Case cases[] = {
        { "missing file", { folder.getChildFile ("nope.wav").getFullPathName(), out }, "no such file" },
        { "not audio", { notAudio.getFullPathName(), out }, "not an audio file this tool can decode" },
        { "three channels", { threeChannels.getFullPathName(), out }, "has 3 channels" },
        { "bad number", { good.getFullPathName(), out, "--speed", "fast" }, "--speed takes a number" },
        { "nan", { good.getFullPathName(), out, "--target", "nan" }, "--target takes a number" },
        { "bad power", { good.getFullPathName(), out, "--power", "maybe" }, "--power takes on or off" },
        { "bad block", { good.getFullPathName(), out, "--block", "1.5" }, "--block takes a whole number" },
        { "unknown option", { good.getFullPathName(), out, "--gain", "3" }, "unknown option --gain" },
        { "missing value", { good.getFullPathName(), out, "--target" }, "--target needs a value" },
        { "too many files", { good.getFullPathName(), out, "extra.wav" }, "too many files" },
        { "output under a file", { good.getFullPathName(), aFile.getChildFile ("out.wav").getFullPathName() }, "cannot write" },
        { "output is a folder", { good.getFullPathName(), aFolder.getFullPathName() }, "cannot write " + aFolder.getFullPathName() + ": it is a folder" },
        { "output of no known kind", { good.getFullPathName(), folder.getFullPathName() }, "cannot tell how to write" },
        { "input is a folder", { folder.getFullPathName(), out }, ": it is a folder" },
        { "4 Hz", { fourHertz.getFullPathName(), out }, "its sample rate is 4 Hz, and the loudness meters need at least 8000 Hz" },
        { "100 Hz", { hundredHertz.getFullPathName(), out }, "its sample rate is 100 Hz" },
        { "after --, a name that looks like an option", { good.getFullPathName(), "--", "--target" }, "cannot tell how to write" },
    };

    for (const auto& c : cases)
    {
        const auto run = runRenderer (c.args);
        SCOPED_TRACE (c.what);
        EXPECT_NE (run.exitCode, 0) << run.output;
        EXPECT_TRUE (run.output.startsWith ("tolvane-render: ")) << run.output;
        // upToFirstOccurrenceOf keeps only the text before the first newline, so the message must
        // be on the first line and not further down.
        EXPECT_TRUE (run.output.upToFirstOccurrenceOf ("\n", false, false).contains (c.message)) << run.output;
        EXPECT_FALSE (run.output.contains ("usage:")) << "one line, not the whole usage: " << run.output;
        // Checked on every case, including those that fail while parsing options, so no failure
        // path may leave a partial output file behind.
        EXPECT_FALSE (juce::File (out).exists());
    }

    // The failing runs pointed the renderer at the scratch folder and at aFile. Neither one may
    // have been removed or rewritten.
    EXPECT_TRUE (folder.isDirectory());
    EXPECT_EQ (aFile.loadFileAsString(), "x");
}

// Each case renders with a preset and optional overrides, and must match an in-process processor
// that loads the same preset and then sets the same overrides in the same order.
TEST_F (RenderFixture, PresetsApplyAndOptionsOverrideThem)
{
    const auto input = writeStereoInput (44100);
    const auto in = inputFile();

    {
        // A user preset, saved where the renderer (a child process with the same HOME) looks.
        TolvaneAudioProcessor p;
        p.setParamValue (ParameterFacts::target.id, -21.0f);
        p.setParamValue (ParameterFacts::speed.id, 5.0f);
        p.setParamValue (ParameterFacts::power.id, 1.0f);
        // Writes the preset to disk from this process. The renderer, run as a child with the same
        // HOME, finds it by the name "Mine".
        ASSERT_TRUE (p.saveUserPreset ("Mine"));
    }

    struct Case
    {
        const char* what;
        juce::StringArray options;
        // In the user cases ASSERT_TRUE sits inside this lambda, so a failed load returns from the
        // lambda rather than from the test. The comparison then still runs and reports the
        // difference.
        std::function<void (TolvaneAudioProcessor&)> setup;
    };

    const Case cases[] = {
        { "factory", { "--preset", "Fast Catch" }, [] (auto& p)
          { p.applyFactoryPreset ("Fast Catch"); } },
        { "factory with override", { "--preset", "Fast Catch", "--range", "3", "--output", "-1" }, [] (auto& p)
          {
              p.applyFactoryPreset ("Fast Catch");
              p.setParamValue (ParameterFacts::range.id, 3.0f);
              p.setParamValue (ParameterFacts::output.id, -1.0f);
          } },
        { "user", { "--preset", "Mine" }, [] (auto& p)
          { ASSERT_TRUE (p.loadUserPreset ("Mine")); } },
        { "user with override", { "--preset", "Mine", "--target", "-10" }, [] (auto& p)
          {
              ASSERT_TRUE (p.loadUserPreset ("Mine"));
              p.setParamValue (ParameterFacts::target.id, -10.0f);
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto out = folder.getChildFile ("out.wav");
        // "-y" is passed on every run because out.wav from the previous case is still there.
        // Options from the case follow the two paths.
        juce::StringArray args { in.getFullPathName(), out.getFullPathName(), "-y" };
        args.addArray (c.options);

        const auto run = runRenderer (args);
        ASSERT_EQ (run.exitCode, 0) << run.output;
        // Every case uses the default block of 512, since none of them gives --block.
        expectIdentical (readAudio (out), expectedOutput (input, 44100.0, 512, c.setup));
    }

    // The preset name differs from "Fast Catch" only in case, so name matching is case-sensitive.
    // The error lists the factory presets and the user presets, and writes no file.
    const auto unknown = runRenderer ({ in.getFullPathName(), folder.getChildFile ("x.wav").getFullPathName(), "--preset", "fast catch" });
    EXPECT_NE (unknown.exitCode, 0);
    EXPECT_TRUE (unknown.output.contains ("no preset named \"fast catch\"")) << unknown.output;
    EXPECT_TRUE (unknown.output.contains ("Gentle Ride, Pop Control")) << unknown.output;
    EXPECT_TRUE (unknown.output.contains ("User presets: Mine")) << unknown.output;
    EXPECT_FALSE (folder.getChildFile ("x.wav").exists());
}

TEST_F (RenderFixture, WithoutInputItRidesTheDemoClipIntoOut)
{
    // With no arguments, the demo clip is written to out/tolvane-demo.wav under the working
    // directory. The file is deleted first so a copy left from an earlier run cannot pass the
    // checks.
    const auto out = juce::File::getCurrentWorkingDirectory().getChildFile ("out/tolvane-demo.wav");
    out.deleteFile();

    const auto run = runRenderer ({});
    ASSERT_EQ (run.exitCode, 0) << run.output;
    EXPECT_TRUE (run.output.contains ("demo clip")) << run.output;

    double rate = 0;
    const auto ridden = readAudio (out, &rate);
    // DemoClip::make produces the dry clip in-process, which gives the same rate and length to
    // compare against and the reference levels for each passage.
    const auto dry = render::DemoClip::make();
    EXPECT_EQ (rate, render::DemoClip::sampleRate);
    ASSERT_EQ (ridden.getNumSamples(), dry.getNumSamples());
    out.deleteFile();

    // The quiet passage (2.5 s to 5 s) is lifted, the loud one (5 s to 7.5 s) pulled down.
    const auto rmsDb = [] (const juce::AudioBuffer<float>& b, double from, double to)
    {
        const int start = (int) (from * render::DemoClip::sampleRate);
        return juce::Decibels::gainToDecibels (b.getRMSLevel (0, start, (int) ((to - from) * render::DemoClip::sampleRate)));
    };

    // Both windows start half a second into their passage and end at its last second, so they lie
    // inside the passage. The quiet window must rise by more than 5 dB and the loud one fall by
    // more than 1 dB.
    EXPECT_GT (rmsDb (ridden, 3.0, 5.0) - rmsDb (dry, 3.0, 5.0), 5.0f);
    EXPECT_LT (rmsDb (ridden, 5.5, 7.5) - rmsDb (dry, 5.5, 7.5), -1.0f);
}

// Each case writes two seconds of test signal in one container and codec through libsndfile. The
// render is then compared with the processor run on the audio exactly as it decodes, because lossy
// codecs change the samples.
TEST_F (RenderFixture, ReadsEveryCommonFormatAndRidesWhatItDecodes)
{
    struct Case
    {
        const char* name;
        int format;
        int channels;
        double rate;
    };

    const Case cases[] = {
        { "float.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 2, 44100.0 },
        { "pcm16.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 48000.0 },
        { "extensible.wav", SF_FORMAT_WAVEX | SF_FORMAT_PCM_24, 2, 48000.0 },
        { "big.rf64", SF_FORMAT_RF64 | SF_FORMAT_FLOAT, 2, 48000.0 },
        { "sony.w64", SF_FORMAT_W64 | SF_FORMAT_PCM_24, 1, 96000.0 },
        { "take.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_24, 2, 44100.0 },
        { "take.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 2, 48000.0 },
        { "take.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 2, 44100.0 },
        { "take.opus", SF_FORMAT_OGG | SF_FORMAT_OPUS, 1, 48000.0 },
        { "take.mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 2, 44100.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto in = folder.getChildFile (c.name);
        // (int) c.rate * 2 casts before multiplying, so 44100.0 gives 88200 frames, which is two
        // seconds.
        writeSoundFile (in, makeTestSignal (c.channels, (int) c.rate * 2, c.rate), c.rate, c.format);

        double rate = 0.0;
        const auto decoded = readAudio (in, &rate);
        ASSERT_EQ (decoded.getNumChannels(), c.channels);
        // Only more than one second is required, not the 2 s written, so codecs that pad or trim
        // frames still pass.
        ASSERT_GT (decoded.getNumSamples(), (int) c.rate);
        EXPECT_EQ (rate, c.rate);

        const auto out = folder.getChildFile ("out.wav");
        const auto run = runRenderer ({ in.getFullPathName(), out.getFullPathName(), "--quiet", "-y" });
        ASSERT_EQ (run.exitCode, 0) << run.output;
        // The comparison uses decoded and not the generated signal. This holds the renderer to
        // what the decoder yields, including any codec loss.
        expectIdentical (readAudio (out), expectedOutput (decoded, c.rate, 512, [] (auto&) {}));
    }
}

// With Power off and --no-limiter, the only change between input and file is the output format's
// own conversion. Each case checks the container, the bit depth and every sample against that
// conversion.
TEST_F (RenderFixture, WritesFloatFixedPointAndFlacAsAskedOrAsTheNameSays)
{
    // Power off passes the input through untouched, so what is written is the input itself.
    auto input = makeTestSignal (2, 20000, 48000.0);
    // After a gain of 2.5, float output must keep values above 1.0 unchanged, while fixed point
    // must clip them.
    input.applyGain (2.5f); // some samples beyond full scale, to be clipped in fixed point
    writeAudio (inputFile(), input, 48000.0, 32);

    struct Case
    {
        const char* output;
        const char* format; // nullptr: from the name
        int container, bits;
        const char* description;
    };

    const Case cases[] = {
        { "a.wav", nullptr, SF_FORMAT_WAV, 32, "32-bit float WAV" },
        { "b.wav", "float", SF_FORMAT_WAV, 32, "32-bit float WAV" },
        { "c.wav", "wav24", SF_FORMAT_WAV, 24, "24-bit WAV" },
        { "d.wav", "wav16", SF_FORMAT_WAV, 16, "16-bit WAV, dithered" },
        { "e.flac", nullptr, SF_FORMAT_FLAC, 24, "24-bit FLAC" },
        { "f.flac", "flac16", SF_FORMAT_FLAC, 16, "16-bit FLAC, dithered" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.output);
        const auto out = folder.getChildFile (c.output);
        // The 32-bit cases require exact equality. That holds only if these two switches leave the
        // samples unchanged before they reach the writer.
        juce::StringArray args { inputFile().getFullPathName(), out.getFullPathName(), "--power", "off", "--no-limiter" };

        if (c.format != nullptr)
            args.addArray ({ "--format", c.format });

        const auto run = runRenderer (args);
        ASSERT_EQ (run.exitCode, 0) << run.output;
        // The summary names the written format in parentheses, exactly as the case's description
        // reads.
        EXPECT_TRUE (run.output.contains ("(" + juce::String (c.description) + ")")) << run.output;

        int bits = 0, format = 0;
        const auto written = readAudio (out, nullptr, &bits, &format);
        // SF_FORMAT_TYPEMASK keeps only the container bits of the libsndfile format code, so the
        // codec subtype does not affect the check.
        EXPECT_EQ (format & SF_FORMAT_TYPEMASK, c.container);
        EXPECT_EQ (bits, c.bits);
        ASSERT_EQ (written.getNumSamples(), input.getNumSamples());

        // scale is 2^(bits-1): 8388608 for 24 bits and 32768 for 16. For example, x = 2.0 at 24
        // bits rounds to 16777216, is limited to 8388607 and reads back as 8388607/8388608.
        const double scale = std::pow (2.0, c.bits - 1);

        for (int ch = 0; ch < 2; ++ch)
        {
            for (int i = 0; i < input.getNumSamples(); ++i)
            {
                const double x = input.getSample (ch, i), y = written.getSample (ch, i);

                if (c.bits == 32)
                    ASSERT_EQ (y, x) << i;
                else if (c.bits == 24) // rounded to the nearest step, clipped at full scale
                    ASSERT_EQ (y, juce::jlimit (-scale, scale - 1.0, std::nearbyint (x * scale)) / scale) << i;
                else // within the dither's one step either way, plus rounding
                    ASSERT_LE (std::abs (y - juce::jlimit (-1.0, (scale - 1.0) / scale, x)), 1.5 / scale) << i;
            }
        }
    }

    // A .flac name with --format wav16 is refused, because the format and the extension must
    // agree.
    const auto mismatch = runRenderer ({ inputFile().getFullPathName(), folder.getChildFile ("x.flac").getFullPathName(), "--format", "wav16" });
    EXPECT_NE (mismatch.exitCode, 0);
    EXPECT_TRUE (mismatch.output.contains ("--format wav16 writes .wav files")) << mismatch.output;
}

// Every input sample sits at 0.3 of a 16-bit step, and the output is read back as whole steps.
// Both the average and the set of steps that appear are checked.
TEST_F (RenderFixture, SixteenBitOutputIsDitheredNotTruncated)
{
    // A steady level of 0.3 of a 16-bit step: plain rounding would write silence. Dither
    // keeps it as the average of a hiss of whole steps around it.
    juce::AudioBuffer<float> input (1, 48000);

    for (int i = 0; i < input.getNumSamples(); ++i)
        input.setSample (0, i, 0.3f / 32768.0f);

    writeAudio (inputFile(), input, 48000.0, 32);
    const auto out = folder.getChildFile ("out.wav");
    ASSERT_EQ (runRenderer ({ inputFile().getFullPathName(), out.getFullPathName(), "--power", "off", "--format", "wav16" }).exitCode, 0);

    const auto written = readAudio (out);
    std::map<int, int> steps;
    double sum = 0.0;

    for (int i = 0; i < written.getNumSamples(); ++i)
    {
        // Multiplying by 32768 and rounding turns each 16-bit sample back into its integer step,
        // such as -1, 0 or 1.
        const auto step = (int) std::lround (written.getSample (0, i) * 32768.0);
        ++steps[step];
        sum += step;
    }

    // The mean of 48000 dithered steps must be within 0.02 of the 0.3 level that plain rounding
    // would lose.
    EXPECT_NEAR (sum / written.getNumSamples(), 0.3, 0.02);
    EXPECT_EQ (steps.size(), 3u) << "the steps below, at and above the level"; // -1, 0, 1 for triangular dither
    EXPECT_EQ (steps.begin()->first, -1);
    EXPECT_EQ (steps.rbegin()->first, 1);
}

// Ten seconds of stereo at 48 kHz, so the file size over 10 s gives the average bit rate. Each
// case checks the summary text, the container and codec read back, the channel count and the
// length.
TEST_F (RenderFixture, LossyOutputsAreWrittenAsTheirNamesSay)
{
    const auto input = makeTestSignal (2, 10 * 48000, 48000.0);
    writeAudio (inputFile(), input, 48000.0, 32);

    struct Case
    {
        const char* output;
        juce::StringArray options;
        int container, codec;
        const char* description;
        int kbps; // 0: a quality, not a rate
    };

    const Case cases[] = {
        { "a.mp3", {}, SF_FORMAT_MPEG, SF_FORMAT_MPEG_LAYER_III, "(MP3, 128 kbps)", 128 },
        { "b.mp3", { "--bitrate", "64" }, SF_FORMAT_MPEG, SF_FORMAT_MPEG_LAYER_III, "(MP3, 64 kbps)", 64 },
        { "c.ogg", { "--quality", "3" }, SF_FORMAT_OGG, SF_FORMAT_VORBIS, "(Ogg Vorbis, quality 3, ", 0 },
        { "d.opus", { "--bitrate", "48" }, SF_FORMAT_OGG, SF_FORMAT_OPUS, "(Opus, ", 48 },
        { "e", { "--format", "mp3" }, 0, 0, "--format mp3 writes .mp3 files, but the output is e", 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.output);
        const auto out = folder.getChildFile (c.output);
        juce::StringArray args { inputFile().getFullPathName(), out.getFullPathName(), "--quiet" };
        args.addArray (c.options);
        const auto run = runRenderer (args);
        EXPECT_TRUE (run.output.contains (c.description)) << run.output;

        if (c.container == 0)
        {
            EXPECT_NE (run.exitCode, 0);
            EXPECT_FALSE (out.exists());
            continue;
        }

        ASSERT_EQ (run.exitCode, 0) << run.output;
        int format = 0;
        const auto decoded = readAudio (out, nullptr, nullptr, &format);
        EXPECT_EQ (format & SF_FORMAT_TYPEMASK, c.container);
        EXPECT_EQ (format & SF_FORMAT_SUBMASK, c.codec);
        EXPECT_EQ (decoded.getNumChannels(), 2);
        // The length may differ from the input's 480000 frames by up to 4800 frames, a tenth of a
        // second.
        EXPECT_NEAR (decoded.getNumSamples(), input.getNumSamples(), 48000 / 10) << "about the input's length";

        if (c.kbps > 0) // Ogg's pages add a few kbps to what the encoder makes
        {
            // Bytes times 8, divided by 10 seconds and by 1000, gives kbps. For example, 160000
            // bytes is 128.0.
            const auto average = (double) out.getSize() * 8.0 / 10.0 / 1000.0;
            // The allowance is 5% of the rate asked for, plus 8 kbps for Ogg. For Opus at 48 kbps
            // that is 2.4 + 8 = 10.4.
            EXPECT_NEAR (average, c.kbps, c.kbps * 0.05 + (c.container == SF_FORMAT_OGG ? 8.0 : 0.0)) << "the bit rate asked for";

            // The summary gives the file's rate: an Ogg file's as an average.
            if (c.container == SF_FORMAT_OGG)
            {
                // The Ogg summary must show the same average, rounded to a whole kbps, that this
                // test derives from the file's size.
                EXPECT_TRUE (run.output.contains (juce::String (juce::roundToInt (average)) + " kbps on average)")) << run.output;
            }
        }
    }

    // What cannot be written is refused before anything is ridden.
    writeAudio (folder.getChildFile ("cd.wav"), makeTestSignal (2, 44100, 44100.0), 44100.0, 16);
    writeAudio (folder.getChildFile ("mono.wav"), makeTestSignal (1, 10 * 48000, 48000.0), 48000.0, 16);
    writeAudio (folder.getChildFile ("low.wav"), makeTestSignal (2, 22050, 22050.0), 22050.0, 16);
    // Each entry pairs the arguments with the message expected. The output path is always args[1],
    // which the loop below uses to check that no file was made.
    const std::pair<juce::StringArray, const char*> refusals[] = {
        { { folder.getChildFile ("cd.wav").getFullPathName(), folder.getChildFile ("x.opus").getFullPathName() }, "Opus takes 8, 12, 16, 24 or 48 kHz, and this audio is at 44.1 kHz" },
        { { inputFile().getFullPathName(), folder.getChildFile ("x.mp4").getFullPathName() }, "cannot tell how to write x.mp4" },
        { { inputFile().getFullPathName(), folder.getChildFile ("x.wav").getFullPathName(), "--bitrate", "128" }, "--bitrate is for MP3 and Opus outputs" },
        { { inputFile().getFullPathName(), folder.getChildFile ("x.mp3").getFullPathName(), "--quality", "5" }, "--quality is for Ogg Vorbis outputs" },
        // Rates an encoder would round or clamp, which the summary then misreported.
        { { inputFile().getFullPathName(), folder.getChildFile ("x.mp3").getFullPathName(), "--bitrate", "100" }, "--bitrate 100 cannot be written: MP3 takes 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256 or 320 kbps from 32 kHz" },
        { { inputFile().getFullPathName(), folder.getChildFile ("x.mp3").getFullPathName(), "--bitrate", "1000" }, "--bitrate 1000 cannot be written" },
        { { inputFile().getFullPathName(), folder.getChildFile ("x.opus").getFullPathName(), "--bitrate", "600" }, "Opus takes 6 to 512 kbps (6 to 256 a channel)" },
        { { folder.getChildFile ("mono.wav").getFullPathName(), folder.getChildFile ("x.opus").getFullPathName(), "--bitrate", "300" }, "Opus in mono takes 6 to 256 kbps, not 300" },
        { { folder.getChildFile ("low.wav").getFullPathName(), folder.getChildFile ("x.mp3").getFullPathName(), "--bitrate", "192" }, "MP3 at 22.05 kHz takes 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144 or 160 kbps, not 192" },
        { { inputFile().getFullPathName(), folder.getChildFile ("x.ogg").getFullPathName(), "--quality", "11" }, "--quality takes 0 to 10, not 11" },
    };

    // Mono Opus once got half the rate asked for.
    const auto mono = folder.getChildFile ("mono.opus");
    ASSERT_EQ (runRenderer ({ folder.getChildFile ("mono.wav").getFullPathName(), mono.getFullPathName(), "--bitrate", "96", "--quiet" }).exitCode, 0);
    // The same measure and allowance as the Ogg case above, applied to ten seconds of mono at 96
    // kbps.
    EXPECT_NEAR ((double) mono.getSize() * 8.0 / 10.0 / 1000.0, 96.0, 96.0 * 0.05 + 8.0);

    for (const auto& [args, message] : refusals)
    {
        SCOPED_TRACE (message);
        const auto run = runRenderer (args);
        EXPECT_NE (run.exitCode, 0);
        EXPECT_TRUE (run.output.contains (message)) << run.output;
        // The output's file name is looked up again inside the scratch folder, which works because
        // every refusal writes there.
        EXPECT_FALSE (folder.getChildFile (juce::File (args[1]).getFileName()).exists());
    }
}

// With Power off the written file is the sine itself. So both the input and output summaries must
// read the same standard loudness, and no warning may be printed.
TEST_F (RenderFixture, SummaryGivesStandardLoudnessAndWarnsOfClipping)
{
    // A -23 dBFS stereo 1 kHz sine reads -23 LUFS (EBU Tech 3341), whatever the ride does to it
    // with power off.
    juce::AudioBuffer<float> sine (2, 48000 * 10);

    for (int i = 0; i < sine.getNumSamples(); ++i)
        for (int ch = 0; ch < 2; ++ch)
            sine.setSample (ch, i, (float) (std::pow (10.0, -23.0 / 20.0) * std::sin (juce::MathConstants<double>::twoPi * 1000.0 * i / 48000.0)));

    writeAudio (inputFile(), sine, 48000.0, 32);
    const auto out = outputFile().getFullPathName();

    const auto measured = runRenderer ({ inputFile().getFullPathName(), out, "--power", "off", "--true-peak" });
    ASSERT_EQ (measured.exitCode, 0) << measured.output;
    EXPECT_TRUE (measured.output.contains ("input:  -23.0 LUFS, loudness range 0.0 LU, sample peak -23.00 dBFS, true peak -23.0")) << measured.output;
    EXPECT_TRUE (measured.output.contains ("output: -23.0 LUFS")) << measured.output;
    EXPECT_FALSE (measured.output.contains ("warning")) << measured.output;

    // --no-analysis drops every LUFS figure but still prints the sample peak. "-y" is needed
    // because the previous run left the output in place.
    const auto quick = runRenderer ({ inputFile().getFullPathName(), out, "--no-analysis", "-y" });
    ASSERT_EQ (quick.exitCode, 0) << quick.output;
    EXPECT_FALSE (quick.output.contains ("LUFS")) << quick.output;
    EXPECT_TRUE (quick.output.contains ("input:  sample peak -23.00 dBFS")) << quick.output;

    // Loud input and +12 dB of Output: over full scale. How much lower Output must be is the
    // written file's own peak over 0 dBFS, rounded up to a tenth.
    const auto loud = makeTestSignal (2, 44100, 44100.0);
    writeAudio (inputFile(), loud, 44100.0, 32);

    for (const char* format : { "float", "wav24" })
    {
        SCOPED_TRACE (format);
        const auto run = runRenderer ({ inputFile().getFullPathName(), out, "--output", "12", "--format", format, "-y", "--no-limiter" });
        ASSERT_EQ (run.exitCode, 0) << run.output;

        const auto written = readAudio (juce::File (out));
        // Takes the larger channel magnitude of the file as read back and converts it to dB for
        // the advice check.
        const auto peakDb = juce::Decibels::gainToDecibels (std::max (written.getMagnitude (0, 0, written.getNumSamples()), written.getMagnitude (1, 0, written.getNumSamples())));

        if (juce::String (format) == "float")
        {
            // For float output, the advice is the peak over 0 dBFS rounded up to a tenth of a dB.
            // For example, 3.14 dB gives ceil(31.4)/10 = 3.2. The assertion makes sure there is
            // something to advise.
            ASSERT_GT (peakDb, 0.5f);
            EXPECT_TRUE (run.output.contains ("would clip once converted to fixed point; lower Output by " + juce::String (std::ceil (peakDb * 10.0) / 10.0, 1) + " dB")) << run.output;
        }
        else
        {
            // A 24-bit file cannot hold the overs, so instead of advice the summary warns that the
            // output clipped.
            EXPECT_TRUE (run.output.contains ("warning: the output clipped")) << run.output;
            EXPECT_TRUE (run.output.contains ("over what a 24-bit file holds")) << run.output;
        }
    }
}

// For each format, the summary's output line must match figures measured here from the decoded
// file. Those figures include clipping, dither and rounding, not the float signal before
// conversion.
TEST_F (RenderFixture, SummaryDescribesTheFileAsWritten)
{
    // Loud enough, with +12 dB of Output, to clip in fixed point without the limiter.
    writeAudio (inputFile(), makeTestSignal (2, 3 * 44100, 44100.0), 44100.0, 32);
    const auto out = outputFile().getFullPathName();

    for (const char* format : { "wav16", "wav24", "float" })
    {
        SCOPED_TRACE (format);
        const auto run = runRenderer ({ inputFile().getFullPathName(), out, "--output", "12", "--format", format, "-y", "--no-limiter" });
        ASSERT_EQ (run.exitCode, 0) << run.output;

        // The figures of the file itself, measured as the renderer measures.
        const auto written = readAudio (juce::File (out));
        // The meter takes interleaved frames, so the two channels are woven back together, left
        // then right for each frame.
        std::vector<float> interleaved ((size_t) written.getNumSamples() * 2);

        for (int i = 0; i < written.getNumSamples(); ++i)
            for (int ch = 0; ch < 2; ++ch)
                interleaved[(size_t) (2 * i + ch)] = written.getSample (ch, i);

        // The constructor arguments are copied as the renderer is said to use them, so that the
        // same measurement is made. They are not otherwise checked here.
        render::LoudnessMeter meter (2, 44100.0, true, false);
        meter.add (interleaved.data(), written.getNumSamples());
        const auto figures = meter.figures();
        // integratedLufs is dereferenced without a check because ten seconds... no: three seconds
        // of loud signal is expected to give a value. A missing loudness range is printed as 0.0.
        // The line is built with the same decimal places as the renderer's.
        const auto line = "output: " + juce::String (*figures.integratedLufs, 1) + " LUFS, loudness range " + juce::String (figures.rangeLu.value_or (0.0), 1) + " LU, sample peak " + juce::String (figures.samplePeakDb, 2) + " dBFS";
        EXPECT_TRUE (run.output.contains (line)) << "expected \"" << line << "\" in " << run.output;
        EXPECT_TRUE (run.output.contains ("lower Output by")) << run.output;
    }
}

TEST_F (RenderFixture, WithPowerOffTheSummaryNeitherAdvisesOutputNorShowsARide)
{
    auto loud = makeTestSignal (2, 44100, 44100.0);
    loud.applyGain (8.0f); // peaks well over full scale in a float file
    writeAudio (inputFile(), loud, 44100.0, 32);

    // With the gain of 8, the float input peaks far above full scale. --output 6 is given, yet
    // with Power off the summary must not mention Output.
    const auto run = runRenderer ({ inputFile().getFullPathName(), outputFile().getFullPathName(), "--power", "off", "--output", "6" });
    ASSERT_EQ (run.exitCode, 0) << run.output;
    EXPECT_TRUE (run.output.contains ("rider gain: none, Power was off")) << run.output;
    // The advice for lowering the level points at the input instead, since the rider did not
    // process the audio.
    EXPECT_TRUE (run.output.contains ("Power was off, so lower the input's level by")) << run.output;
    EXPECT_FALSE (run.output.contains ("lower Output")) << run.output;
}

// One NaN and two infinities are placed on channel 1. They are written as a float WAV, which is
// the only kind of file here that can store them.
TEST_F (RenderFixture, NonFiniteInputSamplesAreCountedAndWrittenAsSilence)
{
    auto input = makeTestSignal (2, 44100, 44100.0);
    const std::pair<int, float> bad[] = { { 1000, std::numeric_limits<float>::quiet_NaN() },
                                          { 1001, std::numeric_limits<float>::infinity() },
                                          { 30000, -std::numeric_limits<float>::infinity() } };

    for (const auto& [frame, value] : bad)
        input.setSample (1, frame, value);

    writeSoundFile (inputFile(), input, 44100.0, SF_FORMAT_WAV | SF_FORMAT_FLOAT);

    const auto run = runRenderer ({ inputFile().getFullPathName(), outputFile().getFullPathName() });
    ASSERT_EQ (run.exitCode, 0) << run.output;
    // Three samples are counted, and the first is reported at frame 1000. At 44100 Hz that is
    // 1000/44100 ≈ 0.0227 s, printed as 0.023.
    EXPECT_TRUE (run.output.contains ("warning: 3 input samples were not a number (NaN or infinite), the first at 0.023 s (frame 1000); ridden and written as silence")) << run.output;
    EXPECT_FALSE (run.output.contains ("inf dB")) << run.output;
    // The summary must not show the non-finite values in its figures as "inf dB" or "nan".
    EXPECT_FALSE (run.output.contains ("nan")) << run.output;

    // What the processor gives for the input with those samples silent.
    for (const auto& [frame, value] : bad)
        input.setSample (1, frame, 0.0f);

    // The renderer's file must equal the processor's render of the same input with those three
    // samples set to zero.
    expectIdentical (readAudio (outputFile()), expectedOutput (input, 44100.0, 512, [] (auto&) {}));
}

TEST_F (RenderFixture, UsageInTheReadmeIsTheHelpText)
{
    const auto help = runRenderer ({ "--help" });
    ASSERT_EQ (help.exitCode, 0);
    ASSERT_TRUE (help.output.startsWith ("usage: tolvane-render"));

    const auto readme = juce::File (TOLVANE_SOURCE_DIR).getChildFile ("README.md").loadFileAsString();
    // The help text, with trailing whitespace trimmed, must appear in README.md as one fenced
    // block with the fences directly around it.
    EXPECT_TRUE (readme.contains ("```\n" + help.output.trimEnd() + "\n```")) << "README.md must show the output of tolvane-render --help as it is";

    // Values may also follow an equals sign.
    writeStereoInput (4410);
    // "--target=-30" is parsed like "--target -30". The clamp notice is printed even with --quiet,
    // and it comes first.
    const auto inlineValue = runRenderer ({ inputFile().getFullPathName(), outputFile().getFullPathName(), "--target=-30", "--quiet" });
    EXPECT_EQ (inlineValue.exitCode, 0) << inlineValue.output;
    EXPECT_TRUE (inlineValue.output.startsWith ("tolvane-render: --target -30 is outside -24 to -6; using -24")) << inlineValue.output;

    const auto switchWithValue = runRenderer ({ inputFile().getFullPathName(), "--quiet=yes" });
    // A switch given a value through "=" is a usage error, with exit code 2.
    EXPECT_EQ (switchWithValue.exitCode, 2);
    EXPECT_TRUE (switchWithValue.output.startsWith ("tolvane-render: --quiet takes no value")) << switchWithValue.output;
}

TEST_F (RenderFixture, TheInputsTagsReachEveryOutputFormat)
{
    // A podcaster's raw episode, tagged, delivered in every format that holds tags.
    const std::pair<int, const char*> tags[] = { { SF_STR_TITLE, "Episode 12: Rivers" },
                                                 { SF_STR_ARTIST, "Ana Reyes" },
                                                 { SF_STR_ALBUM, "The Valley Show" },
                                                 { SF_STR_DATE, "2026-12-01" },
                                                 { SF_STR_COMMENT, "raw take, ridden" } };
    {
        // The input is written with libsndfile's own calls, because the string tags must be set on
        // the handle before any frames are written.
        const auto signal = makeTestSignal (2, 2 * 48000, 48000.0);
        SF_INFO info {};
        info.channels = 2;
        info.samplerate = 48000;
        info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_24;
        auto* sf = sf_open (inputFile().getFullPathName().toRawUTF8(), SFM_WRITE, &info);
        ASSERT_NE (sf, nullptr);

        for (const auto& [kind, text] : tags)
            sf_set_string (sf, kind, text);

        // sf_writef_float takes interleaved frames, so each stereo frame is laid out as left then
        // right.
        std::vector<float> interleaved ((size_t) signal.getNumSamples() * 2);

        for (int i = 0; i < signal.getNumSamples(); ++i)
            for (int ch = 0; ch < 2; ++ch)
                interleaved[(size_t) (i * 2 + ch)] = signal.getSample (ch, i);

        sf_writef_float (sf, interleaved.data(), signal.getNumSamples());
        sf_close (sf);
    }

    for (const char* name : { "out.wav", "out.flac", "out.mp3", "out.ogg", "out.opus" })
    {
        SCOPED_TRACE (name);
        const auto out = folder.getChildFile (name);
        // Each run sets a loudness target, so the tags must survive a real ride and not only a
        // pass-through.
        const auto run = runRenderer ({ inputFile().getFullPathName(), out.getFullPathName(), "--loudness", "-16", "--quiet" });
        ASSERT_EQ (run.exitCode, 0) << run.output;

        SF_INFO info {};
        auto* sf = sf_open (out.getFullPathName().toRawUTF8(), SFM_READ, &info);
        ASSERT_NE (sf, nullptr);

        for (const auto& [kind, text] : tags)
        {
            // MP3's ID3 tag, as LAME writes it, keeps a date's year.
            const char* expected = kind == SF_STR_DATE && juce::String (name).endsWith (".mp3") ? "2026" : text;
            const char* found = sf_get_string (sf, kind);
            // A missing tag is compared as "(none)", so the failure shows that the tag is absent
            // instead of passing a null pointer to EXPECT_STREQ.
            EXPECT_STREQ (found != nullptr ? found : "(none)", expected) << "tag " << kind;
        }

        sf_close (sf);
    }
}

// An Opus output from 44.1 kHz and an MP3 output from 96 kHz are refused with exit code 1 unless
// --rate is given. For FLAC, --rate is honoured even though the format would take 48 kHz.
TEST_F (RenderFixture, AFormatThatCannotTakeTheInputsRateIsResampledOnlyWhenAsked)
{
    struct Case
    {
        double inputRate;
        const char* output;
        const char* refusal; // without --rate
        const char* rate;
    };

    const Case cases[] = {
        { 44100.0, "a.opus", "Opus takes 8, 12, 16, 24 or 48 kHz, and this audio is at 44.1 kHz; resample it with --rate 48000", "48000" },
        { 96000.0, "b.mp3", "MP3 takes 8, 11.025, 12, 16, 22.05, 24, 32, 44.1 or 48 kHz, and this audio is at 96 kHz; resample it with --rate 48000", "48000" },
        { 48000.0, "c.flac", nullptr, "44100" }, // asked for, where the format would have taken the input's
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.output);
        const int seconds = 3;
        // Three seconds of stereo is written at 24 bits at each case's input rate. The same input
        // file is overwritten for each case.
        writeAudio (inputFile(), makeTestSignal (2, seconds * (int) c.inputRate, c.inputRate), c.inputRate, 24);
        const auto out = folder.getChildFile (c.output);

        if (c.refusal != nullptr)
        {
            // The refusal suggests --rate 48000 and leaves no output file, so the next run starts
            // without one.
            const auto refused = runRenderer ({ inputFile().getFullPathName(), out.getFullPathName(), "--quiet" });
            EXPECT_EQ (refused.exitCode, 1);
            EXPECT_TRUE (refused.output.contains (c.refusal)) << refused.output;
            EXPECT_FALSE (out.exists());
        }

        // Resampled, it reaches a loudness target as any other output does, measured by ffmpeg.
        const auto run = runRenderer ({ inputFile().getFullPathName(), out.getFullPathName(), "--rate", c.rate, "--loudness", "-16", "--quiet" });
        ASSERT_EQ (run.exitCode, 0) << run.output;

        double rate = 0.0;
        const auto written = readAudio (out, &rate);
        EXPECT_EQ (rate, juce::String (c.rate).getDoubleValue());
        // The duration must stay within 0.03 s of 3 s after resampling.
        EXPECT_NEAR (written.getNumSamples() / rate, (double) seconds, 0.03);

        const auto measured = runCommand ({ "ffmpeg", "-nostats", "-hide_banner", "-i", out.getFullPathName(), "-af", "ebur128=peak=true", "-f", "null", "-" });
        // Reads ffmpeg's ebur128 summary: the text after the last "Integrated loudness:", then the
        // number after "I:". The result must be within 0.1 LU of the -16 target.
        const auto integrated = measured.output.fromLastOccurrenceOf ("Integrated loudness:", false, false).fromFirstOccurrenceOf ("I:", false, false).trim().getDoubleValue();
        EXPECT_NEAR (integrated, -16.0, 0.1) << measured.output.getLastCharacters (600);
    }

    // 4000 Hz is below the 8000 Hz floor, so it is a usage error with exit code 2, not a refusal
    // with exit code 1.
    const auto bad = runRenderer ({ inputFile().getFullPathName(), folder.getChildFile ("d.wav").getFullPathName(), "--rate", "4000" });
    EXPECT_EQ (bad.exitCode, 2);
    EXPECT_TRUE (bad.output.contains ("--rate takes a whole number of Hz from 8000 to 384000, not \"4000\"")) << bad.output;
}
