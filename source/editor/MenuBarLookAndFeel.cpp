/*
 * Paints the preset pop-up menus flat: a two-tone background with a double square outline,
 * separators as thin lines, highlighted rows as a translucent fill, ticked rows in bold and
 * submenus with a drawn chevron. getIdealPopupMenuItemSize sizes each row from the owner-set
 * heights and from the bold text width, so the drawing inset (textLeft) and the chevron's room
 * (chevronRoom) stay in step with drawPopupMenuItem.
 */
#include "MenuBarLookAndFeel.h"

#include "EditorColours.h"
#include "JuceCompat.h"

#include <cmath>

MenuBarLookAndFeel::~MenuBarLookAndFeel() = default;

void MenuBarLookAndFeel::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    // A vertical gradient from the top colour at y 0 to the bottom colour at the menu's height.
    g.setGradientFill (juce::ColourGradient (juce::Colour (MenuColours::backgroundTop), 0.0f, 0.0f, juce::Colour (MenuColours::backgroundBottom), 0.0f, (float) height, false));
    const juce::Rectangle<float> outer (1.0f, 1.0f, (float) juce::jmax (width - 2, 0), (float) juce::jmax (height - 2, 0));
    g.fillRoundedRectangle (outer, 0.0f);
    g.setColour (juce::Colour (MenuColours::outline));
    g.drawRoundedRectangle (outer, 0.0f, 1.0f);
    g.setColour (juce::Colour (MenuColours::innerOutline));
    // A second outline, 3 pixels in from the corner, is drawn over the fill with the inner colour.
    g.drawRoundedRectangle ({ 3.0f, 3.0f, (float) juce::jmax (width - 4, 0), (float) juce::jmax (height - 4, 0) }, 0.0f, 1.0f);
}

void MenuBarLookAndFeel::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator, bool, bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text, const juce::String&, const juce::Drawable*, const juce::Colour*)
{
    const int x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();

    if (isSeparator)
    {
        // Separator: a 1-pixel line at mid-height, 8 pixels in from each side; rows 16 pixels wide
        // or less draw nothing.
        const int left = x + 8, right = x + w - 8;

        if (right > left)
        {
            g.setColour (juce::Colour (MenuColours::separator));
            g.fillRect (left, y + h / 2, right - left, 1);
        }

        return;
    }

    // Highlight area, 4 pixels in horizontally and 1 vertically; corner 0 keeps it square.
    const juce::Rectangle<int> item (x + 4, y + 1, juce::jmax (w - 8, 0), juce::jmax (h - 2, 0));
    juce::Colour textColour (MenuColours::text);

    if (isHighlighted)
    {
        g.setColour (juce::Colour (MenuColours::highlight));
        g.fillRoundedRectangle (item.toFloat(), 0.0f);
        textColour = juce::Colour (MenuColours::textHighlighted);
    }

    // A ticked item is told apart by its bold text alone.
    g.setFont (juce::Font (juce::FontOptions (itemFontHeight, isTicked ? juce::Font::bold : juce::Font::plain)));
    g.setColour (textColour);
    // Text starts textLeft pixels in and stops 16 from the right; a text still too long ends in an
    // ellipsis.
    g.drawText (text, juce::Rectangle<int> (x + 16, y + 1, juce::jmax (w - 32, 0), juce::jmax (h - 2, 0)), juce::Justification::centredLeft, true);

    if (hasSubMenu)
    {
        // ax is 18 pixels from the row's right edge, so the chevron spans 21 to 16.5 pixels from
        // it; it is stroked in the row's text colour, which is still set.
        const float ax = (float) ((x + 4 + juce::jmax (w - 8, 0)) - 14);
        const float cy = (float) ((y + 1) + juce::jmax (h - 2, 0) / 2);
        juce::Path chevron;
        chevron.startNewSubPath (ax - 3.0f, cy - 4.0f);
        chevron.lineTo (ax + 1.5f, cy);
        chevron.lineTo (ax - 3.0f, cy + 4.0f);
        g.strokePath (chevron, juce::PathStrokeType (1.4f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
    }
}

void MenuBarLookAndFeel::drawPopupMenuSectionHeader (juce::Graphics& g, const juce::Rectangle<int>& area, const juce::String& sectionName)
{
    g.setColour (juce::Colour (MenuColours::header));
    g.setFont (juce::Font (juce::FontOptions (headerFontHeight, juce::Font::bold)));
    // Headers are upper-cased and bold, 10 pixels in from each side.
    g.drawText (sectionName.toUpperCase(), juce::Rectangle<int> (area.getX() + 10, area.getY(), juce::jmax (area.getWidth() - 20, 0), juce::jmax (area.getHeight(), 0)), juce::Justification::centredLeft, true);
}

juce::Font MenuBarLookAndFeel::getPopupMenuFont()
{
    return juce::Font (juce::FontOptions (itemFontHeight, juce::Font::plain));
}

void MenuBarLookAndFeel::getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int standardMenuItemHeight, int& idealWidth, int& idealHeight)
{
    // The base call gives the framework's width; only the height is replaced outright.
    juce::LookAndFeel_V4::getIdealPopupMenuItemSize (text, isSeparator, standardMenuItemHeight, idealWidth, idealHeight);
    idealHeight = isSeparator ? separatorHeight : itemHeight;

    // Wide enough for the text as drawn: bold where the item is ticked, from 16 pixels in, and
    // clear of a sub-menu's chevron 21 pixels from the right. The framework measures the plain
    // font with less room, so that long names lost their end to an ellipsis or the chevron.
    if (! isSeparator)
    {
        const auto bold = juce::Font (juce::FontOptions (itemFontHeight, juce::Font::bold)).getStringWidthFloat (text);
        // A bold width of 100.3 gives 101 + 16 + 26 = 143 pixels, unless the framework's width is
        // larger.
        idealWidth = juce::jmax (idealWidth, (int) std::ceil (bold) + textLeft + chevronRoom);
    }
}
