#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

namespace tolvane::render
{
/** Interleaved frames into one buffer per channel; mono and stereo have loops of their own,
    which the compiler turns into vector code. */
inline void deinterleave (const float* interleaved, float* const* planar, int numChannels, int numFrames)
{
    if (numChannels == 1)
    {
        std::copy (interleaved, interleaved + numFrames, planar[0]);
    }
    else if (numChannels == 2)
    {
        auto* __restrict left = planar[0];
        auto* __restrict right = planar[1];

        for (int i = 0; i < numFrames; ++i)
        {
            left[i] = interleaved[2 * i];
            right[i] = interleaved[2 * i + 1];
        }
    }
    else
    {
        for (int ch = 0; ch < numChannels; ++ch)
            for (int i = 0; i < numFrames; ++i)
                planar[ch][i] = interleaved[(size_t) i * (size_t) numChannels + (size_t) ch];
    }
}

inline void interleave (const float* const* planar, float* interleaved, int numChannels, int numFrames)
{
    if (numChannels == 1)
    {
        std::copy (planar[0], planar[0] + numFrames, interleaved);
    }
    else if (numChannels == 2)
    {
        const auto* __restrict left = planar[0];
        const auto* __restrict right = planar[1];
        auto* __restrict out = interleaved;

        for (int i = 0; i < numFrames; ++i)
        {
            out[2 * i] = left[i];
            out[2 * i + 1] = right[i];
        }
    }
    else
    {
        for (int ch = 0; ch < numChannels; ++ch)
            for (int i = 0; i < numFrames; ++i)
                interleaved[(size_t) i * (size_t) numChannels + (size_t) ch] = planar[ch][i];
    }
}

/** Interleaved frames coming in: a file, or audio made in memory. */
class FrameSource
{
public:
    virtual ~FrameSource() = default;

    virtual int numChannels() const = 0;
    virtual double sampleRate() const = 0;
    virtual juce::int64 lengthInFrames() const = 0;

    /** Fills up to numFrames frames; fewer only at the end. Returns -1 on a damaged input,
        once the frames before the damage have been handed out. */
    virtual int read (float* interleaved, int numFrames) = 0;

    /** Why read() returned -1, if it can say. */
    virtual juce::String readError() const { return {}; }
};

/** Interleaved frames going out. */
class FrameSink
{
public:
    virtual ~FrameSink() = default;

    /** Writes the frames and leaves in the buffer the values the file holds (clipped and
        rounded where it holds less than float), so that what is measured next is what was
        written. */
    virtual bool write (float* interleaved, int numFrames) = 0;
};

/** Where a ride that writes nothing goes. */
class DiscardSink final : public FrameSink
{
public:
    bool write (float*, int) override { return true; }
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
        std::vector<const float*> channels;

        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            channels.push_back (buffer.getReadPointer (ch, position));

        interleave (channels.data(), interleaved, buffer.getNumChannels(), n);
        position += n;
        return n;
    }

private:
    juce::AudioBuffer<float> buffer;
    double sampleRateHz;
    int position = 0;
};
} // namespace tolvane::render
