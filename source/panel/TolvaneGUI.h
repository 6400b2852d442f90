#pragma once

#include "PanelColours.h"
#include "PanelControls.h"
#include "PanelLayout.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <utility>
#include <vector>

class TolvaneAudioProcessor;

/** The control panel below the menu strip: title and power button, input and output meters,
    the Level Adjust display, and four knobs with editable readouts. */
class TolvaneGUI final : public juce::Component, private juce::Timer, private juce::Label::Listener
{
public:
    class RotaryKnobLookAndFeel final : public juce::LookAndFeel_V4
    {
    public:
        explicit RotaryKnobLookAndFeel (TolvaneGUI& ownerPanel)
            : owner (ownerPanel) {}
        ~RotaryKnobLookAndFeel() override = default;

        void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPosProportional, float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;

    private:
        TolvaneGUI& owner;
    };

    class PowerButtonLookAndFeel final : public juce::LookAndFeel_V4
    {
    public:
        explicit PowerButtonLookAndFeel (TolvaneGUI& ownerPanel)
            : owner (ownerPanel) {}
        ~PowerButtonLookAndFeel() override = default;

        void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
        void drawButtonText (juce::Graphics&, juce::TextButton&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    private:
        TolvaneGUI& owner;
    };

    explicit TolvaneGUI (TolvaneAudioProcessor& p);
    ~TolvaneGUI() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    /** The 33 ms tick: readouts from the parameters, their visibility, a repaint. */
    void timerCallback() override;

    juce::String formatParameterValue (const juce::String& parameterID, float value) const;
    void syncValueLabelsFromParameters();

    bool isPowerOn() const;

    // For the editor's tools and tests.
    juce::Slider& getKnob (int index);
    juce::Label& getValueLabel (int index);
    juce::TextButton& getPowerButton() noexcept { return powerButton; }
    const tolvane::PanelLayout& getLayout() const noexcept { return layout; }

private:
    void configureValueLabel (ValueReadout& label);
    void keepAskingForTheKeyboard();
    void labelTextChanged (juce::Label* label) override;
    void drawKnobCaptions (juce::Graphics& g, bool isOn);
    void drawLevelAdjust (juce::Graphics& g);
    void drawMeterSection (juce::Graphics& g, const juce::Rectangle<float>& area, const juce::String& title, float leftValue, float rightValue, bool isOn);
    void drawSingleMeter (juce::Graphics& g, juce::Rectangle<float> bounds, float value, bool isOn);
    float readParameter (const char* id) const;

    /** A typed value or a click on the power button, as one change gesture held open for a
        moment: hosts that sample a touched control rather than each write (Ardour in Touch mode)
        then record the new value too. Another edit within the moment extends the gesture. */
    void editParameter (const char* id, float plainValue);
    void releaseHeldGestures (bool evenIfStillHeld);

    TolvaneAudioProcessor& processor;

    RotaryKnobLookAndFeel knobLookAndFeel { *this };
    PowerButtonLookAndFeel powerButtonLookAndFeel { *this };

    Knob targetSlider, speedSlider, rangeSlider, outputSlider;
    ValueReadout targetValueLabel, speedValueLabel, rangeValueLabel, outputValueLabel;
    juce::Component::SafePointer<ValueReadout> readoutAwaitingFocus;
    juce::Component::SafePointer<juce::TextEditor> editorAwaitingFocus;
    int focusAttemptsLeft = 0;

    // A VST3 host on Linux embeds the editor's X window in its own and passes it no keys, and a
    // busy Ardour takes the keyboard back for its window a moment after the click that opened a
    // readout: the readout must keep it itself. An LV2 host's wrapper (suil) forwards keys to the
    // editor's window; taking the keyboard back from it there lost keys and clicks in Ardour.
    const bool holdsReadoutsForTheKeyboard;
    PowerButton powerButton;

    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> targetAttachment, speedAttachment, rangeAttachment, outputAttachment;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> powerAttachment;
    bool powerButtonStateSeen = false;
    std::vector<std::pair<juce::RangedAudioParameter*, juce::uint32>> heldGestures; // with the time each ends

    tolvane::PanelLayout layout;

public:
    /** The display-resolution mode the strip's (hidden) settings menu last chose; nothing reads it yet. */
    juce::uint32 resolutionMode = 0;

    /** The panel's orange accent; the look-and-feels and readouts take it from here. */
    const juce::Colour accentColour { PanelColours::accent };

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TolvaneGUI)
};
