// The level-riding engine alone, fast and literal forms, as a multiple of real time.

#include "engine/LevelRider.h"
#include "engine/ReferenceRider.h"

#include <benchmark/benchmark.h>
#include <juce_audio_basics/juce_audio_basics.h>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int signalSeconds = 10;

/** Noise whose level wanders between quiet and loud every few hundred milliseconds. */
juce::AudioBuffer<float> makeSignal (int channels)
{
    const int length = (int) sampleRate * signalSeconds;
    juce::AudioBuffer<float> b (channels, length);
    juce::Random random (1);
    const float levels[] = { 0.3f, 0.02f, 0.1f, 0.004f, 0.5f };

    for (int i = 0; i < length; ++i)
        for (int ch = 0; ch < channels; ++ch)
            b.setSample (ch, i, levels[(i / 15000) % 5] * (random.nextFloat() * 2.0f - 1.0f));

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
    juce::ScopedNoDenormals noDenormals; // as in the processor
    int position = 0;

    for (auto _ : state)
    {
        if (position + blockSize > signal.getNumSamples())
            position = 0;

        float* pointers[2] = { signal.getWritePointer (0, position), channels > 1 ? signal.getWritePointer (1, position) : nullptr };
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
