#include "LevelRider.h"

#include <algorithm>
#include <cmath>

namespace tolvane
{
namespace
{
    constexpr float levelFloorDb = -72.0f;
    constexpr float envelopeOffset = 0.000001f;
    constexpr float fadeOffsetDb = 58.0f; // the correction fades in from -58 dB
    constexpr float fadeWidthDb = 24.0f;
    constexpr float meterSilence = 0.000001f;

    inline float clampTo (float v, float lo, float hi) noexcept
    {
        return v < lo ? lo : (hi < v ? hi : v);
    }

    inline float coefficientFor (float timeMs, float sampleRate) noexcept
    {
        const float n = sampleRate * timeMs * 0.001f;
        return n > 1.0f ? std::exp (-1.0f / n) : std::exp (-1.0f);
    }

    // The detector ignores non-finite samples so one bad sample cannot freeze the rider.
    inline float detectorSample (float x) noexcept
    {
        return std::isfinite (x) ? x : 0.0f;
    }
} // namespace

RiderCoefficients RiderCoefficients::fromSpeed (float speed, double sampleRate) noexcept
{
    const float s = 1.0f - 0.01f * speed;
    const float tUp = 1500.0f - 1380.0f * s;
    const float tDown = 260.0f - 242.0f * s;
    const float tRelease = 340.0f - 285.0f * s;
    const float tAttack = 70.0f - 64.0f * s;
    const float sr = (float) sampleRate;

    RiderCoefficients c;
    c.up = coefficientFor (tUp, sr);
    c.down = coefficientFor (tDown, sr);
    c.release = coefficientFor (tRelease, sr);
    c.attack = coefficientFor (tAttack, sr);
    return c;
}

float LevelRider::gainToDb (float x, float floorDb) noexcept
{
    if (! (x > 0.0f))
        return floorDb;

    return std::max (20.0f * std::log10 (x), floorDb);
}

float LevelRider::dbToGain (float db) noexcept
{
    return db > -100.0f ? std::pow (10.0f, 0.05f * db) : 0.0f;
}

float LevelRider::meterScale (float v) noexcept
{
    // A non-finite sample would otherwise stick in the peak-hold meters for ever.
    if (! std::isfinite (v))
        return 0.0f;

    const float mag = std::abs (v);

    if (mag <= meterSilence)
        return 0.0f;

    return clampTo ((20.0f * std::log10 (mag) + 60.0f) / 63.0f, 0.0f, 1.0f);
}

void LevelRider::prepare (double sampleRate, float outputDb, float power) noexcept
{
    currentSampleRate = sampleRate;
    envelope = 0.0f;
    gainDb = 0.0f;
    published.currentAdjustmentDb = 0.0f;

    outputGain.reset (sampleRate, outputRampSeconds);
    outputGain.setCurrentAndTargetValue (dbToGain (outputDb));

    powerRamp.reset (sampleRate, powerRampSeconds);
    powerRamp.setCurrentAndTargetValue (isOn (power) ? 1.0f : 0.0f);
}

bool LevelRider::processBlock (float* const* channels, int numInputs, int numOutputs, int numSamples, const RiderParams& params) noexcept
{
    const int length = std::max (numSamples, 0);

    for (int ch = std::max (numInputs, 0); ch < numOutputs; ++ch)
        std::fill (channels[ch], channels[ch] + length, 0.0f);

    if (numInputs <= 0)
        return false;

    process (channels, numInputs, length, params);
    return true;
}

void LevelRider::process (float* const* channels, int numChannels, int numSamples, const RiderParams& params) noexcept
{
    const auto coeffs = RiderCoefficients::fromSpeed (params.speed, currentSampleRate);

    outputGain.setTargetValue (dbToGain (params.output));
    powerRamp.setTargetValue (isOn (params.power) ? 1.0f : 0.0f);

    float peakInLeft = 0.0f, peakOutLeft = 0.0f, peakInRight = 0.0f, peakOutRight = 0.0f;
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
            const float y = std::isfinite (x) ? (g * x * og - x) * p + x : x;
            channels[c][i] = y;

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

    published.inputMeterLeft = std::max (published.inputMeterLeft * meterDecay, peakInLeft);
    published.outputMeterLeft = std::max (published.outputMeterLeft * meterDecay, peakOutLeft);
    published.inputMeterRight = std::max (published.inputMeterRight * meterDecay, peakInRight);
    published.outputMeterRight = std::max (published.outputMeterRight * meterDecay, peakOutRight);
    published.currentAdjustmentDb = gainDb;
}
} // namespace tolvane
