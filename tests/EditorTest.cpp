/*
 * Tests the editor's layout and sizing: the split between menu strip and panel, the constrainer's
 * aspect ratio and limits, fitting into a host-sized area, the shield over the panel while a menu
 * is open, and the Standalone's no-device notice. A last test, run only on a real X display,
 * checks the window size the sizing rule computes. Each test builds its own processor and editor.
 */
#include "GuiTestHelpers.h"
#include "editor/PluginEditor.h"
#include "editor/WindowSizing.h"

using namespace tolvane;
using namespace tolvane::test;

TEST (Editor, StripOverTheTopTenthAndThePanelBelow)
{
    struct Case
    {
        int w, h, strip;
    };

    TolvaneAudioProcessor p;
    TolvaneAudioProcessorEditor editor (p);

    // The strip is a tenth of the height rounded to the nearest pixel: 633 gives 63.3 and so 63,
    // 465 gives 46.5 and so 47, 1044 gives 104.4 and so 104.
    for (const auto c : { Case { 1000, 633, 63 }, Case { 735, 465, 47 }, Case { 1650, 1044, 104 } })
    {
        editor.setSize (c.w, c.h);
        EXPECT_EQ (editor.getMenuBar().getBounds(), juce::Rectangle<int> (0, 0, c.w, c.strip));
        EXPECT_EQ (editor.getPanel().getBounds(), juce::Rectangle<int> (0, c.strip, c.w, c.h - c.strip));
    }
}

TEST (Editor, HostResizingKeepsLimitsAndAspectRatio)
{
    TolvaneAudioProcessor p;
    TolvaneAudioProcessorEditor editor (p);
    auto* constrainer = editor.getConstrainer();
    ASSERT_NE (constrainer, nullptr);
    // Compared with 1.58f widened to double, not with 1.58 itself, since the tolerance is far
    // finer than the gap between the two.
    EXPECT_NEAR (constrainer->getFixedAspectRatio(), (double) 1.58f, 1.0e-9);
    EXPECT_TRUE (editor.isResizable());

    // Whatever the screen here, the limits are those the sizing rule gives for it.
    juce::Rectangle<int> bounds (0, 0, 5000, 100);
    // A 5000 by 100 request is far off the shape and past any width limit; the constrainer must
    // pull it back to both.
    constrainer->checkBounds (bounds, editor.getBounds(), juce::Desktop::getInstance().getDisplays().getTotalBounds (true), false, false, false, false);
    EXPECT_LE (bounds.getWidth(), constrainer->getMaximumWidth());
    EXPECT_NEAR ((double) bounds.getWidth() / bounds.getHeight(), 1.58, 0.01);
}

TEST (Editor, AHostSizedAreaGetsTheLargestEditorOfItsShapeThatFits)
{
    // As the LV2 wrapper does: the host sizes the wrapper, which hands its area to the editor
    // through the constrainer; kept to its shape from one side, the editor could overflow the other.
    struct HostArea final : juce::Component
    {
        juce::AudioProcessorEditor* editor = nullptr;
        // Hands its whole area to the constrainer on every resize, so the editor's bounds are
        // whatever the constrainer makes of it.
        void resized() override { editor->setBoundsConstrained (getLocalBounds()); }
    };

    struct Case
    {
        int w, h;
    };

    TolvaneAudioProcessor p;
    TolvaneAudioProcessorEditor editor (p);
    HostArea area;
    area.editor = &editor;
    area.addAndMakeVisible (editor);

    // A roomy area, a tall one, a very wide one and one close to the editor's own shape.
    for (const auto c : { Case { 1400, 950 }, Case { 1000, 900 }, Case { 1600, 700 }, Case { 900, 570 } })
    {
        area.setSize (c.w, c.h);
        SCOPED_TRACE (juce::String (c.w) + "x" + juce::String (c.h) + " -> " + editor.getBounds().toString());
        EXPECT_LE (editor.getRight(), c.w);
        EXPECT_LE (editor.getBottom(), c.h);
        EXPECT_NEAR ((double) editor.getWidth() / editor.getHeight(), 1.58, 0.01);
        // The largest that fits: one side meets the area's, unless the limits stop it first.
        const bool limited = editor.getWidth() == editor.getConstrainer()->getMaximumWidth();
        // One pixel of slack allows for rounding to whole pixels when the other side is derived
        // from the ratio.
        EXPECT_TRUE (limited || editor.getWidth() >= c.w - 1 || editor.getHeight() >= c.h - 1);
    }
}

TEST (Editor, AClickThatClosesAMenuLandsOnTheShieldNotOnTheControlBeneath)
{
    TolvaneAudioProcessor p;
    TolvaneAudioProcessorEditor editor (p);
    editor.setSize (1000, 633);
    editor.setVisible (true);
    auto& power = editor.getPanel().getPowerButton();
    const auto centre = power.getBounds().getCentre() + editor.getPanel().getPosition();

    EXPECT_EQ (editor.getComponentAt (centre), &power);
    // Calls the strip's callback directly, as an opening menu would.
    editor.getMenuBar().onMenuOpenChanged (true);
    EXPECT_NE (dynamic_cast<ClickShield*> (editor.getComponentAt (centre)), nullptr);
    editor.getMenuBar().onMenuOpenChanged (false);
    EXPECT_EQ (editor.getComponentAt (centre), &power);
}

// The Standalone says when no audio device is open, and stops saying so once one is; in a
// host there is always audio, and nothing is said. The notice covers no control.
TEST (Editor, TheStandaloneSaysWhenNoAudioDeviceIsOpen)
{
    // Only the next processor built takes this type; it is reset at once so the plugin processor
    // built later is not a Standalone.
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Standalone);
    TolvaneAudioProcessor standalone;
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    ASSERT_EQ (standalone.wrapperType, juce::AudioProcessor::wrapperType_Standalone);

    TolvaneAudioProcessorEditor editor (standalone);
    editor.setVisible (true);
    auto& notice = editor.getDeviceNotice();
    EXPECT_TRUE (notice.isVisible());
    EXPECT_EQ (notice.getTitle(), "No audio device is open: choose one in Options, Audio/MIDI Settings");

    standalone.prepareToPlay (48000.0, 512);
    // The notice changes on the message thread, not inside prepareToPlay, so messages are pumped
    // until it does.
    EXPECT_TRUE (pumpMessagesUntil ([&notice]
                                    { return ! notice.isVisible(); }));
    standalone.releaseResources();
    EXPECT_TRUE (pumpMessagesUntil ([&notice]
                                    { return notice.isVisible(); }));

    for (const auto size : { juce::Point<int> (1000, 633), juce::Point<int> (735, 465), juce::Point<int> (1650, 1044) })
    {
        editor.setSize (size.x, size.y);
        const auto area = notice.getBounds();
        EXPECT_GT (area.getWidth(), size.x / 4);
        EXPECT_TRUE (editor.getPanel().getBounds().contains (area));
        EXPECT_FALSE (area.intersects (editor.getPanel().getPowerButton().getBounds() + editor.getPanel().getPosition()));
        // The point under the notice still finds the panel, so the notice takes no clicks.
        EXPECT_EQ (editor.getComponentAt (area.getCentre()), &editor.getPanel()) << "clicks go through";
    }

    TolvaneAudioProcessor plugin;
    TolvaneAudioProcessorEditor pluginEditor (plugin);
    // Gives the plugin editor time to show a notice if it were going to.
    pumpMessagesFor (300);
    EXPECT_FALSE (pluginEditor.getDeviceNotice().isVisible());
}

// Run by CTest under its own X server whose screen is given in TOLVANE_SCREEN (e.g. 1920x1055).
TEST (RealDisplay, EditorWindowTakesItsSizeFromTheScreen)
{
    // Holds the screen's usable area as WIDTHxHEIGHT, checked against the display JUCE reports
    // before anything else.
    const auto screen = juce::SystemStats::getEnvironmentVariable ("TOLVANE_SCREEN", {});

    if (screen.isEmpty())
        GTEST_SKIP() << "needs an X server with a known screen (TOLVANE_SCREEN)";

    const auto area = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;
    ASSERT_EQ (juce::String (area.getWidth()) + "x" + juce::String (area.getHeight()), screen);

    TolvaneAudioProcessor p;
    std::unique_ptr<juce::AudioProcessorEditor> editor (p.createEditor());
    const auto expected = WindowSizing::compute (area);
    EXPECT_EQ (editor->getWidth(), expected.width);
    EXPECT_EQ (editor->getHeight(), expected.height);

    // The screen size named in the comment above has known expected numbers as well as the
    // computed ones.
    if (screen == "1920x1055")
    {
        EXPECT_EQ (editor->getWidth(), 1000);
        EXPECT_EQ (editor->getHeight(), 633);
    }

    // A real window of that size.
    editor->addToDesktop (juce::ComponentPeer::windowIsTemporary);
    editor->setVisible (true);
    ASSERT_TRUE (pumpMessagesUntil ([&]
                                    { return editor->getPeer() != nullptr && editor->isShowing(); }));
    // Lets the window system settle the new window before its peer's bounds are compared.
    pumpMessagesFor (200);
    EXPECT_EQ (editor->getPeer()->getBounds().getWidth(), expected.width);
    EXPECT_EQ (editor->getPeer()->getBounds().getHeight(), expected.height);
    editor->removeFromDesktop();
}
