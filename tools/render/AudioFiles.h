#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <functional>

namespace tolvane::render
{
struct LoadedAudio
{
    juce::AudioBuffer<float> buffer;
    double sampleRate = 0.0;
    juce::String error; // non-empty: nothing usable was read
};

/** Reads a mono or stereo WAV or AIFF file. */
LoadedAudio loadAudio (const juce::File& file);

/** Writes a file through a temporary one beside it, moved into place only when complete, so
    that a failure never leaves a partial file where a good one was. Returns an error or "". */
juce::String writeAtomically (const juce::File& file, const std::function<bool (juce::OutputStream&)>& write);

/** A 32-bit float WAV, written atomically. */
juce::String writeWav (const juce::File& file, const juce::AudioBuffer<float>& buffer, double sampleRate);
} // namespace tolvane::render
