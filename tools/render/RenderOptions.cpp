#include "RenderOptions.h"

#include <algorithm>
#include <cmath>

namespace tolvane::render
{
namespace
{
    struct RangedOption
    {
        const char* flag;
        std::optional<float> ParameterSettings::*field;
    };

    const RangedOption rangedOptions[] = {
        { "--target", &ParameterSettings::target },
        { "--speed", &ParameterSettings::speed },
        { "--range", &ParameterSettings::range },
        { "--output", &ParameterSettings::output },
    };

    const RangedOption* findRanged (const juce::String& flag)
    {
        for (const auto& option : rangedOptions)
            if (flag == option.flag)
                return &option;

        return nullptr;
    }

    juce::File withSuffix (const juce::File& file, const juce::String& suffix)
    {
        return file.getSiblingFile (file.getFileNameWithoutExtension() + suffix + file.getFileExtension());
    }
} // namespace

juce::String usage()
{
    return "usage: tolvane-render [INPUT [OUTPUT]] [options]\n"
           "       tolvane-render INPUT... -o FOLDER [options]\n"
           "Rides WAV or AIFF files (mono or stereo) and writes 32-bit float WAVs.\n"
           "Without INPUT it rides a built-in demo clip into out/.\n"
           "  --target dB  --speed 0-100  --range dB  --output dB  --power on|off\n"
           "  --preset NAME      a factory preset by its exact name, else a user preset;\n"
           "                     the options above override it\n"
           "  --set TIME:PARAM=VALUE   change a parameter at a time, e.g. 12.5s:power=off\n"
           "  --block N          samples per block (512)\n"
           "  --plot FILE.png    draw levels and the rider's gain over time\n"
           "  --csv FILE.csv     write the gain and the meters of every block\n"
           "  --quiet            no progress bar";
}

ParseResult parseArguments (const juce::StringArray& args, const juce::File& workingDirectory)
{
    ParseResult result;
    auto& options = result.options;
    juce::StringArray positional;
    const auto fail = [&result] (const juce::String& message)
    {
        result.error = message;
        return result;
    };

    for (int i = 0; i < args.size(); ++i)
    {
        const auto& arg = args[i];

        if (arg == "-h" || arg == "--help")
        {
            options.showHelp = true;
            continue;
        }

        if (arg == "--quiet" || arg == "-q")
        {
            options.quiet = true;
            continue;
        }

        if (! arg.startsWith ("-") || arg == "-")
        {
            positional.add (arg);
            continue;
        }

        const bool known = findRanged (arg) != nullptr || arg == "--power" || arg == "--preset" || arg == "--block" || arg == "--set"
                           || arg == "--plot" || arg == "--csv" || arg == "-o";

        if (! known)
            return fail ("unknown option " + arg);

        if (i + 1 >= args.size())
            return fail (arg + " needs a value");

        const auto value = args[++i];

        if (const auto* ranged = findRanged (arg))
        {
            const auto number = parseNumber (value);

            if (! number)
                return fail (arg + " takes a number, not \"" + value + "\"");

            const auto* range = findParameterRange (juce::String (ranged->flag).substring (2));
            const auto clamped = juce::jlimit (range->low, range->high, (float) *number);

            if (*number < range->low || *number > range->high)
                result.warnings.add (arg + " " + value + " is outside " + juce::String (range->low) + " to " + juce::String (range->high) + "; using " + juce::String (clamped));

            options.parameters.*(ranged->field) = clamped;
        }
        else if (arg == "--power")
        {
            if (value != "on" && value != "off")
                return fail ("--power takes on or off, not \"" + value + "\"");

            options.parameters.power = value == "on" ? 1.0f : 0.0f;
        }
        else if (arg == "--preset")
        {
            if (value.trim().isEmpty())
                return fail ("--preset needs a preset name");

            options.presetName = value;
        }
        else if (arg == "--block")
        {
            const auto number = parseNumber (value);

            if (! number || *number != std::floor (*number))
                return fail ("--block takes a whole number of samples, not \"" + value + "\"");

            const auto clamped = (int) juce::jlimit (1.0, (double) maxBlockSize, *number);

            if ((double) clamped != *number)
                result.warnings.add ("--block " + value + " is outside 1 to " + juce::String (maxBlockSize) + "; using " + juce::String (clamped));

            options.blockSize = clamped;
        }
        else if (arg == "--set")
        {
            const auto parsed = parseAutomation (value);

            if (! parsed.point)
                return fail (parsed.error);

            if (parsed.warning.isNotEmpty())
                result.warnings.add (parsed.warning);

            options.automation.push_back (*parsed.point);
        }
        else if (arg == "--plot" || arg == "--csv")
        {
            (arg == "--plot" ? options.plotFile : options.csvFile) = workingDirectory.getChildFile (value);
        }
        else // -o
        {
            options.outputFolder = workingDirectory.getChildFile (value);
        }
    }

    // Changes at the same time keep their command-line order.
    std::stable_sort (options.automation.begin(), options.automation.end(), [] (const auto& a, const auto& b)
                      { return a.seconds < b.seconds; });

    if (options.outputFolder != juce::File())
    {
        if (positional.isEmpty())
            return fail ("-o needs input files to ride");

        for (const auto& p : positional)
            options.inputs.push_back (workingDirectory.getChildFile (p));

        return result;
    }

    if (positional.size() > 2)
        return fail ("too many files: give INPUT and OUTPUT, or several inputs with -o FOLDER");

    if (positional.size() >= 1)
        options.inputs.push_back (workingDirectory.getChildFile (positional[0]));

    if (positional.size() == 2)
        options.output = workingDirectory.getChildFile (positional[1]);

    return result;
}

std::vector<Job> jobsFor (const RenderOptions& options, const juce::File& workingDirectory)
{
    std::vector<Job> jobs;
    const auto defaultFolder = workingDirectory.getChildFile ("out");

    if (options.inputs.empty())
    {
        jobs.push_back ({ {}, options.output != juce::File() ? options.output : defaultFolder.getChildFile ("tolvane-demo.wav"), options.plotFile, options.csvFile });
        return jobs;
    }

    const bool several = options.inputs.size() > 1;

    for (const auto& input : options.inputs)
    {
        Job job;
        job.input = input;
        const auto stem = input.getFileNameWithoutExtension();

        if (options.outputFolder != juce::File())
            job.output = options.outputFolder.getChildFile (stem + ".wav");
        else if (options.output != juce::File())
            job.output = options.output;
        else
            job.output = defaultFolder.getChildFile (stem + "-tolvane.wav");

        if (options.plotFile != juce::File())
            job.plot = several ? withSuffix (options.plotFile, "-" + stem) : options.plotFile;

        if (options.csvFile != juce::File())
            job.csv = several ? withSuffix (options.csvFile, "-" + stem) : options.csvFile;

        jobs.push_back (job);
    }

    return jobs;
}
} // namespace tolvane::render
