/*
 * Draws the menu strip's button in one of two modes chosen by whether it has text: a rounded,
 * outlined text button or a borderless gear icon with a halo. setText stores a body and a fixed
 * end, and updateShownText fits them to the current width with fitText, both on a text change and
 * in resized, so painting never measures. placeText, fontHeightFor and availableTextWidth are
 * static so the label's layout can be computed without a component.
 */
#include "IconButton.h"

#include "EditorColours.h"
#include "JuceCompat.h"
#include "Rounding.h"

namespace
{
// Corner radius of the text mode's rounded fill and outline.
constexpr float corner = 5.0f;

juce::Font boldFont (float height)
{
    return juce::Font (juce::FontOptions (height, juce::Font::bold));
}
} // namespace

IconButton::IconButton (const juce::String& buttonName)
    : juce::Button (buttonName) {}

IconButton::~IconButton() = default;

void IconButton::setText (const juce::String& newText)
{
    // With no fixed end the whole text is body, so any part of it may be cut.
    setText (newText, {});
}

void IconButton::setText (const juce::String& body, const juce::String& fixedEnd)
{
    // The strip refreshes its text several times a second; only a change is fitted and painted.
    if (body == textBody && fixedEnd == textEnd)
        return;

    textBody = body;
    textEnd = fixedEnd;
    text = body + fixedEnd;
    updateShownText();
}

// Space clicks only an enabled button; every other key goes to the base class.
bool IconButton::keyPressed (const juce::KeyPress& key)
{
    if (key == juce::KeyPress::spaceKey && isEnabled())
    {
        triggerClick();
        return true;
    }

    return juce::Button::keyPressed (key);
}

// The width sets the room for the label, so the fitted text is redone on each resize.
void IconButton::resized()
{
    updateShownText();
}

void IconButton::updateShownText()
{
    shownText = fitText (labelFont (getHeight()), textBody, textEnd, availableTextWidth (getWidth()));
    repaint();
}

float IconButton::availableTextWidth (int width)
{
    // Both the half-pixel outline inset and the 10% inset on each side come off. For example,
    // width 101 gives 100 - 20 = 80; width 0 gives 0.
    const auto w = juce::jmax ((float) width - 1.0f, 0.0f);
    return juce::jmax (w - 2.0f * 0.1f * w, 0.0f);
}

juce::String IconButton::fitText (const juce::Font& font, const juce::String& body, const juce::String& fixedEnd, float maxWidth)
{
    if (font.getStringWidthFloat (body + fixedEnd) <= maxWidth)
        return body + fixedEnd;

    const juce::String ellipsis (juce::CharPointer_UTF8 ("\xe2\x80\xa6"));

    const auto total = body.length();

    // Each step keeps one fewer body character, measured again. For "Take 37" with kept 6, head is
    // 3 and tail 3: "Tak" + ellipsis + "37" once the tail's space is trimmed.
    for (int kept = total - 1; kept > 0; --kept)
    {
        // The end gets the larger half: it tells a series' names apart.
        const auto head = kept / 2, tail = kept - head;
        const auto candidate = body.substring (0, head).trimEnd() + ellipsis + body.substring (total - tail).trimStart() + fixedEnd;

        if (font.getStringWidthFloat (candidate) <= maxWidth)
            return candidate;
    }

    // Reached when even one kept character is too wide, or the body is empty; the result may still
    // be wider than maxWidth.
    return ellipsis + fixedEnd;
}

juce::Font IconButton::labelFont (int height)
{
    return boldFont (fontHeightFor (height));
}

void IconButton::setIconType (IconType newType)
{
    // Only Settings draws a glyph; None leaves just the halo.
    iconType = newType;
    repaint();
}

void IconButton::setIconSize (float width, float height)
{
    customIconWidth = width;
    customIconHeight = height;
    // Once set, the custom size stays in force; paintIcon still clamps it to the content box.
    hasCustomIconSize = true;
    repaint();
}

float IconButton::fontHeightFor (int height)
{
    // Half the height less one pixel, never below 11. Height 30 gives 14.5; height 20 gives 9.5,
    // raised to 11.
    return juce::jmax (0.5f * juce::jmax ((float) height - 1.0f, 0.0f), 11.0f);
}

IconButton::TextPlacement IconButton::placeText (int width, int height, float textWidth)
{
    const juce::Rectangle<float> r (0.5f, 0.5f, juce::jmax ((float) width - 1.0f, 0.0f), juce::jmax ((float) height - 1.0f, 0.0f));
    const float inset = 0.1f * r.getWidth();
    const float available = availableTextWidth (width);
    // Centred; a text wider than the room starts at the inset rather than left of the button.
    const int x = tolvane::nearest ((r.getX() + inset) + juce::jmax (0.0f, 0.5f * available - 0.5f * textWidth));
    // Width 101 with text 40 wide: inset 10, room 80, x = nearest(0.5 + 10 + 20) = 31, area width
    // 101 - 31 - 6 = 64.
    return { { x, 0, width - x - 6, height }, fontHeightFor (height) };
}

void IconButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    // The mode depends on the full text, not the fitted one.
    if (text.isNotEmpty())
        paintText (g, highlighted, down);
    else
        paintIcon (g, highlighted, down);
}

void IconButton::paintText (juce::Graphics& g, bool highlighted, bool down)
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    // Shrunk by half a pixel on each side, so the 1-pixel outline stays inside the bounds.
    const juce::Rectangle<float> r (0.5f, 0.5f, juce::jmax (w - 1.0f, 0.0f), juce::jmax (h - 1.0f, 0.0f));

    g.setColour (juce::Colour (down ? ButtonColours::down : (highlighted ? ButtonColours::highlighted : ButtonColours::normal)));
    g.fillRoundedRectangle (r, corner);
    g.setColour (juce::Colour (hasKeyboardFocus (false) ? ButtonColours::focus : ButtonColours::outline));
    // Keyboard focus makes the outline amber and 2 pixels wide.
    g.drawRoundedRectangle (r, corner, hasKeyboardFocus (false) ? 2.0f : 1.0f);

    const auto font = labelFont (getHeight());
    g.setFont (font);
    const auto placement = placeText (getWidth(), getHeight(), font.getStringWidthFloat (shownText));

    g.setColour (juce::Colour (ButtonColours::text));
    // A single line, left-justified, from the x that placeText computed for the fitted text.
    g.drawFittedText (shownText, placement.area, juce::Justification::centredLeft, 1, 0.0f);
}

void IconButton::paintIcon (juce::Graphics& g, bool highlighted, bool down)
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    // Content box inset 3% on each side; the halo and the gear are placed within it.
    const juce::Rectangle<float> c (0.03f * w, 0.03f * h, juce::jmax (w - 0.06f * w, 0.0f), juce::jmax (h - 0.06f * h, 0.0f));

    if (highlighted || down)
    {
        const juce::Rectangle<float> halo (c.getX() + 0.08f * c.getWidth(),
                                           c.getY() + 0.08f * c.getHeight(),
                                           juce::jmax (c.getWidth() - 0.16f * c.getWidth(), 0.0f),
                                           juce::jmax (c.getHeight() - 0.16f * c.getHeight(), 0.0f));
        g.setColour (juce::Colour (down ? ButtonColours::haloDown : ButtonColours::halo));
        g.fillEllipse (halo);
        g.setColour (juce::Colour (down ? ButtonColours::ringDown : ButtonColours::ring));
        g.drawEllipse (halo, juce::jmax (0.03f * h, 1.0f));
    }

    // With no custom size the icon box is square, 64% of the content box's shorter side.
    const float boxW = hasCustomIconSize ? juce::jmin (c.getWidth(), customIconWidth) : 0.64f * juce::jmin (c.getWidth(), c.getHeight());
    const float boxH = hasCustomIconSize ? juce::jmin (c.getHeight(), customIconHeight) : boxW;
    const float s = juce::jmin (boxW, boxH);
    const auto centre = c.getCentre();

    if (iconType != IconType::Settings)
        return;

    g.setColour (juce::Colour (ButtonColours::icon));
    // The ring's radius is 0.42 of the box's shorter side, and the hub's is 0.46 of that.
    const float ring = 0.42f * s;
    g.drawEllipse (centre.x - ring, centre.y - ring, 2.0f * ring, 2.0f * ring, 1.6f);

    const float hub = 0.46f * ring;
    g.fillEllipse (centre.x - hub, centre.y - hub, 2.0f * hub, 2.0f * hub);

    // Eight spokes 45 degrees apart run from 0.76 to 1.12 of the ring's radius, so they cross its
    // outline and stand out past it like teeth.
    for (int k = 0; k < 8; ++k)
    {
        const float a = (float) k * juce::MathConstants<float>::pi * 0.25f;
        const juce::Point<float> direction (std::cos (a), std::sin (a));
        g.drawLine ({ centre + direction * (0.76f * ring), centre + direction * (1.12f * ring) }, 1.5f);
    }
}
