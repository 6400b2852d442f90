#pragma once

#include "Automation.h"
#include "LoudnessTarget.h"
#include "SoundFile.h"

#include <juce_core/juce_core.h>

#include <optional>
#include <vector>

namespace tolvane::render
{
/** Plain parameter values given on the command line; absent ones keep the defaults. */
struct ParameterSettings
{
    std::optional<float> target, speed, range, output, power;
};

struct RenderOptions
{
    std::vector<juce::File> inputs; // none: ride the built-in demo clip
    juce::File output; // the explicit output of a single input
    bool outputToStdout = false; // an OUTPUT of -
    std::optional<double> rate; // --rate: the output's sample rate, resampled
    juce::File outputFolder; // -o: every input's result goes here, under its base name
    juce::String presetName; // factory preset by exact name, else user preset; empty: none
    ParameterSettings parameters; // applied after the preset, so they override it
    std::vector<AutomationPoint> automation;
    juce::File plotFile, csvFile;
    std::optional<OutputFormat> format; // none: from the output's extension
    EncoderSettings encoder; // --bitrate, --quality
    std::optional<double> loudnessLufs; // --loudness: a static gain after the ride brings each file there
    std::optional<double> peakCeilingDbtp; // --peak-ceiling: the true peak that gain may not push past, and the limiter's
    bool limiter = true; // --no-limiter: false
    int blockSize = 512;
    int chunkFrames = 65536;
    int parallelJobs = 0; // 0: one per core
    bool analysis = true;
    bool truePeak = false;
    bool quiet = false;
    bool analyze = false; // --analyze: the ride's figures, no audio written
    bool json = false; // --json: each file's summary as one JSON object on a line
    bool overwrite = false; // -y: existing outputs may be replaced
    bool showHelp = false;
    bool showVersion = false;
};

struct ParseResult
{
    RenderOptions options;
    juce::StringArray warnings; // values clamped as the parameters would clamp them
    juce::String error; // non-empty: the command line cannot be used

    bool ok() const { return error.isEmpty(); }
};

/** One file to ride, and where its results go. */
struct Job
{
    /** Whether the true-peak limiter holds this job's output: with a loudness target or a
        ceiling asked for, and for every format that cannot hold what passes full scale; a 32-bit
        float WAV is otherwise the plug-in's exact output. */
    bool limited (const RenderOptions& options) const;

    juce::File input; // empty: the demo clip
    juce::File output, plot, csv;
    OutputFormat format = OutputFormat::floatWav;
};

inline constexpr int maxBlockSize = 65536;
inline constexpr int maxChunkFrames = 1 << 22;

ParseResult parseArguments (const juce::StringArray& args, const juce::File& workingDirectory);

/** The files to write for every input; with several inputs, plot and table names get the
    input's base name, so that one does not replace another. */
std::vector<Job> jobsFor (const RenderOptions& options, const juce::File& workingDirectory);

/** The one usage text: --help prints it and the README shows it. */
juce::String usage();
} // namespace tolvane::render
