#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace tolvane::render
{
/** Integrated loudness (ITU-R BS.1770-4) and loudness range (EBU Tech 3342) of interleaved
    frames as they stream past, as libebur128 measures them in its exact mode: the same K-weighting
    filter in double precision, 400 ms gating blocks every 100 ms, 3 s short-term blocks every
    second from 3 s on, the same gates and percentiles. libebur128 adds up the whole 400 ms and 3 s
    windows again at every step and keeps its filter's state in memory; this meter keeps the
    filter in registers and each channel's energy per 100 ms, so a window is a sum of a few
    figures. The tests hold it to libebur128 (tests/RenderLoudnessMeterTest.cpp). */
class Bs1770Meter final
{
public:
    Bs1770Meter (int numChannels, double sampleRate);

    void add (const float* interleaved, int numFrames);

    /** -inf when no block passes the gates. */
    double integratedLufs() const;

    /** 0 when no short-term block passes the gates. */
    double rangeLu() const;

private:
    struct Filter
    {
        double v1 = 0.0, v2 = 0.0, v3 = 0.0, v4 = 0.0;
    };

    void endOfStep();
    double windowEnergy (int steps) const;

    static constexpr int maxSteps = 30; // the longest window, in steps of 100 ms

    int channels;
    std::vector<double> weights; // per channel; 0 for a channel that does not count
    std::vector<Filter> filters;
    std::array<double, 5> b {}, a {};

    int64_t framesPerStep;
    int64_t framesInStep = 0;
    int64_t stepsDone = 0;
    std::vector<double> stepEnergy; // this step's sum of squares, per channel
    std::array<double, maxSteps> recentSteps {}; // weighted sums of the last steps, a ring
    std::vector<double> blocks, shortTermBlocks; // energies that passed the absolute gate
};
} // namespace tolvane::render
