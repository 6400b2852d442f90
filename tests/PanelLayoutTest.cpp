/*
 * Checks the panel's computed layout and its wiring to the processor's parameters. PanelFixture
 * supplies the processor and gui that most cases read. PanelLayout::compute is also called on its
 * own as a pure function, at empty and extreme sizes. Later cases check three more things: knobs
 * and the power button follow host changes and pass their own on, readout visibility follows power
 * on a timer tick, and clicks take no keyboard focus.
 */
#include "GuiTestHelpers.h"

using namespace tolvane;
using namespace tolvane::test;

using PanelLayoutTest = PanelFixture;

TEST_F (PanelLayoutTest, EveryBoundAt1200x683)
{
    const auto& l = gui->getLayout();
    // expectRect compares float rectangles. Component bounds are the rounded integers: knob area 0
    // starts at 65.497, while its knob sits at 117.
    expectRect (l.headerArea, 36.0f, 34.15f, 970.08f, 110.646f);
    expectRect (l.inputMeterArea, 36.0f, 144.796f, 169.2f, 282.27f);
    expectRect (l.adjustArea, 224.376f, 144.796f, 755.015f, 282.27f);
    expectRect (l.outputMeterArea, 994.8f, 144.796f, 169.2f, 282.27f);
    expectRect (l.knobRowArea, 51.792f, 435.938f, 1096.416f, 204.041f);

    EXPECT_EQ (gui->getPowerButton().getBounds(), juce::Rectangle<int> (1045, 50, 80, 80));

    // Knob areas step by 274.104. Knobs are 143 square, about 0.7 of the 204.041 area height
    // (142.8 rounded), since each 246.694-wide area is wide. Each readout sits 4 pixels right of
    // its knob.
    const float knobAreaX[] = { 65.497f, 339.601f, 613.705f, 887.809f };
    const int knobX[] = { 117, 392, 666, 940 };
    const int readoutX[] = { 121, 396, 670, 944 };

    for (int k = 0; k < 4; ++k)
    {
        SCOPED_TRACE (k);
        expectRect (l.knobAreas[(size_t) k], knobAreaX[k], 435.938f, 246.694f, 204.041f);
        EXPECT_EQ (gui->getKnob (k).getBounds(), juce::Rectangle<int> (knobX[k], 473, 143, 143));
        EXPECT_EQ (gui->getValueLabel (k).getBounds(), juce::Rectangle<int> (readoutX[k], 613, 134, 25));
        EXPECT_FLOAT_EQ (gui->getValueLabel (k).getFont().getHeight(), 22.0f);
        EXPECT_TRUE (gui->getValueLabel (k).getFont().isBold());
    }
}

TEST (PanelLayout, DegenerateAndLopsidedSizes)
{
    // A zero size gives empty areas and zero-width knobs, but readouts keep a height of 24.
    const auto empty = PanelLayout::compute (0.0f, 0.0f);
    EXPECT_TRUE (empty.adjustArea.isEmpty());
    EXPECT_EQ (empty.knobs[0].getWidth(), 0);
    EXPECT_EQ (empty.readouts[0].getHeight(), 24); // readouts stay readable

    // Wide knob areas: 0.7 of the height; narrow ones: 0.8 of the width.
    const auto wide = PanelLayout::compute (3000.0f, 400.0f);
    // Width against height decides the rule: a wide area sizes the knob from its height, a narrow
    // one from its width, and the knob stays square.
    EXPECT_EQ (wide.knobs[1].getWidth(), juce::roundToInt (0.7f * wide.knobAreas[1].getHeight()));
    const auto narrow = PanelLayout::compute (400.0f, 3000.0f);
    EXPECT_EQ (narrow.knobs[1].getWidth(), juce::roundToInt (0.8f * narrow.knobAreas[1].getWidth()));
    EXPECT_EQ (narrow.knobs[1].getHeight(), narrow.knobs[1].getWidth());
}

TEST_F (PanelLayoutTest, KnobsAndButtonAreBoundToTheParameters)
{
    auto& target = gui->getKnob (0);
    EXPECT_EQ (target.getName(), "Target");
    EXPECT_EQ (target.getSliderStyle(), juce::Slider::RotaryHorizontalVerticalDrag);
    EXPECT_EQ (target.getTextBoxPosition(), juce::Slider::NoTextBox);
    // The range -24 to -6 and the default -14 come from the Target parameter.
    EXPECT_DOUBLE_EQ (target.getMinimum(), -24.0);
    EXPECT_DOUBLE_EQ (target.getMaximum(), -6.0);
    EXPECT_DOUBLE_EQ (target.getValue(), -14.0);

    // Double-click returns to the default.
    EXPECT_TRUE (target.isDoubleClickReturnEnabled());
    EXPECT_NEAR (target.getDoubleClickReturnValue(), -14.0, 1.0e-6);

    // A host change moves the knob; a knob move reaches the parameter.
    processor.setParamValue (ParameterFacts::speed.id, 20.0f);
    // The host-side change reaches the knob with no message pumping in between.
    EXPECT_NEAR (gui->getKnob (1).getValue(), 20.0, 1.0e-4);
    // A synchronous notification pushes the knob's value to "output" before the check.
    gui->getKnob (3).setValue (4.5, juce::sendNotificationSync);
    EXPECT_NEAR (param (processor, "output"), 4.5f, 1.0e-4f);

    // The button never toggles itself; it follows "power".
    EXPECT_FALSE (gui->getPowerButton().getClickingTogglesState());
    EXPECT_TRUE (gui->getPowerButton().getToggleState());
    processor.setParamValue (ParameterFacts::power.id, 0.0f);
    // The button follows power only once messages are pumped.
    pumpMessagesUntil ([&]
                       { return ! gui->getPowerButton().getToggleState(); });
    EXPECT_FALSE (gui->getPowerButton().getToggleState());
}

TEST_F (PanelLayoutTest, PowerButtonClickTogglesPowerAndTheNextTickHidesTheReadouts)
{
    auto& button = gui->getPowerButton();

    for (const float expected : { 0.0f, 1.0f })
    {
        button.triggerClick();
        ASSERT_TRUE (pumpMessagesUntil ([&]
                                        { return param (processor, "power") == expected; }));
        EXPECT_EQ (button.getToggleState(), expected > 0.5f);

        // Calling the timer directly updates the readouts at once, visible only while power is on.
        gui->timerCallback();

        for (int k = 0; k < 4; ++k)
            EXPECT_EQ (gui->getValueLabel (k).isVisible(), expected > 0.5f) << k;
    }
}

TEST (PanelLayout, ReadoutsStartHiddenWhenPowerIsOff)
{
    TolvaneAudioProcessor p;
    p.setParamValue (ParameterFacts::power.id, 0.0f);
    // Power is already off when the panel is built, so the readouts are hidden from construction,
    // with no timer tick.
    TolvaneGUI gui (p);

    for (int k = 0; k < 4; ++k)
        EXPECT_FALSE (gui.getValueLabel (k).isVisible());
}

TEST_F (PanelLayoutTest, AClickLeavesNoControlWithTheKeyboardFocus)
{
    // Otherwise a Return pressed later, with the mouse elsewhere, would switch Power off.
    for (int k = 0; k < 4; ++k)
        EXPECT_FALSE (gui->getKnob (k).getMouseClickGrabsKeyboardFocus()) << k;

    EXPECT_FALSE (gui->getPowerButton().getMouseClickGrabsKeyboardFocus());
    // Keyboard focus is still wanted, so Tab reaches the button even though a click does not give
    // it focus.
    EXPECT_TRUE (gui->getPowerButton().getWantsKeyboardFocus()); // Tab still reaches it
}
