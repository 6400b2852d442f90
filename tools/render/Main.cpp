// tolvane-render: rides audio files (or the built-in demo clip) through the real processor.

#include "DemoClip.h"
#include "FileIo.h"
#include "LimitedLoudness.h"
#include "Limiter.h"
#include "Loudness.h"
#include "MeterThread.h"
#include "OutputCheck.h"
#include "Progress.h"
#include "RenderOptions.h"
#include "Renderer.h"
#include "Report.h"
#include "Resampler.h"
#include "SoundFile.h"
#include "common/CommandLine.h"
#include "engine/PluginProcessor.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <iostream>
#include <mutex>
#include <thread>
#include <unistd.h>

namespace
{
using namespace tolvane::render;

void complain (const juce::String& message)
{
    std::cerr << "tolvane-render: " << message << std::endl;
}

/** What one file's ride says: the summary on stdout, errors and warnings on stderr. */
struct Outcome
{
    bool ok = true;
    juce::String input; // its full path, or "demo clip"
    juce::String summary;
    juce::StringArray complaints;
};

Outcome ride (const Job& job, const RenderOptions& options, const std::function<void (double)>& onLength, const std::function<void (double)>& onProgress)
{
    Outcome outcome;
    const auto failed = [&outcome] (const juce::String& message)
    {
        outcome.complaints.add (message);
        outcome.ok = false;
        return outcome;
    };

    const auto startTime = juce::Time::getMillisecondCounterHiRes();
    const bool isDemo = job.input == juce::File();
    outcome.input = isDemo ? juce::String ("demo clip") : job.input.getFullPathName();
    // A pipe's name (/dev/fd/63, /dev/stdin) says little without its folder.
    const auto isDevice = job.input.isAChildOf (juce::File ("/dev")) || job.input.isAChildOf (juce::File ("/proc"));
    const auto source = isDemo ? juce::String ("demo clip") : isDevice ? job.input.getFullPathName()
                                                                       : job.input.getFileName();
    std::unique_ptr<FrameSource> input;
    std::vector<Tag> tags; // the input's, carried to the output

    if (isDemo)
    {
        input = std::make_unique<BufferSource> (DemoClip::make(), DemoClip::sampleRate);
    }
    else
    {
        if (job.output == job.input)
            return failed ("not riding " + job.input.getFullPathName() + ": the result would replace it");

        auto reader = std::make_unique<SoundFileReader> (job.input);

        if (reader->error().isNotEmpty())
            return failed (reader->error());

        tags = reader->tags();

        input = std::move (reader);
    }

    // Resampled before the ride, so that the rider, the limiter and the meters all work at the
    // rate that is written.
    if (options.rate && juce::roundToInt (*options.rate) != juce::roundToInt (input->sampleRate()))
    {
        auto resampled = std::make_unique<ResamplingSource> (std::move (input), *options.rate);

        if (resampled->error().isNotEmpty())
            return failed (resampled->error());

        input = std::move (resampled);
    }

    TolvaneAudioProcessor processor;

    if (options.presetName.isNotEmpty())
        if (const auto error = applyPreset (processor, options.presetName); error.isNotEmpty())
            return failed (error);

    applyParameters (processor, options.parameters);

    const double seconds = (double) input->lengthInFrames() / input->sampleRate();
    onLength (seconds);

    for (const auto& point : options.automation)
        if (point.seconds >= seconds)
            outcome.complaints.add ("--set at " + juce::String (point.seconds, 3) + " s is after the end of " + source + " (" + juce::String (seconds, 3) + " s); not applied");

    // --analyze rides into nothing: the figures are the ride's, and no audio is written.
    std::optional<SoundFileWriter> output;
    DiscardSink discard;

    if (! options.analyze)
    {
        output.emplace (job.output, job.format, input->numChannels(), input->sampleRate(), options.encoder);

        if (output->error().isNotEmpty())
            return failed (output->error());

        output->setTags (tags);
    }

    // For a loudness target the ride goes into a float file beside the output first, since the
    // gain is known only once the whole ride has been measured; so does a limited output, which
    // is limited again, lower, while the file as written still passes the ceiling.
    const bool limiting = job.limited (options);
    const auto ceilingDbtp = options.peakCeilingDbtp.value_or (-1.0);
    std::optional<PartFile> staged;
    std::unique_ptr<SoundFileWriter> stagedWriter;

    if (options.loudnessLufs || limiting)
    {
        staged.emplace (job.output);
        stagedWriter = std::make_unique<SoundFileWriter> (*staged, job.output, OutputFormat::floatWav, input->numChannels(), input->sampleRate());

        if (stagedWriter->error().isNotEmpty())
            return failed (stagedWriter->error());
    }

    FrameSink& rideInto = stagedWriter != nullptr ? static_cast<FrameSink&> (*stagedWriter) : output ? static_cast<FrameSink&> (*output)
                                                                                                     : discard;
    const auto writeError = [&]
    { return stagedWriter != nullptr ? stagedWriter->error() : output ? output->error()
                                                                      : juce::String(); };
    std::optional<LimiterFigures> limiterFigures;
    const auto figuresOf = [ceilingDbtp] (const TruePeakLimiter& l)
    { return LimiterFigures { ceilingDbtp, l.largestReductionDb(), l.framesOut() > 0 ? (double) l.framesReducedByMoreThan1Db() / (double) l.framesOut() : 0.0 }; };

    std::unique_ptr<TraceWriter> csv;
    std::optional<Timeline> timeline;
    RenderTaps taps;

    if (job.csv != juce::File())
    {
        csv = std::make_unique<TraceWriter> (job.csv);

        if (csv->error().isNotEmpty())
            return failed (csv->error());

        taps.onBlock = [&csv] (const BlockTrace& t)
        { return csv->add (t); };
    }

    if (job.plot != juce::File())
    {
        timeline.emplace (plotColumns(), seconds);
        taps.timeline = &*timeline;
    }

    StreamSettings settings;
    settings.blockSize = options.blockSize;
    settings.chunkFrames = options.chunkFrames;
    settings.loudness = options.analysis;
    settings.truePeak = options.truePeak;
    // The ceiling is a true peak; where the limiter holds it, the gain need not know the peak.
    settings.outputTruePeak = options.loudnessLufs.has_value() && ! limiting;
    settings.outputOutline = options.loudnessLufs.has_value() && limiting;

    // With a target, the ride is most of the work and the copy the rest.
    const double rideShare = stagedWriter != nullptr ? 0.8 : 1.0;
    taps.onProgress = [&onProgress, rideShare] (double f)
    { onProgress (f * rideShare); };
    auto result = renderStream (processor, *input, rideInto, settings, options.automation, taps);

    if (result.error.isNotEmpty())
        return failed (writeError().isNotEmpty() ? writeError() : (csv != nullptr && csv->error().isNotEmpty() ? csv->error() : "cannot ride " + source + ": " + result.error));

    std::optional<TargetGain> targetGain;
    const LoudnessTarget target { options.loudnessLufs.value_or (0.0), options.peakCeilingDbtp.value_or (-1.0) };

    if (stagedWriter != nullptr)
    {
        if (const auto error = stagedWriter->commit(); error.isNotEmpty())
            return failed (error);

        // The figures are those of the file as written, measured: gating, the format's rounding
        // and a lossy encoder all move them away from the ride's figures shifted by the gain,
        // so the gain is corrected from what the file measures until it holds.
        if (options.loudnessLufs)
            targetGain = gainForTarget (result.output, target, limiting);

        const auto ridePeakDb = result.peakBeforeWritingDb;
        std::optional<LoudnessFigures> measured;
        // A little under the ceiling: the limiter's interpolator and libswresample's, which the
        // file is held to, read a peak up to a few hundredths of a dB apart, and a lossy encoder's
        // ringing lifts the peaks it held by about a tenth.
        auto limiterCeilingDbtp = ceilingDbtp - (infoFor (job.format).bits == 0 ? lossyLimiterMarginDb : limiterMarginDb);
        // The pass before's gain and loudness, while the limiter's ceiling stays as it was.
        bool hasPreviousPass = false;
        double previousGainDb = 0.0, previousLufs = 0.0;

        // The limiter takes loudness off where it holds the peaks, so the gain that reaches the
        // target is first found for the limited audio without writing it, from the ride's
        // outline and the stretches the limiter acts on: the file is then written once in most
        // cases, not twice.
        if (targetGain && limiting && ! targetGain->silent)
        {
            juce::String error;
            const auto lufs = limitedLoudness (staged->getFile(), result.outputOutline, input->numChannels(), input->sampleRate(), targetGain->gainDb, limiterCeilingDbtp, error);

            if (! lufs)
                return failed ("cannot ride " + source + ": " + error);

            LoudnessFigures limited;
            limited.integratedLufs = *lufs;

            if (const auto trialGain = gainForTarget (limited, target, limiting); ! trialGain.silent)
                targetGain->gainDb += trialGain.gainDb;
        }

        for (int pass = 0;; ++pass)
        {
            SoundFileReader ridden (staged->getFile());

            if (ridden.error().isNotEmpty())
                return failed (ridden.error());

            // The first pass writes through the output opened before the ride; a later one
            // replaces what the pass before it wrote.
            std::unique_ptr<SoundFileWriter> rewrite;

            if (pass > 0)
            {
                rewrite = std::make_unique<SoundFileWriter> (job.output, job.format, input->numChannels(), input->sampleRate(), options.encoder);
                rewrite->setTags (tags);
            }

            auto& writer = rewrite != nullptr ? *rewrite : *output;
            const auto onCopy = [&onProgress, rideShare, pass] (double f)
            {
                if (pass == 0)
                    onProgress (rideShare + f * (1.0 - rideShare));
            };

            // What a lossless writer leaves is what its file holds, so it is measured as it is
            // written; a lossy file is measured as it decodes, once written.
            std::optional<MeasuredSink> measuredWriter;

            if (infoFor (job.format).bits != 0)
                measuredWriter.emplace (writer, input->numChannels(), input->sampleRate(), true, true);

            FrameSink& written = measuredWriter ? static_cast<FrameSink&> (*measuredWriter) : writer;
            std::optional<LimitingSink> limiter;

            if (limiting)
                limiter.emplace (written, input->numChannels(), input->sampleRate(), limiterCeilingDbtp);

            FrameSink& sink = limiter ? static_cast<FrameSink&> (*limiter) : written;
            auto error = writer.error().isNotEmpty() ? writer.error() : copyWithGain (ridden, sink, targetGain ? targetGain->gainDb : 0.0, onCopy);

            if (error.isEmpty() && limiter && ! limiter->finish())
                error = "the output could not be written";

            if (error.isNotEmpty())
                return failed (writer.error().isNotEmpty() ? writer.error() : "cannot ride " + source + ": " + error);

            if (const auto error = writer.commit(); error.isNotEmpty())
                return failed (error);

            measured = measuredWriter ? std::optional (measuredWriter->figures()) : measureFile (job.output);

            if (! measured)
                return failed ("cannot read back " + job.output.getFullPathName() + " to check its loudness");

            const auto correction = targetGain ? gainForTarget (*measured, target, limiting) : TargetGain {};

            if (targetGain)
                targetGain->stoppedByCeiling = correction.stoppedByCeiling;

            // The limiter's ceiling comes down by what the file still passes the delivery
            // ceiling by: a lossy encoder's ringing, or the limiter's own reading of a peak.
            const auto overCeilingDb = limiting ? measured->truePeakDb.value_or (measured->samplePeakDb) - target.ceilingDbtp : 0.0;

            if (limiter)
                limiterFigures = figuresOf (limiter->figures());

            if ((targetGain && targetGain->silent) || (std::abs (correction.gainDb) <= targetCorrectionDb && overCeilingDb <= 0.0) || pass + 1 == maxTargetPasses)
                break;

            if (targetGain)
            {
                // Where the limiter or the encoder takes off more as the gain grows, a step of
                // the difference falls short: the slope between two passes at one ceiling sets
                // the step, so the next pass lands.
                const auto lufs = measured->integratedLufs.value_or (LoudnessFigures::silence);
                auto slope = 1.0;

                if (hasPreviousPass && std::abs (targetGain->gainDb - previousGainDb) > 1.0e-6 && std::isfinite (lufs))
                    slope = juce::jlimit (0.5, 1.0, (lufs - previousLufs) / (targetGain->gainDb - previousGainDb));

                hasPreviousPass = true;
                previousGainDb = targetGain->gainDb;
                previousLufs = lufs;
                targetGain->gainDb += correction.gainDb / slope;
            }

            if (overCeilingDb > 0.0)
            {
                limiterCeilingDbtp -= overCeilingDb + 0.02;
                hasPreviousPass = false;
            }
        }

        // Only the figures asked for: the ceiling's true peak is measured whatever was asked.
        if (! options.analysis)
            measured->integratedLufs = measured->rangeLu = std::nullopt;

        if (! options.truePeak && ! limiting && ! options.loudnessLufs)
            measured->truePeakDb = std::nullopt;

        result.output = *measured;
        result.peakBeforeWritingDb = limiting ? measured->samplePeakDb : ridePeakDb + (targetGain ? targetGain->gainDb : 0.0);
    }
    else if (output)
    {
        if (const auto error = output->commit(); error.isNotEmpty())
            return failed (error);

        // An encoder moves the loudness and the peaks (its low-pass, its ringing): a lossy
        // file's figures are those it decodes to.
        if (infoFor (job.format).bits == 0)
        {
            const auto measured = measureFile (job.output, options.analysis, options.truePeak);

            if (! measured)
                return failed ("cannot read back " + job.output.getFullPathName() + " to measure it");

            result.output = *measured;
            result.peakBeforeWritingDb = measured->samplePeakDb;
        }
    }

    if (csv != nullptr)
        if (const auto error = csv->commit(); error.isNotEmpty())
            failed (error);

    if (timeline)
        if (const auto error = writePng (job.plot, drawPlot (*timeline, "Tolvane: " + source)); error.isNotEmpty())
            failed (error);

    const auto fileKbps = output && infoFor (job.format).bits == 0 ? bitrateOfFile (job.output, job.format, seconds) : std::nullopt;
    const SummaryFacts facts { source, options.outputToStdout ? juce::File ("/dev/stdout") : job.output, job.format, (juce::Time::getMillisecondCounterHiRes() - startTime) * 0.001, input->sampleRate(), options.encoder, options.loudnessLufs ? std::optional<LoudnessTarget> (target) : std::nullopt, targetGain.value_or (TargetGain {}), limiterFigures, fileKbps, outcome.input };
    outcome.summary = options.json ? summaryJson (facts, result) : summaryText (facts, result);
    return outcome;
}

int run (const juce::StringArray& args)
{
    const auto workingDirectory = juce::File::getCurrentWorkingDirectory();
    const auto parsed = parseArguments (args, workingDirectory);

    if (parsed.options.showHelp)
    {
        std::cout << usage() << std::endl;
        return 0;
    }

    if (parsed.options.showVersion)
    {
        std::cout << "tolvane-render " << JucePlugin_VersionString << std::endl;
        return 0;
    }

    if (! parsed.ok())
    {
        complain (parsed.error + " (see --help)");
        return 2;
    }

    for (const auto& warning : parsed.warnings)
        complain (warning);

    auto jobs = jobsFor (parsed.options, workingDirectory);

    // Audio for standard output is finished in a file of its own first: a WAV's header needs the
    // length, and the loudness target and the limiter need the whole ride measured.
    const bool toStdout = parsed.options.outputToStdout;
    std::optional<ScratchFolder> scratch;

    if (toStdout)
    {
        if (isatty (STDOUT_FILENO) != 0)
        {
            complain ("not writing audio to a terminal: send standard output to a file or a pipe (see --help)");
            return 2;
        }

        scratch.emplace ("stdout" + juce::String (infoFor (jobs[0].format).extension));

        if (scratch->getFile() == juce::File())
        {
            complain ("cannot make a temporary folder for standard output: " + juce::String (std::strerror (errno)));
            return 1;
        }

        jobs[0].output = scratch->getFile();
    }

    // A mistake in where the results go stops the whole run before anything is written.
    if (const auto problems = checkOutputs (jobs, parsed.options.overwrite); ! problems.isEmpty())
    {
        for (const auto& problem : problems)
            complain (problem);

        return 1;
    }
    // The folders that the results would create; those a failed ride leaves empty go again.
    std::vector<juce::File> createdFolders;

    for (const auto& job : jobs)
        for (const auto& file : { job.output, job.plot, job.csv })
            if (file != juce::File())
                for (auto folder = file.getParentDirectory(); ! folder.exists() && folder != folder.getParentDirectory(); folder = folder.getParentDirectory())
                    if (std::find (createdFolders.begin(), createdFolders.end(), folder) == createdFolders.end())
                        createdFolders.push_back (folder);

    const auto cores = (int) std::max (1u, std::thread::hardware_concurrency());
    const auto workers = (size_t) juce::jlimit (1, (int) jobs.size(), parsed.options.parallelJobs > 0 ? parsed.options.parallelJobs : cores);

    // One bar for the whole run, over the length of every file, which each ride gives as it
    // opens its input.
    Progress progress (! parsed.options.quiet && ! toStdout && isatty (STDERR_FILENO) != 0, std::vector<double> (jobs.size(), -1.0), jobs.size() == 1 && jobs[0].input != juce::File() ? jobs[0].input.getFileName() : juce::String ("demo clip"));

    // One bad file does not stop the others; the exit status says that one failed. Each file's
    // lines come out together, as it finishes.
    std::atomic<size_t> next { 0 };
    std::atomic<int> failures { 0 };

    const auto work = [&]
    {
        for (size_t i; (i = next++) < jobs.size();)
        {
            auto outcome = ride (
                jobs[i], parsed.options, [&progress, i] (double s)
                { progress.setLength (i, s); },
                [&progress, i] (double f)
                { progress.update (i, f); });

            if (toStdout && outcome.ok && ! copyFileTo (jobs[i].output.getFullPathName().toRawUTF8(), STDOUT_FILENO))
            {
                outcome.ok = false;
                outcome.complaints.add ("cannot write to standard output: " + juce::String (std::strerror (errno)));
            }

            progress.printAbove ([&outcome, &parsed, toStdout]
                                 {
                for (const auto& line : outcome.complaints)
                    complain (line);

                // For scripts, every file has its line, a failed one too; beside audio on
                // standard output, on standard error.
                auto& summaryStream = toStdout ? std::cerr : std::cout;

                if (parsed.options.json && ! outcome.ok)
                    summaryStream << failureJson (outcome.input, outcome.complaints) << std::endl;
                else if (outcome.summary.isNotEmpty())
                    summaryStream << outcome.summary << std::endl; });
            progress.finished (i);

            if (! outcome.ok)
                ++failures;
        }
    };

    std::vector<std::thread> threads;

    for (size_t t = 1; t < workers; ++t)
        threads.emplace_back (work);

    work();

    for (auto& t : threads)
        t.join();

    // Deepest first, and only what is empty: nothing a user put there meanwhile goes.
    std::sort (createdFolders.begin(), createdFolders.end(), [] (const auto& a, const auto& b)
               { return a.getFullPathName().length() > b.getFullPathName().length(); });

    for (const auto& folder : createdFolders)
        if (folder.isDirectory() && folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories) == 0)
            folder.deleteFile();

    return failures == 0 ? 0 : 1;
}
} // namespace

int main (int argc, char* argv[])
{
    // The parameter tree runs a timer, which needs the message manager; no display is opened.
    juce::ScopedJuceInitialiser_GUI juceInit;
    tolvane::render::removePartFilesOnInterruption();
    return run (tolvane::tools::argumentsOf (argc, argv));
}
