#pragma once

#include "../engine/ParameterFacts.h"

#include <juce_core/juce_core.h>

#include <optional>

namespace tolvane::ValueText
{
/** Bounds of typed entry; equal to the parameters' ranges. */
struct Bounds
{
    float lo, hi;
};

inline constexpr Bounds targetBounds { ParameterFacts::target.min, ParameterFacts::target.max };
inline constexpr Bounds rangeBounds { ParameterFacts::range.min, ParameterFacts::range.max };
inline constexpr Bounds outputBounds { ParameterFacts::output.min, ParameterFacts::output.max };

/** The readout text of a plain parameter value: "-14.0 dB", "8.0 dB", "140 ms". */
juce::String format (const juce::String& parameterID, float value);

/** Typed decibels ("+3 dB", "-18", "6 %") read and clamped; nullopt for not-a-number,
    which would otherwise reach the parameter unclamped. */
std::optional<float> readDecibels (const juce::String& text, Bounds bounds);

/** Typed milliseconds (10 to 260) mapped onto the 0 to 100 Speed value; nullopt for not-a-number. */
std::optional<float> readSpeedMilliseconds (const juce::String& text);
} // namespace tolvane::ValueText
