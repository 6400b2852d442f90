/*
 * Rides a multichannel signal's level toward a target in short stretches. Each sample's level
 * across channels goes through an attack/release envelope, becomes a desired gain in decibels
 * (limited to plus or minus the range and faded out at low levels), and is smoothed again by
 * separate up and down rates. The linear gain times the output ramp is then cross-faded with the
 * dry signal by the power share. process keeps two stretch buffers, so detection of the next
 * stretch runs beside the gain of the current one. The envelope and gain carry over between
 * blocks, and the peaks of the first two channels go out as meter values.
 */
#include "LevelRider.h"

#include "FastMath.h"

#include <algorithm>
#include <cmath>

namespace tolvane
{
namespace
{
    inline float clampTo (float v, float lo, float hi) noexcept
    {
        return v < lo ? lo : (hi < v ? hi : v);
    }

    // x - x is 0 for every finite x and NaN otherwise; unlike std::isfinite it vectorises.
    // The detector ignores non-finite samples so one bad sample cannot freeze the rider.
    inline float finiteOrZero (float x) noexcept
    {
        return (x - x) == 0.0f ? x : 0.0f;
    }

    /** |v| as an ordered bit pattern, with non-finite values as 0: peaks can then be taken
        with integer maxima, which vectorise where NaN-aware float maxima do not. */
    inline std::int32_t magnitudeBits (float v) noexcept
    {
        const std::int32_t bits = fastmath::bitsOf (v) & 0x7fffffff;
        return bits < 0x7f800000 ? bits : 0;
    }

    // With no smoothing left the ramp is not advanced, just copied at its target.
    void fillRamp (LinearRamp& ramp, float* out, int n) noexcept
    {
        if (! ramp.isSmoothing())
        {
            std::fill (out, out + n, ramp.getTargetValue());
            return;
        }

        for (int i = 0; i < n; ++i)
            out[i] = ramp.getNextValue();
    }

    inline float envelopeStep (float env, float r, const RiderCoefficients& c) noexcept
    {
        // A one-pole step: a = 0 jumps to r and a = 1 holds. With env 0, r 1 and attack 0.9, the
        // result is 0.1.
        const float a = r > env ? c.attack : c.release;
        return r + a * (env - r);
    }

    inline float gainStep (float gainDb, float desired, const RiderCoefficients& c) noexcept
    {
        // The down rate applies while the gain is above its goal, the up rate while it is below.
        const float a = gainDb > desired ? c.down : c.up;
        return desired + a * (gainDb - desired);
    }
} // namespace

bool LevelRider::processBlock (float* const* channels, int numInputs, int numOutputs, int numSamples, const RiderParams& params) noexcept
{
    // A failure here leaves the block unprocessed; negative sample counts below are treated as 0.
    if (! clearOutputOnlyChannels (channels, numInputs, numOutputs, numSamples))
        return false;

    process (channels, numInputs, std::max (numSamples, 0), params);
    return true;
}

const RiderCoefficients& LevelRider::coefficientsFor (float speed) noexcept
{
    // Coefficients are recomputed only when the speed or the sample rate differs exactly from the
    // cached ones.
    if (speed != cachedSpeed || currentSampleRate != cachedRate)
    {
        cachedCoefficients = RiderCoefficients::fromSpeed (speed, currentSampleRate);
        cachedSpeed = speed;
        cachedRate = currentSampleRate;
    }

    return cachedCoefficients;
}

void LevelRider::detect (float* const* channels, int numChannels, Stretch& s) const noexcept
{
    float* __restrict level = s.level.data();
    const int n = s.length;
    std::fill (level, level + n, 0.0f);

    // Summed in channel order, as the literal form does.
    for (int c = 0; c < numChannels; ++c)
    {
        const float* __restrict x = channels[c] + s.offset;

        for (int i = 0; i < n; ++i)
        {
            const float a = finiteOrZero (x[i]);
            level[i] = level[i] + a * a;
        }
    }

    const float channelCount = (float) numChannels;

    // RMS across channels for each sample, not over time. With zero channels the 0/0 comes out NaN
    // and is turned into 0.
    for (int i = 0; i < n; ++i)
        level[i] = finiteOrZero (std::sqrt (level[i] / channelCount));
}

void LevelRider::desiredGain (Stretch& s, const RiderParams& params) const noexcept
{
    float* __restrict level = s.level.data();
    const float target = params.target;
    const float range = params.range;

    for (int i = 0; i < s.length; ++i)
    {
        const float db = fastmath::decibels (level[i] + envelopeOffset);
        const float l = db < levelFloorDb ? levelFloorDb : db;
        const float distance = clampTo (target - l, -range, range);
        const float weight = clampTo ((l + fadeOffsetDb) / fadeWidthDb, 0.0f, 1.0f);
        // The level buffer is overwritten with the desired gain in dB. The weight is 0 up to
        // -fadeOffsetDb and reaches 1 fadeWidthDb above it, so quiet passages are left alone.
        level[i] = weight * distance;
    }
}

void LevelRider::apply (float* const* channels, int numChannels, const Stretch& s, Peaks& peaks) noexcept
{
    const int n = s.length;
    float* __restrict g = gain.data();
    float* __restrict og = outputRamp.data();
    float* __restrict p = powerShare.data();

    for (int i = 0; i < n; ++i)
        g[i] = g[i] > -100.0f ? fastmath::pow10 (0.05f * g[i]) : 0.0f;

    fillRamp (outputGain, og, n);
    fillRamp (powerRamp, p, n);

    // The dry/processed cross-fade; non-finite samples pass as they came.
    for (int c = 0; c < numChannels; ++c)
    {
        float* __restrict x = channels[c] + s.offset;

        if (c >= 2)
        {
            for (int i = 0; i < n; ++i)
            {
                const float xi = x[i];
                // A share of 0 leaves x dry; a share of 1 gives g * og * x.
                const float y = (g[i] * xi * og[i] - xi) * p[i] + xi;
                x[i] = (xi - xi) == 0.0f ? y : xi;
            }

            continue;
        }

        std::int32_t peakIn = c == 0 ? peaks.inLeft : peaks.inRight;
        std::int32_t peakOut = c == 0 ? peaks.outLeft : peaks.outRight;

        for (int i = 0; i < n; ++i)
        {
            const float xi = x[i];
            const float y = (g[i] * xi * og[i] - xi) * p[i] + xi;
            const float out = (xi - xi) == 0.0f ? y : xi;
            x[i] = out;

            // Non-negative floats order like their bit patterns, so integer maxima give the peak
            // magnitudes.
            const std::int32_t in = magnitudeBits (xi);
            const std::int32_t o = magnitudeBits (out);
            peakIn = in > peakIn ? in : peakIn;
            peakOut = o > peakOut ? o : peakOut;
        }

        (c == 0 ? peaks.inLeft : peaks.inRight) = peakIn;
        (c == 0 ? peaks.outLeft : peaks.outRight) = peakOut;
    }
}

void LevelRider::process (float* const* channels, int numChannels, int numSamples, const RiderParams& params) noexcept
{
    const auto& coeffs = coefficientsFor (params.speed);
    setRampTargets (params);

    Peaks peaks;
    float env = envelope;
    float gDb = gainDb;

    auto* current = &stretches[0];
    auto* next = &stretches[1];

    // The first stretch is run through detection, envelope and desired gain before the loop, which
    // then always finds current ready.
    if (numSamples > 0)
    {
        current->offset = 0;
        current->length = std::min (stretch, numSamples);
        detect (channels, numChannels, *current);

        for (int i = 0; i < current->length; ++i)
            current->level[(size_t) i] = env = envelopeStep (env, current->level[(size_t) i], coeffs);

        desiredGain (*current, params);
    }

    for (int offset = 0; offset < numSamples; offset += stretch)
    {
        next->offset = offset + stretch;
        // For example, with a stretch of 64 and 100 samples, next covers 64 to 99 (36 samples),
        // then 100 onward with length 0, which ends the work.
        next->length = std::max (0, std::min (stretch, numSamples - next->offset));

        if (next->length > 0)
            detect (channels, numChannels, *next);

        // The gain of this stretch and the envelope of the next, side by side.
        const float* __restrict desired = current->level.data();
        float* __restrict nextLevel = next->level.data();
        float* __restrict g = gain.data();
        // Samples present in both stretches; the two tail loops finish whichever is longer,
        // keeping each filter in sample order.
        const int both = std::min (current->length, next->length);
        int i = 0;

        for (; i < both; ++i)
        {
            g[i] = gDb = gainStep (gDb, desired[i], coeffs);
            nextLevel[i] = env = envelopeStep (env, nextLevel[i], coeffs);
        }

        for (int k = i; k < current->length; ++k)
            g[k] = gDb = gainStep (gDb, desired[k], coeffs);

        for (int k = i; k < next->length; ++k)
            nextLevel[k] = env = envelopeStep (env, nextLevel[k], coeffs);

        if (next->length > 0)
            desiredGain (*next, params);

        // Applied only after the next stretch was detected, on other samples, so detection always
        // reads unprocessed input.
        apply (channels, numChannels, *current, peaks);
        std::swap (current, next);
    }

    // Carried into the next block so the envelope and the gain continue without a jump.
    envelope = env;
    gainDb = gDb;

    // The meter scale only grows with the level, so converting each block peak once gives
    // exactly the largest per-sample meter value.
    publish (meterScale (fastmath::floatOf (peaks.inLeft)),
             meterScale (fastmath::floatOf (peaks.outLeft)),
             meterScale (fastmath::floatOf (peaks.inRight)),
             meterScale (fastmath::floatOf (peaks.outRight)));
}
} // namespace tolvane
