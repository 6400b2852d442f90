#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A knob the keyboard works: the arrow keys step it (the framework's), Page Up and Page Down by
    ten of those steps. It repaints as the focus comes and goes, for its focus ring. */
class Knob final : public juce::Slider
{
public:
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
