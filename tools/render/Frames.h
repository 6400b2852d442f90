#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace tolvane::render
{
/** Interleaved frames coming in: a file, or audio made in memory. */
class FrameSource
{
public:
    virtual ~FrameSource() = default;

    virtual int numChannels() const = 0;
    virtual double sampleRate() const = 0;
    virtual juce::int64 lengthInFrames() const = 0;

    /** Fills up to numFrames frames; fewer only at the end. Returns -1 on a damaged input. */
    virtual int read (float* interleaved, int numFrames) = 0;
};

/** Interleaved frames going out. */
class FrameSink
{
public:
    virtual ~FrameSink() = default;

    virtual bool write (const float* interleaved, int numFrames) = 0;
};

/** A buffer in memory as a source, such as the demo clip. */
class BufferSource final : public FrameSource
{
public:
    BufferSource (juce::AudioBuffer<float> audio, double rate)
        : buffer (std::move (audio)), sampleRateHz (rate) {}

    int numChannels() const override { return buffer.getNumChannels(); }
    double sampleRate() const override { return sampleRateHz; }
    juce::int64 lengthInFrames() const override { return buffer.getNumSamples(); }

    int read (float* interleaved, int numFrames) override
    {
        const int n = std::min (numFrames, buffer.getNumSamples() - position);
        const int channels = buffer.getNumChannels();

        for (int ch = 0; ch < channels; ++ch)
        {
            const auto* in = buffer.getReadPointer (ch, position);

            for (int i = 0; i < n; ++i)
                interleaved[(size_t) i * (size_t) channels + (size_t) ch] = in[i];
        }

        position += n;
        return n;
    }

private:
    juce::AudioBuffer<float> buffer;
    double sampleRateHz;
    int position = 0;
};
} // namespace tolvane::render
