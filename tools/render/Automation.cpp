#include "Automation.h"

#include "engine/ParameterFacts.h"

#include <cmath>
#include <cstdlib>

namespace tolvane::render
{
std::optional<double> parseNumber (const juce::String& text)
{
    const auto s = text.trim().toStdString();

    if (s.empty())
        return std::nullopt;

    char* end = nullptr;
    const double value = std::strtod (s.c_str(), &end);

    if (end != s.c_str() + s.size() || ! std::isfinite (value))
        return std::nullopt;

    return value;
}

std::optional<double> parseTime (const juce::String& textIn)
{
    auto text = textIn.trim();
    double scale = 1.0;

    if (text.endsWithIgnoreCase ("ms"))
    {
        text = text.dropLastCharacters (2);
        scale = 0.001;
    }
    else if (text.endsWithIgnoreCase ("s"))
    {
        text = text.dropLastCharacters (1);
    }

    double minutes = 0.0;

    if (text.containsChar (':'))
    {
        if (scale != 1.0)
            return std::nullopt;

        const auto m = parseNumber (text.upToFirstOccurrenceOf (":", false, false));

        if (! m || *m < 0.0 || *m != std::floor (*m))
            return std::nullopt;

        minutes = *m;
        text = text.fromFirstOccurrenceOf (":", false, false);
    }

    const auto seconds = parseNumber (text);

    if (! seconds || *seconds < 0.0 || (minutes > 0.0 && *seconds >= 60.0))
        return std::nullopt;

    return minutes * 60.0 + *seconds * scale;
}

AutomationParse parseAutomation (const juce::String& text)
{
    AutomationParse result;
    const auto assignment = text.fromLastOccurrenceOf (":", false, false);
    const auto timeText = text.upToLastOccurrenceOf (":", false, false);

    if (! text.containsChar (':') || ! assignment.containsChar ('='))
    {
        result.error = "--set takes TIME:parameter=value, as in 12.5s:power=off, not \"" + text + "\"";
        return result;
    }

    const auto time = parseTime (timeText);

    if (! time)
    {
        result.error = "--set: \"" + timeText + "\" is not a time (use 12.5s, 500ms or 1:02.5)";
        return result;
    }

    AutomationPoint point;
    point.seconds = *time;
    point.parameterID = assignment.upToFirstOccurrenceOf ("=", false, false).trim().toLowerCase();
    const auto valueText = assignment.fromFirstOccurrenceOf ("=", false, false).trim();

    if (point.parameterID == "power")
    {
        if (valueText == "on" || valueText == "1")
            point.value = 1.0f;
        else if (valueText == "off" || valueText == "0")
            point.value = 0.0f;
        else
        {
            result.error = "--set: power takes on or off, not \"" + valueText + "\"";
            return result;
        }

        result.point = point;
        return result;
    }

    const auto* range = ParameterFacts::find (point.parameterID.toRawUTF8());

    if (range == nullptr || range->isSwitch)
    {
        result.error = "--set: unknown parameter \"" + point.parameterID + "\" (target, speed, range, output or power)";
        return result;
    }

    const auto number = parseNumber (valueText.endsWithIgnoreCase ("dB") ? valueText.dropLastCharacters (2) : valueText);

    if (! number)
    {
        result.error = "--set: " + point.parameterID + " takes a number, not \"" + valueText + "\"";
        return result;
    }

    point.value = juce::jlimit (range->min, range->max, (float) *number);

    if (*number < range->min || *number > range->max)
        result.warning = "--set " + text + ": " + valueText + " is outside " + juce::String (range->min) + " to " + juce::String (range->max) + "; using " + juce::String (point.value);

    result.point = point;
    return result;
}
} // namespace tolvane::render
