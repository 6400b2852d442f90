#pragma once

#include "engine/ParameterFacts.h"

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

struct ParameterValueParse
{
    std::optional<float> value;
    juce::String error; // what the value takes, to follow the option's name
    juce::String warning; // a value clamped to the parameter's range, to follow the option's name
};

/** A parameter's value as the options and --set take it: the plain value ("52", "-14", "on"),
    or the text the editor and hosts show, unit and all ("140 ms", "-14.0 dB"). For Speed the
    two differ: 52 is the 0 to 100 setting, which the editor shows as 140 ms. */
ParameterValueParse parseParameterValue (const ParameterFact& fact, const juce::String& text);

/** Number parsing shared with the options: the whole text must be a finite number. */
std::optional<double> parseNumber (const juce::String& text);

} // namespace tolvane::render
