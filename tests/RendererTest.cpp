#include "RenderTestHelpers.h"

#include "DemoClip.h"

using namespace tolvane;
using namespace tolvane::test;

TEST_F (RenderFixture, StereoWavMatchesTheProcessorSampleForSample)
{
    const auto input = writeStereoInput (3 * 44100);
    const auto in = inputFile();
    const auto out = outputFile();

    const auto run = runRenderer ({ in.getFullPathName(), out.getFullPathName(), "--target", "-18", "--speed", "30", "--range", "10", "--output", "2", "--block", "300" });
    ASSERT_EQ (run.exitCode, 0) << run.output;
    EXPECT_TRUE (run.output.contains ("peak")) << run.output;
    EXPECT_TRUE (run.output.contains ("rider gain")) << run.output;

    double rate = 0;
    int bits = 0;
    const auto actual = readAudio (out, &rate, &bits);
    EXPECT_EQ (rate, 44100.0);
    EXPECT_EQ (bits, 32);

    const auto expected = expectedOutput (input, 44100.0, 300, [] (TolvaneAudioProcessor& p)
                                          {
        p.setParamValue (ParamIDs::target, -18.0f);
        p.setParamValue (ParamIDs::speed, 30.0f);
        p.setParamValue (ParamIDs::range, 10.0f);
        p.setParamValue (ParamIDs::output, 2.0f); });
    expectIdentical (actual, expected);

    // It really rode: the first loud burst (about -15 dBFS) is pulled down toward -18 dBFS.
    const int from = (int) (0.25 * 44100), length = (int) (0.15 * 44100);
    EXPECT_LT (actual.getRMSLevel (0, from, length), 0.85f * input.getRMSLevel (0, from, length));
}

TEST_F (RenderFixture, MonoAiffWithDefaultsAndPowerOff)
{
    const auto input = makeTestSignal (1, 48000, 48000.0);
    const auto in = folder.getChildFile ("in.aiff");
    writeAudio (in, input, 48000.0, 24, true);
    const auto storedInput = readAudio (in);

    const auto out = folder.getChildFile ("ridden.wav");
    ASSERT_EQ (runRenderer ({ in.getFullPathName(), out.getFullPathName() }).exitCode, 0);
    expectIdentical (readAudio (out), expectedOutput (storedInput, 48000.0, 512, [] (TolvaneAudioProcessor&) {}));

    const auto bypassed = folder.getChildFile ("bypassed.wav");
    ASSERT_EQ (runRenderer ({ in.getFullPathName(), bypassed.getFullPathName(), "--power", "off" }).exitCode, 0);
    expectIdentical (readAudio (bypassed), storedInput);
}

TEST_F (RenderFixture, OutOfRangeOptionsAreClampedLikeTheParameterAndSaidSo)
{
    const auto input = writeStereoInput (22050);
    const auto in = inputFile();
    const auto out = outputFile();

    const auto run = runRenderer ({ in.getFullPathName(), out.getFullPathName(), "--speed", "150", "--range", "-3" });
    ASSERT_EQ (run.exitCode, 0) << run.output;
    EXPECT_TRUE (run.output.contains ("--speed 150 is outside 0 to 100; using 100")) << run.output;
    EXPECT_TRUE (run.output.contains ("--range -3 is outside 1 to 18; using 1")) << run.output;

    expectIdentical (readAudio (out), expectedOutput (input, 44100.0, 512, [] (TolvaneAudioProcessor& p)
                                                      {
                         p.setParamValue (ParamIDs::speed, 100.0f);
                         p.setParamValue (ParamIDs::range, 1.0f); }));
}

TEST_F (RenderFixture, BadInputFailsWithOneClearLineAndNoOutput)
{
    const auto good = folder.getChildFile ("good.wav");
    writeAudio (good, makeTestSignal (2, 1000, 44100.0), 44100.0, 16);

    const auto threeChannels = folder.getChildFile ("three.wav");
    writeAudio (threeChannels, makeTestSignal (3, 1000, 44100.0), 44100.0, 16);

    const auto notAudio = folder.getChildFile ("text.wav");
    notAudio.replaceWithText ("RIFF? no, just text");

    const auto aFile = folder.getChildFile ("plain-file");
    aFile.replaceWithText ("x");

    struct Case
    {
        const char* what;
        juce::StringArray args;
        const char* message;
    };

    const auto out = folder.getChildFile ("out.wav").getFullPathName();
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
        { "output is a folder", { good.getFullPathName(), folder.getFullPathName() }, "cannot write" },
    };

    for (const auto& c : cases)
    {
        const auto run = runRenderer (c.args);
        SCOPED_TRACE (c.what);
        EXPECT_NE (run.exitCode, 0) << run.output;
        EXPECT_TRUE (run.output.startsWith ("tolvane-render: ")) << run.output;
        EXPECT_TRUE (run.output.upToFirstOccurrenceOf ("\n", false, false).contains (c.message)) << run.output;
        EXPECT_FALSE (juce::File (out).exists());
    }

    EXPECT_TRUE (folder.isDirectory());
    EXPECT_EQ (aFile.loadFileAsString(), "x");
}

TEST_F (RenderFixture, PresetsApplyAndOptionsOverrideThem)
{
    const auto input = writeStereoInput (44100);
    const auto in = inputFile();

    {
        // A user preset, saved where the renderer (a child process with the same HOME) looks.
        TolvaneAudioProcessor p;
        p.setParamValue (ParamIDs::target, -21.0f);
        p.setParamValue (ParamIDs::speed, 5.0f);
        p.setParamValue (ParamIDs::power, 1.0f);
        ASSERT_TRUE (p.saveUserPreset ("Mine"));
    }

    struct Case
    {
        const char* what;
        juce::StringArray options;
        std::function<void (TolvaneAudioProcessor&)> setup;
    };

    const Case cases[] = {
        { "factory", { "--preset", "Fast Catch" }, [] (auto& p)
          { p.applyFactoryPreset ("Fast Catch"); } },
        { "factory with override", { "--preset", "Fast Catch", "--range", "3", "--output", "-1" }, [] (auto& p)
          {
              p.applyFactoryPreset ("Fast Catch");
              p.setParamValue (ParamIDs::range, 3.0f);
              p.setParamValue (ParamIDs::output, -1.0f);
          } },
        { "user", { "--preset", "Mine" }, [] (auto& p)
          { ASSERT_TRUE (p.loadUserPreset ("Mine")); } },
        { "user with override", { "--preset", "Mine", "--target", "-10" }, [] (auto& p)
          {
              ASSERT_TRUE (p.loadUserPreset ("Mine"));
              p.setParamValue (ParamIDs::target, -10.0f);
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto out = folder.getChildFile ("out.wav");
        juce::StringArray args { in.getFullPathName(), out.getFullPathName() };
        args.addArray (c.options);

        const auto run = runRenderer (args);
        ASSERT_EQ (run.exitCode, 0) << run.output;
        expectIdentical (readAudio (out), expectedOutput (input, 44100.0, 512, c.setup));
    }

    const auto unknown = runRenderer ({ in.getFullPathName(), folder.getChildFile ("x.wav").getFullPathName(), "--preset", "fast catch" });
    EXPECT_NE (unknown.exitCode, 0);
    EXPECT_TRUE (unknown.output.contains ("no preset named \"fast catch\"")) << unknown.output;
    EXPECT_TRUE (unknown.output.contains ("Gentle Ride, Pop Control")) << unknown.output;
    EXPECT_TRUE (unknown.output.contains ("User presets: Mine")) << unknown.output;
    EXPECT_FALSE (folder.getChildFile ("x.wav").exists());
}

TEST_F (RenderFixture, WithoutInputItRidesTheDemoClipIntoOut)
{
    const auto out = juce::File::getCurrentWorkingDirectory().getChildFile ("out/tolvane-demo.wav");
    out.deleteFile();

    const auto run = runRenderer ({});
    ASSERT_EQ (run.exitCode, 0) << run.output;
    EXPECT_TRUE (run.output.contains ("demo clip")) << run.output;

    double rate = 0;
    const auto ridden = readAudio (out, &rate);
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

    EXPECT_GT (rmsDb (ridden, 3.0, 5.0) - rmsDb (dry, 3.0, 5.0), 5.0f);
    EXPECT_LT (rmsDb (ridden, 5.5, 7.5) - rmsDb (dry, 5.5, 7.5), -1.0f);
}
