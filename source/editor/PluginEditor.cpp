#include "PluginEditor.h"

#include "../engine/PluginProcessor.h"
#include "ControlsOnlyTraverser.h"
#include "WindowSizing.h"

TolvaneAudioProcessorEditor::TolvaneAudioProcessorEditor (TolvaneAudioProcessor& p)
    : juce::AudioProcessorEditor (p)
    , audioProcessor (p)
    , panel (p)
{
    menuBar.presetProcessor = &audioProcessor;
    menuBar.refreshPresetButtonText();

    juce::Component::SafePointer<TolvaneGUI> safePanel (&panel);
    menuBar.onResolutionChanged = [safePanel] (MenuBar::ResolutionMode mode)
    {
        if (safePanel != nullptr && (juce::uint32) mode <= 3)
        {
            safePanel->resolutionMode = (juce::uint32) mode;
            safePanel->repaint();
        }
    };

    addAndMakeVisible (panel);
    addAndMakeVisible (menuBar);
    addChildComponent (deviceNotice);
    addChildComponent (clickShield);

    // A Standalone without an audio device looks as if it worked and passes nothing: it says so.
    if (audioProcessor.wrapperType == juce::AudioProcessor::wrapperType_Standalone)
    {
        timerCallback();
        startTimer (250);
    }

    // A click on the strip's background leaves no control with the keyboard focus: the panel
    // takes it, as for a click on its own background (see mouseDown).
    addMouseListener (this, true);
    menuBar.onMenuOpenChanged = [this] (bool isOpen)
    {
        if (isOpen)
            clickShield.raise();
        else
            clickShield.lower();
    };
    applyWindowSizing();
}

TolvaneAudioProcessorEditor::~TolvaneAudioProcessorEditor()
{
    removeMouseListener (this);
}

void TolvaneAudioProcessorEditor::mouseDown (const juce::MouseEvent& e)
{
    if (e.eventComponent == &menuBar)
        panel.grabKeyboardFocus();
}

std::unique_ptr<juce::ComponentTraverser> TolvaneAudioProcessorEditor::createKeyboardFocusTraverser()
{
    return std::make_unique<ControlsOnlyTraverser> (std::vector<const juce::Component*> { &panel });
}

void TolvaneAudioProcessorEditor::applyWindowSizing()
{
    const auto& displays = juce::Desktop::getInstance().getDisplays();
    juce::Rectangle<int> area;

    if (const auto* display = displays.getDisplayForRect (getScreenBounds()))
        area = display->userArea;
    else if (const auto* primary = displays.getPrimaryDisplay())
        area = primary->userArea;
    else
        area = displays.getTotalBounds (true);

    const auto sizing = tolvane::WindowSizing::compute (area);
    setResizeLimits (sizing.minWidth, sizing.minHeight, sizing.maxWidth, sizing.maxHeight);

    if (auto* constrainer = getConstrainer())
        constrainer->setFixedAspectRatio (tolvane::WindowSizing::getAspect());

    setSize (sizing.width, sizing.height);
}

void TolvaneAudioProcessorEditor::timerCallback()
{
    deviceNotice.setVisible (! audioProcessor.isAudioRunning());
}

void TolvaneAudioProcessorEditor::paint (juce::Graphics&) {}

void TolvaneAudioProcessorEditor::resized()
{
    const int menuHeight = tolvane::WindowSizing::menuBarHeightFor (getHeight());
    menuBar.setBounds (0, 0, getWidth(), menuHeight);
    panel.setBounds (0, menuHeight, getWidth(), getHeight() - menuHeight);
    deviceNotice.setBounds (DeviceNotice::placeInPanel (panel.getWidth(), panel.getHeight()).translated (0, menuHeight));
    clickShield.setBounds (getLocalBounds());
}

void TolvaneAudioProcessorEditor::parentSizeChanged()
{
    // A host that sizes the window itself hands its area down; kept to the aspect ratio, the
    // editor may then come out wider or taller than that area. It takes the largest size of its
    // shape that fits instead, so that nothing of it is cut off (the size limits still hold).
    auto* parent = getParentComponent();

    if (parent == nullptr)
        return;

    const auto area = getLocalArea (parent, parent->getLocalBounds());

    if (getWidth() <= area.getWidth() && getHeight() <= area.getHeight())
        return;

    const auto fitted = tolvane::WindowSizing::fitWithin (area.getWidth(), area.getHeight());
    setBoundsConstrained (fitted.withPosition (getPosition()));
}
