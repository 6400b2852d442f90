/*
 * The plug-in's editor: four rotary knobs with typed readouts, a power button, input and output
 * stereo meters, and a level-adjust display. Everything is placed from PanelLayout on resize and
 * painted again on every timer tick. Knob drags and button state follow the parameters through
 * attachments, while typed readouts and power clicks go through editParameter. editParameter opens
 * one change gesture per parameter and keeps it open until 500 ms after that parameter's last
 * edit, so a quick run of edits reaches the host as one gesture. A 33 ms timer does the rest in a
 * fixed order: it keeps asking for the keyboard for a newly opened readout, ends expired gestures,
 * refreshes the readouts, shows them only while the power is on, and repaints for the meter and
 * adjustment values the processor publishes.
 */
#include "TolvaneGUI.h"

#include "../editor/JuceCompat.h"
#include "../engine/ParameterText.h"
#include "../engine/Parameters.h"
#include "../engine/PluginProcessor.h"

#include <algorithm>
#include <utility>

namespace
{
// 33 ms is about 30 frames a second, so focusAttempts is 1000 / 33 = 30 ticks.
constexpr int timerIntervalMs = 33;
constexpr juce::uint32 gestureHoldMs = 500;
constexpr int focusAttempts = 1000 / timerIntervalMs; // a second's worth
constexpr float panelCorner = 24.0f;
constexpr float boxCorner = 18.0f;

// The parameter of each readout, in getValueLabel's order.
constexpr const tolvane::ParameterFact* readoutFacts[] = { &tolvane::ParameterFacts::target, &tolvane::ParameterFacts::speed, &tolvane::ParameterFacts::range, &tolvane::ParameterFacts::output };

juce::Font boldFont (float height)
{
    return juce::Font (juce::FontOptions (height, 0).withStyle ("Bold"));
}

void fillGradient (juce::Graphics& g, juce::uint32 from, juce::Point<float> a, juce::uint32 to, juce::Point<float> b)
{
    g.setGradientFill (juce::ColourGradient (juce::Colour (from), a, juce::Colour (to), b, false));
}
} // namespace

TolvaneGUI::TolvaneGUI (TolvaneAudioProcessor& p)
    : processor (p), holdsReadoutsForTheKeyboard (p.wrapperType == juce::AudioProcessor::wrapperType_VST3)
{
    const std::pair<juce::Slider*, const char*> knobs[] = {
        { &targetSlider, "Target" }, { &speedSlider, "Speed" }, { &rangeSlider, "Range" }, { &outputSlider, "Output" }
    };

    // The built-in text box is turned off because the values are shown by the separate
    // ValueReadout labels.
    for (auto& [slider, name] : knobs)
    {
        slider->setName (name);
        slider->setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
        slider->setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        slider->setLookAndFeel (&knobLookAndFeel);
    }

    for (auto& knob : knobs)
        addAndMakeVisible (*knob.first);

    const std::pair<Knob*, const char*> readouts[] = {
        { &targetSlider, tolvane::ParameterFacts::target.id }, { &speedSlider, tolvane::ParameterFacts::speed.id }, { &rangeSlider, tolvane::ParameterFacts::range.id }, { &outputSlider, tolvane::ParameterFacts::output.id }
    };

    // Each knob formats through the same function as the labels, so Knob's arrow keys step by
    // differences in the text the user actually sees.
    for (auto& [knob, id] : readouts)
        knob->readout = [this, parameterID = juce::String (id)] (double v)
        { return formatParameterValue (parameterID, (float) v); };

    for (auto* label : { &targetValueLabel, &speedValueLabel, &rangeValueLabel, &outputValueLabel })
        configureValueLabel (*label);

    for (auto* label : { &targetValueLabel, &speedValueLabel, &rangeValueLabel, &outputValueLabel })
        addAndMakeVisible (*label);

    addAndMakeVisible (powerButton);
    powerButton.setLookAndFeel (&powerButtonLookAndFeel);

    // Tab reaches the knobs (arrow and Page keys move them) and the power button (Space and
    // Return switch it), each showing a ring while it has the focus. A click must not leave a
    // control with the keyboard focus: a stray Return would then switch the effect off.
    for (juce::Component* control : { (juce::Component*) &targetSlider, (juce::Component*) &speedSlider, (juce::Component*) &rangeSlider, (juce::Component*) &outputSlider, (juce::Component*) &powerButton })
    {
        control->setWantsKeyboardFocus (true);
        control->setMouseClickGrabsKeyboardFocus (false);
    }

    // The panel takes a click on its background or a display itself: a container that wants no
    // focus passes it on to its first control, which is the power button.
    setWantsKeyboardFocus (true);

    using SliderAttachment = juce::AudioProcessorValueTreeState::SliderAttachment;
    // Each attachment sets its slider's range and value from the parameter and passes drags back
    // to it. That range is also the interval Knob::keyPressed steps by.
    targetAttachment = std::make_unique<SliderAttachment> (processor.apvts, tolvane::ParameterFacts::target.id, targetSlider);
    speedAttachment = std::make_unique<SliderAttachment> (processor.apvts, tolvane::ParameterFacts::speed.id, speedSlider);
    rangeAttachment = std::make_unique<SliderAttachment> (processor.apvts, tolvane::ParameterFacts::range.id, rangeSlider);
    outputAttachment = std::make_unique<SliderAttachment> (processor.apvts, tolvane::ParameterFacts::output.id, outputSlider);
    powerAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (processor.apvts, tolvane::ParameterFacts::power.id, powerButton);

    // The attachment also lands in onClick whenever it makes the button follow "power", and when
    // the host changed "power" off the message thread it does so later, with the new value
    // already in place: flipping it then would undo the host. Only a click that left the
    // button's state as it was is the user's.
    powerButtonStateSeen = powerButton.getToggleState();
    // std::exchange records the shown state and returns the previous one. Say the attachment turns
    // the button off: it was seen on and is now off, so nothing is edited. A user's click leaves
    // the toggle state as it was, so the previous state equals the current one, and the parameter
    // is set to the opposite of its present value.
    powerButton.onClick = [this]
    {
        const bool shown = powerButton.getToggleState();

        if (std::exchange (powerButtonStateSeen, shown) == shown)
            editParameter (tolvane::ParameterFacts::power.id, isPowerOn() ? 0.0f : 1.0f);
    };

    // Readouts are filled and their visibility is set before the first tick, so the panel does not
    // open with blank or wrongly shown readouts.
    syncValueLabelsFromParameters();

    const bool on = isPowerOn();

    for (auto* label : { &targetValueLabel, &speedValueLabel, &rangeValueLabel, &outputValueLabel })
        label->setVisible (on);

    startTimer (timerIntervalMs);
}

TolvaneGUI::~TolvaneGUI()
{
    // true ends every held gesture now, even one still inside its 500 ms, so each begin the host
    // saw gets its end.
    releaseHeldGestures (true);

    for (auto* slider : { &targetSlider, &speedSlider, &rangeSlider, &outputSlider })
        slider->setLookAndFeel (nullptr);

    powerButton.setLookAndFeel (nullptr);

    for (auto* label : { &targetValueLabel, &speedValueLabel, &rangeValueLabel, &outputValueLabel })
        label->removeListener (this);
}

float TolvaneGUI::readParameter (const char* id) const
{
    const auto* value = processor.apvts.getRawParameterValue (id);
    // An unknown id reads as 0, which isPowerOn treats as off.
    return value != nullptr ? value->load() : 0.0f;
}

void TolvaneGUI::editParameter (const char* id, float plainValue)
{
    auto* parameter = processor.apvts.getParameter (id);

    if (parameter == nullptr)
        return;

    // The millisecond counter is unsigned and can wrap around. releaseHeldGestures compares
    // against it in a way that survives the wrap.
    const auto endsAt = juce::Time::getMillisecondCounter() + gestureHoldMs;
    // There is at most one entry per parameter. A repeated edit only pushes back its end and does
    // not open a second gesture.
    const auto held = std::find_if (heldGestures.begin(), heldGestures.end(), [parameter] (const auto& g)
                                    { return g.first == parameter; });

    if (held != heldGestures.end())
    {
        held->second = endsAt;
    }
    else
    {
        parameter->beginChangeGesture();
        heldGestures.emplace_back (parameter, endsAt);
    }

    processor.setParamValue (id, plainValue);
}

void TolvaneGUI::releaseHeldGestures (bool evenIfStillHeld)
{
    const auto now = juce::Time::getMillisecondCounter();

    for (auto g = heldGestures.begin(); g != heldGestures.end();)
    {
        // The difference is cast to signed, so a deadline just past the counter's wrap still
        // counts as reached once now passes it.
        if (evenIfStillHeld || (juce::int32) (now - g->second) >= 0)
        {
            g->first->endChangeGesture();
            g = heldGestures.erase (g);
        }
        else
        {
            ++g;
        }
    }
}

bool TolvaneGUI::isPowerOn() const
{
    // The raw value is split at 0.5: anything at or above it is on.
    return readParameter (tolvane::ParameterFacts::power.id) >= 0.5f;
}

juce::Slider& TolvaneGUI::getKnob (int index)
{
    juce::Slider* knobs[] = { &targetSlider, &speedSlider, &rangeSlider, &outputSlider };
    // Out-of-range indexes are clamped: -1 gives the Target knob and 7 gives the Output knob.
    return *knobs[juce::jlimit (0, 3, index)];
}

juce::Label& TolvaneGUI::getValueLabel (int index)
{
    juce::Label* labels[] = { &targetValueLabel, &speedValueLabel, &rangeValueLabel, &outputValueLabel };
    return *labels[juce::jlimit (0, 3, index)];
}

void TolvaneGUI::resized()
{
    // Stored for the paint and draw methods, which read the areas from here instead of computing
    // them again.
    layout = tolvane::PanelLayout::compute ((float) getWidth(), (float) getHeight());
    powerButton.setBounds (layout.powerButton);

    juce::Slider* knobs[] = { &targetSlider, &speedSlider, &rangeSlider, &outputSlider };
    juce::Label* labels[] = { &targetValueLabel, &speedValueLabel, &rangeValueLabel, &outputValueLabel };

    for (size_t k = 0; k < 4; ++k)
    {
        knobs[k]->setBounds (layout.knobs[k]);
        labels[k]->setBounds (layout.readouts[k]);
        // Each readout's font height comes from the layout, so the text scales with the panel.
        labels[k]->setFont (juce::Font (juce::FontOptions (layout.readoutFontHeights[k]).withStyle ("Bold")));
    }
}

//==============================================================================
void TolvaneGUI::configureValueLabel (ValueReadout& label)
{
    label.setJustificationType (juce::Justification::centred);
    // Editable on a single click and on a double click. The last argument, false, keeps typed text
    // when the editor loses focus instead of throwing it away.
    label.setEditable (true, true, false);
    label.setColour (juce::Label::backgroundColourId, juce::Colours::transparentBlack);
    label.setColour (juce::Label::outlineColourId, juce::Colours::transparentBlack);
    label.setColour (juce::Label::backgroundWhenEditingColourId, juce::Colour (PanelColours::labelEditingBackground));
    label.setColour (juce::Label::outlineWhenEditingColourId, accentColour.withAlpha (PanelColours::labelEditingOutlineAlpha));
    label.setColour (juce::Label::textWhenEditingColourId, juce::Colour (PanelColours::labelEditingText));
    label.setColour (juce::Label::textColourId, juce::Colour (PanelColours::labelText));

    // The lambda may run after the label is gone; the SafePointer then reads as null and the
    // callback does nothing.
    juce::Component::SafePointer<ValueReadout> safeLabel (&label);
    label.onEditorShow = [this, safeLabel]
    {
        if (safeLabel != nullptr)
            if (auto* editor = safeLabel->getCurrentTextEditor())
            {
                editor->setJustification (juce::Justification::centred);

                // Only one readout is held at a time: opening a second one releases the hold on
                // the first.
                if (readoutAwaitingFocus != nullptr && readoutAwaitingFocus != safeLabel)
                    readoutAwaitingFocus->setHeldOpen (false);

                if (holdsReadoutsForTheKeyboard)
                {
                    // Held only under VST3. Under other hosts the editor is still given the
                    // keyboard, but it closes normally on any loss of focus.
                    safeLabel->setHeldOpen (true);
                    readoutAwaitingFocus = safeLabel;
                }

                // Every opened editor is asked after for a fresh 30 ticks, even if the previous
                // one had attempts left.
                editorAwaitingFocus = editor;
                focusAttemptsLeft = focusAttempts;
            }
    };

    label.addListener (this);
}

juce::String TolvaneGUI::formatParameterValue (const juce::String& parameterID, float value) const
{
    // An id that ParameterFacts does not know is shown as the plain number.
    if (const auto* fact = tolvane::ParameterFacts::find (parameterID.toRawUTF8()))
        return juce::String (tolvane::ParameterText::format (*fact, value));

    return juce::String (value);
}

// Runs every tick. Index k pairs getValueLabel(k) with readoutFacts[k], so the two lists must stay
// in the same order.
void TolvaneGUI::syncValueLabelsFromParameters()
{
    // A readout being typed into is left alone.
    for (int k = 0; k < 4; ++k)
        if (auto& label = getValueLabel (k); label.getCurrentTextEditor() == nullptr)
            label.setText (formatParameterValue (readoutFacts[k]->id, readParameter (readoutFacts[k]->id)), juce::dontSendNotification);
}

void TolvaneGUI::labelTextChanged (juce::Label* label)
{
    for (int k = 0; k < 4; ++k)
    {
        // The label is matched by address. Text from any other label is ignored, and the loop
        // stops at the first match.
        if (label != nullptr && label == &getValueLabel (k))
        {
            // Not-a-number is ignored: the parameter keeps its value.
            if (const auto v = tolvane::ParameterText::read (*readoutFacts[k], label->getText().toStdString()))
                editParameter (readoutFacts[k]->id, *v);

            return;
        }
    }
}

//==============================================================================
void TolvaneGUI::keepAskingForTheKeyboard()
{
    // Embedded in a host's window, the editor's window may get the keyboard from the window
    // system only after the click that opened a readout for typing (in jalv.gtk3, once a pop-up
    // menu has had it): the framework then gives the focus to no one, and keys are lost. The
    // readout's text box asks again for a second, and no longer, so as never to take the
    // keyboard from another application. A held readout also asks again when it lost the
    // keyboard after having it (see holdsReadoutsForTheKeyboard).
    if (editorAwaitingFocus != nullptr && focusAttemptsLeft-- > 0)
    {
        // While attempts remain, the editor grabs the keyboard again whenever it lacks it. An
        // editor that has the keyboard and is not held stops asking at once. A held one keeps
        // watching for the whole second, in case the host takes the keyboard back.
        if (! editorAwaitingFocus->hasKeyboardFocus (false))
            editorAwaitingFocus->grabKeyboardFocus();
        else if (readoutAwaitingFocus == nullptr)
            editorAwaitingFocus = nullptr;

        return;
    }

    // Reached once the attempts are used up or no editor is waiting. The hold is released, so
    // later focus losses close the readout normally.
    if (readoutAwaitingFocus != nullptr)
    {
        readoutAwaitingFocus->setHeldOpen (false);

        // Left without the keyboard: closed as a loss of focus closes it.
        if (editorAwaitingFocus != nullptr && ! editorAwaitingFocus->hasKeyboardFocus (false))
            readoutAwaitingFocus->hideEditor (false);
    }

    // Both are cleared, so later ticks do nothing here until another readout opens.
    readoutAwaitingFocus = nullptr;
    editorAwaitingFocus = nullptr;
}

void TolvaneGUI::timerCallback()
{
    // The keyboard is asked for first, so a readout that is still open is not overwritten by the
    // sync. syncValueLabelsFromParameters skips any label whose editor is open.
    keepAskingForTheKeyboard();
    releaseHeldGestures (false);
    syncValueLabelsFromParameters();

    const bool on = isPowerOn();

    // Readouts are hidden while the power is off, which also hides their values.
    for (auto* label : { &targetValueLabel, &speedValueLabel, &rangeValueLabel, &outputValueLabel })
        label->setVisible (on);

    repaint();
}

void TolvaneGUI::paint (juce::Graphics& g)
{
    const bool on = isPowerOn();
    const auto w = (float) getWidth(), h = (float) getHeight();

    g.fillAll (juce::Colour (PanelColours::background));

    // The panel is inset by 1.8% of the width and 3.5% of the height. A sheen gradient over the
    // whole height and a shade over the lower half are painted on a copy inset by 1 px, then
    // outlined.
    const auto panel = getLocalBounds().toFloat().reduced (0.018f * w, 0.035f * h);
    const float px = panel.getX(), py = panel.getY(), pw = panel.getWidth(), ph = panel.getHeight();
    g.setColour (juce::Colour (PanelColours::panelFill));
    g.fillRoundedRectangle (panel, panelCorner);

    const juce::Rectangle<float> inner (px + 1.0f, py + 1.0f, juce::jmax (pw - 2.0f, 0.0f), juce::jmax (ph - 2.0f, 0.0f));
    fillGradient (g, PanelColours::panelSheenTop, { px, py }, PanelColours::panelSheenBottom, { px, py + ph });
    g.fillRoundedRectangle (inner, panelCorner - 1.0f);
    fillGradient (g, PanelColours::panelShadeTop, { px, py + 0.48f * ph }, PanelColours::panelShadeBottom, { px, py + ph });
    g.fillRoundedRectangle (inner, panelCorner - 1.0f);
    g.setColour (juce::Colour (PanelColours::panelOutline));
    g.drawRoundedRectangle (panel, panelCorner, 1.1f);

    const auto& adjust = layout.adjustArea;
    // Only the end colour of the adjust box's gradient depends on the power.
    fillGradient (g, PanelColours::adjustFillStart, adjust.getTopLeft(), on ? PanelColours::adjustFillEndOn : PanelColours::adjustFillEndOff, adjust.getBottomRight());
    g.fillRoundedRectangle (adjust, boxCorner);
    g.setColour (juce::Colour (PanelColours::boxOutline));
    g.drawRoundedRectangle (adjust, boxCorner, 1.0f);

    g.setColour (juce::Colour (PanelColours::meterBoxFill));
    g.fillRoundedRectangle (layout.inputMeterArea, boxCorner);
    g.fillRoundedRectangle (layout.outputMeterArea, boxCorner);
    g.setColour (juce::Colour (PanelColours::boxOutline));
    g.drawRoundedRectangle (layout.inputMeterArea, boxCorner, 1.0f);
    g.drawRoundedRectangle (layout.outputMeterArea, boxCorner, 1.0f);

    // Recomputed on every paint from the stored header area. Only the colours depend on the power.
    const auto title = tolvane::TitleGeometry::compute (layout.headerArea);
    g.setColour (juce::Colour (on ? PanelColours::titleOn : PanelColours::titleOff));
    g.setFont (boldFont (title.titleFontHeight));
    g.drawText ("TOLVANE", title.titleBox, juce::Justification::centredLeft, false);
    g.setColour (juce::Colour (on ? PanelColours::makerOn : PanelColours::makerOff));
    g.setFont (boldFont (title.makerFontHeight));
    g.drawText ("Quendal Audio", title.makerBox, juce::Justification::centredLeft, false);

    // The adjust bar and its readings appear only while on. The meters and the captions are always
    // drawn, and isOn dims them.
    if (on)
        drawLevelAdjust (g);

    // The meter levels are read from the processor's atomics at each paint, so the timer's repaint
    // keeps them moving.
    drawMeterSection (g, layout.inputMeterArea, "INPUT", processor.inputMeterLeft.load(), processor.inputMeterRight.load(), on);
    drawMeterSection (g, layout.outputMeterArea, "OUTPUT", processor.outputMeterLeft.load(), processor.outputMeterRight.load(), on);
    drawKnobCaptions (g, on);
}

void TolvaneGUI::drawLevelAdjust (juce::Graphics& g)
{
    // The range comes in plain units, the same units as the adjustment, which
    // AdjustDisplayGeometry divides by it.
    const float range = readParameter (tolvane::ParameterFacts::range.id);
    const float adj = processor.currentAdjustmentDb.load();
    const auto d = tolvane::AdjustDisplayGeometry::compute (layout.adjustArea, adj, range);

    g.setColour (juce::Colour (PanelColours::adjustHeader));
    g.setFont (boldFont (d.headerFontHeight));
    g.drawText ("Level Adjust", d.headerBox, juce::Justification::centredLeft, false);

    g.setColour (juce::Colour (PanelColours::cutLiftLabel));
    g.setFont (boldFont (d.cutLiftFontHeight));
    g.drawText ("CUT", d.cutBox, juce::Justification::centredLeft, false);
    g.drawText ("LIFT", d.liftBox, juce::Justification::centredRight, false);

    g.setColour (juce::Colour (PanelColours::track));
    g.fillRoundedRectangle (d.track, 8.0f);
    g.setColour (juce::Colour (PanelColours::centreLine));
    g.drawLine (d.centreX, d.fillArea.getY(), d.centreX, d.fillArea.getBottom(), 1.0f);

    // A lift bar takes the panel's accent colour; a cut bar takes the cut colour.
    const auto barColour = d.isLift ? accentColour : juce::Colour (PanelColours::cutBar);
    g.setColour (barColour.withAlpha (PanelColours::barFillAlpha));
    g.fillRoundedRectangle (d.bar, 6.0f);
    g.setColour (barColour);
    g.drawRoundedRectangle (d.bar, 6.0f, 1.0f);

    g.setColour (juce::Colour (PanelColours::readoutText));
    g.setFont (boldFont (d.readoutFontHeight));
    g.drawText ("TARGET " + formatParameterValue (tolvane::ParameterFacts::target.id, readParameter (tolvane::ParameterFacts::target.id)), d.targetBox, juce::Justification::centredLeft, false);
    g.drawText ("RANGE  " + formatParameterValue (tolvane::ParameterFacts::range.id, range), d.rangeBox, juce::Justification::centredLeft, false);

    g.setColour (barColour);
    g.setFont (boldFont (d.numberFontHeight));
    // One decimal place, with a plus sign only above zero: 2.5 shows "+2.5 dB", -1 shows "-1.0 dB"
    // and 0 shows "0.0 dB".
    g.drawText ((adj > 0.0f ? "+" : "") + juce::String (adj, 1) + " dB", d.numberBox, juce::Justification::centredRight, false);

    g.setColour (juce::Colour (PanelColours::adjustmentCaption));
    g.setFont (boldFont (d.captionFontHeight));
    g.drawText ("CURRENT ADJUSTMENT", d.captionBox, juce::Justification::centredRight, false);
}

void TolvaneGUI::drawMeterSection (juce::Graphics& g, const juce::Rectangle<float>& area, const juce::String& title, float leftValue, float rightValue, bool isOn)
{
    const auto m = tolvane::MeterSectionGeometry::compute (area);

    g.setColour (juce::Colour (isOn ? PanelColours::meterTitleOn : PanelColours::meterTitleOff));
    g.setFont (boldFont (m.titleFontHeight));
    g.drawText (title, m.titleBox, juce::Justification::centred, false);

    drawSingleMeter (g, m.leftMeter, leftValue, isOn);
    drawSingleMeter (g, m.rightMeter, rightValue, isOn);

    g.setColour (juce::Colour (isOn ? PanelColours::channelLetterOn : PanelColours::channelLetterOff));
    g.setFont (boldFont (m.letterFontHeight));
    g.drawText ("L", m.leftLetterBox, juce::Justification::centred, false);
    g.drawText ("R", m.rightLetterBox, juce::Justification::centred, false);
}

void TolvaneGUI::drawSingleMeter (juce::Graphics& g, juce::Rectangle<float> bounds, float value, bool isOn)
{
    g.setColour (juce::Colour (PanelColours::meterWell));
    g.fillRoundedRectangle (bounds, 7.0f);

    // The segment count and the boxes are recomputed for each meter at each paint, from that
    // meter's own bounds.
    const auto segments = tolvane::MeterSegments::compute (bounds);

    for (int i = 0; i < segments.count; ++i)
    {
        // colourFor returns the unlit colour for every segment while the power is off.
        g.setColour (tolvane::MeterSegments::colourFor (i, segments.count, value, isOn, accentColour));
        g.fillRoundedRectangle (segments.segments[(size_t) i], 2.0f);
    }
}

void TolvaneGUI::drawKnobCaptions (juce::Graphics& g, bool isOn)
{
    // The same Target, Speed, Range, Output order as getKnob and the layout arrays.
    const juce::Slider* knobs[] = { &targetSlider, &speedSlider, &rangeSlider, &outputSlider };
    const char* captions[] = { "TARGET", "SPEED", "RANGE", "OUTPUT" };

    g.setColour (juce::Colour (isOn ? PanelColours::captionOn : PanelColours::captionOff));

    for (size_t k = 0; k < 4; ++k)
    {
        const auto& area = layout.knobAreas[k];
        g.setFont (boldFont (tolvane::knobCaptionFontHeight (area)));
        // The caption is placed from the knob's actual top edge as set in resized, and centred
        // across the knob's column.
        g.drawText (captions[k], tolvane::knobCaptionBox (area, knobs[k]->getY()), juce::Justification::centred, false);
    }
}
