#pragma once

#include <cstdint>
#include <vector>

struct SwrContext;

namespace tolvane::render
{
/** The true peak as ffmpeg's ebur128 filter finds it: the largest sample once resampled to
    192 kHz by libswresample. libebur128's own estimate uses the short interpolator of BS.1770,
    which reads up to a few tenths of a dB lower on bright material; a delivery ceiling is checked
    with the stricter reading.

    Resampling everything costs more than all the rest of a ride, and nearly all of it cannot
    matter: a resampled sample is at most the bound of the filter (the sum of its taps'
    magnitudes, found from its response to an impulse) times the largest input sample under the
    filter. So the stream is taken in pieces, and a piece whose input, with the filter's reach on
    either side, cannot come up to the highest peak found so far is passed over. A piece that can
    is resampled by a fresh resampler fed from a margin before it; the filter is linear and
    time-invariant at a whole-number ratio, so past the warm-up its samples are the ones a single
    resampler over the whole stream makes, and the result is the same figure
    (tests/RenderLoudnessMeterTest.cpp holds it to that resampler). */
class TruePeak final
{
public:
    TruePeak (int numChannels, double sampleRate);
    ~TruePeak();

    void add (const float* interleaved, int numFrames);

    /** The highest resampled sample so far, the input's own samples included. Measures what is
        still held back for the filter's reach, so call it once everything is added. */
    double highest();

    /** Every sample resampled by one resampler, as before pieces were passed over: the yardstick
        for the tests. */
    static double measureWhole (const float* interleaved, int numFrames, int numChannels, double sampleRate);

private:
    SwrContext* makeResampler() const;
    void measurePiece (int64_t start, int64_t end);
    void studyFilter();

    static constexpr int pieceFrames = 2048;

    int channels;
    int inputRate;
    bool usable = false;
    double bound = 0.0; // the largest gain of the filter from the input's peak to a resampled sample
    int reach = 0; // input frames on either side of a resampled sample that make it
    int warmUp = 0; // resampled frames of a fresh resampler that still see its empty history
    int margin = 0; // input frames fed before a piece

    SwrContext* whole = nullptr; // at other ratios, one resampler over the whole stream
    SwrContext* live = nullptr; // the resampler of the last piece measured, fed up to liveFedTo
    int64_t liveFedTo = -1;
    std::vector<float> held; // the input from heldStart on
    int64_t heldStart = 0, nextPiece = 0, added = 0;
    std::vector<float> output;
    double peak = 0.0;
};
} // namespace tolvane::render
