/*
 * Shared checks for the validation tests. RandomAutomation sets one randomly chosen parameter per
 * step, as a host would. firstUncleanSample scans a buffer for non-finite or subnormal samples.
 * expectParametersInRange reads each parameter's plain value from the value tree state and checks
 * it against that parameter's range.
 */
#pragma once

#include "../TestHelpers.h"

#include <cmath>
#include <random>

namespace tolvane::test
{
/** A host's automation: a random parameter to a random normalised value, with notification. */
class RandomAutomation
{
public:
    RandomAutomation (TolvaneAudioProcessor& p, unsigned seed)
        : processor (p), random (seed) {}

    void step()
    {
        const auto& params = processor.getParameters();
        // The index is the random number modulo the parameter count, so the processor must have at
        // least one parameter.
        auto* parameter = params[(int) (random() % (unsigned) params.size())];
        parameter->setValueNotifyingHost (std::uniform_real_distribution<float> (0.0f, 1.0f) (random));
    }

private:
    TolvaneAudioProcessor& processor;
    std::mt19937 random;
};

inline bool isCleanSample (float v)
{
    // Subnormal values count as unclean along with infinities and NaN.
    return std::isfinite (v) && std::fpclassify (v) != FP_SUBNORMAL;
}

/** The first sample that is not finite or is subnormal, as "channel:index"; empty when clean. */
inline std::string firstUncleanSample (const juce::AudioBuffer<float>& b)
{
    for (int ch = 0; ch < b.getNumChannels(); ++ch)
        for (int i = 0; i < b.getNumSamples(); ++i)
            if (! isCleanSample (b.getSample (ch, i)))
                return std::to_string (ch) + ":" + std::to_string (i) + " = " + std::to_string (b.getSample (ch, i));

    return {};
}

inline void expectParametersInRange (TolvaneAudioProcessor& p)
{
    for (auto* parameter : p.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        // A failed ASSERT returns only from this helper, so the remaining parameters go unchecked
        // for that call.
        ASSERT_NE (ranged, nullptr);
        // The raw value is the plain, denormalised value, so it is compared with the range's start
        // and end rather than with 0 and 1.
        const float plain = p.apvts.getRawParameterValue (ranged->getParameterID())->load();
        const auto& range = ranged->getNormalisableRange();
        EXPECT_TRUE (std::isfinite (plain)) << ranged->getParameterID();
        EXPECT_GE (plain, range.start) << ranged->getParameterID();
        EXPECT_LE (plain, range.end) << ranged->getParameterID();
    }
}
} // namespace tolvane::test
