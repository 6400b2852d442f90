// The keyboard reaches every control of the editor, and shows where it is.

#include "GuiTestHelpers.h"
#include "editor/PluginEditor.h"
#include "menubar/MenuBar.h"
#include "panel/TolvaneGUI.h"

using namespace tolvane;
using namespace tolvane::test;

namespace
{
class KeyboardReach : public ::testing::Test
{
protected:
    void SetUp() override
    {
        editor = std::make_unique<TolvaneAudioProcessorEditor> (processor);
        editor->setSize (1000, 633);
        editor->setTopLeftPosition (100, 100);
        editor->addToDesktop (juce::ComponentPeer::windowIsTemporary);
        editor->setVisible (true);
        ASSERT_TRUE (pumpMessagesUntil ([this]
                                        { return editor->isShowing(); }));
    }

    void TearDown() override { editor.reset(); }

    TolvaneGUI& findPanel()
    {
        for (auto* child : editor->getChildren())
            if (auto* p = dynamic_cast<TolvaneGUI*> (child))
                return *p;

        throw std::runtime_error ("no panel");
    }

    /** What Tab reaches, in order, from the editor as its own window. */
    std::vector<juce::Component*> tabOrder()
    {
        std::vector<juce::Component*> order;
        auto traverser = editor->createKeyboardFocusTraverser();

        for (auto* c : traverser->getAllComponents (editor.get()))
            order.push_back (c);

        return order;
    }

    /** A key as the window delivers it: to the focused control first, then up its parents. */
    bool press (const juce::KeyPress& key) { return editor->getPeer()->handleKeyPress (key); }

    static juce::Image snapshot (juce::Component& c) { return c.createComponentSnapshot (c.getLocalBounds(), false); }

    static bool differ (const juce::Image& a, const juce::Image& b)
    {
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                    return true;

        return false;
    }

    TolvaneAudioProcessor processor;
    std::unique_ptr<TolvaneAudioProcessorEditor> editor;
};
} // namespace

TEST_F (KeyboardReach, TabReachesThePresetButtonSaveThePowerButtonAndTheKnobs)
{
    auto& strip = editor->getMenuBar();
    auto& p = findPanel();
    const auto order = tabOrder();
    const auto reaches = [&order] (juce::Component& c)
    { return std::find (order.begin(), order.end(), &c) != order.end(); };

    EXPECT_TRUE (reaches (strip.getPresetButton()));
    EXPECT_TRUE (reaches (strip.getSaveButton()));
    EXPECT_TRUE (reaches (p.getPowerButton()));

    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE (reaches (p.getKnob (i))) << i;

    // A click still gives the panel's controls no focus: a stray Return cannot switch it off.
    EXPECT_FALSE (p.getPowerButton().getMouseClickGrabsKeyboardFocus());
    EXPECT_FALSE (p.getKnob (0).getMouseClickGrabsKeyboardFocus());
}

TEST_F (KeyboardReach, EveryControlShowsTheFocusAndKeysWorkItAsATabWouldLeaveIt)
{
    auto& p = findPanel();
    auto& strip = editor->getMenuBar();

    for (juce::Component* c : { (juce::Component*) &p.getKnob (1), (juce::Component*) &p.getPowerButton(), (juce::Component*) &strip.getPresetButton(), (juce::Component*) &strip.getSaveButton() })
    {
        SCOPED_TRACE (c->getName().toStdString());
        juce::Component::unfocusAllComponents();
        pumpMessagesFor (30);
        const auto unfocused = snapshot (*c);
        c->grabKeyboardFocus();
        pumpMessagesFor (30);
        ASSERT_TRUE (c->hasKeyboardFocus (false));
        EXPECT_TRUE (differ (unfocused, snapshot (*c))) << "a ring shows the focus";
        juce::Component::unfocusAllComponents();
        pumpMessagesFor (30);
        EXPECT_FALSE (differ (unfocused, snapshot (*c))) << "and goes with it";
    }

    // One arrow press changes the readout: 0.1 dB, or the next millisecond of Speed. Page keys
    // move ten of those, and Shift the finest step, which the readout may not show.
    struct Case
    {
        int knob;
        const char *afterUp, *afterPageUp, *afterPageDown;
    };

    const Case cases[] = {
        { 0, "-13.9 dB", "-12.9 dB", "-13.9 dB" },
        { 2, "8.1 dB", "9.1 dB", "8.1 dB" },
        { 3, "+0.1 dB", "+1.1 dB", "+0.1 dB" },
        { 1, nullptr, nullptr, nullptr }, // Speed: checked by its readout changing, below
    };

    for (const auto& c : cases)
    {
        auto& knob = p.getKnob (c.knob);
        auto& readout = p.getValueLabel (c.knob);
        SCOPED_TRACE (knob.getName().toStdString());
        knob.grabKeyboardFocus();
        pumpMessagesFor (30);
        const auto before = readout.getText();
        EXPECT_TRUE (press (juce::KeyPress (juce::KeyPress::upKey)));
        pumpMessagesFor (30);
        EXPECT_NE (readout.getText(), before) << "one press changes the readout from " << before;

        if (c.afterUp != nullptr)
        {
            EXPECT_EQ (readout.getText(), c.afterUp) << "from " << before;
            EXPECT_TRUE (press (juce::KeyPress (juce::KeyPress::pageUpKey)));
            pumpMessagesFor (30);
            EXPECT_EQ (readout.getText(), c.afterPageUp);
            EXPECT_TRUE (press (juce::KeyPress (juce::KeyPress::pageDownKey)));
            pumpMessagesFor (30);
            EXPECT_EQ (readout.getText(), c.afterPageDown);
        }

        const auto value = knob.getValue();
        EXPECT_TRUE (press (juce::KeyPress (juce::KeyPress::downKey, juce::ModifierKeys::shiftModifier, 0)));
        EXPECT_NEAR (knob.getValue(), value - knob.getInterval(), 1.0e-4) << "Shift: the finest step";
    }

    auto& speed = p.getKnob (1);

    // Space switches Power when it has the focus, and does nothing to it otherwise.
    auto& power = p.getPowerButton();
    const juce::KeyPress space (juce::KeyPress::spaceKey);
    const auto wasOn = p.isPowerOn();
    speed.grabKeyboardFocus();
    press (space);
    pumpMessagesFor (60);
    EXPECT_EQ (p.isPowerOn(), wasOn);
    power.grabKeyboardFocus();
    EXPECT_TRUE (press (space));
    pumpMessagesFor (60);
    EXPECT_NE (p.isPowerOn(), wasOn);
}

// Space presses the strip's focused buttons as Return does: the preset menu and the Save dialog.
TEST_F (KeyboardReach, SpacePressesTheStripsFocusedButton)
{
    auto& strip = editor->getMenuBar();
    const juce::KeyPress space (juce::KeyPress::spaceKey);

    strip.getPresetButton().grabKeyboardFocus();
    ASSERT_TRUE (pumpMessagesUntil ([&strip]
                                    { return strip.getPresetButton().hasKeyboardFocus (false); }));
    EXPECT_TRUE (press (space));
    pumpMessagesFor (100);
    EXPECT_TRUE (juce::PopupMenu::dismissAllActiveMenus()) << "the preset menu opened";
    pumpMessagesFor (60);

    strip.getSaveButton().grabKeyboardFocus();
    ASSERT_TRUE (pumpMessagesUntil ([&strip]
                                    { return strip.getSaveButton().hasKeyboardFocus (false); }));
    EXPECT_TRUE (press (space));
    juce::AlertWindow* dialog = nullptr;
    EXPECT_TRUE (pumpMessagesUntil ([&dialog]
                                    { return (dialog = dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent())) != nullptr; }))
        << "the Save dialog opened";

    if (dialog != nullptr)
        dialog->exitModalState (0);

    pumpMessagesFor (30);
}

TEST_F (KeyboardReach, ADialogButtonThatTabReachesShowsIt)
{
    editor->getMenuBar().showSavePresetDialog();
    juce::AlertWindow* dialog = nullptr;
    ASSERT_TRUE (pumpMessagesUntil ([&dialog]
                                    { return (dialog = dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent())) != nullptr; }));

    juce::TextButton* save = nullptr;

    for (auto* child : dialog->getChildren())
        if (auto* b = dynamic_cast<juce::TextButton*> (child); b != nullptr && b->getButtonText() == "Save")
            save = b;

    ASSERT_NE (save, nullptr);
    dialog->getTextEditor ("presetName")->grabKeyboardFocus();
    pumpMessagesFor (30);
    const auto unfocused = snapshot (*save);
    save->grabKeyboardFocus(); // where Tab from the name field lands
    // The window manager may hand the dialog's window the focus a moment later when other tests
    // share the display.
    ASSERT_TRUE (pumpMessagesUntil ([save]
                                    { return save->hasKeyboardFocus (false); }));
    pumpMessagesFor (30);
    EXPECT_TRUE (differ (unfocused, snapshot (*save)));
    dialog->exitModalState (0);
    pumpMessagesFor (30);
}

// Tab and Shift-Tab stop only where the focus shows: the strip and the panel are no stops of
// their own, and from the panel (after a click on a background) Tab goes on to a control.
TEST_F (KeyboardReach, TabStopsOnlyAtTheControls)
{
    auto& strip = editor->getMenuBar();
    auto& p = findPanel();
    std::vector<juce::Component*> controls { &strip.getPresetButton(), &strip.getSaveButton(), &p.getPowerButton() };

    for (int i = 0; i < 4; ++i)
        controls.push_back (&p.getKnob (i));

    for (const auto* key : { "tab", "shift + tab" })
    {
        SCOPED_TRACE (key);
        p.grabKeyboardFocus(); // as a click on a background leaves it
        ASSERT_TRUE (p.hasKeyboardFocus (false));
        std::vector<juce::Component*> visited;

        for (int i = 0; i < 24; ++i) // more than two rounds
        {
            press (juce::KeyPress::createFromDescription (key));
            pumpMessagesUntil ([]
                               { return false; },
                               20);
            auto* focused = juce::Component::getCurrentlyFocusedComponent();
            ASSERT_NE (focused, nullptr) << "step " << i;
            EXPECT_TRUE (focused != &strip && focused != &p && focused != editor.get()) << "step " << i << ": " << typeid (*focused).name();
            visited.push_back (focused);
        }

        for (auto* control : controls)
            EXPECT_NE (std::find (visited.begin(), visited.end(), control), visited.end()) << control->getName();
    }
}

// A click on the strip's or the panel's background takes the focus from a control, and gives
// it to the panel, which no key works: a stray Return then opens no menu and switches nothing.
TEST_F (KeyboardReach, AClickOnABackgroundLeavesNoControlFocused)
{
    auto& strip = editor->getMenuBar();
    auto& p = findPanel();

    for (juce::Component* background : { (juce::Component*) &strip, (juce::Component*) &p })
    {
        strip.getSaveButton().grabKeyboardFocus();
        ASSERT_TRUE (strip.getSaveButton().hasKeyboardFocus (false));

        // A point of the background that no child covers.
        const auto at = background == &strip ? juce::Point<int> (2, 2) : juce::Point<int> (3, p.getHeight() - 3);
        ASSERT_EQ (background->getComponentAt (at), background);
        const auto screen = background->localPointToGlobal (at).toFloat();
        const auto mouse = juce::Desktop::getInstance().getMainMouseSource();
        editor->getPeer()->handleMouseEvent (mouse.getType(), editor->getPeer()->globalToLocal (screen), juce::ModifierKeys::leftButtonModifier, 0.0f, 0.0f, juce::Time::currentTimeMillis());
        editor->getPeer()->handleMouseEvent (mouse.getType(), editor->getPeer()->globalToLocal (screen), {}, 0.0f, 0.0f, juce::Time::currentTimeMillis());

        EXPECT_TRUE (p.hasKeyboardFocus (false)) << (background == &strip ? "strip" : "panel");
    }
}
