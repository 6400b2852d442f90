#pragma once

#include "Bs1770Meter.h"

#include <juce_core/juce_core.h>

#include <memory>
#include <optional>
#include <vector>

namespace tolvane::render
{
class TruePeak;

/** Loudness as EBU R128 defines it, with the sample peak. */
struct LoudnessFigures
{
    static constexpr double silence = -std::numeric_limits<double>::infinity();

    std::optional<double> integratedLufs; // none when not measured; -inf for silence
    std::optional<double> rangeLu;
    double samplePeakDb = silence;
    std::optional<double> truePeakDb; // only when asked for
};

/** A ride seen from far enough to know what a static gain and the limiter would make of it,
    without going through it again: each 100 ms step's loudness energy and K-weighting state, and the
    sample peak of each stretch of framesPerPeak frames. About 3 MB an hour of stereo. */
struct RideOutline
{
    static constexpr int framesPerPeak = 1024;

    std::vector<double> stepEnergies; // as Bs1770Meter keeps them
    std::vector<Bs1770Meter::FilterState> stepStates;
    int64_t framesPerStep = 0;
    std::vector<float> peaks;
    juce::int64 frames = 0;
};

/** Measures interleaved frames as they stream past. The sample peak is always kept; loudness
    and loudness range (Bs1770Meter, which measures as libebur128's exact mode does) when asked
    for, and the true peak (libswresample, as ffmpeg reads it) on request since it costs several
    times more. Every 400 ms block that passes the gate is kept as a double, about 300 kB an
    hour; a histogram would keep memory flat, but libebur128's bins move the figures by up to
    0.05 LU from ffmpeg's. */
class LoudnessMeter final
{
public:
    LoudnessMeter (int numChannels, double sampleRate, bool measureLoudness, bool measureTruePeak);
    ~LoudnessMeter();

    void add (const float* interleaved, int numFrames);

    LoudnessFigures figures() const;

    /** Keeps an outline of what is added from now on; needs the loudness to be measured. */
    void keepOutline();
    RideOutline takeOutline();

private:
    std::unique_ptr<Bs1770Meter> loudnessMeter; // none when the loudness is not wanted
    std::unique_ptr<TruePeak> truePeakMeter; // none when the true peak is not wanted
    int channels;
    float peak = 0.0f;
    bool keepingOutline = false;
    RideOutline outline;

    JUCE_DECLARE_NON_COPYABLE (LoudnessMeter)
};

/** 20 log10 (x), and -inf for 0. */
double gainToDecibels (double linear);
} // namespace tolvane::render
