/*
 * Draws the no-device notice as a rounded pill and works out where it sits in the header.
 * placeInPanel derives the rectangle from the same panel layout and title geometry the panel uses,
 * so a caller sets the bounds from it. paint then fits the pill and its text to whatever bounds it
 * is given. The notice passes every click through and is titled with its own text for
 * accessibility.
 */
#include "DeviceNotice.h"

#include "../panel/PanelLayout.h"
#include "EditorColours.h"
#include "JuceCompat.h"

DeviceNotice::DeviceNotice()
{
    // Neither the notice nor any child takes clicks, so they reach whatever lies beneath.
    setInterceptsMouseClicks (false, false);
    setAccessible (true);
    setTitle (text());
}

const juce::String& DeviceNotice::text()
{
    // Built once, on the first call; the accessible title and paint show the same string.
    static const juce::String t ("No audio device is open: choose one in Options, Audio/MIDI Settings");
    return t;
}

juce::Rectangle<int> DeviceNotice::placeInPanel (int panelWidth, int panelHeight)
{
    const auto layout = tolvane::PanelLayout::compute ((float) panelWidth, (float) panelHeight);
    const auto title = tolvane::TitleGeometry::compute (layout.headerArea);
    const auto gap = 0.03f * layout.headerArea.getWidth();
    // The title's text, not its box, which runs on to the power button.
    const auto bold = [] (float h)
    { return juce::Font (juce::FontOptions (h, juce::Font::bold)); };
    // The left edge lies past the wider of the two header texts, measured in the fonts the title
    // geometry gives them, plus a gap of 3% of the header's width.
    const auto left = juce::jmax (title.titleBox.getX() + bold (title.titleFontHeight).getStringWidthFloat ("TOLVANE"),
                                  title.makerBox.getX() + bold (title.makerFontHeight).getStringWidthFloat ("Quendal Audio"))
                      + gap;
    const auto right = (float) layout.powerButton.getX() - gap;
    const auto height = 0.5f * (float) layout.powerButton.getHeight();
    const auto centreY = (float) layout.powerButton.getCentreY();
    // jmax keeps the width from going negative when a narrow panel pushes the title past the power
    // button. The pill is then empty, half as tall as the button and centred on it vertically.
    return juce::Rectangle<float> (left, centreY - 0.5f * height, juce::jmax (0.0f, right - left), height).toNearestInt();
}

void DeviceNotice::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat().reduced (1.0f);
    const auto corner = bounds.getHeight() * 0.5f;
    g.setColour (juce::Colour (NoticeColours::background));
    g.fillRoundedRectangle (bounds, corner);
    g.setColour (juce::Colour (NoticeColours::outline));
    g.drawRoundedRectangle (bounds, corner, 1.5f);

    // As large as the pill allows, and smaller where the text would not fit.
    auto font = juce::Font (juce::FontOptions (bounds.getHeight() * 0.48f, juce::Font::bold));
    // Leaves out the two rounded ends, each as wide as the corner radius.
    const auto room = bounds.getWidth() - 2.0f * corner;

    // The height is scaled by room over width. For example, text 300 wide with 240 of room gets
    // 0.8 of its height. The width > 0 test keeps this from dividing by zero.
    if (const auto width = font.getStringWidthFloat (text()); width > room && width > 0.0f)
        font.setHeight (font.getHeight() * room / width);

    g.setFont (font);
    g.setColour (juce::Colour (NoticeColours::text));
    g.drawText (text(), bounds, juce::Justification::centred, false);
}
