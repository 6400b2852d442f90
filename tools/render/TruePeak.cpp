#include "TruePeak.h"

#include "Magnitude.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>

extern "C"
{
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

namespace tolvane::render
{
namespace
{
    constexpr int outputRate = 192000;

    double largestSample (const float* samples, size_t count)
    {
        return (double) largestMagnitude (samples, count);
    }

    /** Feeds frames to a resampler in small pieces, so that its buffers stay small and in cache,
        and returns the resampled frames one piece at a time. */
    template <typename Use>
    void resample (SwrContext* context, const float* interleaved, int64_t numFrames, int channels, std::vector<float>& output, Use&& use)
    {
        constexpr int piece = 4096;

        for (int64_t start = 0; start < numFrames; start += piece)
        {
            const int frames = (int) std::min<int64_t> (piece, numFrames - start);
            const auto* in = reinterpret_cast<const uint8_t*> (interleaved + (size_t) start * (size_t) channels);
            const int room = swr_get_out_samples (context, frames);
            output.resize ((size_t) std::max (room, 0) * (size_t) channels);
            auto* out = reinterpret_cast<uint8_t*> (output.data());
            const int made = swr_convert (context, &out, room, &in, frames);

            if (made > 0)
                use (output.data(), made);
        }
    }

    SwrContext* newResampler (int channels, int inputRate)
    {
        AVChannelLayout layout;
        av_channel_layout_default (&layout, channels);
        SwrContext* context = nullptr;

        // ffmpeg resamples doubles; floats read the same to far below a hundredth of a dB, at
        // half the cost.
        if (swr_alloc_set_opts2 (&context, &layout, AV_SAMPLE_FMT_FLT, outputRate, &layout, AV_SAMPLE_FMT_FLT, inputRate, 0, nullptr) < 0
            || swr_init (context) < 0)
            swr_free (&context);

        av_channel_layout_uninit (&layout);
        return context;
    }
} // namespace

TruePeak::TruePeak (int numChannels, double sampleRate)
    : channels (std::max (1, numChannels)), inputRate (juce::roundToInt (sampleRate))
{
    studyFilter();

    if (! usable)
        whole = makeResampler();
}

TruePeak::~TruePeak()
{
    swr_free (&whole);
    swr_free (&live);
}

SwrContext* TruePeak::makeResampler() const
{
    return newResampler (channels, inputRate);
}

void TruePeak::studyFilter()
{
    // Passing pieces over needs a filter that is the same at every input frame: a whole-number
    // ratio. Other rates (44.1 kHz and its kin) are resampled whole.
    if (inputRate <= 0 || outputRate % inputRate != 0)
        return;

    const int ratio = outputRate / inputRate;
    auto* context = makeResampler();

    if (context == nullptr)
        return;

    // The response to an impulse at input frame `at`, with room before and after it.
    constexpr int at = 512;
    std::vector<float> impulse ((size_t) (2 * at) * (size_t) channels, 0.0f);
    impulse[(size_t) at * (size_t) channels] = 1.0f;
    std::vector<float> response;
    resample (context, impulse.data(), 2 * at, channels, output, [&] (const float* frames, int made)
              {
                  for (int f = 0; f < made; ++f)
                      response.push_back (frames[(size_t) f * (size_t) channels]); });
    swr_free (&context);

    int first = -1, last = -1;

    for (int j = 0; j < (int) response.size(); ++j)
    {
        if (response[(size_t) j] != 0.0f)
        {
            first = first < 0 ? j : first;
            last = j;
        }
    }

    // The whole response must have come out, well inside what was fed.
    if (first < 0 || first == 0 || last >= (int) response.size() - ratio * 8)
        return;

    // Output j takes input i through response[j - ratio * (i - at)]: it is made from input frames
    // (j - latest) / ratio to (j - earliest) / ratio.
    const int earliest = first - ratio * at, latest = last - ratio * at;
    std::vector<double> sums ((size_t) ratio, 0.0);

    for (int j = first; j <= last; ++j)
        sums[(size_t) (j % ratio)] += std::abs ((double) response[(size_t) j]);

    // A little over the sum, for the rounding of the resampler's own arithmetic.
    bound = *std::max_element (sums.begin(), sums.end()) * 1.001;
    reach = std::max (std::abs (earliest), std::abs (latest)) / ratio + 2;
    warmUp = std::max (0, latest) + ratio;
    margin = warmUp / ratio + reach + 8;
    usable = true;
}

void TruePeak::add (const float* interleaved, int numFrames)
{
    if (numFrames <= 0)
        return;

    // The input's own samples are part of the figure, and a floor for passing pieces over.
    peak = std::max (peak, largestSample (interleaved, (size_t) numFrames * (size_t) channels));

    if (! usable)
    {
        if (whole != nullptr)
            resample (whole, interleaved, numFrames, channels, output, [this] (const float* frames, int made)
                      { peak = std::max (peak, largestSample (frames, (size_t) made * (size_t) channels)); });

        return;
    }

    held.insert (held.end(), interleaved, interleaved + (size_t) numFrames * (size_t) channels);
    added += numFrames;

    while (added >= nextPiece + pieceFrames + margin)
    {
        measurePiece (nextPiece, nextPiece + pieceFrames);
        nextPiece += pieceFrames;

        // Keep only what the next piece's margin needs.
        const auto keepFrom = std::max<int64_t> (0, nextPiece - margin);

        if (keepFrom > heldStart)
        {
            held.erase (held.begin(), held.begin() + (std::ptrdiff_t) ((keepFrom - heldStart) * channels));
            heldStart = keepFrom;
        }
    }
}

void TruePeak::measurePiece (int64_t start, int64_t end)
{
    const auto at = [this] (int64_t frame)
    { return held.data() + (size_t) (frame - heldStart) * (size_t) channels; };

    // What the filter can make of this piece's input, with its reach on either side.
    const auto from = std::max (heldStart, start - reach), to = std::min (added, end + reach);

    if (largestSample (at (from), (size_t) (to - from) * (size_t) channels) * bound < peak)
        return;

    auto fedFrom = std::max<int64_t> (std::max<int64_t> (0, start - margin), heldStart);
    const auto fedTo = std::min (added, end + margin);
    int64_t skip = 0;

    if (live != nullptr && liveFedTo >= fedFrom && liveFedTo <= fedTo)
    {
        // The piece before was measured too: its resampler goes on where it stopped.
        fedFrom = liveFedTo;
    }
    else
    {
        swr_free (&live);
        live = makeResampler();
        skip = fedFrom > 0 ? (int64_t) warmUp : 0; // a fresh resampler at the very start is the whole one
    }

    if (live == nullptr)
        return;

    resample (live, at (fedFrom), fedTo - fedFrom, channels, output, [&] (const float* frames, int made)
              {
                  const auto dropped = std::min<int64_t> (skip, made);
                  skip -= dropped;
                  peak = std::max (peak, largestSample (frames + (size_t) dropped * (size_t) channels, (size_t) (made - dropped) * (size_t) channels)); });
    liveFedTo = fedTo;
}

double TruePeak::highest()
{
    // The pieces still held back for the filter's reach: nothing more comes after them.
    while (nextPiece < added)
    {
        const auto end = std::min<int64_t> (nextPiece + pieceFrames, added);
        measurePiece (nextPiece, end);
        nextPiece = end;
    }

    return peak;
}

double TruePeak::measureWhole (const float* interleaved, int numFrames, int numChannels, double sampleRate)
{
    auto* context = newResampler (numChannels, juce::roundToInt (sampleRate));
    double highestSample = largestSample (interleaved, (size_t) numFrames * (size_t) numChannels);

    if (context == nullptr)
        return highestSample;

    std::vector<float> output;
    resample (context, interleaved, numFrames, numChannels, output, [&] (const float* frames, int made)
              { highestSample = std::max (highestSample, largestSample (frames, (size_t) made * (size_t) numChannels)); });
    swr_free (&context);
    return highestSample;
}
} // namespace tolvane::render
