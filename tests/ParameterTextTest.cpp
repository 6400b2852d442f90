/*
 * Ties together the text forms of the five parameters. ParameterText::format and read are first
 * tested as plain functions over each ParameterFact. The same values then pass through the host
 * parameter's getText and getValueForText, the editor's formatParameterValue, and the renderer's
 * argument and automation parsers, to check that every surface says and reads the same. The
 * fixture tests at the end drive the editor's value labels: typed text writes the parameter, and
 * each timerCallback redraws the label from the parameter, except while an edit is open.
 */
#include "engine/ParameterText.h"
#include "GuiTestHelpers.h"
#include "render/Automation.h"
#include "render/RenderOptions.h"

using namespace tolvane;
using namespace tolvane::test;

TEST (ParameterTextFormat, Table)
{
    struct Case
    {
        const ParameterFact& fact;
        float value;
        const char* text;
    };

    // The expected speeds fit ms = 10 + 2.5 × value, clamped to 10 to 260: 52 gives 140, 33.33
    // gives 93.325 and shows 93, and 150 clamps to 260. Output shows a plus for positive values,
    // and range shows one decimal, so 17.96 becomes 18.0.
    const Case cases[] = {
        { ParameterFacts::target, -14.0f, "-14.0 dB" },
        { ParameterFacts::output, 0.0f, "0.0 dB" },
        { ParameterFacts::output, 3.5f, "+3.5 dB" },
        { ParameterFacts::output, 0.04f, "+0.0 dB" }, // the sign follows the value, the rounding is in the text
        { ParameterFacts::output, -0.04f, "-0.0 dB" },
        { ParameterFacts::range, 8.0f, "8.0 dB" },
        { ParameterFacts::range, 17.96f, "18.0 dB" },
        { ParameterFacts::speed, 0.0f, "10 ms" },
        { ParameterFacts::speed, 52.0f, "140 ms" },
        { ParameterFacts::speed, 100.0f, "260 ms" },
        { ParameterFacts::speed, 33.33f, "93 ms" },
        { ParameterFacts::speed, 1.0f, "13 ms" }, // 12.5 rounds away from zero
        { ParameterFacts::speed, -5.0f, "10 ms" },
        { ParameterFacts::speed, 150.0f, "260 ms" },
        { ParameterFacts::power, 1.0f, "On" },
        { ParameterFacts::power, 0.0f, "Off" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (ParameterText::format (c.fact, c.value), c.text) << c.fact.id << " " << c.value;
}

TEST (ParameterTextEntry, TypedTextReadsAndClamps)
{
    struct Case
    {
        const ParameterFact& fact;
        const char* typed;
        float expected;
    };

    // Speed text is read as milliseconds whether or not a unit is typed, then mapped back: 150 ms
    // gives (150 − 10) / 2.5 = 56, and 5 gives −2, clamped to 0. Reading stops at the first
    // character that does not continue a number, so "3 %" gives 3 and "0x10" gives 0. Text with no
    // number reads as 0 and is then clamped, so Range's "abc" becomes 1.
    const Case cases[] = {
        { ParameterFacts::target, "-18 dB", -18.0f },
        { ParameterFacts::target, "-30", -24.0f },
        { ParameterFacts::target, "-5.5", -6.0f },
        { ParameterFacts::target, "  -12.5  ", -12.5f },
        { ParameterFacts::target, "-14,5", -14.0f }, // a decimal comma ends the number
        { ParameterFacts::target, "-inf", -24.0f },
        { ParameterFacts::target, "-1.5e1", -15.0f },
        { ParameterFacts::output, "+3", 3.0f },
        { ParameterFacts::output, "3dB", 3.0f },
        { ParameterFacts::output, "3 %", 3.0f },
        { ParameterFacts::output, "15", 12.0f },
        { ParameterFacts::output, "loud", 0.0f }, // no number reads as 0
        { ParameterFacts::output, "0x10", 0.0f },
        { ParameterFacts::range, "abc", 1.0f },
        { ParameterFacts::range, "6 dB", 6.0f },
        { ParameterFacts::range, "+20", 18.0f },
        { ParameterFacts::speed, "150 ms", 56.0f },
        { ParameterFacts::speed, "150ms", 56.0f },
        { ParameterFacts::speed, "5", 0.0f },
        { ParameterFacts::speed, "1000", 100.0f },
        { ParameterFacts::speed, "+140", 52.0f },
        { ParameterFacts::speed, "1.5 s", 0.0f },
        { ParameterFacts::power, "Off", 0.0f },
        { ParameterFacts::power, "yes", 1.0f },
        { ParameterFacts::power, "0", 0.0f },
        { ParameterFacts::power, "2", 1.0f },
    };

    for (const auto& c : cases)
    {
        const auto v = ParameterText::read (c.fact, c.typed);
        ASSERT_TRUE (v.has_value()) << c.fact.id << " " << c.typed;
        EXPECT_NEAR (*v, c.expected, 1.0e-4f) << c.fact.id << " " << c.typed;
    }

    // NaN is refused outright, never clamped, so read gives no value for every fact.
    for (const auto* fact : ParameterFacts::all)
        EXPECT_FALSE (ParameterText::read (*fact, "nan").has_value()) << fact->id;

    EXPECT_FALSE (ParameterText::read (ParameterFacts::speed, "nan ms").has_value());
}

// The readout, the host's text and typed entry, and the renderer's options all say and read the
// same thing for the same value.
TEST (ParameterTextSurfaces, HostReadoutAndRendererAgree)
{
    struct Case
    {
        const char* id;
        float value;
        const char* text;
    };

    const Case cases[] = {
        { "target", -14.0f, "-14.0 dB" },
        { "target", -24.0f, "-24.0 dB" },
        { "target", -6.5f, "-6.5 dB" },
        { "speed", 52.0f, "140 ms" },
        { "speed", 0.0f, "10 ms" },
        { "speed", 100.0f, "260 ms" },
        { "speed", 56.0f, "150 ms" },
        { "range", 8.0f, "8.0 dB" },
        { "range", 17.5f, "17.5 dB" },
        { "output", 0.0f, "0.0 dB" },
        { "output", 3.5f, "+3.5 dB" },
        { "output", -12.0f, "-12.0 dB" },
        { "power", 1.0f, "On" },
        { "power", 0.0f, "Off" },
    };

    // The unit each host shows as the parameter's label; power has none.
    const std::map<juce::String, const char*> units { { juce::String ("target"), "dB" }, { juce::String ("speed"), "ms" }, { juce::String ("range"), "dB" }, { juce::String ("output"), "dB" }, { juce::String ("power"), "" } };

    TolvaneAudioProcessor processor;
    TolvaneGUI gui (processor);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.id) + " " + c.text);
        auto* parameter = processor.apvts.getParameter (c.id);
        ASSERT_NE (parameter, nullptr);
        // The value is normalised through the parameter's own range, so getText sees what a host
        // would pass.
        const auto normalised = parameter->convertTo0to1 (c.value);

        // What a VST3 or LV2 host shows: the parameter's text and its unit.
        EXPECT_EQ (parameter->getText (normalised, 128), c.text);
        EXPECT_EQ (parameter->getLabel(), units.at (c.id));

        // What the editor shows.
        if (! ParameterFacts::find (c.id)->isSwitch)
        {
            // Power is a switch, and the editor has no readout for it, so only the other four are
            // compared.
            EXPECT_EQ (gui.formatParameterValue (c.id, c.value), c.text);
        }

        // The text typed back into a host gives the value.
        EXPECT_NEAR (parameter->convertFrom0to1 (parameter->getValueForText (c.text)), c.value, 1.0e-4f);

        // And so does the renderer, from its options and from --set.
        const auto id = juce::String (c.id);
        // The renderer takes power as lowercase on or off; every other option is given the shown
        // text, unit included.
        const auto option = id == "power" ? juce::String (c.text).toLowerCase() : juce::String (c.text);
        const auto parsed = render::parseArguments (juce::StringArray { "in.wav", "out.wav", "--" + id, option }, juce::File::getCurrentWorkingDirectory());
        ASSERT_TRUE (parsed.error.isEmpty()) << parsed.error;
        const auto& p = parsed.options.parameters;
        // Maps each id to its optional field, so a single lookup checks the field that belongs to
        // the current case.
        const std::map<juce::String, std::optional<float>> set { { juce::String ("target"), p.target }, { juce::String ("speed"), p.speed }, { juce::String ("range"), p.range }, { juce::String ("output"), p.output }, { juce::String ("power"), p.power } };
        ASSERT_TRUE (set.at (id).has_value());
        EXPECT_NEAR (*set.at (id), c.value, 1.0e-4f);
        // Every case value lies inside its range, so no clamping warning may appear.
        EXPECT_TRUE (parsed.warnings.isEmpty()) << parsed.warnings.joinIntoString ("; ");

        // The automation form is time, colon, id, equals, value, for example "1s:speed=140 ms".
        const auto point = render::parseAutomation ("1s:" + id + "=" + option);
        ASSERT_TRUE (point.point.has_value()) << point.error;
        EXPECT_NEAR (point.point->value, c.value, 1.0e-4f);
    }
}

TEST (ParameterTextSurfaces, AHostsUnreadableTextLeavesTheValue)
{
    TolvaneAudioProcessor processor;
    processor.setParamValue ("target", -20.0f);
    auto* target = processor.apvts.getParameter ("target");

    // Unreadable host text leaves the stored value at −20, while out-of-range text is clamped: −30
    // dB becomes −24, Target's minimum.
    EXPECT_FLOAT_EQ (target->convertFrom0to1 (target->getValueForText ("nan")), -20.0f);
    EXPECT_FLOAT_EQ (target->convertFrom0to1 (target->getValueForText ("-30 dB")), -24.0f);
}

TEST (ParameterTextSurfaces, TheRendererTakesBothFormsOfSpeedAndWarnsInTheFormGiven)
{
    struct Case
    {
        const char* given;
        float value;
        const char* warning; // empty: none
    };

    // A bare number is the 0 to 100 value; with ms in any case, it is milliseconds. A warning
    // quotes the form given, with the limits in that form: 300 ms clamps to 260 ms, which is the
    // value 100.
    const Case cases[] = {
        { "52", 52.0f, "" },
        { "140ms", 52.0f, "" },
        { "140 MS", 52.0f, "" },
        { "150", 100.0f, "--speed 150 is outside 0 to 100; using 100" },
        { "300 ms", 100.0f, "--speed 300 ms is outside 10 to 260 ms; using 260 ms" },
        { "5ms", 0.0f, "--speed 5ms is outside 10 to 260 ms; using 10 ms" },
    };

    for (const auto& c : cases)
    {
        const auto parsed = render::parseArguments (juce::StringArray { "in.wav", "out.wav", "--speed", c.given }, juce::File::getCurrentWorkingDirectory());
        ASSERT_TRUE (parsed.error.isEmpty()) << parsed.error;
        ASSERT_TRUE (parsed.options.parameters.speed.has_value()) << c.given;
        EXPECT_NEAR (*parsed.options.parameters.speed, c.value, 1.0e-4f) << c.given;
        EXPECT_EQ (parsed.warnings.joinIntoString ("; "), c.warning) << c.given;
    }

    // Text with no number, or NaN with a unit, is an error rather than a warning.
    for (const auto* bad : { "fast", "ms", "nan ms" })
        EXPECT_TRUE (render::parseArguments (juce::StringArray { "in.wav", "out.wav", "--speed", bad }, juce::File::getCurrentWorkingDirectory()).error.startsWith ("--speed takes a number")) << bad;
}

using ValueReadouts = PanelFixture;

TEST_F (ValueReadouts, TypedEntryWritesTheParameterAndTheTickReformatsIt)
{
    struct Case
    {
        int readout;
        const char* id;
        const char* typed;
        float value;
        const char* shown;
    };

    // Readouts 0 to 3 are target, speed, range and output. Typed text is clamped on entry, and the
    // tick redraws it: speed's "5" gives 0, shown as "10 ms".
    const Case cases[] = {
        { 0, "target", "-18 dB", -18.0f, "-18.0 dB" },
        { 1, "speed", "150 ms", 56.0f, "150 ms" },
        { 1, "speed", "5", 0.0f, "10 ms" },
        { 2, "range", "+20", 18.0f, "18.0 dB" },
        { 3, "output", "3 %", 3.0f, "+3.0 dB" },
    };

    for (const auto& c : cases)
    {
        auto& label = gui->getValueLabel (c.readout);
        // A synchronous change notification writes the parameter before the next line reads it.
        label.setText (c.typed, juce::sendNotificationSync); // as the end of an edit does
        EXPECT_NEAR (param (processor, c.id), c.value, 1.0e-4f) << c.typed;

        gui->timerCallback();
        EXPECT_EQ (label.getText(), c.shown) << c.typed;
    }
}

TEST_F (ValueReadouts, NotANumberIsIgnored)
{
    processor.setParamValue (ParameterFacts::target.id, -20.0f);
    processor.setParamValue (ParameterFacts::speed.id, 30.0f);

    gui->getValueLabel (0).setText ("nan", juce::sendNotificationSync);
    gui->getValueLabel (1).setText ("nan", juce::sendNotificationSync);

    // NaN typed into a readout writes nothing, and the next tick puts back the text for the
    // unchanged value.
    EXPECT_EQ (param (processor, "target"), -20.0f);
    EXPECT_EQ (param (processor, "speed"), 30.0f);
    gui->timerCallback();
    EXPECT_EQ (gui->getValueLabel (0).getText(), "-20.0 dB");
}

TEST_F (ValueReadouts, AnEditInProgressIsNeverOverwritten)
{
    juce::Component host;
    host.setSize (1200, 683);
    host.addAndMakeVisible (*gui);

    auto& label = gui->getValueLabel (0);
    label.showEditor();
    auto* editor = label.getCurrentTextEditor();
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->getJustificationType(), juce::Justification::centred);
    editor->setText ("-1", false);

    // The editor holds "-1" while the value moves to −9; three ticks must neither replace that
    // text nor close the editor.
    processor.setParamValue (ParameterFacts::target.id, -9.0f); // the host turns the knob meanwhile

    for (int tick = 0; tick < 3; ++tick)
        gui->timerCallback();

    ASSERT_EQ (label.getCurrentTextEditor(), editor);
    EXPECT_EQ (editor->getText(), "-1");
    EXPECT_EQ (gui->getValueLabel (1).getText(), "140 ms"); // the others keep refreshing

    // Committing "-1" clamps it to −6, Target's maximum, and the next tick shows the stored value.
    label.hideEditor (false); // Return: commits
    EXPECT_EQ (param (processor, "target"), -6.0f);
    gui->timerCallback();
    EXPECT_EQ (label.getText(), "-6.0 dB");
}

TEST_F (ValueReadouts, ReadoutStyling)
{
    auto& label = gui->getValueLabel (2);
    EXPECT_EQ (label.getJustificationType(), juce::Justification::centred);
    EXPECT_TRUE (label.isEditableOnSingleClick());
    EXPECT_TRUE (label.isEditableOnDoubleClick());
    EXPECT_FALSE (label.doesLossOfFocusDiscardChanges());
    EXPECT_EQ (label.findColour (juce::Label::outlineWhenEditingColourId), juce::Colour (0x59ffb654));
    EXPECT_EQ (label.findColour (juce::Label::textColourId), juce::Colour (0xdce6f0f8));
    // Readout 2 is range, which shows its default of 8.
    EXPECT_EQ (label.getText(), "8.0 dB");
}
