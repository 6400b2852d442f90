#pragma once

#if defined(__SSE__) || defined(__x86_64__)
    #include <xmmintrin.h>
#endif

namespace tolvane
{
/** Flushes denormals to zero while it lives, as the processor's audio thread does, for code
    that drives the engine without the framework (its tests and benchmarks). */
class FlushDenormals final
{
public:
#if defined(__SSE__) || defined(__x86_64__)
    FlushDenormals() noexcept
        : saved (_mm_getcsr())
    {
        _mm_setcsr (saved | 0x8040); // flush-to-zero and denormals-are-zero
    }

    ~FlushDenormals() { _mm_setcsr (saved); }

private:
    unsigned int saved;
#elif defined(__aarch64__)
    FlushDenormals() noexcept
    {
        __asm__ __volatile__("mrs %0, fpcr"
                             : "=r"(saved));
        __asm__ __volatile__("msr fpcr, %0"
                             :
                             : "r"(saved | (1ull << 24)));
    }

    ~FlushDenormals() { __asm__ __volatile__("msr fpcr, %0"
                                             :
                                             : "r"(saved)); }

private:
    unsigned long long saved;
#endif

    FlushDenormals (const FlushDenormals&) = delete;
    FlushDenormals& operator= (const FlushDenormals&) = delete;
};
} // namespace tolvane
