#include "RenderOptions.h"

#include <cmath>
#include <cstdlib>

namespace tolvane::render
{
namespace
{
    struct RangedOption
    {
        const char* flag;
        float low, high;
        std::optional<float> ParameterSettings::*field;
    };

    // Ranges as the parameters have them, so the tool clamps exactly as a host would.
    const RangedOption rangedOptions[] = {
        { "--target", -24.0f, -6.0f, &ParameterSettings::target },
        { "--speed", 0.0f, 100.0f, &ParameterSettings::speed },
        { "--range", 1.0f, 18.0f, &ParameterSettings::range },
        { "--output", -12.0f, 12.0f, &ParameterSettings::output },
    };

    std::optional<double> parseNumber (const juce::String& text)
    {
        const auto s = text.trim().toStdString();

        if (s.empty())
            return std::nullopt;

        char* end = nullptr;
        const double value = std::strtod (s.c_str(), &end);

        if (end != s.c_str() + s.size() || ! std::isfinite (value))
            return std::nullopt;

        return value;
    }

    const RangedOption* findRanged (const juce::String& flag)
    {
        for (const auto& option : rangedOptions)
            if (flag == option.flag)
                return &option;

        return nullptr;
    }
} // namespace

juce::String usage()
{
    return "usage: tolvane-render [INPUT [OUTPUT]] [--target dB] [--speed 0-100] [--range dB]\n"
           "                      [--output dB] [--power on|off] [--preset NAME] [--block N]\n"
           "Rides INPUT (WAV or AIFF, mono or stereo) and writes a 32-bit float WAV.\n"
           "Without INPUT it rides a built-in demo clip into out/. --preset takes a factory preset\n"
           "by its exact name, or else a user preset by its listed name; options override it.";
}

juce::File defaultOutputFor (const juce::File& input, const juce::File& workingDirectory)
{
    const auto folder = workingDirectory.getChildFile ("out");
    const auto stem = input == juce::File() ? juce::String ("tolvane-demo") : input.getFileNameWithoutExtension() + "-tolvane";
    return folder.getChildFile (stem + ".wav");
}

ParseResult parseArguments (const juce::StringArray& args, const juce::File& workingDirectory)
{
    ParseResult result;
    auto& options = result.options;
    juce::StringArray positional;

    for (int i = 0; i < args.size(); ++i)
    {
        const auto& arg = args[i];

        if (arg == "-h" || arg == "--help")
        {
            options.showHelp = true;
            continue;
        }

        if (! arg.startsWith ("--") || arg == "--")
        {
            positional.add (arg);
            continue;
        }

        if (i + 1 >= args.size())
        {
            result.error = arg + " needs a value";
            return result;
        }

        const auto value = args[++i];

        if (const auto* ranged = findRanged (arg))
        {
            const auto number = parseNumber (value);

            if (! number)
            {
                result.error = arg + " takes a number, not \"" + value + "\"";
                return result;
            }

            const auto clamped = juce::jlimit (ranged->low, ranged->high, (float) *number);

            if (*number < ranged->low || *number > ranged->high)
                result.warnings.add (arg + " " + value + " is outside " + juce::String (ranged->low) + " to "
                                     + juce::String (ranged->high) + "; using " + juce::String (clamped));

            options.parameters.*(ranged->field) = clamped;
        }
        else if (arg == "--power")
        {
            if (value == "on")
                options.parameters.power = 1.0f;
            else if (value == "off")
                options.parameters.power = 0.0f;
            else
            {
                result.error = "--power takes on or off, not \"" + value + "\"";
                return result;
            }
        }
        else if (arg == "--preset")
        {
            if (value.trim().isEmpty())
            {
                result.error = "--preset needs a preset name";
                return result;
            }

            options.presetName = value;
        }
        else if (arg == "--block")
        {
            const auto number = parseNumber (value);

            if (! number || *number != std::floor (*number))
            {
                result.error = "--block takes a whole number of samples, not \"" + value + "\"";
                return result;
            }

            const auto clamped = (int) juce::jlimit (1.0, (double) maxBlockSize, *number);

            if ((double) clamped != *number)
                result.warnings.add ("--block " + value + " is outside 1 to " + juce::String (maxBlockSize) + "; using " + juce::String (clamped));

            options.blockSize = clamped;
        }
        else
        {
            result.error = "unknown option " + arg;
            return result;
        }
    }

    if (positional.size() > 2)
    {
        result.error = "too many files: give at most INPUT and OUTPUT";
        return result;
    }

    if (positional.size() >= 1)
        options.input = workingDirectory.getChildFile (positional[0]);

    options.output = positional.size() == 2 ? workingDirectory.getChildFile (positional[1])
                                            : defaultOutputFor (options.input, workingDirectory);
    return result;
}
} // namespace tolvane::render
