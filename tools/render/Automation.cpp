/*
 * Reads the render tool's command-line text: plain numbers, times in seconds, milliseconds or
 * minutes and seconds, parameter values given either as plain settings or as displayed text with
 * units, and --set automation points that combine these. parseAutomation splits its text and
 * passes the pieces to parseTime and parseParameterValue, and both of those rely on parseNumber.
 * Problems come back as error text, and clamped values come back as a warning alongside a usable
 * value.
 */
#include "Automation.h"

#include "engine/ParameterText.h"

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
    // strtod must consume the whole trimmed text, so "12abc" and "12 5" fail, and the finiteness
    // check turns away "inf" and "nan", which strtod accepts.
    const double value = std::strtod (s.c_str(), &end);

    if (end != s.c_str() + s.size() || ! std::isfinite (value))
        return std::nullopt;

    return value;
}

ParameterValueParse parseParameterValue (const ParameterFact& fact, const juce::String& textIn)
{
    ParameterValueParse result;
    const auto text = textIn.trim();

    if (fact.isSwitch)
    {
        // The words match in any case but the digits only exactly, so "ON" is accepted and "1.0"
        // is an error.
        if (text.equalsIgnoreCase ("on") || text == "1")
            result.value = 1.0f;
        else if (text.equalsIgnoreCase ("off") || text == "0")
            result.value = 0.0f;
        else
            result.error = "takes on or off, not \"" + text + "\"";

        return result;
    }

    const juce::String unit (fact.unit);
    // "140 ms" ends with the unit "ms", so 140 is read in displayed units; "52" has no unit and is
    // taken as the plain setting.
    const bool inTextUnits = unit.isNotEmpty() && text.endsWithIgnoreCase (unit);
    const auto number = parseNumber (inTextUnits ? text.dropLastCharacters (unit.length()) : text);

    if (! number)
    {
        result.error = "takes a number, not \"" + text + "\"";
        return result;
    }

    if (inTextUnits)
    {
        const auto bounds = ParameterText::textBounds (fact);
        // The value comes from reading the whole text the way the editor shows it, while the range
        // check compares the bare number with the text bounds.
        result.value = ParameterText::read (fact, text.toStdString());

        if (*number < bounds.lo || *number > bounds.hi)
            result.warning = text + " is outside " + juce::String (bounds.lo) + " to " + juce::String (bounds.hi) + " " + unit + "; using " + juce::String (ParameterText::format (fact, *result.value));

        return result;
    }

    // An out-of-range plain value is clamped and still used: "150" against a range of 0 to 100
    // gives 100, with the warning "150 is outside 0 to 100; using 100".
    result.value = juce::jlimit (fact.min, fact.max, (float) *number);

    if (*number < fact.min || *number > fact.max)
        result.warning = text + " is outside " + juce::String (fact.min) + " to " + juce::String (fact.max) + "; using " + juce::String (*result.value);

    return result;
}

std::optional<double> parseTime (const juce::String& textIn)
{
    auto text = textIn.trim();
    double scale = 1.0;

    // "ms" must be tested before "s", since it also ends with "s".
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
        // The minutes form takes no unit or "s" only, so "1:500ms" fails and "1:02.5s" reads as
        // 62.5.
        if (scale != 1.0)
            return std::nullopt;

        const auto m = parseNumber (text.upToFirstOccurrenceOf (":", false, false));

        // Minutes must be whole and non-negative, so "1.5:00" fails.
        if (! m || *m < 0.0 || *m != std::floor (*m))
            return std::nullopt;

        minutes = *m;
        text = text.fromFirstOccurrenceOf (":", false, false);
    }

    const auto seconds = parseNumber (text);

    // The below-60 rule applies only when minutes are above zero, so "0:75" reads as 75 s while
    // "1:75" fails.
    if (! seconds || *seconds < 0.0 || (minutes > 0.0 && *seconds >= 60.0))
        return std::nullopt;

    return minutes * 60.0 + *seconds * scale;
}

AutomationParse parseAutomation (const juce::String& text)
{
    AutomationParse result;
    // Splitting at the last colon keeps a minutes-and-seconds time whole: "1:02.5:output=+3" gives
    // the time "1:02.5" and the assignment "output=+3".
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
    // The ID is trimmed and lowercased, so "Power" and " power " find the same parameter.
    point.parameterID = assignment.upToFirstOccurrenceOf ("=", false, false).trim().toLowerCase();
    const auto valueText = assignment.fromFirstOccurrenceOf ("=", false, false).trim();

    const auto* fact = ParameterFacts::find (point.parameterID.toRawUTF8());

    if (fact == nullptr)
    {
        result.error = "--set: unknown parameter \"" + point.parameterID + "\" (target, speed, range, output or power)";
        return result;
    }

    const auto value = parseParameterValue (*fact, valueText);

    if (! value.value)
    {
        result.error = "--set: " + point.parameterID + " " + value.error;
        return result;
    }

    // The warning quotes the whole option, so it is clear which of several --set options was
    // clamped.
    if (value.warning.isNotEmpty())
        result.warning = "--set " + text + ": " + value.warning;

    point.value = *value.value;
    result.point = point;
    return result;
}
} // namespace tolvane::render
