// tolvane-render: rides audio files (or the built-in demo clip) through the real processor.

#include "AudioFiles.h"
#include "DemoClip.h"
#include "RenderOptions.h"
#include "Renderer.h"
#include "Report.h"
#include "common/CommandLine.h"
#include "engine/PluginProcessor.h"

#include <juce_events/juce_events.h>

#include <iostream>
#include <unistd.h>

namespace
{
using namespace tolvane::render;

void complain (const juce::String& message)
{
    std::cerr << "tolvane-render: " << message << std::endl;
}

/** A bar on stderr, redrawn at each whole percent. */
class ProgressBar
{
public:
    ProgressBar (bool enabled, juce::String label)
        : shown (enabled), name (std::move (label)) {}

    ~ProgressBar()
    {
        if (shown && lastPercent >= 0)
            std::cerr << "\r" << juce::String::repeatedString (" ", 60 + name.length()) << "\r" << std::flush;
    }

    void update (double fraction)
    {
        const int percent = juce::jlimit (0, 100, (int) (fraction * 100.0));

        if (! shown || percent == lastPercent)
            return;

        lastPercent = percent;
        const int filled = percent * 40 / 100;
        std::cerr << "\r  [" << juce::String::repeatedString ("#", filled) << juce::String::repeatedString (".", 40 - filled) << "] "
                  << juce::String (percent).paddedLeft (' ', 3) << "%  " << name << std::flush;
    }

private:
    bool shown;
    juce::String name;
    int lastPercent = -1;
};

/** Rides one file; returns false when it failed (the message is already out). */
bool ride (const Job& job, const RenderOptions& options)
{
    const bool isDemo = job.input == juce::File();
    const auto source = isDemo ? juce::String ("demo clip") : job.input.getFileName();
    LoadedAudio audio;

    if (isDemo)
    {
        audio.buffer = DemoClip::make();
        audio.sampleRate = DemoClip::sampleRate;
    }
    else
    {
        if (job.output == job.input)
        {
            complain ("not riding " + job.input.getFullPathName() + ": the result would replace it");
            return false;
        }

        audio = loadAudio (job.input);

        if (audio.error.isNotEmpty())
        {
            complain (audio.error);
            return false;
        }
    }

    TolvaneAudioProcessor processor;

    if (options.presetName.isNotEmpty())
    {
        if (const auto error = applyPreset (processor, options.presetName); error.isNotEmpty())
        {
            complain (error);
            return false;
        }
    }

    applyParameters (processor, options.parameters);

    const double seconds = audio.buffer.getNumSamples() / audio.sampleRate;

    for (const auto& point : options.automation)
        if (point.seconds * audio.sampleRate >= audio.buffer.getNumSamples())
            complain ("--set at " + juce::String (point.seconds, 3) + " s is after the end of " + source + " (" + juce::String (seconds, 3) + " s); not applied");

    RenderResult result;
    {
        ProgressBar bar (! options.quiet && isatty (STDERR_FILENO) != 0, source);
        result = renderInPlace (processor, audio.buffer, audio.sampleRate, options.blockSize, options.automation, [&bar] (double f)
                                { bar.update (f); });
    }

    if (const auto error = writeWav (job.output, audio.buffer, audio.sampleRate); error.isNotEmpty())
    {
        complain (error);
        return false;
    }

    bool ok = true;

    if (job.plot != juce::File())
    {
        if (const auto error = writePng (job.plot, drawPlot (result, "Tolvane: " + source)); error.isNotEmpty())
        {
            complain (error);
            ok = false;
        }
    }

    if (job.csv != juce::File())
    {
        if (const auto error = writeCsv (job.csv, result.trace); error.isNotEmpty())
        {
            complain (error);
            ok = false;
        }
    }

    std::cout << summaryText (source, job.output, result) << std::endl;
    return ok;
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

    if (! parsed.ok())
    {
        complain (parsed.error + "\n" + usage());
        return 2;
    }

    for (const auto& warning : parsed.warnings)
        complain (warning);

    // One bad file does not stop the others; the exit status says that one failed.
    int failures = 0;

    for (const auto& job : jobsFor (parsed.options, workingDirectory))
        if (! ride (job, parsed.options))
            ++failures;

    return failures == 0 ? 0 : 1;
}
} // namespace

int main (int argc, char* argv[])
{
    // The parameter tree runs a timer, which needs the message manager; no display is opened.
    juce::ScopedJuceInitialiser_GUI juceInit;
    return run (tolvane::tools::argumentsOf (argc, argv));
}
