#include "PanelControls.h"

bool Knob::keyPressed (const juce::KeyPress& key)
{
    const auto code = key.getKeyCode();
    const bool up = code == juce::KeyPress::upKey || code == juce::KeyPress::rightKey || code == juce::KeyPress::pageUpKey;
    const bool down = code == juce::KeyPress::downKey || code == juce::KeyPress::leftKey || code == juce::KeyPress::pageDownKey;

    if (! isEnabled() || ! (up || down))
        return juce::Slider::keyPressed (key);

    const bool page = code == juce::KeyPress::pageUpKey || code == juce::KeyPress::pageDownKey;
    const auto finest = getInterval() > 0.0 ? getInterval() : 0.01 * (getMaximum() - getMinimum());
    const auto direction = up ? 1.0 : -1.0;
    auto value = getValue();

    for (int stepsLeft = page ? 10 : 1; stepsLeft > 0; --stepsLeft)
    {
        if (key.getModifiers().isShiftDown() || readout == nullptr)
        {
            value = juce::jlimit (getMinimum(), getMaximum(), value + direction * finest);
            continue;
        }

        // A step the readout does not show is no step to the user: go on to the values that
        // read differently, and take the middle of them, so that the parameter's own rounding
        // cannot bring the readout back.
        // ("+0.0 dB" shows the same number as "0.0 dB": its sign is no step either.)
        const auto reading = [this] (double v)
        { return readout (juce::jlimit (getMinimum(), getMaximum(), v)).removeCharacters ("+"); };
        const auto shown = reading (value);
        const auto inRange = [this, finest] (double v)
        { return v >= getMinimum() - 0.5 * finest && v <= getMaximum() + 0.5 * finest; };
        auto next = value + direction * finest;

        while (inRange (next) && reading (next) == shown)
            next += direction * finest;

        if (! inRange (next))
        {
            value = direction > 0.0 ? getMaximum() : getMinimum();
            continue;
        }

        const auto first = next;
        const auto reads = reading (first);

        while (inRange (next + direction * finest) && reading (next + direction * finest) == reads)
            next += direction * finest;

        value = juce::jlimit (getMinimum(), getMaximum(), snapValue (0.5 * (first + next), juce::Slider::notDragging));
    }

    setValue (value, juce::sendNotificationSync);
    return true;
}

bool PowerButton::keyPressed (const juce::KeyPress& key)
{
    if (key == juce::KeyPress::spaceKey && isEnabled())
    {
        triggerClick();
        return true;
    }

    return juce::TextButton::keyPressed (key);
}

void ValueReadout::textEditorFocusLost (juce::TextEditor& editor)
{
    if (auto* peer = getPeer(); heldOpen && peer != nullptr && ! peer->isFocused())
        return;

    juce::Label::textEditorFocusLost (editor);
}
