/*
 * Checks how parameter values become readout text and how typed text becomes values, first on the
 * pure ValueText functions with tables of cases, then on the editor's readout labels built by
 * PanelFixture. In the label tests, setting a label's text with a synchronous notification writes
 * the processor's parameter at once, while the shown text only changes on the editor's next
 * timerCallback. So each case sets the text, checks the parameter, ticks the timer, then checks
 * the label. Readout index 0 is target, 1 speed, 2 range and 3 output, as the case tables pair
 * them.
 */
#include "panel/ValueText.h"
#include "GuiTestHelpers.h"

using namespace tolvane;
using namespace tolvane::test;

TEST (ValueTextFormat, Table)
{
    struct Case
    {
        const char* id;
        float value;
        const char* text;
    };

    // Speed shows 10 + 2.5 × value in whole milliseconds, with the value clamped to 0..100 first:
    // 52 gives 10 + 130 = 140 ms, 33.33 gives 93.3, shown as 93 ms, and -5 shows as 0 would. Only
    // output carries a plus sign, and an id the table does not know gets one decimal and no unit.
    const Case cases[] = {
        { "target", -14.0f, "-14.0 dB" },
        { "output", 0.0f, "0.0 dB" },
        { "output", 3.5f, "+3.5 dB" },
        { "output", 0.04f, "+0.0 dB" }, // the sign follows the value, the rounding is in the text
        { "range", 8.0f, "8.0 dB" },
        { "speed", 0.0f, "10 ms" },
        { "speed", 52.0f, "140 ms" },
        { "speed", 100.0f, "260 ms" },
        { "speed", 33.33f, "93 ms" },
        { "speed", -5.0f, "10 ms" },
        { "speed", 150.0f, "260 ms" },
        { "other", 1.5f, "1.5" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (ValueText::format (c.id, c.value), c.text) << c.id << " " << c.value;
}

TEST (ValueTextEntry, TypedTextReadsAndClamps)
{
    struct Case
    {
        const char* what;
        const char* typed;
        float expected;
    };

    // Target clamps to -24..-6 dB; a comma ends the number, so "-14,5" reads as -14, and "-inf"
    // clamps to the floor.
    const Case target[] = { { "dB", "-18 dB", -18.0f }, { "below", "-30", -24.0f }, { "above", "-5.5", -6.0f }, { "blanks", "  -12.5  ", -12.5f }, { "comma", "-14,5", -14.0f }, { "-inf", "-inf", -24.0f } };
    // Unreadable text still yields a value rather than nothing: 0 for output and 1 for range,
    // while output's ceiling is 12 and range's is 18.
    const Case output[] = { { "plus", "+3", 3.0f }, { "dB", "3dB", 3.0f }, { "percent", "3 %", 3.0f }, { "above", "15", 12.0f }, { "text", "loud", 0.0f } };
    const Case range[] = { { "text", "abc", 1.0f }, { "dB", "6 dB", 6.0f }, { "plus", "+20", 18.0f } };
    // Speed text is taken as milliseconds and mapped back to the parameter: (150 − 10) / 2.5 = 56.
    // A seconds suffix is not converted, so "1.5 s" reads as 1.5 ms, below the 10 ms floor, and
    // gives 0.
    const Case speed[] = { { "ms", "150 ms", 56.0f }, { "no blank", "150ms", 56.0f }, { "below", "5", 0.0f }, { "above", "1000", 100.0f }, { "plus", "+140", 52.0f }, { "seconds", "1.5 s", 0.0f } };

    for (const auto& c : target)
        EXPECT_FLOAT_EQ (*ValueText::readDecibels (c.typed, ValueText::targetBounds), c.expected) << c.what;

    for (const auto& c : output)
        EXPECT_FLOAT_EQ (*ValueText::readDecibels (c.typed, ValueText::outputBounds), c.expected) << c.what;

    for (const auto& c : range)
        EXPECT_FLOAT_EQ (*ValueText::readDecibels (c.typed, ValueText::rangeBounds), c.expected) << c.what;

    for (const auto& c : speed)
        EXPECT_NEAR (*ValueText::readSpeedMilliseconds (c.typed), c.expected, 1.0e-4f) << c.what;

    // Only a not-a-number reading gives no value at all, and the label then leaves the parameter
    // as it was.
    EXPECT_FALSE (ValueText::readDecibels ("nan", ValueText::targetBounds).has_value());
    EXPECT_FALSE (ValueText::readSpeedMilliseconds ("nan ms").has_value());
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
        label.setText (c.typed, juce::sendNotificationSync); // as the end of an edit does
        EXPECT_NEAR (param (processor, c.id), c.value, 1.0e-4f) << c.typed;

        // The tick rewrites the label from the parameter, so typed "5" comes back as "10 ms".
        gui->timerCallback();
        EXPECT_EQ (label.getText(), c.shown) << c.typed;
    }
}

TEST_F (ValueReadouts, NotANumberIsIgnored)
{
    processor.setParamValue (ParamIDs::target, -20.0f);
    processor.setParamValue (ParamIDs::speed, 30.0f);

    gui->getValueLabel (0).setText ("nan", juce::sendNotificationSync);
    gui->getValueLabel (1).setText ("nan", juce::sendNotificationSync);

    EXPECT_EQ (param (processor, "target"), -20.0f);
    EXPECT_EQ (param (processor, "speed"), 30.0f);
    gui->timerCallback();
    EXPECT_EQ (gui->getValueLabel (0).getText(), "-20.0 dB");
}

TEST_F (ValueReadouts, AnEditInProgressIsNeverOverwritten)
{
    // The gui is placed in a host of window size and shown before its label's text editor is
    // opened.
    juce::Component host;
    host.setSize (1200, 683);
    host.addAndMakeVisible (*gui);

    auto& label = gui->getValueLabel (0);
    label.showEditor();
    auto* editor = label.getCurrentTextEditor();
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->getJustificationType(), juce::Justification::centred);
    editor->setText ("-1", false);

    processor.setParamValue (ParamIDs::target, -9.0f); // the host turns the knob meanwhile

    // Several ticks with a changed parameter must leave the open editor, both its object and its
    // text, untouched.
    for (int tick = 0; tick < 3; ++tick)
        gui->timerCallback();

    ASSERT_EQ (label.getCurrentTextEditor(), editor);
    EXPECT_EQ (editor->getText(), "-1");
    EXPECT_EQ (gui->getValueLabel (1).getText(), "140 ms"); // the others keep refreshing

    label.hideEditor (false); // Return: commits
    // Typed "-1" is above target's -6 dB ceiling, so the commit clamps it.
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
    // Losing focus keeps the typed text rather than discarding it.
    EXPECT_FALSE (label.doesLossOfFocusDiscardChanges());
    EXPECT_EQ (label.findColour (juce::Label::outlineWhenEditingColourId), juce::Colour (0x59ffb654));
    EXPECT_EQ (label.findColour (juce::Label::textColourId), juce::Colour (0xdce6f0f8));
    EXPECT_EQ (label.getText(), "8.0 dB");
}
