/*
 * Loads mono or stereo WAV and AIFF audio into a float buffer with its sample rate, and writes
 * float WAV files through a temporary file that replaces the target only once the whole write has
 * succeeded. Each function reports failure as readable text, in LoadedAudio::error or in the
 * returned string, with empty meaning success. writeWav hands its stream to a JUCE writer through
 * a forwarding adapter, so the writer's ownership of that stream never closes the one
 * writeAtomically manages.
 */
#include "AudioFiles.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <limits>

namespace tolvane::render
{
LoadedAudio loadAudio (const juce::File& file)
{
    LoadedAudio result;

    if (! file.existsAsFile())
    {
        result.error = "cannot read " + file.getFullPathName() + ": no such file";
        return result;
    }

    juce::AudioFormatManager formats;
    // Only these two formats are registered, so any other file yields no reader and the error
    // below.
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

    // AudioBuffer sizes are int, so a length beyond the int range cannot be held; a zero or
    // negative rate is refused here too.
    if (reader->sampleRate <= 0.0 || reader->lengthInSamples > std::numeric_limits<int>::max())
    {
        result.error = "cannot read " + file.getFullPathName() + ": unsupported sample rate or length";
        return result;
    }

    result.sampleRate = reader->sampleRate;
    // The whole file is held at once: ten minutes of stereo at 48 kHz takes about 230 MB of
    // floats.
    result.buffer.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);

    // The two trues read both the left and the right channel, starting at the buffer's first
    // sample.
    if (! reader->read (&result.buffer, 0, (int) reader->lengthInSamples, 0, true, true))
        result.error = "cannot read " + file.getFullPathName() + ": the file is damaged";

    return result;
}

juce::String writeAtomically (const juce::File& file, const std::function<bool (juce::OutputStream&)>& write)
{
    const auto cannot = [&file] (const juce::String& why)
    { return "cannot write " + file.getFullPathName() + ": " + why; };

    if (file.isDirectory())
        return cannot ("it is a folder");

    if (! file.getParentDirectory().createDirectory())
        return cannot ("cannot create its folder");

    // The temporary file sits beside the target and is deleted when temp goes out of scope unless
    // it has been moved into place, so every early return below leaves the target as it was.
    juce::TemporaryFile temp (file);

    {
        juce::FileOutputStream stream (temp.getFile());

        if (! stream.openedOk())
            return cannot (stream.getStatus().getErrorMessage());

        if (! write (stream))
            return cannot ("write failed");

        // The stream lives in its own block so it is closed before the move, and the flush and
        // status check catch errors that write() did not report.
        stream.flush();

        if (stream.getStatus().failed())
            return cannot (stream.getStatus().getErrorMessage());
    }

    if (! temp.overwriteTargetFileWithTemporary())
        return cannot ("cannot move the result into place");

    return {};
}

juce::String writeWav (const juce::File& file, const juce::AudioBuffer<float>& buffer, double sampleRate)
{
    return writeAtomically (file, [&] (juce::OutputStream& stream)
                            {
        juce::WavAudioFormat wav;

        // The writer must not own the stream, which writeAtomically closes itself.
        struct NonOwning final : juce::OutputStream
        {
            explicit NonOwning (juce::OutputStream& s) : target (s) {}
            void flush() override { target.flush(); }
            bool setPosition (juce::int64 p) override { return target.setPosition (p); }
            juce::int64 getPosition() override { return target.getPosition(); }
            bool write (const void* data, size_t bytes) override { return target.write (data, bytes); }
            juce::OutputStream& target;
        };

        // createWriterFor takes the stream only when it returns a writer; the writer then deletes
        // the adapter, which forwards calls without closing the real stream.
        auto* adapter = new NonOwning (stream);
        // A 32-bit JUCE WAV is stored as floats, so samples above 1.0 come through unclipped.
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (adapter, sampleRate, (unsigned int) buffer.getNumChannels(), 32, {}, 0));

        if (writer == nullptr)
            delete adapter; // not taken over when no writer could be made

        // A false result reaches writeAtomically, which reports "write failed" and leaves the
        // target untouched.
        return writer != nullptr && writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples()) && writer->flush(); });
}
} // namespace tolvane::render
