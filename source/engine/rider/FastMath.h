#pragma once

#include <cstdint>
#include <cstring>

// Logarithm and exponential in plain float arithmetic that the compiler can vectorise; libm's
// scalar calls cannot be. Range reduction with a split ln 2 and minimax polynomials keep the
// error within about one unit in the last place over the ranges the rider uses.
namespace tolvane::fastmath
{
inline std::int32_t bitsOf (float f) noexcept
{
    std::int32_t i;
    std::memcpy (&i, &f, sizeof (i));
    return i;
}

inline float floatOf (std::int32_t i) noexcept
{
    float f;
    std::memcpy (&f, &i, sizeof (f));
    return f;
}

constexpr float ln2High = 0.693359375f;
constexpr float ln2Low = -2.12194440e-4f;

/** Natural logarithm of a positive, finite, normal x. */
inline float ln (float x) noexcept
{
    const std::int32_t bits = bitsOf (x);
    std::int32_t exponent = ((bits >> 23) & 0xff) - 126;
    float m = floatOf ((bits & 0x007fffff) | 0x3f000000); // [0.5, 1)

    // Centre the mantissa on 1: [sqrt(0.5), sqrt(2)).
    const bool low = m < 0.707106781186547524f;
    exponent = low ? exponent - 1 : exponent;
    m = low ? (m + m) - 1.0f : m - 1.0f;

    // Estrin's scheme: the same polynomial in a shallower tree, so that vector lanes wait less.
    const float z = m * m;
    const float z2 = z * z;
    const float p01 = 3.3333331174e-1f + -2.4999993993e-1f * m;
    const float p23 = 2.0000714765e-1f + -1.6668057665e-1f * m;
    const float p45 = 1.4249322787e-1f + -1.2420140846e-1f * m;
    const float p67 = 1.1676998740e-1f + -1.1514610310e-1f * m;
    const float q0 = p01 + p23 * z;
    const float q1 = p45 + p67 * z;
    float y = (q0 + q1 * z2) + 7.0376836292e-2f * (z2 * z2);
    y = y * m * z;

    const float e = (float) exponent;
    y = y + ln2Low * e;
    y = y - 0.5f * z;
    return (m + y) + ln2High * e;
}

/** e to the x, for |x| up to about 80. */
inline float exp (float x) noexcept
{
    x = x < -80.0f ? -80.0f : (x > 80.0f ? 80.0f : x);

    // Round x / ln 2 to the nearest integer without a libm call: 1.5 * 2^23 pushes the
    // fraction out of the mantissa.
    constexpr float roundingShift = 12582912.0f;
    const float n = (x * 1.44269504088896341f + roundingShift) - roundingShift;

    float r = x - n * ln2High;
    r = r - n * ln2Low;

    const float z = r * r;
    const float p01 = 5.0000001201e-1f + 1.6666665459e-1f * r;
    const float p23 = 4.1665795894e-2f + 8.3334519073e-3f * r;
    const float p45 = 1.3981999507e-3f + 1.9875691500e-4f * r;
    float y = p01 + (p23 + p45 * z) * z;
    y = (y * z + r) + 1.0f;

    return y * floatOf (((std::int32_t) n + 127) << 23);
}

/** 20 log10 (x) for a positive, finite, normal x. */
inline float decibels (float x) noexcept
{
    return 8.68588963806503655f * ln (x);
}

/** 10 to the power t. */
inline float pow10 (float t) noexcept
{
    return exp (t * 2.30258509299404568f);
}
} // namespace tolvane::fastmath
