#include "Limiter.h"

#include "Magnitude.h"

#include <algorithm>
#include <cmath>

namespace tolvane::render
{
namespace
{
    constexpr double lookAheadSeconds = 0.005, releaseSeconds = 0.08;
    constexpr int interpolatorTapsPerPhase = 48; // flat to within a hundredth of a dB up to 0.4 of the rate
    static_assert (interpolatorTapsPerPhase % 8 == 0);
    constexpr int maxRatio = 8;
    constexpr double trueRate = 192000.0; // the rate a true peak is read at
    constexpr float unity = 1.0f;
    const float oneDecibelDown = std::pow (10.0f, -1.0f / 20.0f);

    /** The interpolator's value at each phase but the first, the largest over the channels, for
        the newest frame of a history window: the limiter's inner loop. */
    template <int unused = 0>
    inline __attribute__ ((always_inline)) void interpolateAny (const float* taps, int ratio, const float* history, int channelStride, int channels, float* values)
    {
        for (int p = 1; p < ratio; ++p)
        {
            float value = 0.0f;

            for (int c = 0; c < channels; ++c)
            {
                const auto* h = history + (size_t) (c * channelStride);
                const auto* t = taps + (size_t) (p * interpolatorTapsPerPhase);
                // Eight sums side by side, so that the compiler can keep them in vector lanes.
                float lanes[8] = {};

                for (int k = 0; k < interpolatorTapsPerPhase; k += 8)
                    for (int j = 0; j < 8; ++j)
                        lanes[j] += t[k + j] * h[k + j];

                const float y = ((lanes[0] + lanes[4]) + (lanes[1] + lanes[5])) + ((lanes[2] + lanes[6]) + (lanes[3] + lanes[7]));
                value = std::max (value, std::abs (y));
            }

            values[p] = value;
        }
    }

    // One build for machines with AVX2, picked once; the same sums in the same order, so the
    // same values on any machine.
    __attribute__ ((target ("avx2"))) void interpolateAvx2 (const float* taps, int ratio, const float* history, int channelStride, int channels, float* values)
    {
        interpolateAny (taps, ratio, history, channelStride, channels, values);
    }

    void interpolateBaseline (const float* taps, int ratio, const float* history, int channelStride, int channels, float* values)
    {
        interpolateAny (taps, ratio, history, channelStride, channels, values);
    }

    using Interpolate = void (*) (const float*, int, const float*, int, int, float*);
    const Interpolate interpolatePhases = __builtin_cpu_supports ("avx2") ? interpolateAvx2 : interpolateBaseline;
} // namespace

TruePeakLimiter::TruePeakLimiter (int numChannels, double sampleRate, double ceilingDbtp, Pace p)
    : channels (numChannels), pace (p), ratio (juce::jlimit (1, maxRatio, (int) std::ceil (trueRate / sampleRate - 1.0e-9))), tapsPerPhase (interpolatorTapsPerPhase), ceiling ((float) std::pow (10.0, ceilingDbtp / 20.0)), lookAhead (std::max (1, (int) std::lround (lookAheadSeconds * sampleRate))), releaseStep (1.0 - std::exp (-1.0 / (releaseSeconds * sampleRate)))
{
    // A windowed sinc at the input's Nyquist frequency, split into one phase per output sample.
    // Centred on a whole input frame, so that the phases fall on the frames and evenly between.
    const int length = ratio * tapsPerPhase;
    const double centre = length / 2;
    taps.resize ((size_t) length);

    for (int p = 0; p < ratio; ++p)
    {
        double sum = 0.0, magnitude = 0.0;

        for (int k = 0; k < tapsPerPhase; ++k)
        {
            const int j = p + k * ratio;
            const double x = (j - centre) / ratio;
            const double sinc = std::abs (x) < 1.0e-12 ? 1.0 : std::sin (juce::MathConstants<double>::pi * x) / (juce::MathConstants<double>::pi * x);
            const double w = 0.42 - 0.5 * std::cos (juce::MathConstants<double>::pi * j / centre) + 0.08 * std::cos (2.0 * juce::MathConstants<double>::pi * j / centre);
            taps[(size_t) (p * tapsPerPhase + k)] = (float) (sinc * w);
            sum += sinc * w;
        }

        for (int k = 0; k < tapsPerPhase; ++k)
        {
            auto& t = taps[(size_t) (p * tapsPerPhase + k)];
            t = (float) (t / sum);
            magnitude += std::abs (t);
        }

        bound = std::max (bound, (float) magnitude);
    }

    // A phase's value lies (centre - p) / ratio frames before the newest input frame under it.
    peakDelay = (int) std::ceil (centre / ratio) + 1;
    jassert (peakDelay + 1 < peakSlots);
    history.assign ((size_t) (2 * tapsPerPhase * channels), 0.0f);
    peaks.assign ((size_t) peakSlots, 0.0f);
    box.assign ((size_t) lookAhead, unity);
    boxSum = lookAhead;

    // Silence before the start, so that the first frames' look-back holds real needs.
    std::vector<float> silence ((size_t) channels, 0.0f);

    for (int i = 0; i < lookAhead - 1; ++i)
        take (silence.data());
}

void TruePeakLimiter::process (const float* interleaved, int numFrames, std::vector<float>& out)
{
    sinkFrames = &out;

    for (int i = 0; i < numFrames;)
    {
        if (pace == Pace::skipsQuietStretches && idle())
        {
            const int quiet = quietFrames (interleaved + (size_t) i * (size_t) channels, numFrames - i);

            if (quiet > 0)
            {
                takeQuiet (interleaved + (size_t) i * (size_t) channels, quiet, out);
                i += quiet;
                continue;
            }
        }

        take (interleaved + (size_t) i * (size_t) channels);
        ++realTaken;
        ++i;
    }

    sinkFrames = nullptr;

    // Keep what is held back at the front of its buffer.
    if (delayedStart > (size_t) (1 << 16))
    {
        delayed.erase (delayed.begin(), delayed.begin() + (std::ptrdiff_t) delayedStart);
        delayedStart = 0;
    }
}

void TruePeakLimiter::finish (std::vector<float>& out)
{
    sinkFrames = &out;
    std::vector<float> silence ((size_t) channels, 0.0f);

    while (emitted < realTaken)
        take (silence.data());

    sinkFrames = nullptr;
}

double TruePeakLimiter::largestReductionDb() const
{
    // Untouched is 0 dB, not the -0 that scripts would read in the JSON.
    return smallestGain >= 1.0f ? 0.0 : -20.0 * std::log10 ((double) smallestGain);
}

int TruePeakLimiter::quietFrames (const float* frames, int numFrames) const
{
    // Eight frames at a time, in vector lanes: the largest sample of a block passes the test
    // exactly when all of its frames do, so the count is the frame-by-frame one.
    constexpr int block = 8;
    const auto ch = (size_t) channels;
    int quiet = 0;

    for (; quiet + block <= numFrames; quiet += block)
    {
        if (largestMagnitude (frames + (size_t) quiet * ch, block * ch) * bound >= ceiling)
            break;
    }

    while (quiet < numFrames && frameMaxOf (frames + (size_t) quiet * ch) * bound < ceiling)
        ++quiet;

    return quiet;
}

float TruePeakLimiter::frameMaxOf (const float* frame) const
{
    float frameMax = 0.0f;

    for (int c = 0; c < channels; ++c)
        frameMax = std::max (frameMax, std::abs (frame[c]));

    return frameMax;
}

void TruePeakLimiter::pushHistory (const float* frame)
{
    historyAt = historyAt == 0 ? tapsPerPhase - 1 : historyAt - 1;

    for (int c = 0; c < channels; ++c)
    {
        auto* h = history.data() + (size_t) (2 * c * tapsPerPhase);
        h[historyAt] = h[historyAt + tapsPerPhase] = frame[c];
    }
}

bool TruePeakLimiter::idle() const
{
    // The interpolator's last values fell before every peak still pending, and each of those
    // is a plain sample peak under the ceiling.
    return taken - lastLoud > tapsPerPhase + peakDelay
           && peaksStart == taken - peakDelay
           && taken >= lookAhead + peakDelay
           && framesThrough > lookAhead - 1
           && emitted < realTaken
           && windowMin.size() == 1 && windowMin.back().second >= unity;
}

void TruePeakLimiter::takeQuiet (const float* frames, int numFrames, std::vector<float>& out)
{
    // What take() would do numFrames times over: each frame's need is unity, every gain in the
    // box stays unity, and each take hands out the oldest frame held back, untouched.
    const auto n = (size_t) numFrames;
    const auto ch = (size_t) channels;

    for (auto i = n - std::min (n, (size_t) tapsPerPhase); i < n; ++i)
        pushHistory (frames + i * ch);

    for (auto i = n - std::min (n, (size_t) peakSlots); i < n; ++i)
        peaks[(size_t) ((taken + (juce::int64) i) & (peakSlots - 1))] = frameMaxOf (frames + i * ch);

    delayed.insert (delayed.end(), frames, frames + n * ch);

    // A release still running goes on frame by frame, as settleNeed() moves it; once over,
    // the rest is handed out as it is.
    size_t i = 0;

    for (; i < n && (released < 1.0 || boxBelowUnity > 0); ++i)
    {
        const auto emitGain = release (unity);
        const auto* frame = delayed.data() + delayedStart;
        delayedStart += ch;

        for (size_t c = 0; c < ch; ++c)
            out.push_back (frame[c] * emitGain);

        smallestGain = std::min (smallestGain, emitGain);
        reducedOver1Db += emitGain < oneDecibelDown ? 1 : 0;
    }

    out.insert (out.end(), delayed.begin() + (std::ptrdiff_t) delayedStart, delayed.begin() + (std::ptrdiff_t) (delayedStart + (n - i) * ch));
    delayedStart += (n - i) * ch;
    boxAt = (boxAt + (n - i)) % box.size();

    taken += numFrames;
    realTaken += numFrames;
    peaksStart += numFrames;
    framesThrough += numFrames;
    emitted += numFrames;
    windowMin.back().first = peaksStart - 1;
}

void TruePeakLimiter::take (const float* frame)
{
    const auto index = taken++;
    const float frameMax = frameMaxOf (frame);
    pushHistory (frame);

    delayed.insert (delayed.end(), frame, frame + channels);
    peaks[(size_t) (index & (peakSlots - 1))] = frameMax;

    // Only where a sample under the interpolator could take a value past the ceiling is the
    // interpolator run: elsewhere every need is unity whatever it would find.
    if (frameMax * bound >= ceiling)
        lastLoud = index;

    if (index - lastLoud < tapsPerPhase)
    {
        float values[maxRatio];
        interpolatePhases (taps.data(), ratio, history.data() + historyAt, 2 * tapsPerPhase, channels, values);

        // Phase 0 falls on a frame and is its sample, already its peak. Every other phase lies
        // between the two frames half the window back, and concerns both.
        float between = 0.0f;

        for (int p = 1; p < ratio; ++p)
            between = std::max (between, values[p]);

        const auto before = index - tapsPerPhase / 2;

        for (const auto frameIndex : { before, before + 1 })
            if (frameIndex >= peaksStart && frameIndex <= index)
            {
                auto& peak = peaks[(size_t) (frameIndex & (peakSlots - 1))];
                peak = std::max (peak, between);
            }
    }

    if (index - peakDelay >= peaksStart)
        settlePeak (peaksStart);
}

void TruePeakLimiter::settlePeak (juce::int64 index)
{
    const auto peak = peaks[(size_t) (peaksStart & (peakSlots - 1))];
    ++peaksStart;
    settleNeed (index, peak > ceiling ? ceiling / peak : unity);
}

void TruePeakLimiter::settleNeed (juce::int64 index, float need)
{
    while (! windowMin.empty() && windowMin.back().second >= need)
        windowMin.pop_back();

    windowMin.emplace_back (index, need);
    const auto first = index - lookAhead + 1; // the frame whose look-ahead this need completes

    if (first < 0)
        return;

    while (windowMin.front().first < first)
        windowMin.pop_front();

    emit (release (windowMin.front().second));
}

float TruePeakLimiter::release (float smallest)
{
    released = std::min ((double) smallest, released + (1.0 - released) * releaseStep);

    // Within a millionth of unity (nine millionths of a dB) the release is over.
    if (released > 1.0 - 1.0e-6)
        released = 1.0;

    // The average of the last lookAhead gains: below each one's need, since each of them is.
    // Kept in single precision, and a gain under unity stays under it.
    const auto gain = released >= 1.0 ? unity : std::min ((float) released, std::nextafter (unity, 0.0f));
    auto& old = box[boxAt];
    boxSum += (double) gain - (double) old;
    boxBelowUnity += (gain < unity ? 1 : 0) - (old < unity ? 1 : 0);
    old = gain;
    boxAt = (boxAt + 1) % box.size();
    return boxBelowUnity == 0 ? unity : (float) (boxSum / lookAhead);
}

void TruePeakLimiter::emit (float gain)
{
    const auto* frame = delayed.data() + delayedStart;
    delayedStart += (size_t) channels;

    // The silence before the start is not handed out, nor anything past the input's end.
    if (++framesThrough <= lookAhead - 1 || emitted >= realTaken)
        return;

    if (sinkFrames != nullptr)
        for (int c = 0; c < channels; ++c)
            sinkFrames->push_back (frame[c] * gain);

    smallestGain = std::min (smallestGain, gain);
    reducedOver1Db += gain < oneDecibelDown ? 1 : 0;
    ++emitted;
}
} // namespace tolvane::render
