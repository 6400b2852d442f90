#pragma once

#include "Frames.h"
#include "Loudness.h"

#include <functional>
#include <optional>

namespace tolvane::render
{
/** A delivery loudness: the integrated loudness a file should have, and the true peak it must
    not pass on the way there. */
struct LoudnessTarget
{
    double lufs = -16.0;
    double ceilingDbtp = -1.0;
};

inline constexpr double lowestTargetLufs = -40.0, highestTargetLufs = -5.0;
inline constexpr double lowestCeilingDbtp = -20.0, highestCeilingDbtp = 0.0;

/** A delivered file reaches its target when it measures within this much of it. */
inline constexpr double targetToleranceLu = 0.1;
/** The gain is corrected while the file as written measures further than this from where it
    should be, at most maxTargetPasses writes in all. Well inside the tolerance: other meters
    (ffmpeg's ebur128 histogram) read a few hundredths apart, and show one decimal. */
inline constexpr double targetCorrectionDb = 0.02;
inline constexpr int maxTargetPasses = 6;

/** The one static gain that brings the ridden audio to the target, or as close as the ceiling
    lets it come. */
struct TargetGain
{
    double gainDb = 0.0;
    bool stoppedByCeiling = false;
    bool silent = false; // no loudness to bring anywhere: no gain
};

/** With limited, a limiter holds the ceiling after the gain, so only the loudness decides. */
TargetGain gainForTarget (const LoudnessFigures& ridden, const LoudnessTarget& target, bool limited = false);

/** The loudness and true peak of a whole file, as it decodes; none when it cannot be read. */
std::optional<LoudnessFigures> measureFile (const juce::File& file, bool measureLoudness = true, bool measureTruePeak = true);

/** The factor a gain in dB is applied with, in single precision: the same float wherever the
    gain is applied or worked out, so that what is worked out is what is written. */
float gainFactor (double gainDb);

/** Copies every frame of the source into the sink, scaled by gainDb, chunk by chunk. Returns
    an error or "". */
juce::String copyWithGain (FrameSource& source, FrameSink& sink, double gainDb, const std::function<void (double)>& onProgress);
} // namespace tolvane::render
