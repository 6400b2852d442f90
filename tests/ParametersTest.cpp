/*
 * Checks the processor's five parameters against a fixed table in host index order: ids, names,
 * ranges, defaults, units and default text. It also checks how setParamValue clamps, snaps and
 * ignores unknown ids, and that a change made through the host API marks a loaded factory preset
 * as modified with " *".
 */
#include "TestHelpers.h"

using namespace tolvane;
using namespace tolvane::test;

namespace
{
// Rows are matched to the processor's parameters by position, so the table order must equal
// getParameters' order.
struct ParameterRow
{
    const char* id;
    const char* name;
    float start, end, defaultValue;
    const char* unit; // the label hosts show
    const char* defaultText; // as hosts and the editor show the default
};

// Host index order.
const ParameterRow parameterTable[] = {
    { "power", "Power", 0.0f, 1.0f, 1.0f, "", "On" },
    { "target", "Target", -24.0f, -6.0f, -14.0f, "dB", "-14.0 dB" },
    { "speed", "Speed", 0.0f, 100.0f, 52.0f, "ms", "140 ms" },
    { "range", "Range", 1.0f, 18.0f, 8.0f, "dB", "8.0 dB" },
    { "output", "Output", -12.0f, 12.0f, 0.0f, "dB", "0.0 dB" },
};
} // namespace

TEST (Parameters, IdsNamesOrderRangesAndDefaults)
{
    TolvaneAudioProcessor p;
    const auto& params = p.getParameters();
    ASSERT_EQ (params.size(), 5);

    for (int i = 0; i < 5; ++i)
    {
        const auto& row = parameterTable[i];
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (params[i]);
        ASSERT_NE (ranged, nullptr);
        SCOPED_TRACE (row.id);

        EXPECT_EQ (ranged->getParameterID(), row.id);
        EXPECT_EQ (ranged->getName (64), row.name);
        EXPECT_EQ (ranged->getVersionHint(), 1);
        EXPECT_TRUE (ranged->isAutomatable());
        EXPECT_FALSE (ranged->isMetaParameter());
        EXPECT_EQ (ranged->getLabel(), row.unit);
        // The parameter still holds its default, so this compares the default's text as hosts show
        // it.
        EXPECT_EQ (ranged->getText (ranged->getValue(), 128), row.defaultText);

        const auto& range = ranged->getNormalisableRange();
        EXPECT_FLOAT_EQ (range.start, row.start);
        EXPECT_FLOAT_EQ (range.end, row.end);
        // A skew of 1 keeps every range linear between start and end.
        EXPECT_FLOAT_EQ (range.skew, 1.0f);
        EXPECT_FLOAT_EQ (param (p, row.id), row.defaultValue);
        EXPECT_FLOAT_EQ (ranged->convertFrom0to1 (ranged->getDefaultValue()), row.defaultValue);
    }

    // Only power, at index 0, is a boolean; the other four are floats with a 0.01 step.
    EXPECT_NE (dynamic_cast<juce::AudioParameterBool*> (params[0]), nullptr);

    for (int i = 1; i < 5; ++i)
    {
        auto* f = dynamic_cast<juce::AudioParameterFloat*> (params[i]);
        ASSERT_NE (f, nullptr);
        EXPECT_FLOAT_EQ (f->range.interval, 0.01f);
    }
}

TEST (Parameters, SetParamValueClampsSnapsAndIgnoresUnknownIds)
{
    struct Case
    {
        const char* id;
        float written;
        float expected;
    };

    const Case cases[] = {
        { "target", -30.0f, -24.0f }, // clamped below
        { "target", 0.0f, -6.0f }, // clamped above
        { "speed", 33.333f, 33.33f }, // snapped to the 0.01 interval
        { "range", 12.5f, 12.5f }, // taken as is
        { "output", -3.25f, -3.25f },
        { "power", 0.0f, 0.0f },
        { "power", 0.7f, 1.0f }, // a boolean
    };

    for (const auto& c : cases)
    {
        // A fresh processor for each case keeps the writes from affecting one another.
        TolvaneAudioProcessor p;
        p.setParamValue (c.id, c.written);
        EXPECT_NEAR (param (p, c.id), c.expected, 1.0e-4f) << c.id << " <- " << c.written;
    }

    TolvaneAudioProcessor p;
    // An unknown id changes no parameter and does not mark the preset as modified.
    p.setParamValue ("volume", 3.0f);

    for (const auto& row : parameterTable)
        EXPECT_FLOAT_EQ (param (p, row.id), row.defaultValue);

    EXPECT_FALSE (p.getCurrentPresetDisplayName().endsWith ("*"));
}

TEST (Parameters, EveryChangeFromAnySourceMarksThePresetModified)
{
    for (const auto& row : parameterTable)
    {
        TolvaneAudioProcessor p;
        p.applyFactoryPreset ("Gentle Ride");
        ASSERT_EQ (p.getCurrentPresetDisplayName(), "Gentle Ride");

        // As host automation does it.
        auto* parameter = p.apvts.getParameter (row.id);
        // Flipping across 0.5 makes every parameter really change, power included. For example,
        // Target's default normalises to (−14 + 24) / 18 ≈ 0.556, so it is set to 0.1.
        parameter->setValueNotifyingHost (parameter->getValue() > 0.5f ? 0.1f : 0.9f);
        EXPECT_EQ (p.getCurrentPresetDisplayName(), "Gentle Ride *") << row.id;
    }
}
