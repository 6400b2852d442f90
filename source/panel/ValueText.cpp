/*
 * Turns plain parameter values into readout text, and typed readout text back into plain values
 * clamped to a parameter's range. Target and Output show a plus sign when positive and Range shows
 * none, all with one decimal. Speed's 0 to 100 value is shown as milliseconds on a straight line
 * from 10 to 260 ms, and readSpeedMilliseconds undoes that mapping.
 */
#include "ValueText.h"

#include "../editor/Rounding.h"

#include <cmath>

namespace tolvane::ValueText
{
namespace
{
    constexpr float minMs = 10.0f;
    constexpr float maxMs = 260.0f;

    juce::String signedDb (float value)
    {
        return (value > 0.0f ? "+" : "") + juce::String (value, 1) + " dB";
    }
} // namespace

juce::String format (const juce::String& parameterID, float value)
{
    if (parameterID == ParameterFacts::target.id || parameterID == ParameterFacts::output.id)
        return signedDb (value);

    if (parameterID == ParameterFacts::range.id)
        return juce::String (value, 1) + " dB";

    if (parameterID == ParameterFacts::speed.id)
    {
        const float x = value * 0.01f;
        // Speed 50 gives x = 0.5 and 250 * 0.5 + 10 = 135 ms; values outside 0 to 100 pin to the
        // ends.
        const float ms = x < 0.0f ? minMs : (x > 1.0f ? maxMs : (maxMs - minMs) * x + minMs);
        return juce::String (nearest (ms)) + " ms";
    }

    return juce::String (value);
}

std::optional<float> readDecibels (const juce::String& text, Bounds bounds)
{
    // Units are cut off before parsing: "+3 dB" reads as 3, "6 %" as 6, "-18" as -18.
    const auto number = text.trim()
                            .upToFirstOccurrenceOf ("dB", false, false)
                            .upToFirstOccurrenceOf ("%", false, false)
                            .removeCharacters ("+")
                            .trim();
    const auto v = (float) number.getDoubleValue();

    if (std::isnan (v))
        return std::nullopt;

    // A typed -30 with target bounds whose low end is above it becomes that low end, never an
    // out-of-range value.
    return v < bounds.lo ? bounds.lo : (v > bounds.hi ? bounds.hi : v);
}

std::optional<float> readSpeedMilliseconds (const juce::String& text)
{
    const auto number = text.trim().upToFirstOccurrenceOf ("ms", false, false).trim();
    const auto m = (float) number.getDoubleValue();

    if (std::isnan (m))
        return std::nullopt;

    // 135 ms gives (135 - 10) / 250 = 0.5, so Speed 50; anything under 10 ms gives 0 and over 260
    // ms gives 100.
    const float n = m < minMs ? 0.0f : (m > maxMs ? 1.0f : (m - minMs) / (maxMs - minMs));
    return n < 0.0f ? 0.0f : (n > 1.0f ? 100.0f : n * 100.0f);
}
} // namespace tolvane::ValueText
