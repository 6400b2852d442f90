#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>

#if defined(__SSE2__)
    #include <emmintrin.h>
#endif

namespace tolvane::render
{
/** The largest magnitude in a buffer of finite samples. Every meter asks it of every sample,
    so it runs four vector lanes at a time: JUCE's findMinAndMax keeps a minimum and a maximum
    and costs several times more. */
inline float largestMagnitude (const float* x, size_t n)
{
    size_t i = 0;
    float largest = 0.0f;

#if defined(__SSE2__)
    const __m128 sign = _mm_set1_ps (-0.0f);
    __m128 m0 = _mm_setzero_ps(), m1 = m0, m2 = m0, m3 = m0;

    for (; i + 16 <= n; i += 16)
    {
        m0 = _mm_max_ps (m0, _mm_andnot_ps (sign, _mm_loadu_ps (x + i)));
        m1 = _mm_max_ps (m1, _mm_andnot_ps (sign, _mm_loadu_ps (x + i + 4)));
        m2 = _mm_max_ps (m2, _mm_andnot_ps (sign, _mm_loadu_ps (x + i + 8)));
        m3 = _mm_max_ps (m3, _mm_andnot_ps (sign, _mm_loadu_ps (x + i + 12)));
    }

    float lanes[4];
    _mm_storeu_ps (lanes, _mm_max_ps (_mm_max_ps (m0, m1), _mm_max_ps (m2, m3)));
    largest = std::max ({ lanes[0], lanes[1], lanes[2], lanes[3] });
#endif

    for (; i < n; ++i)
        largest = std::max (largest, std::abs (x[i]));

    return largest;
}
} // namespace tolvane::render
