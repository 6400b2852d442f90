#pragma once

#include "RiderCore.h"

#include <array>
#include <cstdint>

namespace tolvane
{
/** The level-riding engine the plug-in runs. It computes what the literal per-sample form
    computes, in passes over the block: the two serial recursions (envelope and gain) run
    sample by sample, everything around them in loops the compiler vectorises, and each
    meter converts its block peak once. Knows nothing of AudioProcessor. */
class LevelRider final : public RiderForm<LevelRider>
{
public:
    /** Processes numChannels channels of numSamples in place. numChannels must be > 0. */
    void process (float* const* channels, int numChannels, int numSamples, const RiderParams& params) noexcept;

private:
    // Blocks are ridden in short stretches so that the gain recursion of one stretch and the
    // envelope recursion of the next run in the same loop: each is a chain of dependent
    // operations, and interleaved their latencies overlap.
    static constexpr int stretch = 64;
    static_assert (stretch % 8 == 0, "the passes over the scratch run in whole groups of 8");

    struct Peaks
    {
        std::int32_t inLeft = 0, outLeft = 0, inRight = 0, outRight = 0; // bit patterns of |v|
    };

    struct Stretch
    {
        int offset = 0, length = 0;
        alignas (32) std::array<float, stretch> level {}; // r, the envelope, then the desired gain
    };

    // The instruction sets the block is built for.
    enum class Isa
    {
        baseline,
        avx2,
        avx512
    };

    static Isa detectIsa() noexcept;
    void processBaseline (float* const* channels, int numChannels, int numSamples, const RiderParams& params) noexcept;
    void processAvx2 (float* const* channels, int numChannels, int numSamples, const RiderParams& params) noexcept;
    void processAvx512 (float* const* channels, int numChannels, int numSamples, const RiderParams& params) noexcept;
    template <typename Passes>
    void processWith (float* const* channels, int numChannels, int numSamples, const RiderParams& params) noexcept;
    template <typename Passes>
    void apply (float* const* channels, int numChannels, const Stretch& s, Peaks& peaks) noexcept;
    const RiderCoefficients& coefficientsFor (float speed) noexcept;

    Isa isa = detectIsa();
    RiderCoefficients cachedCoefficients;
    float cachedSpeed = -1.0f;
    double cachedRate = 0.0;

    // Scratch, so that no block ever allocates.
    Stretch stretches[2];
    alignas (32) std::array<float, stretch> gain {}; // in dB, then as a factor
    alignas (32) std::array<float, stretch> outputRamp {};
    alignas (32) std::array<float, stretch> powerShare {};
};
} // namespace tolvane
