#pragma once

#include <juce_core/juce_core.h>

namespace tolvane
{
struct FactoryPreset
{
    const char* name;
    float target;
    float speed;
    float range;
};

namespace FactoryPresets
{
    /** The six presets in menu order. */
    juce::StringArray getNames();

    /** The row for a name (exact, case-sensitive); an unknown name gives the defaults row. */
    const FactoryPreset& find (const juce::String& name);
} // namespace FactoryPresets
} // namespace tolvane
