#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A knob the keyboard works: an arrow key moves it to the next value its readout shows
    differently (0.1 dB, one millisecond of Speed), Page Up and Page Down by ten of those, and
    with Shift by the parameter's finest step. It repaints as the focus comes and goes, for its
    focus ring. */
class Knob final : public juce::Slider
{
public:
    /** The readout's text of a value; without it, keys step by the finest step. */
    std::function<juce::String (double)> readout;

    bool keyPressed (const juce::KeyPress& key) override;
    void focusGained (FocusChangeType) override { repaint(); }
    void focusLost (FocusChangeType) override { repaint(); }
};

/** The power button: Space switches it as Return does, once Tab has given it the focus. */
class PowerButton final : public juce::TextButton
{
public:
    bool keyPressed (const juce::KeyPress& key) override;
};

/** A readout that can be typed into. While the panel holds it open, its text box stays open when
    the window loses the keyboard: a host may take the keyboard for its own window a moment after
    the click that opened the box, and the panel then asks for it again. Any other loss of focus
    closes the box, keeping what was typed, as a label does. */
class ValueReadout final : public juce::Label
{
public:
    void setHeldOpen (bool shouldBeHeldOpen) noexcept { heldOpen = shouldBeHeldOpen; }

private:
    void textEditorFocusLost (juce::TextEditor& editor) override;

    bool heldOpen = false;
};
