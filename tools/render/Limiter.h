#pragma once

#include "Frames.h"

#include <deque>
#include <vector>

namespace tolvane::render
{
/** A true-peak limiter for delivery, offline, after the ride and the loudness gain; the plug-in
    itself never limits and adds no latency. It looks ahead, so it hands out the input delayed by
    a few milliseconds, and the sink that wraps it takes the delay back out: the file is aligned
    with its input.

    Each frame's true peak is estimated between its samples by a polyphase interpolator at four
    times 48 kHz's rate (as a 192 kHz reading does), and the gain that frame needs is the ceiling
    over that peak. The gain is the smallest of those needs over the look-ahead, then averaged
    over the look-ahead, so it reaches each need in time and moves without steps; it recovers
    over the release. Where no frame within reach needs less than unity, the gain is exactly 1,
    so the output is the input sample for sample away from the peaks it caught.

    Written here, not taken from libavfilter: its limiter holds sample peaks, not true peaks, and
    a delivery ceiling is a true peak. The renderer checks the result on the file as written. */
/** How far under the delivery ceiling the limiter first aims, for a lossless output and for a
    lossy one. */
inline constexpr double limiterMarginDb = 0.05, lossyLimiterMarginDb = 0.15;

class TruePeakLimiter final
{
public:
    enum class Pace
    {
        skipsQuietStretches, // the same output, far quicker on programme material
        everyFrame // the plain frame-by-frame path, for tests to hold the other to
    };

    TruePeakLimiter (int numChannels, double sampleRate, double ceilingDbtp, Pace pace = Pace::skipsQuietStretches);

    /** Takes interleaved frames in and appends the limited frames that are ready to out. */
    void process (const float* interleaved, int numFrames, std::vector<float>& out);

    /** Appends the frames still held back, once the input has ended. */
    void finish (std::vector<float>& out);

    /** Whether a frame whose largest sample is this could need less than unity: the
        interpolator's values are at most its bound times the largest sample under it. */
    bool mayReachCeiling (float sample) const { return sample * bound >= ceiling; }

    double largestReductionDb() const;
    juce::int64 framesReducedByMoreThan1Db() const { return reducedOver1Db; }
    juce::int64 framesOut() const { return emitted; }

private:
    void take (const float* frame); // one input frame
    void pushHistory (const float* frame);
    float frameMaxOf (const float* frame) const;
    int quietFrames (const float* frames, int numFrames) const; // leading frames no peak can come from

    /** Whether nothing within reach needs a gain under unity: no peak pending, no need in the
        look-ahead, no release running, and the pipeline full. Quiet frames then pass straight
        through, as take() would pass them. */
    bool idle() const;
    void takeQuiet (const float* frames, int numFrames, std::vector<float>& out);
    void settlePeak (juce::int64 index);
    void settleNeed (juce::int64 index, float need);

    /** One frame of the gain's path toward the smallest need in the look-ahead, then its
        average over the look-ahead: the gain the frame leaving now gets. */
    float release (float smallest);
    void emit (float gain);

    int channels;
    Pace pace;
    int ratio; // oversampling
    int tapsPerPhase;
    std::vector<float> taps; // phase-major: taps[p * tapsPerPhase + k]
    float bound = 1.0f; // the largest sum of one phase's tap magnitudes
    float ceiling;
    int lookAhead; // frames
    double releaseStep;
    int peakDelay; // frames from an input frame to the last interpolated value that concerns it

    // The last tapsPerPhase input frames, per channel, newest first from historyAt: each frame is
    // written twice, tapsPerPhase apart, so that the window is always contiguous.
    std::vector<float> history;
    int historyAt = 0;
    std::vector<float> delayed; // input frames not yet handed out, interleaved
    size_t delayedStart = 0;
    static constexpr int peakSlots = 128; // a power of two, above any peakDelay + 1
    std::vector<float> peaks; // running peak estimates, from peaksStart on, in a ring
    juce::int64 peaksStart = 0, taken = 0, lastLoud = -1000000;

    std::deque<std::pair<juce::int64, float>> windowMin; // needs, for the smallest over the look-ahead
    double released = 1.0;
    std::vector<float> box; // the last lookAhead released gains
    size_t boxAt = 0;
    double boxSum = 0.0;
    int boxBelowUnity = 0;

    float smallestGain = 1.0f;
    juce::int64 realTaken = 0, framesThrough = 0, reducedOver1Db = 0, emitted = 0;
    std::vector<float>* sinkFrames = nullptr;
};

/** Limits what is written to another sink, aligned with what comes in: call finish() after the
    last write. What it leaves in the caller's buffer is not what the file holds, so the file is
    measured once written. */
class LimitingSink final : public FrameSink
{
public:
    LimitingSink (FrameSink& sink, int numChannels, double sampleRate, double ceilingDbtp)
        : downstream (sink), channels (numChannels), limiter (numChannels, sampleRate, ceilingDbtp) {}

    bool write (float* interleaved, int numFrames) override
    {
        ready.clear();
        limiter.process (interleaved, numFrames, ready);
        return passOn();
    }

    bool finish()
    {
        ready.clear();
        limiter.finish (ready);
        return passOn();
    }

    const TruePeakLimiter& figures() const { return limiter; }

private:
    bool passOn() { return ready.empty() || downstream.write (ready.data(), (int) (ready.size() / (size_t) channels)); }

    FrameSink& downstream;
    int channels;
    TruePeakLimiter limiter;
    std::vector<float> ready;
};
} // namespace tolvane::render
