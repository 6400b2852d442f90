// The level-riding engine alone, fast and literal forms, as a multiple of real time.

#include "engine/rider/FlushDenormals.h"
#include "engine/rider/LevelRider.h"
#include "engine/rider/ReferenceRider.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int signalSeconds = 10;

/** Noise whose level wanders between quiet and loud every few hundred milliseconds, one
    array a channel. */
std::vector<std::vector<float>> makeSignal (int channels)
{
    const int length = (int) sampleRate * signalSeconds;
    std::vector<std::vector<float>> b ((size_t) channels, std::vector<float> ((size_t) length));
    const float levels[] = { 0.3f, 0.02f, 0.1f, 0.004f, 0.5f };
    std::uint32_t seed = 1;

    for (int i = 0; i < length; ++i)
    {
        for (auto& channel : b)
        {
            seed = seed * 1664525u + 1013904223u;
            channel[(size_t) i] = levels[(i / 15000) % 5] * ((float) (seed >> 8) * (2.0f / 16777216.0f) - 1.0f);
        }
    }

    return b;
}

template <typename Rider>
void ride (benchmark::State& state)
{
    const int blockSize = (int) state.range (0);
    const int channels = (int) state.range (1);
    auto signal = makeSignal (channels);
    Rider rider;
    rider.prepare (sampleRate, 0.0f, 1.0f);
    const tolvane::RiderParams params;
    const tolvane::FlushDenormals noDenormals; // as in the processor
    int position = 0;

    for (auto _ : state)
    {
        if (position + blockSize > (int) signal[0].size())
            position = 0;

        float* pointers[2] = { signal[0].data() + position, channels > 1 ? signal[1].data() + position : nullptr };
        rider.processBlock (pointers, channels, channels, blockSize, params);
        position += blockSize;
        benchmark::DoNotOptimize (pointers[0][0]);
    }

    // Seconds of audio per second of processing.
    state.counters["xRealTime"] = benchmark::Counter ((double) blockSize / sampleRate, benchmark::Counter::kIsIterationInvariantRate);
}
} // namespace

BENCHMARK_TEMPLATE (ride, tolvane::LevelRider)->ArgsProduct ({ { 64, 512, 4096 }, { 2, 1 } })->ArgNames ({ "block", "channels" });
BENCHMARK_TEMPLATE (ride, tolvane::ReferenceRider)->ArgsProduct ({ { 64, 512, 4096 }, { 2, 1 } })->ArgNames ({ "block", "channels" });
