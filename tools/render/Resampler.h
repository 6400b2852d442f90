#pragma once

#include "Frames.h"

#include <memory>
#include <vector>

struct SwrContext;

namespace tolvane::render
{
/** Another source's frames at another rate, through libswresample, for formats that cannot
    hold the input's rate (Opus at 44.1 kHz, MP3 at 96 kHz). It gives exactly the input's
    length at the new rate, rounded up, with the resampler's delay taken out, so that the
    output lines up with the input. */
class ResamplingSource final : public FrameSource
{
public:
    ResamplingSource (std::unique_ptr<FrameSource> input, double outputRate);
    ~ResamplingSource() override;

    /** Empty, or why libswresample could not be set up. */
    const juce::String& error() const { return failure; }

    int numChannels() const override { return channels; }
    double sampleRate() const override { return rate; }
    juce::int64 lengthInFrames() const override { return length; }
    int read (float* interleaved, int numFrames) override;
    juce::String readError() const override { return source->readError(); }

private:
    /** Resamples another piece of the input into `pending`; false once nothing more comes. */
    bool refill();

    std::unique_ptr<FrameSource> source;
    SwrContext* context = nullptr;
    int channels;
    double rate;
    juce::int64 length = 0, handedOut = 0;
    std::vector<float> in, pending;
    size_t pendingStart = 0; // in frames
    bool inputEnded = false, flushed = false, damaged = false;
    juce::String failure;
};
} // namespace tolvane::render
