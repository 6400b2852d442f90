/*
 * Builds the host parameters from ParameterFacts and checks parameter trees that come from outside
 * documents. createParameterLayout adds one parameter per fact in host index order: switches
 * become AudioParameterBool and the rest become FactParameter, and both show and read text through
 * ParameterText so hosts see the editor's strings. parameterTreeFromXml turns a parsed document
 * into a ValueTree and removes non-finite values. isPresetTree then decides whether that tree may
 * load as a preset.
 */
#include "Parameters.h"
#include "ParameterText.h"

#include <cmath>
#include <cstdlib>

namespace tolvane
{
namespace
{
    // The same version hint is passed in every parameter's ID.
    constexpr int parameterVersionHint = 1;

    juce::String textOf (const ParameterFact& fact, float plain)
    {
        return juce::String (ParameterText::format (fact, plain));
    }

    /** A value parameter that shows hosts the editor's texts and units and reads their typed
        text as a readout does. */
    class FactParameter final : public juce::AudioParameterFloat
    {
    public:
        // A skew of 1 maps the host's 0..1 linearly onto min..max in steps of the fact's step. The
        // text lambda holds the fact by reference; in this code every fact passed in is one of the
        // ParameterFacts globals, which have static storage.
        explicit FactParameter (const ParameterFact& f)
            : juce::AudioParameterFloat (juce::ParameterID { f.id, parameterVersionHint },
                                         f.name,
                                         juce::NormalisableRange<float> (f.min, f.max, f.step, 1.0f),
                                         f.defaultValue,
                                         juce::AudioParameterFloatAttributes()
                                             .withLabel (f.unit)
                                             .withStringFromValueFunction ([&f] (float v, int)
                                                                           { return textOf (f, v); }))
            , fact (f)
        {
        }

    private:
        // Not-a-number leaves the parameter as it is.
        float getValueForText (const juce::String& text) const override
        {
            // read() returns nullopt for not-a-number text. In that case the parameter's current
            // normalised value is returned, so the typed entry changes nothing.
            const auto plain = ParameterText::read (fact, text.toStdString());
            return plain ? convertTo0to1 (*plain) : convertTo0to1 (get());
        }

        const ParameterFact& fact;
    };

    std::unique_ptr<juce::RangedAudioParameter> makeParameter (const ParameterFact& fact)
    {
        if (fact.isSwitch)
        {
            // Switch texts come from the same format, so they read On or Off. Typed text that
            // reads as not-a-number falls back to the fact's default before the 0.5 threshold is
            // applied.
            const auto attributes = juce::AudioParameterBoolAttributes()
                                        .withLabel (fact.unit)
                                        .withStringFromValueFunction ([&fact] (bool on, int)
                                                                      { return textOf (fact, on ? 1.0f : 0.0f); })
                                        .withValueFromStringFunction ([&fact] (const juce::String& text)
                                                                      { return ParameterText::read (fact, text.toStdString()).value_or (fact.defaultValue) >= 0.5f; });
            return std::make_unique<juce::AudioParameterBool> (juce::ParameterID { fact.id, parameterVersionHint }, fact.name, fact.defaultValue >= 0.5f, attributes);
        }

        return std::make_unique<FactParameter> (fact);
    }
} // namespace

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    for (const auto* fact : ParameterFacts::all)
        layout.add (makeParameter (*fact));

    return layout;
}

// Only the root's direct children are visited. A "value" property that converts to a non-finite
// double, such as "nan" or "inf", is removed; children without a value property are left alone.
static void dropNonFiniteParameterValues (juce::ValueTree& state)
{
    static const juce::Identifier valueKey ("value");

    for (auto child : state)
        if (child.hasProperty (valueKey) && ! std::isfinite ((double) child.getProperty (valueKey)))
            child.removeProperty (valueKey, nullptr);
}

juce::ValueTree parameterTreeFromXml (const juce::XmlElement* xml)
{
    // With no document, the result is an invalid tree, which callers treat as nothing to load.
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
        // The processor keeps the current Output across both factory and user preset loads, so a
        // preset file needs no entry for it.
        if (fact == &ParameterFacts::output)
            continue;

        // The child is found by its id property, and its type must also be PARAM.
        const auto child = tree.getChildWithProperty ("id", juce::String (fact->id));

        if (! child.isValid() || ! child.hasType ("PARAM"))
            return false;

        // The whole text a number, as the framework writes it: "loud" or "" would read as 0.
        const auto text = child.getProperty ("value").toString().trim();
        const auto utf8 = text.toStdString();
        char* end = nullptr;
        // strtod must consume the entire trimmed text. "12.5" passes, but "12.5x" or "loud" stops
        // early and fails, the empty text fails its own check, and a whole "inf" is turned away by
        // isfinite.
        const auto number = std::strtod (utf8.c_str(), &end);

        if (text.isEmpty() || end != utf8.c_str() + utf8.size() || ! std::isfinite (number))
            return false;
    }

    return true;
}
} // namespace tolvane
