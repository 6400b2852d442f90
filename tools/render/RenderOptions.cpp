/*
 * Parses tolvane-render's command line through one table of Option entries. parseArguments finds
 * each flag in the table and calls its setter. The setter writes into the ParseResult and may add
 * warnings; it returns an error text, or an empty one when the value was taken. Once every
 * argument is read, rules that join several options are checked, and the inputs and output are
 * resolved to files. usage() builds its help from the same table, adding the ranges and defaults
 * of the parameters. jobsFor then turns the parsed options into one Job for each input, naming its
 * output, plot and CSV.
 */
#include "RenderOptions.h"
#include "Paths.h"

#include "engine/ParameterText.h"

#include <algorithm>
#include <cmath>

namespace tolvane::render
{
namespace
{
    using Setter = juce::String (*) (ParseResult&, const juce::String& flag, const juce::String& value, const juce::File& workingDirectory);

    /** One command-line option: its spellings, its value (if any), its help line, and what
        it sets. The usage text is made from this table, so the two cannot disagree. */
    struct Option
    {
        // findOption splits these on "|" to match a flag, and usage() shows them joined by ", ".
        const char* names; // "--plot" or "-j"; alternatives separated by "|"
        const char* value; // nullptr: a switch
        const char* help;
        // An empty return means the value was taken; any other text ends parsing as the error.
        Setter set;
        const ParameterFact* parameter = nullptr; // its range and default go into the help
    };

    /** A parameter's value, plain or as the editor shows it, clamped as the parameter clamps
        it, with a warning. */
    template <const ParameterFact& fact, std::optional<float> ParameterSettings::*field>
    juce::String setParameter (ParseResult& r, const juce::String& flag, const juce::String& value, const juce::File&)
    {
        // A warning, such as for a clamped value, is kept but does not refuse the value; only a
        // missing value is an error.
        const auto parsed = parseParameterValue (fact, value);

        if (! parsed.value)
            return flag + " " + parsed.error;

        if (parsed.warning.isNotEmpty())
            r.warnings.add (flag + " " + parsed.warning);

        r.options.parameters.*field = *parsed.value;
        return {};
    }

    /** A whole number, clamped into [low, high] with a warning. */
    juce::String setCount (ParseResult& r, const juce::String& flag, const juce::String& value, const char* what, int low, int high, int& field)
    {
        // A fractional number is refused, not rounded: "-j 2.5" is an error, while "-j 300"
        // becomes 256 with a warning.
        const auto number = parseNumber (value);

        if (! number || *number != std::floor (*number))
            return flag + " takes a whole number of " + what + ", not \"" + value + "\"";

        // Clamping as doubles before the cast keeps a number such as 1e12 inside the int range.
        field = (int) juce::jlimit ((double) low, (double) high, *number);

        // The warning is raised only when clamping changed the number.
        if ((double) field != *number)
            r.warnings.add (flag + " " + value + " is outside " + juce::String (low) + " to " + juce::String (high) + "; using " + juce::String (field));

        return {};
    }

    /** A level in dB, clamped into [low, high] with a warning. */
    juce::String setDecibels (ParseResult& r, const juce::String& flag, const juce::String& value, double low, double high, std::optional<double>& field)
    {
        const auto number = parseNumber (value);

        if (! number)
            return flag + " takes a number, not \"" + value + "\"";

        // Unlike setCount, any fractional level is taken; only a value outside [low, high] is
        // changed, and it is then moved to the nearer bound.
        field = juce::jlimit (low, high, *number);

        if (*field != *number)
            r.warnings.add (flag + " " + value + " is outside " + juce::String (low) + " to " + juce::String (high) + "; using " + juce::String (*field));

        return {};
    }

    // The field and the value it sets are template arguments, so each switch fits the plain Setter
    // pointer; the flag and value are ignored.
    template <bool RenderOptions::*field, bool value>
    juce::String setSwitch (ParseResult& r, const juce::String&, const juce::String&, const juce::File&)
    {
        r.options.*field = value;
        return {};
    }

    /** A path, relative to the working folder unless absolute. */
    template <juce::File RenderOptions::*field>
    juce::String setFile (ParseResult& r, const juce::String&, const juce::String& value, const juce::File& workingDirectory)
    {
        // A relative path is resolved from the working folder through fileFromArgument, so ".."
        // follows symbolic links.
        r.options.*field = fileFromArgument (workingDirectory, value);
        return {};
    }

    // The order of this table is the order of the lines in usage(). Each lambda captures nothing,
    // so it converts to a Setter.
    const Option options[] = {
        { "--target", "dB", "level the rider pulls toward", setParameter<ParameterFacts::target, &ParameterSettings::target>, &ParameterFacts::target },
        { "--speed", "N|TIME", "0 fastest, 100 slowest, or the time the editor shows for it, as 140ms", setParameter<ParameterFacts::speed, &ParameterSettings::speed>, &ParameterFacts::speed },
        { "--range", "dB", "largest correction either way", setParameter<ParameterFacts::range, &ParameterSettings::range>, &ParameterFacts::range },
        { "--output", "dB", "gain after the rider", setParameter<ParameterFacts::output, &ParameterSettings::output>, &ParameterFacts::output },
        { "--power", "on|off", "off passes the audio through untouched", setParameter<ParameterFacts::power, &ParameterSettings::power>, &ParameterFacts::power },
        { "--preset", "NAME", "a factory preset by its exact name, else a user preset by its listed name; the options above override it", [] (auto& r, auto&, auto& v, auto&)
          {
              // A name of only whitespace is refused, but a name that is taken is stored as given,
              // untrimmed.
              if (v.trim().isEmpty())
                  return juce::String ("--preset needs a preset name");

              r.options.presetName = v;
              return juce::String();
          } },
        { "--set", "TIME:PARAM=VALUE", "change a parameter at a time in the file (12.5s, 500ms, 1:02.5), from the block that contains it, as host automation would", [] (auto& r, auto&, auto& v, auto&)
          {
              // Points are kept in command-line order here and sorted by time once all arguments
              // are read.
              const auto parsed = parseAutomation (v);

              if (! parsed.point)
                  return parsed.error;

              if (parsed.warning.isNotEmpty())
                  r.warnings.add (parsed.warning);

              // Each --set adds one point; repeating the option never replaces an earlier one.
              r.options.automation.push_back (*parsed.point);
              return juce::String();
          } },
        { "--format", "F", "float (32-bit float WAV), wav24, wav16, flac24, flac16, mp3, ogg (Vorbis) or opus; 16 bits are dithered (default: the output's name says: .wav float, .flac flac24, .mp3, .ogg, .opus)", [] (auto& r, auto&, auto& v, auto&)
          {
              r.options.format = outputFormatNamed (v);
              // An unknown name leaves format empty, so the same test both stores the value and
              // finds the error.
              return r.options.format ? juce::String() : "--format takes float, wav24, wav16, flac24, flac16, mp3, ogg or opus, not \"" + v + "\"";
          } },
        { "--bitrate", "KBPS", "constant bit rate of an MP3 (a standard rate: 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256 or 320 from 32 kHz, 8 to 160 below; 128) or Opus (6 to 256 a channel; 96) output", [] (auto& r, auto& f, auto& v, auto&)
          {
              const auto number = parseNumber (v);

              // Only a loose range is checked here; whether the rate suits the format is checked
              // in checkEncoderOptions, once the format is known.
              if (! number || *number != std::floor (*number) || *number < 1.0 || *number > 100000.0)
                  return f + " takes a whole number of kbps, not \"" + v + "\"";

              r.options.encoder.bitrateKbps = (int) *number;
              return juce::String();
          } },
        { "--quality", "Q", "quality of an Ogg Vorbis output (0 to 10; 5)", [] (auto& r, auto& f, auto& v, auto&)
          {
              const auto number = parseNumber (v);

              if (! number)
                  return f + " takes a number, not \"" + v + "\"";

              if (*number < 0.0 || *number > 10.0)
                  return f + " takes 0 to 10, not " + v;

              // A negative quality means none was given, as checkEncoderOptions reads it, so a
              // value of 0 or more here always marks the option as set.
              r.options.encoder.quality = *number;
              return juce::String();
          } },
        { "--rate", "HZ", "write the output at this sample rate, resampled by libswresample (8000 to 384000); needed where the format cannot take the input's rate (Opus: 8, 12, 16, 24 or 48 kHz; MP3: 8 to 48 kHz)", [] (auto& r, auto& f, auto& v, auto&)
          {
              const auto number = parseNumber (v);

              if (! number || *number != std::floor (*number) || *number < lowestSampleRate || *number > highestOutputRate)
                  return f + " takes a whole number of Hz from " + juce::String (lowestSampleRate) + " to " + juce::String (highestOutputRate) + ", not \"" + v + "\"";

              // The rate is stored only when it is a whole number within lowestSampleRate and
              // highestOutputRate.
              r.options.rate = *number;
              return juce::String();
          } },
        { "--loudness", "LUFS", "after the ride, one static gain brings each file to this integrated loudness (-16 podcast, -23 broadcast, -14 streaming) while the limiter holds the true peak at the ceiling (with --no-limiter the gain stops at the ceiling instead); two passes: the ride into a float file beside the output (a temporary one for standard output), then a copy with the gain", [] (auto& r, auto& f, auto& v, auto&)
          { return setDecibels (r, f, v, lowestTargetLufs, highestTargetLufs, r.options.loudnessLufs); } },
        { "--peak-ceiling", "dBTP", "the true peak --loudness may not push past, and that the limiter holds (-20 to 0; -1)", [] (auto& r, auto& f, auto& v, auto&)
          { return setDecibels (r, f, v, lowestCeilingDbtp, highestCeilingDbtp, r.options.peakCeilingDbtp); } },
        { "--no-limiter", nullptr, "no true-peak limiter: the plug-in's exact output, clipped where the format cannot hold it (by default the limiter holds the ceiling for --loudness, --peak-ceiling and every output but a float WAV)", setSwitch<&RenderOptions::limiter, false> },
        { "-o", "FOLDER", "ride every input into FOLDER under its base name", setFile<&RenderOptions::outputFolder> },
        { "-j", "N", "files ridden at once (default: one per core)", [] (auto& r, auto& f, auto& v, auto&)
          { return setCount (r, f, v, "files", 1, 256, r.options.parallelJobs); } },
        { "--plot", "FILE.png", "draw the input and output levels and the rider's gain over time", setFile<&RenderOptions::plotFile> },
        { "--csv", "FILE.csv", "the rider's gain and the four meters of every block", setFile<&RenderOptions::csvFile> },
        { "--true-peak", nullptr, "also measure the true peak (about what the other figures cost)", setSwitch<&RenderOptions::truePeak, true> },
        { "--no-analysis", nullptr, "skip the loudness figures (sample peaks only), for batch throughput", setSwitch<&RenderOptions::analysis, false> },
        { "--block", "N", "samples per processing block (1 to 65536; 512)", [] (auto& r, auto& f, auto& v, auto&)
          { return setCount (r, f, v, "samples", 1, maxBlockSize, r.options.blockSize); } },
        { "--chunk", "N", "frames read and written at a time (65536)", [] (auto& r, auto& f, auto& v, auto&)
          { return setCount (r, f, v, "frames", 1, maxChunkFrames, r.options.chunkFrames); } },
        { "--overwrite|-y", nullptr, "replace outputs that exist (without it, a run that would replace one writes nothing)", setSwitch<&RenderOptions::overwrite, true> },
        { "--quiet|-q", nullptr, "no progress bar (it only shows on a terminal anyway)", setSwitch<&RenderOptions::quiet, true> },
        { "--analyze", nullptr, "measure what a ride would do and print it, writing no audio: the input's figures, the rider's gain range and the figures of the ride's output (a --plot or --csv is still written)", setSwitch<&RenderOptions::analyze, true> },
        { "--json", nullptr, "each file's summary as one JSON object on a line of stdout, for scripts: the figures in dB, LUFS and LU (null for silence), the target reached or missed and by how much, the limiter's work, the format and bit rate; a file that failed gives \"ok\": false and its errors", setSwitch<&RenderOptions::json, true> },
        { "--help|-h", nullptr, "this text", setSwitch<&RenderOptions::showHelp, true> },
        { "--version", nullptr, "the version", setSwitch<&RenderOptions::showVersion, true> },
    };

    // A linear scan returns the first entry that lists the flag among its spellings; it returns
    // nullptr when none does.
    const Option* findOption (const juce::String& flag)
    {
        for (const auto& option : options)
            if (juce::StringArray::fromTokens (option.names, "|", {}).contains (flag))
                return &option;

        return nullptr;
    }

    juce::File withSuffix (const juce::File& file, const juce::String& suffix)
    {
        // For plot.png and the suffix "-song", this gives plot-song.png in the same folder.
        return file.getSiblingFile (file.getFileNameWithoutExtension() + suffix + file.getFileExtension());
    }

    OutputFormat formatFor (const RenderOptions& options, const juce::File& output)
    {
        if (options.format)
            return *options.format;

        // An output whose name says no format, such as an empty file, falls back to float WAV.
        return outputFormatForName (output).value_or (OutputFormat::floatWav);
    }

    /** Encoder options that the format takes, within its range; an error otherwise. */
    juce::String checkEncoderOptions (ParseResult& result, OutputFormat format)
    {
        auto& encoder = result.options.encoder;
        // Only MP3 and Opus take --bitrate; only Ogg Vorbis takes --quality.
        const bool constantRate = format == OutputFormat::mp3 || format == OutputFormat::opus;

        if (encoder.bitrateKbps > 0 && ! constantRate)
            return "--bitrate is for MP3 and Opus outputs; this one is " + juce::String (infoFor (format).description);

        if (encoder.quality >= 0.0 && format != OutputFormat::ogg)
            return "--quality is for Ogg Vorbis outputs; this one is " + juce::String (infoFor (format).description);

        // What no input could make right is refused now; what depends on the input's rate or
        // channels, when its output is opened.
        if (const auto rule = widestBitrateRuleFor (format); encoder.bitrateKbps > 0 && ! rule.allows (encoder.bitrateKbps))
            return "--bitrate " + juce::String (encoder.bitrateKbps) + " cannot be written: " + infoFor (format).description + " takes "
                   + (format == OutputFormat::opus ? rule.describe() + " (6 to 256 a channel)"
                                                   : bitrateRuleFor (format, 48000.0, 2).describe() + " from 32 kHz, " + bitrateRuleFor (format, 22050.0, 2).describe() + " from 16 kHz, and up to 64 below");

        return {};
    }
} // namespace

juce::String usage()
{
    // The fixed header comes first; a line for each option in the table follows.
    juce::String text ("usage: tolvane-render [INPUT [OUTPUT]] [options]\n"
                       "       tolvane-render INPUT... -o FOLDER [options]\n"
                       "Rides audio files through Tolvane, as a host would, one block at a time.\n"
                       "Reads WAV (also RF64 and W64), AIFF, FLAC, Ogg Vorbis, Opus and MP3, mono or stereo.\n"
                       "Writes WAV, FLAC, MP3, Ogg Vorbis or Opus, as the output's name says; without OUTPUT, out/NAME-tolvane.wav.\n"
                       "Without INPUT it rides a built-in demo clip into out/tolvane-demo.wav.\n"
                       "An INPUT of - is standard input; a pipe or a process substitution is read once, into a temporary file.\n"
                       "An OUTPUT of - is standard output, as --format says (float WAV without it); the file is finished in a temporary\n"
                       "file first, so that it is measured and limited as any other, and the summary goes to standard error.\n");

    for (const auto& option : options)
    {
        auto left = juce::String (option.names).replace ("|", ", ");

        if (option.value != nullptr)
            left << " " << option.value;

        juce::String help (option.help);

        // Only entries that carry a ParameterFact get a range and a default added to their help.
        if (const auto* p = option.parameter)
        {
            const auto shown = [p] (float v)
            { return juce::String (ParameterText::format (*p, v)); };

            // A switch shows only its default, in lower case; a millisecond parameter shows both
            // its plain range and the time form the editor shows.
            if (p->isSwitch)
                help << " (" << shown (p->defaultValue).toLowerCase() << ")";
            else if (p->text == TextForm::milliseconds)
                help << " (" << juce::String (p->min) << " to " << juce::String (p->max) << ", " << shown (p->min) << " to " << shown (p->max) << "; " << juce::String (p->defaultValue) << ", " << shown (p->defaultValue) << ")";
            else
                help << " (" << shown (p->min) << " to " << shown (p->max) << "; " << shown (p->defaultValue) << ")";
        }

        // The left column is padded to 24 characters. One of 24 or more puts the help on the next
        // line, indented 26 spaces, to line up under the others.
        text << "  " << left.paddedRight (' ', 24) << (left.length() >= 24 ? "\n" + juce::String::repeatedString (" ", 26) : juce::String()) << help << "\n";
    }

    // trimEnd drops the newline after the last option.
    return text.trimEnd();
}

ParseResult parseArguments (const juce::StringArray& args, const juce::File& workingDirectory)
{
    ParseResult result;
    auto& options = result.options;
    juce::StringArray positional;
    const juce::ArgumentList list ("tolvane-render", args);
    // fail stores the message and returns a copy of the result, so each error path is a single
    // return fail(...).
    const auto fail = [&result] (const juce::String& message)
    {
        result.error = message;
        return result;
    };

    bool optionsEnded = false;

    for (int i = 0; i < list.size(); ++i)
    {
        const auto& arg = list[i];

        // "--" ends the options, as with other tools: a file may then begin with a dash.
        if (arg.text == "--" && ! optionsEnded)
        {
            optionsEnded = true;
            continue;
        }

        // A lone "-" is a file, standard input or output, though it begins with a dash. After
        // "--", every argument is a file.
        if (optionsEnded || ! arg.isOption() || arg.text == "-")
        {
            positional.add (arg.text);
            continue;
        }

        // "--target=-16" as well as "--target -16".
        const bool inlineValue = arg.isLongOption() && arg.text.containsChar ('=');
        const auto flag = inlineValue ? arg.text.upToFirstOccurrenceOf ("=", false, false) : arg.text;
        const auto* option = findOption (flag);

        if (option == nullptr)
            return fail ("unknown option " + flag);

        juce::String value;

        if (option->value != nullptr)
        {
            if (inlineValue)
                value = arg.text.fromFirstOccurrenceOf ("=", false, false);
            else if (i + 1 < list.size())
                value = list[++i].text;
            else
                return fail (flag + " needs a value");
        }
        else if (inlineValue)
        {
            return fail (flag + " takes no value");
        }

        if (const auto error = option->set (result, flag, value, workingDirectory); error.isNotEmpty())
            return fail (error);
    }

    // These rules run after every option is read, so the order of options on the command line does
    // not change the result.
    if (options.peakCeilingDbtp && ! options.loudnessLufs && ! options.limiter)
        return fail ("--peak-ceiling goes with --loudness or the limiter, not with --no-limiter alone");

    if (options.loudnessLufs && ! options.analysis)
        return fail ("--loudness measures the loudness, so it cannot go with --no-analysis");

    // --analyze allows one INPUT at most, and no option that only shapes written audio.
    if (options.analyze && (options.loudnessLufs || options.peakCeilingDbtp || options.outputFolder != juce::File() || positional.size() > 1 || options.format || options.encoder.bitrateKbps > 0 || options.encoder.quality >= 0.0))
        return fail ("--analyze writes no audio, so it takes one INPUT and no output, -o, --format, --bitrate, --quality, --loudness or --peak-ceiling");

    // Changes at the same time keep their command-line order.
    std::stable_sort (options.automation.begin(), options.automation.end(), [] (const auto& a, const auto& b)
                      { return a.seconds < b.seconds; });

    // Standard output is the output only with exactly two files and no -o.
    options.outputToStdout = options.outputFolder == juce::File() && positional.size() == 2 && positional[1] == "-";

    // A trailing "-" that is the output is left out of the count, so "- -" reads standard input
    // and writes standard output.
    if (std::count (positional.begin(), positional.end() - (options.outputToStdout ? 1 : 0), juce::String ("-")) > 1)
        return fail ("- (standard input) can be read only once");

    if (options.outputFolder != juce::File())
    {
        // With -o, every file is an input; standard output is never the output here, because
        // outputToStdout needs outputFolder to be empty.
        if (positional.isEmpty())
            return fail ("-o needs input files to ride");

        for (const auto& p : positional)
            options.inputs.push_back (inputFromArgument (workingDirectory, p));

        // Outputs in a folder take their extension from --format, else float WAV, so the encoder
        // options are checked against that format.
        if (const auto error = checkEncoderOptions (result, options.format.value_or (OutputFormat::floatWav)); error.isNotEmpty())
            return fail (error);

        return result;
    }

    // Without -o, at most one INPUT and one OUTPUT are allowed.
    if (positional.size() > 2)
        return fail ("too many files: give INPUT and OUTPUT, or several inputs with -o FOLDER");

    if (positional.size() >= 1)
        options.inputs.push_back (inputFromArgument (workingDirectory, positional[0]));

    if (positional.size() == 2 && ! options.outputToStdout)
        options.output = fileFromArgument (workingDirectory, positional[1]);

    // The output is written as its name says, or refused.
    if (options.output != juce::File() && ! options.outputToStdout)
    {
        // An explicit --format must agree with the output's extension; without it, the extension
        // alone must name a format.
        if (options.format && ! formatMatchesName (*options.format, options.output))
            return fail ("--format " + juce::String (infoFor (*options.format).name) + " writes " + infoFor (*options.format).extension + " files, but the output is " + options.output.getFileName());

        if (! options.format && ! outputFormatForName (options.output))
            return fail ("cannot tell how to write " + options.output.getFileName() + ": name it .wav, .flac, .mp3, .ogg or .opus");
    }

    // When the output is standard output or not given, formatFor sees an empty file and uses
    // --format, or float WAV.
    if (const auto error = checkEncoderOptions (result, formatFor (options, options.output)); error.isNotEmpty())
        return fail (error);

    return result;
}

std::vector<Job> jobsFor (const RenderOptions& options, const juce::File& workingDirectory)
{
    std::vector<Job> jobs;
    // Outputs that are not named go into "out" under the working folder.
    const auto defaultFolder = workingDirectory.getChildFile ("out");
    // The extension for outputs named here comes from --format, else float WAV.
    const auto extension = juce::String (infoFor (options.format.value_or (OutputFormat::floatWav)).extension);

    if (options.inputs.empty())
    {
        // With no input, one job rides the demo clip into the given output or into
        // out/tolvane-demo with the chosen extension.
        Job job { {}, options.output != juce::File() ? options.output : defaultFolder.getChildFile ("tolvane-demo" + extension), options.plotFile, options.csvFile };
        job.format = formatFor (options, job.output);

        // The format is chosen before the output is cleared, so an analysis job still knows the
        // format.
        if (options.analyze)
            job.output = juce::File();

        jobs.push_back (job);
        return jobs;
    }

    // With several inputs, each plot and CSV gets the input's stem as a suffix, so files do not
    // overwrite each other.
    const bool several = options.inputs.size() > 1;

    for (const auto& input : options.inputs)
    {
        Job job;
        job.input = input;
        const auto stem = input.getFileNameWithoutExtension();

        // Precedence: -o folder, then the one named OUTPUT, then out/STEM-tolvane.
        if (options.outputFolder != juce::File())
            job.output = options.outputFolder.getChildFile (stem + extension);
        else if (options.output != juce::File())
            job.output = options.output;
        else
            job.output = defaultFolder.getChildFile (stem + "-tolvane" + extension);

        job.format = formatFor (options, job.output);

        if (options.plotFile != juce::File())
            job.plot = several ? withSuffix (options.plotFile, "-" + stem) : options.plotFile;

        if (options.csvFile != juce::File())
            job.csv = several ? withSuffix (options.csvFile, "-" + stem) : options.csvFile;

        if (options.analyze)
            job.output = juce::File();

        jobs.push_back (job);
    }

    return jobs;
}

bool Job::limited (const RenderOptions& options) const
{
    // The limiter runs only if it is not turned off and either a loudness or a ceiling was asked
    // for, or the format does not have 32 bits.
    return options.limiter && (options.loudnessLufs || options.peakCeilingDbtp || infoFor (format).bits != 32);
}
} // namespace tolvane::render
