#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The dark look of the preset dialogs and messages, and where their buttons sit. */
class DialogLookAndFeel final : public juce::LookAndFeel_V4
{
public:
    DialogLookAndFeel();
    ~DialogLookAndFeel() override;

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    void drawAlertBox (juce::Graphics&, juce::AlertWindow&, const juce::Rectangle<int>& textArea, juce::TextLayout&) override;
    juce::Font getAlertWindowTitleFont() override;
    juce::Font getAlertWindowMessageFont() override;

    /** Bounds of button index (0 or 1) of an alert of the given size with numButtons buttons;
        empty where the framework's own placement stays. */
    static juce::Rectangle<int> alertButtonBounds (float width, float height, int numButtons, int index);
    static float buttonFontHeight (int buttonHeight);
};
