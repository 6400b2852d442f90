// --loudness: after the ride, one static gain brings each file to a delivery loudness, as
// ffmpeg's ebur128 filter measures the written file, or stops at the true-peak ceiling.

#include "RenderTestHelpers.h"

#include <cmath>
#include <map>

using namespace tolvane::test;

namespace
{
struct Measured
{
    double integratedLufs = 0.0, truePeakDbtp = 0.0;
};

/** ffmpeg's reading of a file: integrated loudness and true peak, to a tenth. */
Measured measureWithFfmpeg (const juce::File& file)
{
    // Opus through libopus, as the renderer decodes it: ffmpeg's own decoder differs by a tenth
    // of a dB in the peaks. (Into 16 bits: a file over full scale reads clipped.)
    juce::StringArray command { "ffmpeg", "-nostdin", "-hide_banner", "-nostats" };

    if (file.hasFileExtension ("opus"))
        command.addArray ({ "-c:a", "libopus" });

    command.addArray ({ "-i", file.getFullPathName(), "-af", "ebur128=peak=true:framelog=verbose", "-f", "null", "-" });
    const auto run = runCommand (command);
    const auto summary = run.output.fromLastOccurrenceOf ("Summary:", false, false);
    Measured m;
    m.integratedLufs = summary.fromFirstOccurrenceOf ("I:", false, false).trim().getDoubleValue();
    m.truePeakDbtp = summary.fromFirstOccurrenceOf ("True peak:", false, false).fromFirstOccurrenceOf ("Peak:", false, false).trim().getDoubleValue();
    EXPECT_TRUE (summary.contains ("I:")) << run.output;
    return m;
}

/** Programme-like material: noise bursts at several levels, band-limited to about 5 kHz as
    speech and most music are, so that its true peaks are like theirs. */
juce::AudioBuffer<float> material (int seconds, float gain)
{
    juce::AudioBuffer<float> b (2, seconds * 48000);
    juce::Random random (7);
    const float levels[] = { 0.3f, 0.1f, 0.2f, 0.05f, 0.25f };
    const float a = std::exp (-juce::MathConstants<float>::twoPi * 5000.0f / 48000.0f);

    for (int ch = 0; ch < 2; ++ch)
    {
        float y1 = 0.0f, y2 = 0.0f;

        for (int i = 0; i < b.getNumSamples(); ++i)
        {
            const float x = levels[(i / 24000) % 5] * (random.nextFloat() * 2.0f - 1.0f);
            y1 = (1.0f - a) * x + a * y1;
            y2 = (1.0f - a) * y1 + a * y2;
            b.setSample (ch, i, 3.0f * gain * y2);
        }
    }

    return b;
}
} // namespace

TEST_F (RenderFixture, ALoudnessTargetIsReachedInEveryFormat)
{
    writeAudio (inputFile(), material (20, 1.0f), 48000.0, 32);

    struct Case
    {
        double lufs;
        const char* output;
    };

    // Podcast, broadcast and streaming targets; MP3 is measured as it decodes.
    const Case cases[] = { { -16.0, "a.wav" }, { -23.0, "b.flac" }, { -19.0, "c.wav" }, { -16.0, "d.mp3" }, { -16.0, "e.ogg" } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.output);
        const auto out = folder.getChildFile (c.output);
        const auto run = runRenderer ({ inputFile().getFullPathName(), out.getFullPathName(), "--loudness", juce::String (c.lufs), "--quiet" });
        ASSERT_EQ (run.exitCode, 0) << run.output;
        EXPECT_TRUE (run.output.contains ("loudness target " + juce::String (c.lufs, 1) + " LUFS: reached with ")) << run.output;

        const auto m = measureWithFfmpeg (out);
        EXPECT_NEAR (m.integratedLufs, c.lufs, 0.1);
        EXPECT_LE (m.truePeakDbtp, -1.0 + 0.1);
    }

    EXPECT_EQ (folder.findChildFiles (juce::File::findFiles, false, "*.part").size(), 0);
}

TEST_F (RenderFixture, WithoutTheLimiterTheTruePeakCeilingStopsTheGainAndTheSummarySaysByHowMuch)
{
    // -6 LUFS would take the peaks past the ceiling.
    writeAudio (inputFile(), material (20, 1.0f), 48000.0, 32);
    const auto out = outputFile();

    for (const double ceiling : { -1.0, -3.0 })
    {
        SCOPED_TRACE (ceiling);
        const auto run = runRenderer ({ inputFile().getFullPathName(), out.getFullPathName(), "--loudness", "-6", "--peak-ceiling", juce::String (ceiling), "-y", "--no-limiter" });
        ASSERT_EQ (run.exitCode, 0) << run.output;
        EXPECT_TRUE (run.output.contains ("loudness target -6.0 LUFS: stopped by the true-peak ceiling of " + juce::String (ceiling, 1) + " dBTP at ")) << run.output;

        const auto m = measureWithFfmpeg (out);
        EXPECT_NEAR (m.truePeakDbtp, ceiling, 0.1);
        EXPECT_LT (m.integratedLufs, -6.0);

        // The summary's shortfall is the measured one.
        const auto shortBy = run.output.fromFirstOccurrenceOf ("LUFS, ", false, false).fromLastOccurrenceOf ("LUFS, ", false, false).upToFirstOccurrenceOf (" LU short", false, false).getDoubleValue();
        EXPECT_NEAR (shortBy, -6.0 - m.integratedLufs, 0.15) << run.output;
    }
}

TEST_F (RenderFixture, EveryFileOfABatchReachesTheTarget)
{
    writeAudio (folder.getChildFile ("quiet.wav"), material (15, 0.1f), 48000.0, 32);
    writeAudio (folder.getChildFile ("loud.wav"), material (15, 0.5f), 48000.0, 24);
    const auto ridden = folder.getChildFile ("ridden");

    const auto run = runRenderer ({ folder.getChildFile ("quiet.wav").getFullPathName(), folder.getChildFile ("loud.wav").getFullPathName(), "-o", ridden.getFullPathName(), "--format", "wav24", "--loudness", "-20" });
    ASSERT_EQ (run.exitCode, 0) << run.output;

    for (const char* name : { "quiet.wav", "loud.wav" })
    {
        SCOPED_TRACE (name);
        EXPECT_NEAR (measureWithFfmpeg (ridden.getChildFile (name)).integratedLufs, -20.0, 0.1);
    }
}

// A take so quiet that much of it lies under the -70 LUFS gate: the gain lifts those blocks over
// it, so the file measures lower than the take's loudness moved by the gain. The target is
// reached, and the summary gives the file's own figure, as ffmpeg reads it.
TEST_F (RenderFixture, AQuietTakeUnderTheGateReachesTheTargetAsTheFileMeasures)
{
    const auto probe = folder.getChildFile ("probe.wav");
    writeAudio (probe, material (20, 1.0f), 48000.0, 32);
    const auto scale = (float) std::pow (10.0, (-66.0 - measureWithFfmpeg (probe).integratedLufs) / 20.0);
    writeAudio (inputFile(), material (20, scale), 48000.0, 32);

    for (const char* name : { "quiet.wav", "quiet.flac" })
    {
        SCOPED_TRACE (name);
        const auto out = folder.getChildFile (name);
        const auto run = runRenderer ({ inputFile().getFullPathName(), out.getFullPathName(), "--loudness", "-23", "--peak-ceiling", "0", "--quiet" });
        ASSERT_EQ (run.exitCode, 0) << run.output;
        EXPECT_TRUE (run.output.contains ("loudness target -23.0 LUFS: reached with +")) << run.output;

        const auto m = measureWithFfmpeg (out);
        EXPECT_NEAR (m.integratedLufs, -23.0, 0.1) << run.output;
        const auto printed = run.output.fromFirstOccurrenceOf ("output: ", false, false).upToFirstOccurrenceOf (" LUFS", false, false).getDoubleValue();
        EXPECT_NEAR (printed, m.integratedLufs, 0.1) << run.output;
    }
}

// An encoder moves the loudness and the peaks, so a lossy output's summary is measured on the
// file as it decodes, with or without a target.
TEST_F (RenderFixture, ALossyOutputsFiguresAreThoseItDecodesTo)
{
    // MP3 over full scale, as the encoder's ringing takes a loud file; Opus under it, since
    // ffmpeg decodes Opus through libopus into 16 bits, which would clip the yardstick.
    const std::pair<const char*, float> cases[] = { { "low.mp3", 2.0f }, { "low.opus", 0.5f } };

    for (const auto& [name, level] : cases)
    {
        SCOPED_TRACE (name);
        writeAudio (inputFile(), material (10, level), 48000.0, 32);
        const auto out = folder.getChildFile (name);
        const auto run = runRenderer ({ inputFile().getFullPathName(), out.getFullPathName(), "--power", "off", "--bitrate", "32", "--true-peak", "--quiet", "-y" });
        ASSERT_EQ (run.exitCode, 0) << run.output;

        const auto line = run.output.fromFirstOccurrenceOf ("output, as decoded: ", false, false).upToFirstOccurrenceOf ("\n", false, false);
        const auto printedLufs = line.upToFirstOccurrenceOf (" LUFS", false, false).getDoubleValue();
        const auto printedTruePeak = line.fromFirstOccurrenceOf ("true peak ", false, false).getDoubleValue();
        ASSERT_TRUE (line.contains ("true peak ")) << run.output;

        const auto m = measureWithFfmpeg (out);
        EXPECT_NEAR (printedLufs, m.integratedLufs, 0.11) << run.output; // each rounded to a tenth
        EXPECT_NEAR (printedTruePeak, m.truePeakDbtp, 0.11) << run.output;
    }
}

/** Speech-like material with sudden loud bursts, as where quiet turns loud: the ceiling, not
    the target, would decide without a limiter. */
juce::AudioBuffer<float> suddenBursts (int seconds)
{
    auto b = material (seconds, 0.15f);

    for (int start = 24000; start + 2400 < b.getNumSamples(); start += 96000)
        for (int ch = 0; ch < 2; ++ch)
            for (int i = start; i < start + 2400; ++i)
                b.setSample (ch, i, b.getSample (ch, i) * 8.0f);

    return b;
}

// The podcaster's line: a delivery loudness and a true-peak ceiling, in every format, held by
// the limiter, as ffmpeg reads the file.
TEST_F (RenderFixture, TheLimiterLetsEveryFormatReachTheTargetUnderTheCeiling)
{
    writeAudio (inputFile(), suddenBursts (20), 48000.0, 32);

    struct Case
    {
        double lufs;
        const char* output;
    };

    const Case cases[] = { { -16.0, "a.wav" }, { -16.0, "b.mp3" }, { -16.0, "c.opus" }, { -23.0, "d.flac" }, { -23.0, "e.ogg" }, { -16.0, "f.wav" } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.output);
        const auto out = folder.getChildFile (c.output);
        juce::StringArray args { inputFile().getFullPathName(), out.getFullPathName(), "--loudness", juce::String (c.lufs), "--quiet" };

        if (juce::String (c.output) == "f.wav")
            args.addArray ({ "--format", "wav16" });

        // Without the limiter the ceiling stops the gain short of the target.
        const auto unlimited = runRenderer ([&]
                                            { auto a = args; a.addArray ({ "--no-limiter", "-y" }); return a; }());
        ASSERT_EQ (unlimited.exitCode, 0) << unlimited.output;
        EXPECT_TRUE (unlimited.output.contains ("stopped by the true-peak ceiling")) << unlimited.output;

        const auto run = runRenderer ([&]
                                      { auto a = args; a.add ("-y"); return a; }());
        ASSERT_EQ (run.exitCode, 0) << run.output;
        EXPECT_TRUE (run.output.contains ("LUFS: reached with ")) << run.output;
        EXPECT_TRUE (run.output.contains ("limiter: held the true peak at -1.0 dBTP, reducing by ")) << run.output;

        const auto m = measureWithFfmpeg (out);
        EXPECT_NEAR (m.integratedLufs, c.lufs, 0.1) << run.output;
        EXPECT_LE (m.truePeakDbtp, -1.0 + 0.05) << run.output;
    }
}

// A fixed-point or lossy output is held under the ceiling by default rather than clipped; a
// float WAV stays the plug-in's exact output.
TEST_F (RenderFixture, FixedPointAndLossyOutputsAreLimitedRatherThanClipped)
{
    writeAudio (inputFile(), material (10, 3.0f), 48000.0, 32); // peaks well over full scale

    for (const char* name : { "a16.wav", "b.flac", "c.mp3" })
    {
        SCOPED_TRACE (name);
        const auto out = folder.getChildFile (name);
        juce::StringArray args { inputFile().getFullPathName(), out.getFullPathName(), "--power", "off", "--quiet", "-y" };

        if (juce::String (name) == "a16.wav")
            args.addArray ({ "--format", "wav16" });

        const auto run = runRenderer (args);
        ASSERT_EQ (run.exitCode, 0) << run.output;
        EXPECT_TRUE (run.output.contains ("limiter: held the true peak at -1.0 dBTP")) << run.output;
        EXPECT_FALSE (run.output.contains ("clipped")) << run.output;
        EXPECT_LE (measureWithFfmpeg (out).truePeakDbtp, -1.0 + 0.05) << run.output;

        args.add ("--no-limiter");
        const auto exact = runRenderer (args);
        ASSERT_EQ (exact.exitCode, 0) << exact.output;
        EXPECT_FALSE (exact.output.contains ("limiter:")) << exact.output;
        EXPECT_TRUE (exact.output.contains ("warning: the output")) << exact.output;
    }

    // The float WAV: the input itself, sample for sample, with Power off.
    const auto out = folder.getChildFile ("exact.wav");
    const auto run = runRenderer ({ inputFile().getFullPathName(), out.getFullPathName(), "--power", "off", "--quiet" });
    ASSERT_EQ (run.exitCode, 0) << run.output;
    EXPECT_FALSE (run.output.contains ("limiter:")) << run.output;
    expectIdentical (readAudio (out), readAudio (inputFile()));
}

TEST_F (RenderFixture, LoudnessOptionsThatCannotWorkAreRefused)
{
    writeStereoInput (44100);
    const std::pair<juce::StringArray, const char*> cases[] = {
        { { "--peak-ceiling", "-2", "--no-limiter" }, "--peak-ceiling goes with --loudness or the limiter" },
        { { "--loudness", "-16", "--no-analysis" }, "cannot go with --no-analysis" },
        { { "--loudness", "loud" }, "--loudness takes a number" },
    };

    for (const auto& [options, message] : cases)
    {
        SCOPED_TRACE (message);
        juce::StringArray args { inputFile().getFullPathName(), outputFile().getFullPathName() };
        args.addArray (options);
        const auto run = runRenderer (args);
        EXPECT_EQ (run.exitCode, 2) << run.output;
        EXPECT_TRUE (run.output.contains (message)) << run.output;
        EXPECT_FALSE (outputFile().exists());
    }
}

// A podcast pipeline checks a delivery from --json: one object a file, a failed one too, whose
// figures are those ffmpeg reads from the file.
TEST_F (RenderFixture, JsonGivesEachFilesDeliveryForScripts)
{
    writeAudio (folder.getChildFile ("episode.wav"), material (12, 0.3f), 48000.0, 24);
    const auto run = runRenderer ({ folder.getChildFile ("episode.wav").getFullPathName(), folder.getChildFile ("missing.wav").getFullPathName(), "-o", folder.getChildFile ("out").getFullPathName(), "--format", "mp3", "--loudness", "-16", "--json", "-j", "1" });
    EXPECT_EQ (run.exitCode, 1) << "one file failed";

    std::map<juce::String, juce::var> byInput;

    for (const auto& line : juce::StringArray::fromLines (run.output))
        if (line.startsWith ("{"))
        {
            const auto parsed = juce::JSON::parse (line);
            ASSERT_TRUE (parsed.isObject()) << line;
            byInput[parsed["input"].toString()] = parsed;
        }

    ASSERT_EQ (byInput.size(), 2u) << run.output;
    const auto failed = byInput[folder.getChildFile ("missing.wav").getFullPathName()];
    EXPECT_FALSE ((bool) failed["ok"]);
    EXPECT_TRUE (failed["errors"][0].toString().contains ("no such file")) << run.output;

    const auto delivered = byInput[folder.getChildFile ("episode.wav").getFullPathName()];
    ASSERT_TRUE ((bool) delivered["ok"]) << run.output;
    const auto output = juce::File (delivered["output"].toString());
    EXPECT_EQ (output, folder.getChildFile ("out/episode.mp3"));
    EXPECT_EQ (delivered["format"].toString(), "mp3");
    EXPECT_EQ ((int) delivered["bitrate_kbps"], 128);
    EXPECT_TRUE ((bool) delivered["loudness_target"]["reached"]) << run.output;
    EXPECT_LE (std::abs ((double) delivered["loudness_target"]["off_by_lu"]), 0.1);
    EXPECT_TRUE (delivered["limiter"].isObject());

    const auto measured = measureWithFfmpeg (output);
    EXPECT_NEAR ((double) delivered["output_figures"]["integrated_lufs"], measured.integratedLufs, 0.1);
    EXPECT_NEAR ((double) delivered["output_figures"]["true_peak_dbtp"], measured.truePeakDbtp, 0.1);
    EXPECT_LT ((double) delivered["rider_gain"]["min_db"], (double) delivered["rider_gain"]["max_db"]);
}

// --analyze says what a ride would do, figure for figure, and writes no audio.
TEST_F (RenderFixture, AnalyzeGivesTheRidesFiguresAndWritesNoAudio)
{
    writeAudio (inputFile(), material (8, 0.1f), 48000.0, 24);
    const auto json = [] (const RunResult& run)
    { return juce::JSON::parse (run.output.fromFirstOccurrenceOf ("{", true, false).upToLastOccurrenceOf ("}", true, false)); };

    const auto ridden = runRenderer ({ inputFile().getFullPathName(), outputFile().getFullPathName(), "--true-peak", "--json" });
    ASSERT_EQ (ridden.exitCode, 0) << ridden.output;
    ASSERT_TRUE (outputFile().deleteFile());

    const auto analysed = runRenderer ({ inputFile().getFullPathName(), "--analyze", "--true-peak", "--json", "--plot", folder.getChildFile ("ride.png").getFullPathName() });
    ASSERT_EQ (analysed.exitCode, 0) << analysed.output;
    EXPECT_TRUE (json (analysed)["output"].isVoid());

    for (const char* part : { "input_figures", "output_figures", "rider_gain" })
        EXPECT_EQ (juce::JSON::toString (json (analysed)[part], true), juce::JSON::toString (json (ridden)[part], true)) << part;

    // The plot asked for, and no audio anywhere.
    EXPECT_TRUE (folder.getChildFile ("ride.png").existsAsFile());
    EXPECT_EQ (folder.findChildFiles (juce::File::findFilesAndDirectories, true, "*").size(), 2) << "the input and the plot";

    const auto text = runRenderer ({ inputFile().getFullPathName(), "--analyze" });
    EXPECT_TRUE (text.output.contains ("Analysed in.wav (no audio written)")) << text.output;

    const auto refused = runRenderer ({ inputFile().getFullPathName(), outputFile().getFullPathName(), "--analyze" });
    EXPECT_EQ (refused.exitCode, 2);
    EXPECT_TRUE (refused.output.contains ("--analyze writes no audio")) << refused.output;
}
