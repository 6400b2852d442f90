#include "Parameters.h"

#include <cmath>
#include <cstdlib>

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

bool isPresetTree (const juce::ValueTree& tree)
{
    if (! tree.hasType (parameterTreeType))
        return false;

    for (const auto* fact : ParameterFacts::all)
    {
        if (fact == &ParameterFacts::output)
            continue;

        const auto child = tree.getChildWithProperty ("id", juce::String (fact->id));

        if (! child.isValid() || ! child.hasType ("PARAM"))
            return false;

        // The whole text a number, as the framework writes it: "loud" or "" would read as 0.
        const auto text = child.getProperty ("value").toString().trim();
        const auto utf8 = text.toStdString();
        char* end = nullptr;
        const auto number = std::strtod (utf8.c_str(), &end);

        if (text.isEmpty() || end != utf8.c_str() + utf8.size() || ! std::isfinite (number))
            return false;
    }

    return true;
}
} // namespace tolvane
