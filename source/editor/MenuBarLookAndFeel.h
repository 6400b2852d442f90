#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The dark, flat look of the preset menu and its submenus. The owner sets the sizes. */
class MenuBarLookAndFeel final : public juce::LookAndFeel_V4
{
public:
    MenuBarLookAndFeel() = default;
    ~MenuBarLookAndFeel() override;

    void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;
    void drawPopupMenuItem (juce::Graphics&, const juce::Rectangle<int>& area, bool isSeparator, bool isActive, bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text, const juce::String& shortcutKeyText, const juce::Drawable* icon, const juce::Colour* textColour) override;
    void drawPopupMenuSectionHeader (juce::Graphics&, const juce::Rectangle<int>& area, const juce::String& sectionName) override;
    juce::Font getPopupMenuFont() override;
    void getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int standardMenuItemHeight, int& idealWidth, int& idealHeight) override;

    float itemFontHeight = 14.0f;
    float headerFontHeight = 13.0f;
    int itemHeight = 30;

    static constexpr int separatorHeight = 6;
    static constexpr int textLeft = 16; // where an item's text starts
    static constexpr int chevronRoom = 26; // from the right edge: a sub-menu's chevron and a gap
};
