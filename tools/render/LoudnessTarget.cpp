/*
 * Works out and applies the one static gain a loudness target asks for. gainForTarget() moves the
 * integrated loudness onto the target and, without a limiter, lowers the gain until the peak sits
 * on the ceiling. measureFile() decodes a file in chunks of 65536 frames into a meter whose audio
 * is discarded. copyWithGain() scales each chunk of a source by gainFactor()'s float and writes it
 * on.
 */
#include "LoudnessTarget.h"
#include "MeterThread.h"

#include "SoundFile.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace tolvane::render
{
TargetGain gainForTarget (const LoudnessFigures& ridden, const LoudnessTarget& target, bool limited)
{
    TargetGain result;

    // With no loudness measured, or silence, the result is silent with a gain of 0 dB.
    if (! ridden.integratedLufs || ! std::isfinite (*ridden.integratedLufs))
    {
        result.silent = true;
        return result;
    }

    result.gainDb = target.lufs - *ridden.integratedLufs;
    // The true peak when it was measured, else the sample peak.
    const auto peak = ridden.truePeakDb.value_or (ridden.samplePeakDb);

    // Ridden at -20 LUFS for a -16 target gives +4 dB; with a true peak of -3 dBTP that would land
    // at +1, over a -1 ceiling, so the gain becomes -1 - (-3) = 2 dB.
    if (! limited && std::isfinite (peak) && peak + result.gainDb > target.ceilingDbtp)
    {
        result.gainDb = target.ceilingDbtp - peak;
        result.stoppedByCeiling = true;
    }

    return result;
}

std::optional<LoudnessFigures> measureFile (const juce::File& file, bool measureLoudness, bool measureTruePeak)
{
    SoundFileReader reader (file);

    if (reader.error().isNotEmpty())
        return std::nullopt;

    // Decoding here, measuring on other threads.
    DiscardSink nowhere;
    MeasuredSink meter (nowhere, reader.numChannels(), reader.sampleRate(), measureLoudness, measureTruePeak);
    std::vector<float> frames (65536 * (size_t) reader.numChannels());

    for (;;)
    {
        // A negative count is a read error, and zero is the end of the file.
        const int got = reader.read (frames.data(), 65536);

        if (got < 0)
            return std::nullopt;

        if (got == 0)
            return meter.figures();

        meter.write (frames.data(), got);
    }
}

float gainFactor (double gainDb)
{
    return (float) std::pow (10.0, gainDb / 20.0);
}

juce::String copyWithGain (FrameSource& source, FrameSink& sink, double gainDb, const std::function<void (double)>& onProgress)
{
    constexpr int chunk = 65536;
    const auto channels = (size_t) source.numChannels();
    std::vector<float> frames (chunk * channels);
    // One float factor for every sample, as gainFactor() gives it everywhere else.
    const auto gain = gainFactor (gainDb);
    const auto total = source.lengthInFrames();
    juce::int64 position = 0;

    for (;;)
    {
        const int got = source.read (frames.data(), chunk);

        if (got < 0)
            return "the ridden audio could not be read back: " + source.readError();

        if (got == 0)
            break;

        const auto n = (size_t) got * channels;

        for (size_t i = 0; i < n; ++i)
            frames[i] *= gain;

        if (! sink.write (frames.data(), got))
            return "the output could not be written";

        position += got;

        // Progress is a fraction of the source's length and is skipped when that length is not
        // known.
        if (onProgress && total > 0)
            onProgress ((double) position / (double) total);
    }

    return {};
}
} // namespace tolvane::render
