#pragma once

#include "ParameterFacts.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace tolvane
{
/** Identifier of the parameter tree, which is also the root of the saved state. */
inline constexpr const char* parameterTreeType = "PARAMETERS";

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

/** The parameter tree an outside document (a saved state, a preset file) describes; invalid
    when there is none. Values that are not finite numbers are dropped, so that their parameters
    take their defaults: "nan" would otherwise reach the engine and silence the track for good. */
juce::ValueTree parameterTreeFromXml (const juce::XmlElement* xml);

/** Whether a tree read from a preset file is a Tolvane preset: a PARAMETERS root, and for each
    parameter a preset sets (all but Output) a PARAM child whose value is a finite number. A file
    of another product, or one a hand edit damaged, would otherwise load as defaults and be
    written back as it is by the next save. */
bool isPresetTree (const juce::ValueTree& tree);
} // namespace tolvane
