/*
 * Tests of the offline renderer. Some drive its pieces in-process: the loudness meter on reference
 * sines, the short-term level and timeline, the parsing of times and --set assignments, and the
 * resampler's length, timing and level. The rest run the built tool through runRenderer on files
 * in the fixture's folder. They check its exit code and messages, and that its audio matches a
 * TolvaneAudioProcessor driven block by block. The CSV, plot, batch and progress outputs are
 * checked for their shape. feedInPieces and sineSteps build and deliver the in-process inputs.
 */
#include "RenderTestHelpers.h"

#include "Analysis.h"
#include "Automation.h"
#include "Loudness.h"
#include "Report.h"
#include "Resampler.h"

using namespace tolvane;
using namespace tolvane::render;
using namespace tolvane::test;

/** Feeds interleaved frames in pieces of uneven size, as chunks of a stream would come. */
template <typename Add>
void feedInPieces (const std::vector<float>& interleaved, int channels, Add&& add)
{
    // Integer division counts whole frames, so a partial frame at the end is dropped. Pieces are 1
    // to 5000 frames from a fixed seed, so a failure repeats. The last piece is cut to what is
    // left: with 10 frames left and a draw of 4000, it is 10.
    const int frames = (int) interleaved.size() / channels;
    juce::Random random (7);

    for (int done = 0; done < frames;)
    {
        const int n = std::min (frames - done, 1 + random.nextInt (5000));
        add (interleaved.data() + (size_t) done * (size_t) channels, n);
        done += n;
    }
}

/** A stereo 1 kHz sine at the given levels, each held for its seconds, interleaved. */
std::vector<float> sineSteps (double rate, std::initializer_list<std::pair<double, double>> steps, double frequency = 1000.0, double phase = 0.0)
{
    std::vector<float> samples;

    for (const auto& [seconds, db] : steps)
    {
        // db sets the peak: -23 gives an amplitude of 10^(-23/20), about 0.0708.
        const auto amplitude = std::pow (10.0, db / 20.0);

        // The frame count truncates; 20 s at 48 kHz is 960000 frames.
        for (int i = 0; i < (int) (seconds * rate); ++i)
        {
            // Time runs on from the frames already made (samples.size() / 2, as each frame holds
            // two equal samples), so steps join with no jump in phase.
            const auto x = (float) (amplitude * std::sin (phase + juce::MathConstants<double>::twoPi * frequency * (double) (samples.size() / 2) / rate));
            samples.push_back (x);
            samples.push_back (x);
        }
    }

    return samples;
}

TEST (RenderAnalysis, LoudnessFiguresOfTheEbuReferenceSignals)
{
    // Each signal's expected integrated loudness, loudness range and sample peak.
    struct Case
    {
        const char* what;
        std::vector<float> signal;
        double lufs, lu, samplePeakDb;
    };

    // EBU Tech 3341 and 3342: a -23 dBFS 1 kHz sine reads -23 LUFS; 20 s at -20 dBFS then 20 s
    // at -30 dBFS has a loudness range of 10 LU.
    const Case cases[] = {
        { "-23 dBFS sine", sineSteps (48000.0, { { 20.0, -23.0 } }), -23.0, 0.0, -23.0 },
        { "-20 then -30 dBFS", sineSteps (48000.0, { { 20.0, -20.0 }, { 20.0, -30.0 } }), -22.6, 10.0, -20.0 },
    };

    // The second case's -22.6 is the mean power of its halves, (0.01 + 0.001) / 2 = 0.0055, or
    // -22.6 dB. The -30 dB half stays above the relative gate 10 LU below that.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Built with the flags that, as the checks below show, give integrated loudness and range
        // but no true peak.
        LoudnessMeter meter (2, 48000.0, true, false);
        // Fed in uneven pieces, so the figures must not depend on how the frames are chunked.
        feedInPieces (c.signal, 2, [&meter] (const float* frames, int n)
                      { meter.add (frames, n); });
        const auto f = meter.figures();

        ASSERT_TRUE (f.integratedLufs.has_value());
        ASSERT_TRUE (f.rangeLu.has_value());
        EXPECT_NEAR (*f.integratedLufs, c.lufs, 0.1);
        EXPECT_NEAR (*f.rangeLu, c.lu, 0.1);
        EXPECT_NEAR (f.samplePeakDb, c.samplePeakDb, 0.01);
        EXPECT_FALSE (f.truePeakDb.has_value());
    }

    // Five seconds of digital silence: both the loudness and the sample peak read
    // LoudnessFigures::silence rather than being empty.
    LoudnessMeter silent (1, 44100.0, true, false);
    const std::vector<float> zeros (44100 * 5, 0.0f);
    silent.add (zeros.data(), (int) zeros.size());
    EXPECT_EQ (*silent.figures().integratedLufs, LoudnessFigures::silence);
    EXPECT_EQ (silent.figures().samplePeakDb, LoudnessFigures::silence);

    // A quarter-rate sine sampled 45 degrees off its crests: the samples miss the true peak by
    // 3 dB. It fades in, since an abrupt start rings over its crests once reconstructed.
    LoudnessMeter peaks (2, 48000.0, false, true);
    // 12 kHz at 48 kHz gives four samples per cycle. Starting at pi/4, every sample falls at sin
    // 45°, about 0.707 of the crest, 3 dB down.
    auto offCrest = sineSteps (48000.0, { { 1.0, -6.0 } }, 12000.0, juce::MathConstants<double>::pi / 4.0);

    // A linear fade over the first 12000 frames, the first 24000 interleaved values, where i / 2
    // is the frame.
    for (size_t i = 0; i < 2 * 12000; ++i)
        offCrest[i] *= (float) (i / 2) / 12000.0f;

    peaks.add (offCrest.data(), (int) offCrest.size() / 2);
    const auto f = peaks.figures();
    EXPECT_FALSE (f.integratedLufs.has_value());
    // The -6 dB peak times 0.707 gives -6 - 3.01 = -9.01 dB of sample peak, while the true peak is
    // the -6 dB crest.
    EXPECT_NEAR (f.samplePeakDb, -9.01, 0.01);
    ASSERT_TRUE (f.truePeakDb.has_value());
    EXPECT_NEAR (*f.truePeakDb, -6.0, 0.05);
}

TEST (RenderAnalysis, ShortTermLevelStreamsThroughAnyChunkingIntoTheTimeline)
{
    // 2 s at -20 dBFS RMS, 2 s at -30 dBFS RMS: 400 ms windows every 100 ms.
    const double rate = 8000.0;
    std::vector<float> mono;

    // A square wave alternating ±a has an RMS of a: 0.1 is -20 dB and 0.031622777 is -30 dB.
    for (int i = 0; i < (int) (rate * 4.0); ++i)
        mono.push_back ((i % 2 == 0 ? 1.0f : -1.0f) * (i < (int) (rate * 2.0) ? 0.1f : 0.031622777f));

    ShortTermLevel level (1, rate);
    std::vector<ShortTermLevel::Window> windows;
    // Only windows that start at or after 0 s are kept, and the counts below cover just those.
    feedInPieces (mono, 1, [&] (const float* frames, int n)
                  { level.add (frames, n, [&] (const auto& w)
                               { if (w.startSeconds >= 0.0) windows.push_back (w); }); });

    // A 400 ms window starting at 3.6 s is the last to end by 4 s, so starts 0.0, 0.1, ... 3.6
    // make 37.
    ASSERT_EQ (windows.size(), 37u); // starts 0 s to 3.6 s
    EXPECT_NEAR (windows[0].levelDb, -20.0f, 0.01f);
    EXPECT_NEAR (windows[16].levelDb, -20.0f, 0.01f); // 1.6 s to 2.0 s
    // Window 18 spans 1.8 s to 2.2 s, half at each level: (0.01 + 0.001) / 2 gives -22.6 dB.
    EXPECT_NEAR (windows[18].levelDb, -22.6f, 0.01f); // half and half: the mean of the squares
    EXPECT_NEAR (windows[20].levelDb, -30.0f, 0.01f);
    EXPECT_NEAR (windows[36].startSeconds, 3.6, 1.0e-9);

    // Four columns of one second each: the windows centred in each, averaged.
    Timeline timeline (4, 4.0);

    for (const auto& w : windows)
        timeline.addInputLevel (w);

    EXPECT_EQ (timeline.column (0).inputWindows, 8); // centres 0.2 s to 0.9 s
    // inputDb holds the sum over the column's windows, so dividing by the count gives their mean.
    EXPECT_NEAR (timeline.column (0).inputDb / 8, -20.0, 0.01);
    EXPECT_NEAR (timeline.column (3).inputDb / timeline.column (3).inputWindows, -30.0, 0.01);
    // Only input levels were added, so no column has output windows.
    EXPECT_EQ (timeline.column (1).outputWindows, 0);
}

TEST (RenderAutomation, TimesAndAssignments)
{
    struct TimeCase
    {
        const char* text;
        double seconds; // below 0: not a time
    };

    // Accepted forms here are plain seconds, an s or ms suffix, and minutes:seconds. Negative
    // values, words, empty text, nan and 75 seconds after a colon are refused.
    for (const auto& c : { TimeCase { "12.5", 12.5 }, TimeCase { "12.5s", 12.5 }, TimeCase { "500ms", 0.5 }, TimeCase { "1:02.5", 62.5 }, TimeCase { "0", 0.0 }, TimeCase { "-1", -1.0 }, TimeCase { "abc", -1.0 }, TimeCase { "1:75", -1.0 }, TimeCase { "", -1.0 }, TimeCase { "nan", -1.0 } })
    {
        const auto t = parseTime (c.text);
        // A refused text must give no value at all, so has_value is compared with whether a time
        // is expected.
        EXPECT_EQ (t.has_value(), c.seconds >= 0.0) << c.text;

        if (t)
        {
            EXPECT_DOUBLE_EQ (*t, c.seconds) << c.text;
        }
    }

    // power=off becomes the value 0.
    const auto off = parseAutomation ("12.5s:power=off");
    ASSERT_TRUE (off.point.has_value());
    EXPECT_EQ (off.point->parameterID, "power");
    EXPECT_EQ (off.point->value, 0.0f);

    // A minutes:seconds time still parses in front of the assignment, and +3dB becomes 3.
    const auto output = parseAutomation ("1:02.5:output=+3dB");
    ASSERT_TRUE (output.point.has_value());
    EXPECT_DOUBLE_EQ (output.point->seconds, 62.5);
    EXPECT_EQ (output.point->value, 3.0f);

    // range=40 is above what range accepts. It is clamped to 18 rather than refused, with a
    // warning naming the value used.
    const auto clamped = parseAutomation ("2s:range=40");
    ASSERT_TRUE (clamped.point.has_value());
    EXPECT_EQ (clamped.point->value, 18.0f);
    EXPECT_TRUE (clamped.warning.contains ("using 18"));

    // Refused: no time, an unknown parameter, a bad switch word, a non-numeric or negative time, a
    // non-numeric value and a missing value.
    for (const char* bad : { "abc", "5s:volume=1", "5s:power=maybe", "x:target=-10", "-1s:target=-10", "5s:target=loud", "5s:target" })
        EXPECT_FALSE (parseAutomation (bad).point.has_value()) << bad;
}

TEST_F (RenderFixture, AutomationTakesEffectAtTheBlockContainingItsTimeWhateverTheChunks)
{
    const auto input = writeStereoInput (2 * 44100);
    const auto in = inputFile();
    const auto out = outputFile();

    // 0.5 s is sample 22050, inside the block that starts at 21900; 1 s is 44100, in the block from 44100.
    const std::vector<std::pair<int, std::function<void (TolvaneAudioProcessor&)>>> changes = {
        { 21900, [] (auto& p)
          { p.setParamValue (ParameterFacts::power.id, 0.0f); } },
        { 44100, [] (auto& p)
          {
              p.setParamValue (ParameterFacts::output.id, 3.0f);
              p.setParamValue (ParameterFacts::power.id, 1.0f);
          } },
        { 66000, [] (auto& p)
          { p.setParamValue (ParameterFacts::target.id, -20.0f); } }, // 66150 lies in 66000..66299
    };

    // The expected audio uses 300-frame blocks, and each change runs just before the block that
    // starts at its listed frame.
    auto expected = input;
    TolvaneAudioProcessor p;
    prepare (p, 44100.0, 2, 300);
    juce::MidiBuffer midi;
    size_t next = 0;

    for (int start = 0; start < expected.getNumSamples(); start += 300)
    {
        // Changes sharing a start run in list order. Every listed start is a block start, e.g.
        // 21900 = 73 × 300.
        while (next < changes.size() && changes[next].first == start)
            changes[next++].second (p);

        // block points into expected at offset start, so processBlock writes its result straight
        // into expected. jmin guards a short last block, though 88200 = 294 × 300 leaves none
        // here.
        juce::AudioBuffer<float> block (expected.getArrayOfWritePointers(), 2, start, juce::jmin (300, expected.getNumSamples() - start));
        p.processBlock (block, midi);
    }

    // Confirms that every change was reached, so each listed start really was a block start.
    ASSERT_EQ (next, changes.size());

    // However the file is read in chunks (1000 frames rounds down to 900, three whole blocks;
    // below a block, a chunk is one block), blocks and changes land in the same places.
    for (const char* chunk : { "65536", "1000", "300", "7" })
    {
        SCOPED_TRACE (chunk);
        // 1s and 1000ms name the same time, so output and power=on land in one block, as in the
        // second entry of changes.
        const auto run = runRenderer ({ in.getFullPathName(), out.getFullPathName(), "-y", "--block", "300", "--chunk", chunk, "--set", "0.5s:power=off", "--set", "1s:output=+3", "--set", "1000ms:power=on", "--set", "1.5s:target=-20" });
        ASSERT_EQ (run.exitCode, 0) << run.output;
        expectIdentical (readAudio (out), expected);
    }
}

TEST_F (RenderFixture, BatchRidesEveryGoodFileAndReportsTheBadOne)
{
    const auto a = makeTestSignal (2, 30000, 44100.0);
    const auto b = makeTestSignal (1, 20000, 48000.0);
    writeAudio (folder.getChildFile ("a.wav"), a, 44100.0, 32);
    writeAudio (folder.getChildFile ("b.aiff"), b, 48000.0, 24, true);
    // A text file named .wav is the one input that cannot be read.
    folder.getChildFile ("broken.wav").replaceWithText ("not audio");
    const auto outDir = folder.getChildFile ("ridden");

    // One file at a time, and three at once: the same files, each with its own lines.
    for (const char* parallel : { "1", "3" })
    {
        SCOPED_TRACE (parallel);
        outDir.deleteRecursively();
        const auto run = runRenderer ({ folder.getChildFile ("a.wav").getFullPathName(),
                                        folder.getChildFile ("broken.wav").getFullPathName(),
                                        folder.getChildFile ("b.aiff").getFullPathName(),
                                        "-o",
                                        outDir.getFullPathName(),
                                        "-j",
                                        parallel,
                                        "--quiet" });

        // Exit code 1 because one input failed, while the other two are still written.
        EXPECT_EQ (run.exitCode, 1) << run.output;
        EXPECT_TRUE (run.output.contains ("tolvane-render: cannot read " + folder.getChildFile ("broken.wav").getFullPathName())) << run.output;
        EXPECT_TRUE (run.output.contains ("Rode a.wav -> ")) << run.output;
        EXPECT_TRUE (run.output.contains ("Rode b.aiff -> ")) << run.output;
        // With no --block, the renderer's output must equal the processor run in 512-frame blocks.
        expectIdentical (readAudio (outDir.getChildFile ("a.wav")), expectedOutput (a, 44100.0, 512, [] (auto&) {}));
        // b.aiff comes out as b.wav in the -o folder. Its expected audio starts from the AIFF as
        // read back, since writing at 24 bits rounded the signal.
        expectIdentical (readAudio (outDir.getChildFile ("b.wav")), expectedOutput (readAudio (folder.getChildFile ("b.aiff")), 48000.0, 512, [] (auto&) {}));
        // No output is left for the bad input.
        EXPECT_FALSE (outDir.getChildFile ("broken.wav").exists());
    }
}

TEST_F (RenderFixture, NeverWritesOverItsInputOrOverAGoodFileOnFailure)
{
    const auto in = folder.getChildFile ("take.wav");
    writeAudio (in, makeTestSignal (1, 5000, 44100.0), 44100.0, 16);
    const auto before = in.loadFileAsString();

    // -o naming the input's own folder would put the output on the input's path, so the tool must
    // refuse and the input's bytes stay as they were.
    const auto sameFolder = runRenderer ({ in.getFullPathName(), "-o", folder.getFullPathName() });
    EXPECT_NE (sameFolder.exitCode, 0);
    EXPECT_TRUE (sameFolder.output.contains ("would replace the input " + in.getFullPathName())) << sameFolder.output;
    EXPECT_EQ (in.loadFileAsString(), before);

    const auto existing = folder.getChildFile ("result.wav");
    existing.replaceWithText ("an earlier result");
    folder.getChildFile ("bad.wav").replaceWithText ("not audio");
    // A failing render with -y must leave the existing output untouched and no *.part file in the
    // folder.
    EXPECT_NE (runRenderer ({ folder.getChildFile ("bad.wav").getFullPathName(), existing.getFullPathName(), "-y" }).exitCode, 0);
    EXPECT_EQ (existing.loadFileAsString(), "an earlier result");
    EXPECT_EQ (folder.findChildFiles (juce::File::findFiles, false, "*.part").size(), 0);
}

TEST_F (RenderFixture, CsvHoldsTheGainAndMetersOfEveryBlock)
{
    const auto input = writeStereoInput (44100);
    const auto in = inputFile();
    const auto csv = folder.getChildFile ("trace.csv");

    const auto run = runRenderer ({ in.getFullPathName(), folder.getChildFile ("out.wav").getFullPathName(), "--csv", csv.getFullPathName(), "--block", "1000" });
    ASSERT_EQ (run.exitCode, 0) << run.output;

    juce::StringArray lines;
    lines.addLines (csv.loadFileAsString().trimEnd());
    ASSERT_EQ (lines.size(), 1 + 45); // header, then ceil (44100 / 1000) blocks
    EXPECT_EQ (lines[0], "time_s,current_adjustment_db,input_meter_left,input_meter_right,output_meter_left,output_meter_right");

    TolvaneAudioProcessor p;
    prepare (p, 44100.0, 2, 1000);
    auto buffer = input;
    juce::MidiBuffer midi;

    // The processor steps through the same 1000-frame blocks. After block k, its atomics must
    // match CSV line k + 1, whose time is the block's start, e.g. block 3 at 3000 / 44100 ≈ 0.068
    // s.
    for (int k = 0; k < 45; ++k)
    {
        // The last block, k = 44, holds 44100 - 44000 = 100 frames.
        juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), 2, k * 1000, juce::jmin (1000, 44100 - k * 1000));
        p.processBlock (block, midi);
        juce::StringArray fields;
        fields.addTokens (lines[k + 1], ",", {});
        ASSERT_EQ (fields.size(), 6);
        EXPECT_NEAR (fields[0].getDoubleValue(), k * 1000 / 44100.0, 1.0e-6);
        EXPECT_NEAR (fields[1].getFloatValue(), p.currentAdjustmentDb.load(), 2.0e-6f) << k;
        EXPECT_NEAR (fields[2].getFloatValue(), p.inputMeterLeft.load(), 2.0e-6f) << k;
        EXPECT_NEAR (fields[5].getFloatValue(), p.outputMeterRight.load(), 2.0e-6f) << k;
    }
}

TEST_F (RenderFixture, PlotIsAPictureOfBothLevelsAndTheGain)
{
    const auto in = folder.getChildFile ("in.wav");
    writeAudio (in, makeTestSignal (2, 3 * 44100, 44100.0), 44100.0, 32);
    const auto png = folder.getChildFile ("gain.png");

    const auto run = runRenderer ({ in.getFullPathName(), folder.getChildFile ("out.wav").getFullPathName(), "--plot", png.getFullPathName() });
    ASSERT_EQ (run.exitCode, 0) << run.output;

    const auto image = juce::ImageFileFormat::loadFrom (png);
    ASSERT_TRUE (image.isValid());
    EXPECT_EQ (image.getWidth(), 1400);
    EXPECT_EQ (image.getHeight(), 700);

    // Each series' colour appears: input blue, output orange, gain green, target red.
    std::map<juce::uint32, int> counts;

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            ++counts[image.getPixelAt (x, y).getARGB()];

    // A colour counts only where a pixel's ARGB value matches it exactly; each needs more than 100
    // such pixels.
    for (juce::uint32 colour : { 0xff70b1ffu, 0xffffb654u, 0xff7ee08au, 0xffff6b6bu })
        EXPECT_GT (counts[colour], 100) << std::hex << colour;
}

// The plots of a batch are drawn on its worker threads, through fonts the whole process shares.
// Under ThreadSanitizer (./scripts/sanitizers.sh thread) any unguarded use of them fails the run.
TEST_F (RenderFixture, ABatchDrawsEveryPlotWhileRidingOnSeveralThreads)
{
    constexpr int numFiles = 12;
    juce::StringArray args;

    for (int i = 0; i < numFiles; ++i)
    {
        const auto in = folder.getChildFile ("take" + juce::String (i) + ".wav");
        writeAudio (in, makeTestSignal (1, 44100, 44100.0), 44100.0, 16);
        args.add (in.getFullPathName());
    }

    const auto outDir = folder.getChildFile ("ridden");
    // One --plot path with several inputs gives one picture per input, named p-<stem>.png beside
    // it, as the checks below read.
    args.addArray ({ "-o", outDir.getFullPathName(), "--plot", folder.getChildFile ("p.png").getFullPathName(), "-j", "4", "--quiet", "-y" });

    // Run three times, so a race between threads has more chances to show.
    for (int round = 0; round < 3; ++round)
    {
        SCOPED_TRACE (round);
        outDir.deleteRecursively();
        const auto run = runRenderer (args);
        ASSERT_EQ (run.exitCode, 0) << run.output;

        for (int i = 0; i < numFiles; ++i)
        {
            const auto stem = "take" + juce::String (i);
            EXPECT_TRUE (outDir.getChildFile (stem + ".wav").existsAsFile()) << stem;
            const auto image = juce::ImageFileFormat::loadFrom (folder.getChildFile ("p-" + stem + ".png"));
            EXPECT_EQ (image.getWidth(), 1400) << stem;
        }
    }
}

TEST_F (RenderFixture, SummaryAndProgress)
{
    const auto in = folder.getChildFile ("in.wav");
    writeAudio (in, makeTestSignal (2, 2 * 44100, 44100.0), 44100.0, 32);
    const auto out = folder.getChildFile ("out.wav").getFullPathName();

    const auto piped = runRenderer ({ in.getFullPathName(), out });
    ASSERT_EQ (piped.exitCode, 0);
    EXPECT_TRUE (piped.output.contains (" LUFS, loudness range ")) << piped.output;
    EXPECT_TRUE (piped.output.contains ("x real time")) << piped.output;
    EXPECT_FALSE (piped.output.contains ("[#")) << "no progress bar without a terminal";

    // Under a terminal the bar shows, unless asked not to.
    const auto underTerminal = [&] (const juce::String& extra)
    {
        const auto command = juce::String (TOLVANE_RENDER_PATH) + " " + in.getFullPathName().quoted() + " " + juce::String (out).quoted() + " -y" + extra;
        // script runs the command under a pseudo-terminal: -q silences its own messages, -e passes
        // on the command's exit status, -c names the command, and /dev/null takes its log. The
        // output comes back through runCommand's pipe. The paths are quoted because a shell runs
        // the command.
        return runCommand ({ "script", "-qec", command, "/dev/null" });
    };

    EXPECT_TRUE (underTerminal ("").output.contains ("100%"));
    // With --quiet, the per-file bar line, a percent then two spaces then the name, must be
    // absent.
    EXPECT_FALSE (underTerminal (" --quiet").output.contains ("%  in.wav"));

    // A batch, ridden several files at once, has one bar over all of its audio.
    for (const char* name : { "b.wav", "c.wav" })
        writeAudio (folder.getChildFile (name), makeTestSignal (2, 3 * 44100, 44100.0), 44100.0, 32);

    const auto batch = runCommand ({ "script", "-qec", juce::String (TOLVANE_RENDER_PATH) + " " + in.getFullPathName().quoted() + " " + folder.getChildFile ("b.wav").getFullPathName().quoted() + " " + folder.getChildFile ("c.wav").getFullPathName().quoted() + " -o " + folder.getChildFile ("ridden").getFullPathName().quoted() + " -j 3", "/dev/null" });
    EXPECT_TRUE (batch.output.contains ("%  0 of 3 files, ")) << batch.output;
    // in.wav is 2 s long and b.wav and c.wav 3 s each, so the batch holds 8 s of audio.
    EXPECT_TRUE (batch.output.contains ("100%  3 of 3 files, 8 of 8 s of audio")) << batch.output;
    int summaries = 0;

    // Counts every "Rode " in the output, which should be one summary per file.
    for (int at = batch.output.indexOf ("Rode "); at >= 0; at = batch.output.indexOf (at + 1, "Rode "))
        ++summaries;

    EXPECT_EQ (summaries, 3) << batch.output;
}

TEST (RenderResampler, KeepsTheLengthTheTimingAndTheLevelOfTheInput)
{
    // An impulse and a 1 kHz tone, at 44.1 kHz, to 48 kHz as an Opus output needs, and back
    // down as 96 kHz to an MP3 would go.
    for (const auto& [from, to] : { std::pair { 44100.0, 48000.0 }, std::pair { 96000.0, 48000.0 } })
    {
        SCOPED_TRACE (juce::String (from) + " Hz to " + juce::String (to) + " Hz");
        // Two seconds plus 7 frames, so the length is not a whole number of output frames.
        const int frames = (int) from * 2 + 7;
        // The click sits a quarter second in: frame 11025 at 44.1 kHz, which at 48 kHz should be
        // 11025 × 48000 / 44100 = 12000.
        const int click = (int) from / 4;
        juce::AudioBuffer<float> audio (2, frames);
        audio.clear();
        audio.setSample (0, click, 1.0f);

        for (int i = 0; i < frames; ++i)
            audio.setSample (1, i, 0.5f * (float) std::sin (juce::MathConstants<double>::twoPi * 1000.0 * i / from));

        // BufferSource serves the buffer at rate from; ResamplingSource reports its error, rate
        // and length before any read.
        ResamplingSource resampled (std::make_unique<BufferSource> (audio, from), to);
        ASSERT_TRUE (resampled.error().isEmpty()) << resampled.error();
        EXPECT_EQ (resampled.sampleRate(), to);
        // For 44.1 kHz to 48 kHz, 88207 × 48000 / 44100 = 96007.6, rounded up to 96008. For 96 kHz
        // to 48 kHz, 192007 / 2 = 96003.5 becomes 96004.
        const auto expectedLength = (juce::int64) std::ceil (frames * to / from);
        EXPECT_EQ (resampled.lengthInFrames(), expectedLength);

        // Read as a stream comes, in uneven pieces, to the end and past it.
        std::vector<float> out;
        std::vector<float> piece (2 * 5000);
        juce::Random random (3);

        for (;;)
        {
            // Asks for 1 to 5000 frames per read. piece holds 5000 stereo frames, and a result of
            // 0 marks the end.
            const int got = resampled.read (piece.data(), 1 + random.nextInt (5000));
            ASSERT_GE (got, 0);

            if (got == 0)
                break;

            out.insert (out.end(), piece.begin(), piece.begin() + 2 * got);
        }

        ASSERT_EQ ((juce::int64) out.size() / 2, expectedLength);

        size_t loudest = 0;
        double sumSquares = 0.0;

        for (size_t i = 0; i < out.size() / 2; ++i)
        {
            if (std::abs (out[2 * i]) > std::abs (out[2 * loudest]))
                loudest = i;

            // Frames within 1000 of either end are left out, so the tone's level is measured away
            // from the edges.
            if (i > 1000 && i + 1000 < out.size() / 2)
                sumSquares += (double) out[2 * i + 1] * out[2 * i + 1];
        }

        // No delay: the click stays where it was in time, within a frame.
        EXPECT_NEAR ((double) loudest, click * to / from, 1.0);
        // The sum covers frames 1001 to n - 1001, which is n - 2001 frames. A sine of amplitude
        // 0.5 has an RMS of 0.5 / √2, about -9.03 dB.
        EXPECT_NEAR (10.0 * std::log10 (sumSquares / (double) (out.size() / 2 - 2001)), 20.0 * std::log10 (0.5 / std::sqrt (2.0)), 0.01);
    }
}
