#include "Parameters.h"

namespace tolvane
{
namespace
{
    constexpr int parameterVersionHint = 1;

    std::unique_ptr<juce::RangedAudioParameter> makeParameter (const ParameterFact& fact)
    {
        const juce::ParameterID id { fact.id, parameterVersionHint };

        if (fact.isSwitch)
            return std::make_unique<juce::AudioParameterBool> (id, fact.name, fact.defaultValue >= 0.5f);

        return std::make_unique<juce::AudioParameterFloat> (id, fact.name, juce::NormalisableRange<float> (fact.min, fact.max, fact.step, 1.0f), fact.defaultValue);
    }
} // namespace

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    for (const auto* fact : ParameterFacts::all)
        layout.add (makeParameter (*fact));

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
