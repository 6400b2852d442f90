/*
 * Derives the rider's smoothing coefficients from Speed, converts between gain and dB and to the
 * meter scale, and keeps the state that process() relies on: prepare resets it, setRampTargets
 * runs at the start of each block and publish at its end.
 */
#include "RiderCore.h"

#include "FastMath.h"
#include "HotPath.h"

#include <algorithm>
#include <cmath>

namespace tolvane
{
namespace
{
    constexpr float meterSilence = 0.000001f;

    inline float coefficientFor (float timeMs, float sampleRate) noexcept
    {
        // n is the time constant in samples and the coefficient is exp(-1/n); at 44.1 kHz, 70 ms
        // gives n 3087 and about 0.99968. At one sample or less it stays at exp(-1).
        const float n = sampleRate * timeMs * 0.001f;
        return n > 1.0f ? std::exp (-1.0f / n) : std::exp (-1.0f);
    }
} // namespace

RiderCoefficients RiderCoefficients::fromSpeed (float speed, double sampleRate) noexcept
{
    // s runs from 1 at Speed 0 to 0 at Speed 100, so the up/down/release/attack times move
    // linearly from 120/18/55/6 ms to 1500/260/340/70 ms.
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

float RiderCore::gainToDb (float x, float floorDb) noexcept
{
    // Catches zero, negatives and NaN.
    if (! (x > 0.0f))
        return floorDb;

    return std::max (20.0f * std::log10 (x), floorDb);
}

float RiderCore::dbToGain (float db) noexcept
{
    // -100 dB and below give exactly 0.
    return db > -100.0f ? std::pow (10.0f, 0.05f * db) : 0.0f;
}

TOLVANE_HOT float RiderCore::meterScale (float v) noexcept
{
    // A non-finite sample would otherwise stick in the peak-hold meters for ever.
    if (! std::isfinite (v))
        return 0.0f;

    const float mag = std::abs (v);

    // -60 dB maps to 0 and +3 dB to 1; -18 dB gives 42/63, about 0.67.
    if (mag <= meterSilence)
        return 0.0f;

    // The library's log10 would bring its own code and tables into every block.
    return clampTo ((fastmath::decibels (mag) + 60.0f) / 63.0f, 0.0f, 1.0f);
}

void RiderCore::prepare (double sampleRate, float outputDb, float power) noexcept
{
    currentSampleRate = sampleRate;
    envelope = 0.0f;
    gainDb = 0.0f;
    published.currentAdjustmentDb = 0.0f;

    // reset copies target into current, so it comes before jumping the ramp to the new value.
    outputGain.reset (sampleRate, outputRampSeconds);
    outputGain.setCurrentAndTargetValue (dbToGain (outputDb));

    powerRamp.reset (sampleRate, powerRampSeconds);
    powerRamp.setCurrentAndTargetValue (isOn (power) ? 1.0f : 0.0f);
}

TOLVANE_HOT bool RiderCore::clearOutputOnlyChannels (float* const* channels, int numInputs, int numOutputs, int numSamples) noexcept
{
    // A negative count clears nothing.
    const int length = std::max (numSamples, 0);

    for (int ch = std::max (numInputs, 0); ch < numOutputs; ++ch)
        std::fill (channels[ch], channels[ch] + length, 0.0f);

    return numInputs > 0;
}

TOLVANE_HOT void RiderCore::setRampTargets (const RiderParams& params) noexcept
{
    // Output rarely moves; its factor is worked out again only when it does.
    if (params.output != lastOutputDb)
    {
        lastOutputDb = params.output;
        lastOutputGain = dbToGain (params.output);
    }

    // A repeated gain is ignored by LinearRamp's near-equality check, so an unchanged Output never
    // restarts its ramp.
    outputGain.setTargetValue (lastOutputGain);
    powerRamp.setTargetValue (isOn (params.power) ? 1.0f : 0.0f);
}

TOLVANE_HOT void RiderCore::publish (float inLeft, float outLeft, float inRight, float outRight) noexcept
{
    // The decay is applied per block, so meters fall faster with smaller blocks; e.g. a held 0.8
    // with a block peak of 0.5 gives 0.72.
    published.inputMeterLeft = std::max (published.inputMeterLeft * meterDecay, inLeft);
    published.outputMeterLeft = std::max (published.outputMeterLeft * meterDecay, outLeft);
    published.inputMeterRight = std::max (published.inputMeterRight * meterDecay, inRight);
    published.outputMeterRight = std::max (published.outputMeterRight * meterDecay, outRight);
    published.currentAdjustmentDb = gainDb;
}
} // namespace tolvane
