#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Lies over the whole editor while a pop-up menu is open. A click outside an open menu closes
    it, and the framework then delivers that same click to whatever lies beneath: here it lands
    on the shield, which swallows it, and not on the power button or a knob. */
class ClickShield final : public juce::Component
{
public:
    ClickShield()
    {
        setInterceptsMouseClicks (true, false);
        setMouseClickGrabsKeyboardFocus (false);
        setVisible (false);
    }

    void raise()
    {
        setVisible (true);
        toFront (false);
    }

    void lower() { setVisible (false); }

    void mouseDown (const juce::MouseEvent&) override { lower(); }
};
