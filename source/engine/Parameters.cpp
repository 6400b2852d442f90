#include "Parameters.h"

namespace tolvane
{
namespace
{
    constexpr int parameterVersionHint = 1;
    constexpr float valueInterval = 0.01f;

    std::unique_ptr<juce::AudioParameterFloat> makeFloat (const char* id, const char* name, float start, float end, float defaultValue)
    {
        return std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { id, parameterVersionHint },
                                                            name,
                                                            juce::NormalisableRange<float> (start, end, valueInterval, 1.0f),
                                                            defaultValue);
    }
} // namespace

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    layout.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { ParamIDs::power, parameterVersionHint }, "Power", true));
    layout.add (makeFloat (ParamIDs::target, "Target", -24.0f, -6.0f, -14.0f));
    layout.add (makeFloat (ParamIDs::speed, "Speed", 0.0f, 100.0f, 52.0f));
    layout.add (makeFloat (ParamIDs::range, "Range", 1.0f, 18.0f, 8.0f));
    layout.add (makeFloat (ParamIDs::output, "Output", -12.0f, 12.0f, 0.0f));
    return layout;
}

static void dropNonFiniteParameterValues (juce::ValueTree& state)
{
    static const juce::Identifier valueKey ("value");

    for (auto child : state)
        if (child.hasProperty (valueKey) && ! std::isfinite ((double) child.getProperty (valueKey)))
            child.removeProperty (valueKey, nullptr);
}

juce::ValueTree parameterTreeFromXml (const juce::XmlElement* xml)
{
    if (xml == nullptr)
        return {};

    auto tree = juce::ValueTree::fromXml (*xml);

    if (tree.isValid())
        dropNonFiniteParameterValues (tree);

    return tree;
}
} // namespace tolvane
