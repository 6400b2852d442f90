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

    /** The K-weighting's state in one channel. */
    struct FilterState
    {
        double v1 = 0.0, v2 = 0.0, v3 = 0.0, v4 = 0.0;
    };

    /** Keeps, from now on, every step's channel-weighted energy, and the filters' state at the
        start of every step, about 1 MB an hour of stereo: what the loudness of the same audio
        with a few stretches changed is worked out from (see integratedLufsOfSteps). */
    void keepSteps();
    const std::vector<double>& steps() const { return everyStep; }
    /** Each step's, channel after channel, and one more for the step under way. */
    const std::vector<FilterState>& stepStartStates() const { return everyStepStart; }
    int64_t framesInEachStep() const { return framesPerStep; }

    /** Filters as if the audio before had been these states' audio times scale: a meter that
        starts inside a stream. Only at the start of a step. */
    void continueFrom (const FilterState* states, double scale);

    /** The integrated loudness of a stream whose steps held these energies: the figure
        integratedLufs() gives for that stream. */
    static double integratedLufsOfSteps (const std::vector<double>& steps, int64_t framesPerStep);

private:
    using Filter = FilterState;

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
    bool keepingSteps = false;
    std::vector<double> everyStep;
    std::vector<FilterState> everyStepStart;
};
} // namespace tolvane::render
