#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <vector>

namespace tolvane::render
{
/** One "--set TIME:param=value": a parameter change at a time in the file. */
struct AutomationPoint
{
    double seconds = 0.0;
    juce::String parameterID;
    float value = 0.0f;
};

struct AutomationParse
{
    std::optional<AutomationPoint> point;
    juce::String error;
    juce::String warning; // a value clamped to the parameter's range
};

/** Reads "12.5s:power=off", "500ms:target=-18", "1:02.5:output=+3" and the like. */
AutomationParse parseAutomation (const juce::String& text);

/** Reads "12.5", "12.5s", "500ms" or "1:02.5" (minutes and seconds). */
std::optional<double> parseTime (const juce::String& text);

/** Number parsing shared with the options: the whole text must be a finite number. */
std::optional<double> parseNumber (const juce::String& text);

} // namespace tolvane::render
