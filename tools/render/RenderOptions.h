#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace tolvane::render
{
/** Plain parameter values given on the command line; absent ones keep the defaults. */
struct ParameterSettings
{
    std::optional<float> target, speed, range, output, power;
};

struct RenderOptions
{
    juce::File input; // empty: ride the built-in demo clip
    juce::File output; // empty: chosen from the input's name, under out/
    juce::String presetName; // factory preset by exact name, else user preset; empty: none
    ParameterSettings parameters; // applied after the preset, so they override it
    int blockSize = 512;
    bool showHelp = false;
};

struct ParseResult
{
    RenderOptions options;
    juce::StringArray warnings; // values clamped as the parameters would clamp them
    juce::String error; // non-empty: the command line cannot be used

    bool ok() const { return error.isEmpty(); }
};

inline constexpr int maxBlockSize = 65536;

ParseResult parseArguments (const juce::StringArray& args, const juce::File& workingDirectory);

/** Where the result goes when no output path was given. */
juce::File defaultOutputFor (const juce::File& input, const juce::File& workingDirectory);

juce::String usage();
} // namespace tolvane::render
