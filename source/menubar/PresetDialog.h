#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The preset strip's dialogs. Return presses the focused button, and the default button only
    when no button has the focus; Space presses the focused button too. A Return shortcut on the
    default button would instead fire on the key's release while the focused button's own click
    waited in the message queue, so a quick tap on a ringed Cancel could delete or save. */
class PresetDialog final : public juce::AlertWindow
{
public:
    PresetDialog (const juce::String& title, const juce::String& message, juce::MessageBoxIconType icon)
        : juce::AlertWindow (title, message, icon, nullptr) {}

    /** The button that Return presses when no button has the focus. */
    void addDefaultButton (const juce::String& text, int result)
    {
        addButton (text, result);

        for (auto* child : getChildren())
            if (auto* button = dynamic_cast<juce::TextButton*> (child); button != nullptr && button->getButtonText() == text)
                defaultButton = button;
    }

    /** Escape presses it, wherever the focus is. */
    void addCancelButton (const juce::String& text, int result)
    {
        addButton (text, result, juce::KeyPress (juce::KeyPress::escapeKey));
    }

    bool keyPressed (const juce::KeyPress& key) override
    {
        auto* focused = dynamic_cast<juce::Button*> (juce::Component::getCurrentlyFocusedComponent());
        const bool focusedHere = focused != nullptr && isParentOf (focused);

        const bool presses = key.isKeyCode (juce::KeyPress::returnKey) || key.isKeyCode (juce::KeyPress::spaceKey);

        if (presses && focusedHere)
        {
            focused->triggerClick();
            return true;
        }

        if (key.isKeyCode (juce::KeyPress::returnKey) && defaultButton != nullptr)
        {
            defaultButton->triggerClick();
            return true;
        }

        return juce::AlertWindow::keyPressed (key);
    }

private:
    juce::Component::SafePointer<juce::Button> defaultButton;
};
