/*
 * Rides the level literally, frame by frame: the RMS of the finite samples drives an
 * attack/release envelope, its dB level sets a desired gain, and the smoothed gain, Output ramp
 * and Power ramp then act on each channel. Envelope and gainDb carry over between blocks, and the
 * peaks of channels 0 and 1 are published once per block.
 */
#include "ReferenceRider.h"

#include <algorithm>
#include <cmath>

namespace tolvane
{
namespace
{
    // The detector ignores non-finite samples so one bad sample cannot freeze the rider.
    inline float detectorSample (float x) noexcept
    {
        return std::isfinite (x) ? x : 0.0f;
    }
} // namespace

void ReferenceRider::process (float* const* channels, int numChannels, int numSamples, const RiderParams& params) noexcept
{
    const auto coeffs = RiderCoefficients::fromSpeed (params.speed, currentSampleRate);
    setRampTargets (params);

    float peakInLeft = 0.0f, peakOutLeft = 0.0f, peakInRight = 0.0f, peakOutRight = 0.0f;
    // processBlock passes only numInputs > 0 here, so the mean below never divides by zero.
    const float channelCount = (float) numChannels;
    const float target = params.target;
    const float range = params.range;

    for (int i = 0; i < numSamples; ++i)
    {
        float sumOfSquares = 0.0f;

        for (int c = 0; c < numChannels; ++c)
        {
            const float x = detectorSample (channels[c][i]);
            sumOfSquares += x * x;
        }

        float r = std::sqrt (sumOfSquares / channelCount);

        // Samples near the top of the float range overflow the sum; treat them like bad samples.
        if (! std::isfinite (r))
            r = 0.0f;

        const float envCoeff = r > envelope ? coeffs.attack : coeffs.release;
        envelope = r + envCoeff * (envelope - r);

        const float level = gainToDb (envelope + envelopeOffset, levelFloorDb);
        // With Target -18, Range 12 and a level of -50: distance clamps 32 to 12, weight is 8/24,
        // and the desired gain is 4 dB.
        const float distance = clampTo (target - level, -range, range);
        const float weight = clampTo ((level + fadeOffsetDb) / fadeWidthDb, 0.0f, 1.0f);
        const float desired = weight * distance;

        const float gainCoeff = gainDb > desired ? coeffs.down : coeffs.up;
        gainDb = desired + gainCoeff * (gainDb - desired);

        const float g = dbToGain (gainDb);
        const float og = outputGain.getNextValue();
        const float p = powerRamp.getNextValue();

        for (int c = 0; c < numChannels; ++c)
        {
            const float x = channels[c][i];
            // y = x + p(g·og·x − x): p 0 leaves x, p 1 gives g·og·x, and non-finite input passes
            // through unchanged.
            const float y = std::isfinite (x) ? (g * x * og - x) * p + x : x;
            channels[c][i] = y;

            // Only channels 0 and 1 are metered.
            if (c == 0)
            {
                peakInLeft = std::max (peakInLeft, meterScale (x));
                peakOutLeft = std::max (peakOutLeft, meterScale (y));
            }
            else if (c == 1)
            {
                peakInRight = std::max (peakInRight, meterScale (x));
                peakOutRight = std::max (peakOutRight, meterScale (y));
            }
        }
    }

    publish (peakInLeft, peakOutLeft, peakInRight, peakOutRight);
}
} // namespace tolvane
