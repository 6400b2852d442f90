/*
 * Declares the editor that owns the panel, the strip, the click shield and the device notice as
 * members and lays them out. It polls through a private timer, which the constructor starts only
 * for the Standalone.
 */
#pragma once

#include "../menubar/MenuBar.h"
#include "../panel/TolvaneGUI.h"
#include "ClickShield.h"
#include "DeviceNotice.h"

#include <juce_audio_processors/juce_audio_processors.h>

class TolvaneAudioProcessor;

/** The plug-in window: a strip across the top and the control panel below it. */
class TolvaneAudioProcessorEditor final : public juce::AudioProcessorEditor, private juce::Timer
{
public:
    explicit TolvaneAudioProcessorEditor (TolvaneAudioProcessor& p);
    ~TolvaneAudioProcessorEditor() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void parentSizeChanged() override;
    void mouseDown (const juce::MouseEvent& e) override;
    std::unique_ptr<juce::ComponentTraverser> createKeyboardFocusTraverser() override;

    TolvaneGUI& getPanel() noexcept { return panel; }
    MenuBar& getMenuBar() noexcept { return menuBar; }
    DeviceNotice& getDeviceNotice() noexcept { return deviceNotice; }

private:
    void applyWindowSizing();
    void timerCallback() override;

    // Held by reference: the processor must outlive the editor.
    TolvaneAudioProcessor& audioProcessor;

    // Declared before menuBar and built from the processor; the strip's resolution callback
    // reaches it through a SafePointer.
    TolvaneGUI panel;
    MenuBar menuBar;
    ClickShield clickShield;
    // Added hidden; only the timer's check shows it.
    DeviceNotice deviceNotice; // the Standalone's alone

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TolvaneAudioProcessorEditor)
};
