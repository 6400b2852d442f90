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

/** The parameter tree an outside document (a saved state, a preset file) describes; invalid
    when there is none. Values that are not finite numbers are dropped, so that their parameters
    take their defaults: "nan" would otherwise reach the engine and silence the track for good. */
juce::ValueTree parameterTreeFromXml (const juce::XmlElement* xml);
} // namespace tolvane
