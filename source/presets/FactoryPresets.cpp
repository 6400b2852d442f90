/*
 * Holds the factory presets as a constant table of name, Target, Speed and Range, lists their
 * names in table order, and finds a row by a linear, case-sensitive name match.
 */
#include "FactoryPresets.h"

#include "../engine/ParameterFacts.h"

namespace tolvane
{
namespace
{
    constexpr FactoryPreset factoryTable[] = {
        { "Gentle Ride", -15.0f, 66.0f, 5.5f },
        { "Pop Control", -13.5f, 42.0f, 8.0f },
        { "Broadcast Seat", -14.5f, 58.0f, 10.0f },
        { "Fast Catch", -12.5f, 18.0f, 6.5f },
        { "Dynamic Tamer", -15.5f, 50.0f, 12.0f },
        { "Transparent Lift", -16.0f, 72.0f, 4.0f },
    };

    // Returned by find when no name matches: an empty name with each parameter's default, so
    // callers always get a valid row.
    constexpr FactoryPreset fallbackRow { "", ParameterFacts::target.defaultValue, ParameterFacts::speed.defaultValue, ParameterFacts::range.defaultValue };
} // namespace

juce::StringArray FactoryPresets::getNames()
{
    juce::StringArray names;

    for (const auto& row : factoryTable)
        names.add (row.name);

    return names;
}

const FactoryPreset& FactoryPresets::find (const juce::String& name)
{
    for (const auto& row : factoryTable)
        if (name == row.name)
            return row;

    return fallbackRow;
}
} // namespace tolvane
