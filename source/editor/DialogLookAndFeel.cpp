/*
 * Styles alert windows and their buttons. The constructor sets the dialog's colours. drawAlertBox
 * places the first two buttons itself through alertButtonBounds, then paints the box and the
 * centred message. drawButtonBackground draws rounded buttons with a heavier outline on the one
 * with keyboard focus. Button positions are proportions of the alert's size, so they follow
 * whatever size the window has.
 */
#include "DialogLookAndFeel.h"

#include "EditorColours.h"
#include "JuceCompat.h"
#include "Rounding.h"

namespace
{
// nullptr when there is no button at that index; drawAlertBox checks for it.
juce::Button* alertButton (juce::AlertWindow& alert, int index)
{
#if JUCE_MAJOR_VERSION >= 8
    return alert.getButton (index);
#else
    // JUCE 7 has no accessor; the buttons are the alert's text-button children, in the order added.
    int found = 0;

    // Only TextButton children are counted, so other children do not shift the index.
    for (auto* child : alert.getChildren())
        if (auto* button = dynamic_cast<juce::TextButton*> (child))
            if (found++ == index)
                return button;

    return nullptr;
#endif
}
} // namespace

DialogLookAndFeel::DialogLookAndFeel()
{
    setColour (juce::AlertWindow::backgroundColourId, juce::Colour (DialogColours::background));
    setColour (juce::AlertWindow::textColourId, juce::Colour (DialogColours::text));
    setColour (juce::TextEditor::backgroundColourId, juce::Colour (DialogColours::editorBackground));
    setColour (juce::TextEditor::textColourId, juce::Colour (DialogColours::editorText));
    setColour (juce::TextEditor::highlightedTextColourId, juce::Colour (DialogColours::editorHighlightedText));
    setColour (juce::TextEditor::outlineColourId, juce::Colour (DialogColours::editorOutline));
    setColour (juce::TextEditor::focusedOutlineColourId, juce::Colour (DialogColours::editorFocusedOutline));
    setColour (juce::TextButton::buttonColourId, juce::Colour (DialogColours::button));
    setColour (juce::TextButton::buttonOnColourId, juce::Colour (DialogColours::buttonOn));
    setColour (juce::TextButton::textColourOffId, juce::Colour (DialogColours::buttonText));
    // Both text colours are the same, so a toggled-on button reads like the others.
    setColour (juce::TextButton::textColourOnId, juce::Colour (DialogColours::buttonText));
}

DialogLookAndFeel::~DialogLookAndFeel() = default;

void DialogLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&, bool highlighted, bool down)
{
    // Inset by half a pixel so the 1-pixel outline lands on pixel centres; jmax keeps a tiny
    // button from getting a negative size.
    const juce::Rectangle<float> r (0.5f, 0.5f, juce::jmax ((float) button.getWidth() - 1.0f, 0.0f), juce::jmax ((float) button.getHeight() - 1.0f, 0.0f));
    g.setColour (juce::Colour (down ? ButtonColours::down : (highlighted ? ButtonColours::highlighted : ButtonColours::normal)));
    g.fillRoundedRectangle (r, 5.0f);
    // The button that Return or Space would press shows it, so Tab never leaves the user guessing.
    const bool focused = button.hasKeyboardFocus (false);
    g.setColour (juce::Colour (focused ? ButtonColours::focus : ButtonColours::outline));
    // The focused 2-pixel outline is pulled in a further half pixel so it stays inside the button.
    g.drawRoundedRectangle (focused ? r.reduced (0.5f) : r, 5.0f, focused ? 2.0f : 1.0f);
}

float DialogLookAndFeel::buttonFontHeight (int buttonHeight)
{
    // 90% of the button's height, capped at 16: a 30-pixel button gets 16, a 15-pixel one 13.5.
    return juce::jmin ((float) buttonHeight * 0.9f, 16.0f);
}

juce::Font DialogLookAndFeel::getTextButtonFont (juce::TextButton&, int buttonHeight)
{
    return juce::Font (juce::FontOptions (buttonFontHeight (buttonHeight), juce::Font::bold));
}

// For w 400, h 200 and two buttons: each is 120 by 36 at y 144, index 0 at x 74 and index 1 at x
// 206, a 12 gap centred on 200. A lone button is 136 wide and centred. Any other case gets an
// empty rectangle.
juce::Rectangle<int> DialogLookAndFeel::alertButtonBounds (float w, float h, int numButtons, int index)
{
    using tolvane::nearest;

    if (numButtons >= 2 && index < 2)
    {
        const float bw = 0.3f * w, gap = 0.03f * w, bh = 0.18f * h, by = 0.72f * h;
        const float x = index == 0 ? w * 0.5f - bw - 0.5f * gap : w * 0.5f + 0.5f * gap;
        return { nearest (x), nearest (by), nearest (bw), nearest (bh) };
    }

    if (numButtons == 1 && index == 0)
        return { nearest ((w - 0.34f * w) * 0.5f), nearest (0.72f * h), nearest (0.34f * w), nearest (0.18f * h) };

    return {};
}

void DialogLookAndFeel::drawAlertBox (juce::Graphics& g, juce::AlertWindow& alert, const juce::Rectangle<int>& textArea, juce::TextLayout& textLayout)
{
    const auto w = (float) alert.getWidth(), h = (float) alert.getHeight();
    const int numButtons = alert.getNumButtons();

    // Only the first two buttons are placed and recoloured; this method leaves any others as they
    // are.
    for (int i = 0; i < juce::jmin (numButtons, 2); ++i)
    {
        if (auto* button = alertButton (alert, i))
        {
            button->setBounds (alertButtonBounds (w, h, numButtons, i));
            button->setColour (juce::TextButton::buttonColourId, juce::Colour (DialogColours::placedButton));
        }
    }

    g.setGradientFill (juce::ColourGradient (juce::Colour (DialogColours::boxTop), 0.0f, 0.0f, juce::Colour (DialogColours::boxBottom), 0.0f, h, false));
    g.fillRoundedRectangle ({ 0.0f, 0.0f, w, h }, 5.0f);
    g.setColour (juce::Colour (DialogColours::boxOutline));
    g.drawRoundedRectangle ({ 0.0f, 0.0f, w, h }, 5.0f, 1.0f);

    const float lw = textLayout.getWidth(), lh = textLayout.getHeight();
    // The message is centred across the text area and starts a tenth of the way down it. For
    // example, area x 20, width 360 and layout width 300 put it at x 50.
    textLayout.draw (g, { (float) textArea.getX() + ((float) textArea.getWidth() - lw) * 0.5f, (float) textArea.getY() + (float) textArea.getHeight() * 0.1f, lw, lh });
}

// Fixed sizes that do not scale with the alert.
juce::Font DialogLookAndFeel::getAlertWindowTitleFont()
{
    return juce::Font (juce::FontOptions (20.0f, juce::Font::bold));
}

juce::Font DialogLookAndFeel::getAlertWindowMessageFont()
{
    return juce::Font (juce::FontOptions (16.0f, juce::Font::plain));
}
