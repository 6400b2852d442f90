/*
 * Resamples another frame source with libswresample: refill pulls pieces of up to 8192 frames from
 * the input, converts them and appends the result to a pending buffer. read copies from that
 * buffer, refilling it as it runs dry. read hands out no more than the length worked out in the
 * constructor, filling any shortfall with silence. A setup failure leaves the context null, so
 * reads give only that silence.
 */
#include "Resampler.h"

#include <algorithm>
#include <cstring>

extern "C"
{
#include <libavutil/channel_layout.h>
#include <libavutil/mathematics.h>
#include <libswresample/swresample.h>
}

namespace tolvane::render
{
namespace
{
    constexpr int pieceFrames = 8192;
}

ResamplingSource::ResamplingSource (std::unique_ptr<FrameSource> input, double outputRate)
    : source (std::move (input)), channels (source->numChannels()), rate (outputRate)
{
    const auto inRate = juce::roundToInt (source->sampleRate());
    const auto outRate = juce::roundToInt (outputRate);
    // Rounded up: 1000 frames at 44100 Hz give ceil(1000 × 48000 / 44100) = ceil(1088.4) = 1089
    // frames at 48000 Hz.
    length = av_rescale_rnd (source->lengthInFrames(), outRate, inRate, AV_ROUND_UP);

    AVChannelLayout layout;
    av_channel_layout_default (&layout, channels);

    // Both sides use the same layout and interleaved float, so only the rate changes.
    if (swr_alloc_set_opts2 (&context, &layout, AV_SAMPLE_FMT_FLT, outRate, &layout, AV_SAMPLE_FMT_FLT, inRate, 0, nullptr) < 0
        || swr_init (context) < 0)
    {
        swr_free (&context);
        failure = "cannot resample from " + juce::String (inRate) + " Hz to " + juce::String (outRate) + " Hz";
    }

    av_channel_layout_uninit (&layout);
    in.resize ((size_t) pieceFrames * (size_t) channels);
}

ResamplingSource::~ResamplingSource()
{
    swr_free (&context);
}

bool ResamplingSource::refill()
{
    if (flushed || context == nullptr)
        return false;

    int got = 0;

    if (! inputEnded)
    {
        got = source->read (in.data(), pieceFrames);

        if (got < 0)
        {
            damaged = true;
            got = 0;
        }

        // A short read ends the input; later refills pass no input, which drains the filter.
        if (got < pieceFrames)
            inputEnded = true;
    }

    // Once the input has ended, the resampler gives up what its filter still holds.
    const int room = swr_get_out_samples (context, got);
    // Unread frames are moved to the front so that the buffer grows only by this conversion's
    // room.
    const auto kept = pending.size() - pendingStart * (size_t) channels;
    if (kept > 0)
        std::memmove (pending.data(), pending.data() + pendingStart * (size_t) channels, kept * sizeof (float));
    pending.resize (kept + (size_t) std::max (room, 0) * (size_t) channels);
    pendingStart = 0;

    auto* out = reinterpret_cast<uint8_t*> (pending.data() + kept);
    const auto* from = reinterpret_cast<const uint8_t*> (in.data());
    const int made = swr_convert (context, &out, room, got > 0 ? &from : nullptr, got);
    pending.resize (kept + (size_t) std::max (made, 0) * (size_t) channels);

    // With no input and no output, the filter is empty.
    if (got == 0 && made <= 0)
        flushed = true;

    return ! flushed || made > 0;
}

int ResamplingSource::read (float* interleaved, int numFrames)
{
    // Once length frames are out, every later call returns 0.
    numFrames = (int) std::min<juce::int64> (numFrames, length - handedOut);
    int done = 0;

    while (done < numFrames)
    {
        const auto available = (int) (pending.size() / (size_t) channels - pendingStart);

        if (available == 0)
        {
            if (refill())
                continue;

            // A read error ends the output early instead of padding it.
            if (damaged)
                return done > 0 ? done : -1;

            // The resampler gave a few frames fewer than the length rounded up: silence ends it.
            std::fill (interleaved + (size_t) done * (size_t) channels, interleaved + (size_t) numFrames * (size_t) channels, 0.0f);
            done = numFrames;
            break;
        }

        const int n = std::min (available, numFrames - done);
        std::copy_n (pending.data() + pendingStart * (size_t) channels, (size_t) n * (size_t) channels, interleaved + (size_t) done * (size_t) channels);
        pendingStart += (size_t) n;
        done += n;
    }

    handedOut += done;
    return done;
}
} // namespace tolvane::render
