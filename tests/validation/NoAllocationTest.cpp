/*
 * Checks that processing a block makes no allocation on the audio thread, for mono and stereo. It
 * covers power switching, output and parameter ramps, host bypass, a 0-sample block and a block
 * larger than the one prepared. allocationsIn wraps one processing call in a
 * ScopedAllocationCount, and buffers and parameter changes are made outside that scope. As a
 * result, only the processor's own work is counted.
 */
#include "AllocationCounter.h"
#include "ValidationHelpers.h"

using namespace tolvane;
using namespace tolvane::test;

namespace
{
/** Processes one block and reports how many allocations the audio thread made in it. */
long allocationsIn (TolvaneAudioProcessor& p, juce::AudioBuffer<float>& buffer, bool bypassed = false)
{
    juce::MidiBuffer midi;
    // This is declared after midi, so the MidiBuffer is built before counting starts and destroyed
    // after it stops, and neither step is counted.
    ScopedAllocationCount count;

    if (bypassed)
        p.processBlockBypassed (buffer, midi);
    else
        p.processBlock (buffer, midi);

    return count.allocations();
}
} // namespace

TEST (NoAllocation, TheCounterSeesAllocations)
{
    ScopedAllocationCount count;
    auto* v = new std::vector<int> (100);
    delete v;
    EXPECT_EQ (count.allocations(), 4); // two news, two deletes
}

TEST (NoAllocation, NoPathOfTheAudioThreadAllocates)
{
    for (int channels : { 1, 2 })
    {
        TolvaneAudioProcessor p;
        prepare (p, 48000.0, channels, 512);
        auto buffer = whiteNoise (channels, 512, 0.2f, 5);
        juce::AudioBuffer<float> empty (channels, 0);

        struct Step
        {
            const char* what;
            std::function<void()> before;
            bool bypassed;
        };

        // The steps run in order on one processor, and each depends on the state the previous one
        // left. "power off, settled" follows the block in which the cross-fade ran, and "back from
        // bypass" follows the bypassed block.
        const std::vector<Step> steps = {
            { "steady, power on", [] {}, false },
            { "power off: the cross-fade runs", [&]
              { p.setParamValue (ParameterFacts::power.id, 0.0f); },
              false },
            { "power off, settled", [] {}, false },
            { "power on again", [&]
              { p.setParamValue (ParameterFacts::power.id, 1.0f); },
              false },
            { "output ramp", [&]
              { p.setParamValue (ParameterFacts::output.id, 7.0f); },
              false },
            { "every parameter moves", [&]
              {
                  p.setParamValue (ParameterFacts::target.id, -20.0f);
                  p.setParamValue (ParameterFacts::speed.id, 3.0f);
                  p.setParamValue (ParameterFacts::range.id, 17.0f);
                  p.setParamValue (ParameterFacts::output.id, -4.0f);
              },
              false },
            { "host bypass", [] {}, true },
            { "back from bypass", [] {}, false },
        };

        for (const auto& step : steps)
        {
            // The parameter change runs before allocationsIn opens its count, so any allocation it
            // makes is not charged to the block.
            step.before();
            EXPECT_EQ (allocationsIn (p, buffer, step.bypassed), 0) << step.what << ", " << channels << " channel(s)";
        }

        EXPECT_EQ (allocationsIn (p, empty), 0) << "0-sample block";

        // The large buffer is made here, outside the counted call, so only the processing of it is
        // measured.
        auto big = whiteNoise (channels, 8192, 0.2f, 6);
        EXPECT_EQ (allocationsIn (p, big), 0) << "a block larger than prepared";
    }
}
