#pragma once

#include "ParameterFacts.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace tolvane
{
namespace ParamIDs
{
    inline constexpr const char* power = ParameterFacts::power.id;
    inline constexpr const char* target = ParameterFacts::target.id;
    inline constexpr const char* speed = ParameterFacts::speed.id;
    inline constexpr const char* range = ParameterFacts::range.id;
    inline constexpr const char* output = ParameterFacts::output.id;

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
