#include "Limiter.h"

#include <algorithm>
#include <cmath>

namespace tolvane::render
{
namespace
{
    constexpr double lookAheadSeconds = 0.005, releaseSeconds = 0.08;
    constexpr int interpolatorTapsPerPhase = 48; // flat to within a hundredth of a dB up to 0.4 of the rate
    constexpr double trueRate = 192000.0; // the rate a true peak is read at
    constexpr float unity = 1.0f;
    const float oneDecibelDown = std::pow (10.0f, -1.0f / 20.0f);
} // namespace

TruePeakLimiter::TruePeakLimiter (int numChannels, double sampleRate, double ceilingDbtp)
    : channels (numChannels), ratio (juce::jlimit (1, 8, (int) std::ceil (trueRate / sampleRate - 1.0e-9))), tapsPerPhase (interpolatorTapsPerPhase), ceiling ((float) std::pow (10.0, ceilingDbtp / 20.0)), lookAhead (std::max (1, (int) std::lround (lookAheadSeconds * sampleRate))), releaseStep (1.0 - std::exp (-1.0 / (releaseSeconds * sampleRate)))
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
    history.assign ((size_t) (tapsPerPhase * channels), 0.0f);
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

    for (int i = 0; i < numFrames; ++i)
    {
        take (interleaved + (size_t) i * (size_t) channels);
        ++realTaken;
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

void TruePeakLimiter::take (const float* frame)
{
    const auto index = taken++;
    float frameMax = 0.0f;

    for (int c = 0; c < channels; ++c)
    {
        auto* h = history.data() + (size_t) (c * tapsPerPhase);
        std::move_backward (h, h + tapsPerPhase - 1, h + tapsPerPhase);
        h[0] = frame[c];
        frameMax = std::max (frameMax, std::abs (frame[c]));
    }

    delayed.insert (delayed.end(), frame, frame + channels);
    peaks.push_back (frameMax);

    // Only where a sample under the interpolator could take a value past the ceiling is the
    // interpolator run: elsewhere every need is unity whatever it would find.
    if (frameMax * bound >= ceiling)
        lastLoud = index;

    if (index - lastLoud < tapsPerPhase)
    {
        const double centre = ratio * tapsPerPhase / 2;

        for (int p = 0; p < ratio; ++p)
        {
            float value = 0.0f;

            for (int c = 0; c < channels; ++c)
            {
                const auto* h = history.data() + (size_t) (c * tapsPerPhase);
                const auto* t = taps.data() + (size_t) (p * tapsPerPhase);
                float y = 0.0f;

                for (int k = 0; k < tapsPerPhase; ++k)
                    y += t[k] * h[k];

                value = std::max (value, std::abs (y));
            }

            // Between two frames, the value concerns both.
            const double at = (double) index + (p - centre) / ratio;

            for (const auto frameIndex : { (juce::int64) std::floor (at), (juce::int64) std::ceil (at) })
                if (frameIndex >= peaksStart && frameIndex <= index)
                    peaks[(size_t) (frameIndex - peaksStart)] = std::max (peaks[(size_t) (frameIndex - peaksStart)], value);
        }
    }

    if (index - peakDelay >= peaksStart)
        settlePeak (peaksStart);
}

void TruePeakLimiter::settlePeak (juce::int64 index)
{
    const auto peak = peaks.front();
    peaks.erase (peaks.begin());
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

    const auto smallest = windowMin.front().second;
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
    emit (boxBelowUnity == 0 ? unity : (float) (boxSum / lookAhead));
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
