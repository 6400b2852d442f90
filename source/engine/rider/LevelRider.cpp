#include "LevelRider.h"

#include "FastMath.h"
#include "HotPath.h"

#include <algorithm>
#include <cmath>

#if defined(__GNUC__)
    #define TOLVANE_INLINE inline __attribute__ ((always_inline))
#else
    #define TOLVANE_INLINE inline
#endif

// On x86-64 Linux with GCC the block is built for AVX-512, AVX2 and the baseline, and an
// instance picks the build its processor runs when it is made. Each build calls its own passes
// directly: a block makes no call through the PLT, as ifunc dispatch would.
#if defined(__GNUC__) && ! defined(__clang__) && defined(__x86_64__) && defined(__linux__)
    #define TOLVANE_ISA_VARIANTS 1
    // Each build's code lies together in a section of its own. The AVX2 build, the one most
    // machines run, lies among the hot code, beside what calls it.
    #define TOLVANE_BUILD_OF(isa) __attribute__ ((noinline, section (".text.tolvane_" isa)))
    #define TOLVANE_HOT_BUILD_OF(isa) __attribute__ ((noinline, hot, section (".text.hot.tolvane_" isa)))
#else
    #define TOLVANE_ISA_VARIANTS 0
#endif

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

    /** A ramp on its way, which it is only for a moment after Output or Power moves: out of
        the way of the blocks where it holds still. */
#if defined(__GNUC__)
    __attribute__ ((noinline, cold))
#endif
    void fillMovingRamp (LinearRamp& ramp, float* out, int n) noexcept
    {
        for (int i = 0; i < n; ++i)
            out[i] = ramp.getNextValue();
    }

    TOLVANE_INLINE void fillRamp (LinearRamp& ramp, float* out, int n) noexcept
    {
        if (ramp.isSmoothing())
            fillMovingRamp (ramp, out, n);
        else
            std::fill (out, out + n, ramp.getTargetValue());
    }

    /** RMS over the channels, summed in channel order as the literal form does. */
    TOLVANE_INLINE void detectPass (const float* const* channels, int numChannels, int offset, int n, float* __restrict level) noexcept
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

    /** n rounded up to whole groups of 8. The passes over the engine's own scratch run on to
        there, into room the scratch has and nothing reads, so that no loop remainder is built
        and run: less code for a block to bring in. */
    inline int wholeGroups (int n) noexcept
    {
        return (n + 7) & ~7;
    }

    /** From the envelope to the desired correction in dB. */
    TOLVANE_INLINE void desiredPass (float* __restrict level, int n, float target, float range) noexcept
    {
        n = wholeGroups (n);

        for (int i = 0; i < n; ++i)
        {
            const float db = fastmath::decibels (level[i] + RiderCore::envelopeOffset);
            const float l = db < RiderCore::levelFloorDb ? RiderCore::levelFloorDb : db;
            const float distance = RiderCore::clampTo (target - l, -range, range);
            const float weight = RiderCore::clampTo ((l + RiderCore::fadeOffsetDb) / RiderCore::fadeWidthDb, 0.0f, 1.0f);
            level[i] = weight * distance;
        }
    }

    TOLVANE_INLINE void gainFactorPass (float* __restrict g, int n) noexcept
    {
        n = wholeGroups (n);

        for (int i = 0; i < n; ++i)
            g[i] = g[i] > -100.0f ? fastmath::pow10 (0.05f * g[i]) : 0.0f;
    }

    /** The dry/processed cross-fade; non-finite samples pass as they came. */
    TOLVANE_INLINE void applyPass (float* __restrict x, int n, const float* __restrict g, const float* __restrict og, const float* __restrict p) noexcept
    {
        for (int i = 0; i < n; ++i)
        {
            const float xi = x[i];
            const float y = (g[i] * xi * og[i] - xi) * p[i] + xi;
            x[i] = (xi - xi) == 0.0f ? y : xi;
        }
    }

    /** The same, keeping the largest input and output magnitudes for the meters. */
    TOLVANE_INLINE void applyMeteredPass (float* __restrict x, int n, const float* __restrict g, const float* __restrict og, const float* __restrict p, std::int32_t& peakIn, std::int32_t& peakOut) noexcept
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

// One set of passes for each build, out of line so that both call sites of a pass share its code.
#define TOLVANE_DEFINE_PASSES(Name, attributes)                                                                                                              \
    struct Name                                                                                                                                              \
    {                                                                                                                                                        \
        attributes static void detect (const float* const* c, int numChannels, int offset, int n, float* level) noexcept                                     \
        {                                                                                                                                                    \
            detectPass (c, numChannels, offset, n, level);                                                                                                   \
        }                                                                                                                                                    \
        attributes static void desired (float* level, int n, float target, float range) noexcept { desiredPass (level, n, target, range); }                  \
        attributes static void gainFactor (float* g, int n) noexcept { gainFactorPass (g, n); }                                                              \
        attributes static void applyPlain (float* x, int n, const float* g, const float* og, const float* p) noexcept { applyPass (x, n, g, og, p); }        \
        attributes static void applyMetered (float* x, int n, const float* g, const float* og, const float* p, std::int32_t& in, std::int32_t& out) noexcept \
        {                                                                                                                                                    \
            applyMeteredPass (x, n, g, og, p, in, out);                                                                                                      \
        }                                                                                                                                                    \
    };

#if TOLVANE_ISA_VARIANTS
    TOLVANE_DEFINE_PASSES (BaselinePasses, TOLVANE_BUILD_OF ("baseline"))
    TOLVANE_DEFINE_PASSES (Avx2Passes, TOLVANE_HOT_BUILD_OF ("avx2") __attribute__ ((target ("avx2"))))
    TOLVANE_DEFINE_PASSES (Avx512Passes, TOLVANE_BUILD_OF ("avx512") __attribute__ ((target ("avx512f"))))
#elif defined(__GNUC__)
    TOLVANE_DEFINE_PASSES (BaselinePasses, __attribute__ ((noinline, hot)))
#else
    TOLVANE_DEFINE_PASSES (BaselinePasses, )
#endif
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

template <typename Passes>
TOLVANE_INLINE void LevelRider::apply (float* const* channels, int numChannels, const Stretch& s, Peaks& peaks) noexcept
{
    const int n = s.length;
    Passes::gainFactor (gain.data(), n);
    fillRamp (outputGain, outputRamp.data(), n);
    fillRamp (powerRamp, powerShare.data(), n);

    for (int c = 0; c < numChannels; ++c)
    {
        float* x = channels[c] + s.offset;

        if (c == 0)
            Passes::applyMetered (x, n, gain.data(), outputRamp.data(), powerShare.data(), peaks.inLeft, peaks.outLeft);
        else if (c == 1)
            Passes::applyMetered (x, n, gain.data(), outputRamp.data(), powerShare.data(), peaks.inRight, peaks.outRight);
        else
            Passes::applyPlain (x, n, gain.data(), outputRamp.data(), powerShare.data());
    }
}

template <typename Passes>
TOLVANE_INLINE void LevelRider::processWith (float* const* channels, int numChannels, int numSamples, const RiderParams& params) noexcept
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
        Passes::detect (channels, numChannels, current->offset, current->length, current->level.data());

        for (int i = 0; i < current->length; ++i)
            current->level[(size_t) i] = env = envelopeStep (env, current->level[(size_t) i], coeffs);

        Passes::desired (current->level.data(), current->length, params.target, params.range);
    }

    for (int offset = 0; offset < numSamples; offset += step)
    {
        next->offset = offset + step;
        next->length = std::max (0, std::min (step, numSamples - next->offset));

        if (next->length > 0)
            Passes::detect (channels, numChannels, next->offset, next->length, next->level.data());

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
            Passes::desired (next->level.data(), next->length, params.target, params.range);

        apply<Passes> (channels, numChannels, *current, peaks);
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

LevelRider::Isa LevelRider::detectIsa() noexcept
{
#if TOLVANE_ISA_VARIANTS
    __builtin_cpu_init();

    if (__builtin_cpu_supports ("avx512f"))
        return Isa::avx512;

    if (__builtin_cpu_supports ("avx2"))
        return Isa::avx2;
#endif
    return Isa::baseline;
}

#if TOLVANE_ISA_VARIANTS
TOLVANE_BUILD_OF ("baseline")
#else
TOLVANE_HOT
#endif
void LevelRider::processBaseline (float* const* channels, int numChannels, int numSamples, const RiderParams& params) noexcept
{
    processWith<BaselinePasses> (channels, numChannels, numSamples, params);
}

#if TOLVANE_ISA_VARIANTS
TOLVANE_HOT_BUILD_OF ("avx2")
void LevelRider::processAvx2 (float* const* channels, int numChannels, int numSamples, const RiderParams& params) noexcept
{
    processWith<Avx2Passes> (channels, numChannels, numSamples, params);
}

TOLVANE_BUILD_OF ("avx512")
void LevelRider::processAvx512 (float* const* channels, int numChannels, int numSamples, const RiderParams& params) noexcept
{
    processWith<Avx512Passes> (channels, numChannels, numSamples, params);
}
#endif

TOLVANE_HOT void LevelRider::process (float* const* channels, int numChannels, int numSamples, const RiderParams& params) noexcept
{
#if TOLVANE_ISA_VARIANTS
    if (isa == Isa::avx512)
        return processAvx512 (channels, numChannels, numSamples, params);

    if (isa == Isa::avx2)
        return processAvx2 (channels, numChannels, numSamples, params);
#endif
    processBaseline (channels, numChannels, numSamples, params);
}
} // namespace tolvane
