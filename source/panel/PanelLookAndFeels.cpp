/*
 * Draws the panel's knobs and its power button. A knob is built up in layers: a shadow, a gradient
 * body, a cap with a highlight, a background track arc, a value arc with a wider translucent glow
 * under it, and a pointer rotated to the value's angle. The power button is a gradient disc with
 * an outline, plus the power symbol, which glows while the power is on. Both read the panel's
 * power state through owner, so the arc and the symbol change colour when it is switched off. Both
 * draw an accent ring while their control itself has the keyboard focus.
 */
#include "TolvaneGUI.h"

namespace
{
// addCentredArc measures angles clockwise from twelve o'clock. The travel runs from 216° (lower
// left) through the top to 504°, that is 144° (lower right), which leaves a 72° gap at the bottom.
constexpr float arcStart = 1.2f * juce::MathConstants<float>::pi;
constexpr float arcTravel = 1.6f * juce::MathConstants<float>::pi;

juce::PathStrokeType roundStroke (float width)
{
    return juce::PathStrokeType (width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
}

juce::Path arc (juce::Point<float> centre, float rx, float ry, float from, float to)
{
    juce::Path p;
    p.addCentredArc (centre.x, centre.y, rx, ry, 0.0f, from, to, true);
    return p;
}
} // namespace

void TolvaneGUI::RotaryKnobLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float pos, float, float, juce::Slider& slider)
{
    // false: only the slider's own focus counts, not that of a child.
    if (slider.hasKeyboardFocus (false))
    {
        g.setColour (juce::Colour (PanelColours::accent));
        g.drawEllipse (juce::Rectangle<float> ((float) x, (float) y, (float) width, (float) height).reduced (2.0f), 2.0f);
    }

    const auto arcColour = owner.isPowerOn() ? owner.accentColour : juce::Colour (PanelColours::arcOff);

    // The body is inset by 8% of the width on both axes.
    const auto body = juce::Rectangle<float> ((float) x, (float) y, (float) width, (float) height).reduced (0.08f * (float) width);
    const float bx = body.getX(), by = body.getY(), bw = body.getWidth(), bh = body.getHeight();

    g.setColour (juce::Colour (PanelColours::knobShadow));
    // The shadow is the body's ellipse moved down by 6% of its height and painted first, so only a
    // crescent shows below the body.
    g.fillEllipse (bx, by + 0.06f * bh, bw, bh);

    g.setGradientFill (juce::ColourGradient (juce::Colour (PanelColours::knobBodyStart), bx, by, juce::Colour (PanelColours::knobBodyEnd), bx + bw, by + bh, false));
    g.fillEllipse (body);

    const auto cap = body.reduced (0.13f * bw);
    const float cx = cap.getX(), cy = cap.getY(), cw = cap.getWidth(), ch = cap.getHeight();
    g.setGradientFill (juce::ColourGradient (juce::Colour (PanelColours::knobCapStart), cx, cy, juce::Colour (PanelColours::knobCapEnd), cx + cw, cy + ch, false));
    g.fillEllipse (cap);

    g.setColour (juce::Colour (PanelColours::knobHighlight));
    // The highlight is inset by 12% of the cap's width on both axes. Its height is 46% of the
    // cap's height minus 24% of its width, floored at 0.
    g.fillEllipse (cx + 0.12f * cw, cy + 0.12f * cw, juce::jmax (cw - 0.24f * cw, 0.0f), juce::jmax (0.46f * ch - 0.24f * cw, 0.0f));

    const juce::Point<float> centre (bx + 0.5f * bw, by + 0.5f * bh);
    const float rx = 0.47f * bw, ry = 0.47f * bh;

    g.setColour (juce::Colour (PanelColours::knobTrack));
    g.strokePath (arc (centre, rx, ry, arcStart, arcStart + arcTravel), roundStroke (0.05f * bw));

    // pos runs from 0 to 1 along the travel: 0.5 gives 1.2π + 0.8π = 2π, straight up.
    const float angle = arcStart + pos * arcTravel;
    const auto valueArc = arc (centre, rx, ry, arcStart, angle);
    g.setColour (arcColour.withAlpha (PanelColours::arcGlowAlpha));
    g.strokePath (valueArc, roundStroke (0.09f * bw));
    g.setColour (arcColour);
    g.strokePath (valueArc, roundStroke (0.026f * bw));

    juce::Path pointer;
    // The pointer is built pointing up from the origin, from 34% to 3% of the cap height. It is
    // rotated by the same angle as the arc's end and moved to the cap's centre, so it points at
    // the end of the value arc.
    pointer.addRoundedRectangle (-1.7f, -0.34f * ch, 3.4f, 0.31f * ch, 1.5f, 1.5f, true, true, true, true);
    g.setColour (juce::Colour (PanelColours::knobPointer));
    g.fillPath (pointer, juce::AffineTransform::rotation (angle).translated (cx + 0.5f * cw, cy + 0.5f * ch));
}

void TolvaneGUI::PowerButtonLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&, bool highlighted, bool)
{
    // The disc is inset by 2 px on each side and floored at 0. The focus ring is drawn just
    // outside it, 1 px in from the edge.
    const juce::Rectangle<float> r (2.0f, 2.0f, juce::jmax ((float) button.getWidth() - 4.0f, 0.0f), juce::jmax ((float) button.getHeight() - 4.0f, 0.0f));

    if (button.hasKeyboardFocus (false))
    {
        g.setColour (juce::Colour (PanelColours::accent));
        g.drawEllipse (button.getLocalBounds().toFloat().reduced (1.0f), 2.0f);
    }

    g.setGradientFill (juce::ColourGradient (juce::Colour (PanelColours::powerFillStart), 2.0f, 2.0f, juce::Colour (PanelColours::powerFillEnd), 2.0f + r.getWidth(), 2.0f + r.getHeight(), false));
    g.fillEllipse (r);

    // The hover colour is painted over the gradient rather than replacing it.
    if (highlighted)
    {
        g.setColour (juce::Colour (PanelColours::powerHover));
        g.fillEllipse (r);
    }

    g.setColour (juce::Colour (PanelColours::powerOutline));
    g.drawEllipse (r, 1.0f);
}

void TolvaneGUI::PowerButtonLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool highlighted, bool down)
{
    // The symbol area is inset by 18% of the width on both axes.
    const float p = 0.18f * (float) button.getWidth();
    const auto s = button.getLocalBounds().toFloat().reduced (p, p);
    const float sw = s.getWidth(), sh = s.getHeight();

    auto colour = juce::Colour (owner.isPowerOn() ? PanelColours::powerSymbolOn : PanelColours::powerSymbolOff);

    if (highlighted)
        colour = colour.brighter (0.14f);

    if (down)
        colour = colour.brighter (0.08f);

    const float px = s.getX() + 0.5f * sw, py = s.getY() + 0.5f * sh;
    const float r = 0.34f * sw;

    juce::Path symbol;
    // The arc runs from 0.22π to 1.78π, leaving a gap of about 79° at twelve o'clock. The stem
    // fills that gap from just above the circle down to just above its centre.
    symbol.addCentredArc (px, py, r, r, 0.0f, 0.22f * juce::MathConstants<float>::pi, 1.78f * juce::MathConstants<float>::pi, true);
    symbol.startNewSubPath (px, py - r - 0.02f * sh);
    symbol.lineTo (px, py - 0.03f * sh);

    if (owner.isPowerOn())
    {
        // Only when on: a wider translucent stroke is drawn under the solid one as a glow.
        g.setColour (colour.withAlpha (PanelColours::powerGlowAlpha));
        g.strokePath (symbol, roundStroke (4.5f));
    }

    // The solid stroke is forced fully opaque, whatever alpha the chosen colour carries.
    g.setColour (colour.withAlpha ((juce::uint8) 0xff));
    g.strokePath (symbol, roundStroke (2.1f));
}
