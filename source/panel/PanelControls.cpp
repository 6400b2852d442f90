#include "PanelControls.h"

bool Knob::keyPressed (const juce::KeyPress& key)
{
    if (key != juce::KeyPress::pageUpKey && key != juce::KeyPress::pageDownKey)
        return juce::Slider::keyPressed (key);

    // As the arrow keys step: the interval, or a hundredth of the range.
    const auto step = getInterval() > 0.0 ? getInterval() : 0.01 * (getMaximum() - getMinimum());
    setValue (getValue() + (key == juce::KeyPress::pageUpKey ? 10.0 : -10.0) * step, juce::sendNotificationSync);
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
