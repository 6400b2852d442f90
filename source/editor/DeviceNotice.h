#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The Standalone's word that no audio device is open, and where to choose one. It sits in the
    panel's header, clear of every control, and lets every click through. */
class DeviceNotice final : public juce::Component
{
public:
    DeviceNotice();

    static const juce::String& text();

    /** Where it goes in a panel of this size, in the panel's coordinates: the header between
        the title and the power button. */
    static juce::Rectangle<int> placeInPanel (int panelWidth, int panelHeight);

    void paint (juce::Graphics& g) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DeviceNotice)
};
