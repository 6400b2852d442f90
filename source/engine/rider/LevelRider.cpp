#include "LevelRider.h"

#include "FastMath.h"

#include <algorithm>
#include <cmath>

namespace tolvane
{
namespace
{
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

// The vector passes are built twice on x86-64 Linux, for AVX2 and for the baseline, and the
// loader picks the one the processor can run.
#if defined(__GNUC__) && ! defined(__clang__) && defined(__x86_64__) && defined(__linux__) && ! defined(TOLVANE_NO_TARGET_CLONES)
    #define TOLVANE_VECTOR_CLONES __attribute__ ((target_clones ("avx512f", "avx2", "default")))
#else
    #define TOLVANE_VECTOR_CLONES
#endif

    /** RMS over the channels, summed in channel order as the literal form does. */
    TOLVANE_VECTOR_CLONES void detectPass (const float* const* channels, int numChannels, int offset, int n, float* __restrict level) noexcept
    {
        if (numChannels == 2)
        {
            const float* __restrict x0 = channels[0] + offset;
            const float* __restrict x1 = channels[1] + offset;

            // 0 + a*a is a*a, and halving is exact, so this is the literal sum and division.
            for (int i = 0; i < n; ++i)
            {
                const float a = finiteOrZero (x0[i]), b = finiteOrZero (x1[i]);
                level[i] = finiteOrZero (std::sqrt ((a * a + b * b) * 0.5f));
            }

            return;
        }

        if (numChannels == 1)
        {
            const float* __restrict x0 = channels[0] + offset;

            for (int i = 0; i < n; ++i)
            {
                const float a = finiteOrZero (x0[i]);
                level[i] = finiteOrZero (std::sqrt (a * a));
            }

            return;
        }

        std::fill (level, level + n, 0.0f);

        for (int c = 0; c < numChannels; ++c)
        {
            const float* __restrict x = channels[c] + offset;

            for (int i = 0; i < n; ++i)
            {
                const float a = finiteOrZero (x[i]);
                level[i] = level[i] + a * a;
            }
        }

        const float channelCount = (float) numChannels;

        for (int i = 0; i < n; ++i)
            level[i] = finiteOrZero (std::sqrt (level[i] / channelCount));
    }

    /** From the envelope to the desired correction in dB. */
    TOLVANE_VECTOR_CLONES void desiredPass (float* __restrict level, int n, float target, float range) noexcept
    {
        for (int i = 0; i < n; ++i)
        {
            const float db = fastmath::decibels (level[i] + RiderCore::envelopeOffset);
            const float l = db < RiderCore::levelFloorDb ? RiderCore::levelFloorDb : db;
            const float distance = RiderCore::clampTo (target - l, -range, range);
            const float weight = RiderCore::clampTo ((l + RiderCore::fadeOffsetDb) / RiderCore::fadeWidthDb, 0.0f, 1.0f);
            level[i] = weight * distance;
        }
    }

    TOLVANE_VECTOR_CLONES void gainFactorPass (float* __restrict g, int n) noexcept
    {
        for (int i = 0; i < n; ++i)
            g[i] = g[i] > -100.0f ? fastmath::pow10 (0.05f * g[i]) : 0.0f;
    }

    /** The dry/processed cross-fade; non-finite samples pass as they came. */
    TOLVANE_VECTOR_CLONES void applyPass (float* __restrict x, int n, const float* __restrict g, const float* __restrict og, const float* __restrict p) noexcept
    {
        for (int i = 0; i < n; ++i)
        {
            const float xi = x[i];
            const float y = (g[i] * xi * og[i] - xi) * p[i] + xi;
            x[i] = (xi - xi) == 0.0f ? y : xi;
        }
    }

    /** The same, keeping the largest input and output magnitudes for the meters. */
    TOLVANE_VECTOR_CLONES void applyMeteredPass (float* __restrict x, int n, const float* __restrict g, const float* __restrict og, const float* __restrict p, std::int32_t& peakIn, std::int32_t& peakOut) noexcept
    {
        std::int32_t in = peakIn, out = peakOut;

        for (int i = 0; i < n; ++i)
        {
            const float xi = x[i];
            const float y = (g[i] * xi * og[i] - xi) * p[i] + xi;
            const float yi = (xi - xi) == 0.0f ? y : xi;
            x[i] = yi;

            const std::int32_t a = magnitudeBits (xi);
            const std::int32_t b = magnitudeBits (yi);
            in = a > in ? a : in;
            out = b > out ? b : out;
        }

        peakIn = in;
        peakOut = out;
    }

    inline float envelopeStep (float env, float r, const RiderCoefficients& c) noexcept
    {
        const float a = r > env ? c.attack : c.release;
        return r + a * (env - r);
    }

    inline float gainStep (float gainDb, float desired, const RiderCoefficients& c) noexcept
    {
        const float a = gainDb > desired ? c.down : c.up;
        return desired + a * (gainDb - desired);
    }
} // namespace

const RiderCoefficients& LevelRider::coefficientsFor (float speed) noexcept
{
    if (speed != cachedSpeed || currentSampleRate != cachedRate)
    {
        cachedCoefficients = RiderCoefficients::fromSpeed (speed, currentSampleRate);
        cachedSpeed = speed;
        cachedRate = currentSampleRate;
    }

    return cachedCoefficients;
}

void LevelRider::apply (float* const* channels, int numChannels, const Stretch& s, Peaks& peaks) noexcept
{
    const int n = s.length;
    gainFactorPass (gain.data(), n);
    fillRamp (outputGain, outputRamp.data(), n);
    fillRamp (powerRamp, powerShare.data(), n);

    for (int c = 0; c < numChannels; ++c)
    {
        float* x = channels[c] + s.offset;

        if (c == 0)
            applyMeteredPass (x, n, gain.data(), outputRamp.data(), powerShare.data(), peaks.inLeft, peaks.outLeft);
        else if (c == 1)
            applyMeteredPass (x, n, gain.data(), outputRamp.data(), powerShare.data(), peaks.inRight, peaks.outRight);
        else
            applyPass (x, n, gain.data(), outputRamp.data(), powerShare.data());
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

    // Short blocks in shorter stretches, so that even they have two recursions to interleave.
    const int step = numSamples <= 2 * stretch ? stretch / 2 : stretch;

    if (numSamples > 0)
    {
        current->offset = 0;
        current->length = std::min (step, numSamples);
        detectPass (channels, numChannels, current->offset, current->length, current->level.data());

        for (int i = 0; i < current->length; ++i)
            current->level[(size_t) i] = env = envelopeStep (env, current->level[(size_t) i], coeffs);

        desiredPass (current->level.data(), current->length, params.target, params.range);
    }

    for (int offset = 0; offset < numSamples; offset += step)
    {
        next->offset = offset + step;
        next->length = std::max (0, std::min (step, numSamples - next->offset));

        if (next->length > 0)
            detectPass (channels, numChannels, next->offset, next->length, next->level.data());

        // The gain of this stretch and the envelope of the next, side by side.
        const float* __restrict desired = current->level.data();
        float* __restrict nextLevel = next->level.data();
        float* __restrict g = gain.data();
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
            desiredPass (next->level.data(), next->length, params.target, params.range);

        apply (channels, numChannels, *current, peaks);
        std::swap (current, next);
    }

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
