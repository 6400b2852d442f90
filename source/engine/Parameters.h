#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace tolvane
{
namespace ParamIDs
{
    inline constexpr const char* power = "power";
    inline constexpr const char* target = "target";
    inline constexpr const char* speed = "speed";
    inline constexpr const char* range = "range";
    inline constexpr const char* output = "output";

    /** Host index order; listeners are added and removed in this order too. */
    inline constexpr const char* all[] = { power, target, speed, range, output };
} // namespace ParamIDs

/** Identifier of the parameter tree, which is also the root of the saved state. */
inline constexpr const char* parameterTreeType = "PARAMETERS";

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

/** Drops every "value" of a PARAM child that is not a finite number, so that the parameter
        takes its default when the tree is applied: "nan" in a saved state or a preset file
        would otherwise reach the engine and silence the track for good. */
void dropNonFiniteParameterValues (juce::ValueTree& state);
} // namespace tolvane
