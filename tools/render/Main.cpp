// tolvane-render: rides an audio file (or the built-in demo clip) through the real processor.

#include "DemoClip.h"
#include "RenderOptions.h"
#include "Renderer.h"
#include "common/CommandLine.h"
#include "engine/PluginProcessor.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>

#include <iostream>

namespace
{
using namespace tolvane::render;

int fail (const juce::String& message)
{
    std::cerr << "tolvane-render: " << message << std::endl;
    return 1;
}

struct LoadedAudio
{
    juce::AudioBuffer<float> buffer;
    double sampleRate = 0.0;
    juce::String error;
};

LoadedAudio loadAudio (const juce::File& file)
{
    LoadedAudio result;

    if (! file.existsAsFile())
    {
        result.error = "cannot read " + file.getFullPathName() + ": no such file";
        return result;
    }

    juce::AudioFormatManager formats;
    formats.registerFormat (new juce::WavAudioFormat(), true);
    formats.registerFormat (new juce::AiffAudioFormat(), false);
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));

    if (reader == nullptr)
    {
        result.error = "cannot read " + file.getFullPathName() + ": not a WAV or AIFF file this tool can decode";
        return result;
    }

    if (reader->numChannels < 1 || reader->numChannels > 2)
    {
        result.error = file.getFileName() + " has " + juce::String (reader->numChannels) + " channels; Tolvane takes mono or stereo";
        return result;
    }

    if (reader->sampleRate <= 0.0 || reader->lengthInSamples > std::numeric_limits<int>::max())
    {
        result.error = "cannot read " + file.getFullPathName() + ": unsupported sample rate or length";
        return result;
    }

    result.sampleRate = reader->sampleRate;
    result.buffer.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);

    if (! reader->read (&result.buffer, 0, (int) reader->lengthInSamples, 0, true, true))
        result.error = "cannot read " + file.getFullPathName() + ": the file is damaged";

    return result;
}

/** Writes through a temporary file so that a failure never leaves a partial result in place. */
juce::String writeWav (const juce::File& file, const juce::AudioBuffer<float>& buffer, double sampleRate)
{
    if (! file.getParentDirectory().createDirectory())
        return "cannot write " + file.getFullPathName() + ": cannot create its folder";

    if (file.isDirectory())
        return "cannot write " + file.getFullPathName() + ": it is a folder";

    juce::TemporaryFile temp (file);
    {
        auto stream = std::make_unique<juce::FileOutputStream> (temp.getFile());

        if (! stream->openedOk())
            return "cannot write " + file.getFullPathName() + ": " + stream->getStatus().getErrorMessage();

        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), sampleRate, (unsigned int) buffer.getNumChannels(), 32, {}, 0));

        if (writer == nullptr)
            return "cannot write " + file.getFullPathName() + ": no WAV writer for this format";

        stream.release(); // the writer owns it now

        if (! writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples()) || ! writer->flush())
            return "cannot write " + file.getFullPathName() + ": write failed";
    }

    if (! temp.overwriteTargetFileWithTemporary())
        return "cannot write " + file.getFullPathName() + ": cannot move the result into place";

    return {};
}

juce::String formatDb (float db) { return db <= -199.0f ? juce::String ("-inf") : juce::String (db, 2); }

int run (const juce::StringArray& args)
{
    const auto parsed = parseArguments (args, juce::File::getCurrentWorkingDirectory());

    if (parsed.options.showHelp)
    {
        std::cout << usage() << std::endl;
        return 0;
    }

    if (! parsed.ok())
        return fail (parsed.error + "\n" + usage());

    for (const auto& warning : parsed.warnings)
        std::cerr << "tolvane-render: " << warning << std::endl;

    const auto& options = parsed.options;
    LoadedAudio audio;

    if (options.input == juce::File())
    {
        audio.buffer = DemoClip::make();
        audio.sampleRate = DemoClip::sampleRate;
    }
    else
    {
        audio = loadAudio (options.input);

        if (audio.error.isNotEmpty())
            return fail (audio.error);
    }

    TolvaneAudioProcessor processor;

    if (options.presetName.isNotEmpty())
        if (const auto error = applyPreset (processor, options.presetName); error.isNotEmpty())
            return fail (error);

    applyParameters (processor, options.parameters);
    const auto summary = renderInPlace (processor, audio.buffer, audio.sampleRate, options.blockSize);

    if (const auto error = writeWav (options.output, audio.buffer, audio.sampleRate); error.isNotEmpty())
        return fail (error);

    const auto source = options.input == juce::File() ? juce::String ("demo clip") : options.input.getFileName();
    std::cout << "Rode " << source << " -> " << options.output.getFullPathName() << "\n"
              << "  input:  peak " << formatDb (summary.input.peakDb) << " dBFS, RMS " << formatDb (summary.input.rmsDb) << " dBFS\n"
              << "  output: peak " << formatDb (summary.output.peakDb) << " dBFS, RMS " << formatDb (summary.output.rmsDb) << " dBFS\n"
              << "  rider gain: " << juce::String (summary.minGainDb, 2) << " dB to " << juce::String (summary.maxGainDb, 2) << " dB"
              << std::endl;
    return 0;
}
} // namespace

int main (int argc, char* argv[])
{
    // The parameter tree runs a timer, which needs the message manager; no display is opened.
    juce::ScopedJuceInitialiser_GUI juceInit;

    return run (tolvane::tools::argumentsOf (argc, argv));
}
