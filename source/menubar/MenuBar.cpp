/*
 * Runs the strip of preset, Save and settings buttons: a timer keeps the preset button's label in
 * step with presetProcessor, and each click builds a fresh popup menu, sized from the strip's
 * height, and shows it asynchronously. Menu results come back as item ids whose ranges select the
 * action, and the name lists the menu showed are kept so that an id maps back to the exact name
 * displayed. onMenuOpenChanged hears when a menu opens and closes, and onResolutionChanged when a
 * resolution is picked.
 */
#include "MenuBar.h"

#include "../editor/Rounding.h"

namespace
{
const juce::String arrowSuffix = juce::String ("  ") + juce::String::charToString ((juce::juce_wchar) 0x25be);
constexpr const char* noPresetText = "Presets";
} // namespace

MenuBar::MenuBar()
{
    presetButton.setText (noPresetText + arrowSuffix);
    saveButton.setText ("Save");
    settingsButton.setText ({});
    settingsButton.setIconType (IconButton::IconType::Settings);

    addAndMakeVisible (presetButton);
    addAndMakeVisible (saveButton);

    // The strip is no Tab stop, where the focus would show nowhere. A click on its background
    // gives its first button no focus, as the framework would (the editor gives it to the
    // panel); a click on a button leaves the focus where it was, so that a stray Return after
    // Escape does not open its menu or dialog again. Tab still reaches both.
    setMouseClickGrabsKeyboardFocus (false);

    // The casts give the initializer list a single element type.
    for (juce::Button* button : { (juce::Button*) &presetButton, (juce::Button*) &saveButton })
        button->setMouseClickGrabsKeyboardFocus (false);

    presetButton.onClick = [this]
    { showPresetMenu(); };
    saveButton.onClick = [this]
    { showSavePresetDialog(); };
    settingsButton.onClick = [this]
    { showSettingsMenu(); };

    // The label is polled, so a preset changed elsewhere shows within one interval.
    startTimer (refreshIntervalMs);
}

MenuBar::~MenuBar()
{
    // Stopped first so that no refresh runs while the strip is torn down.
    stopTimer();

    // Open menus and dialogs outlive the strip; they must not keep drawing with its looks.
    juce::PopupMenu::dismissAllActiveMenus();

    for (auto& dialog : openDialogs)
        if (dialog != nullptr)
            dialog->setLookAndFeel (nullptr);
}

// For w 600 and h 40: pad is 6 (the floor beats 4.8), bh is nearest of max(18, 24), pw comes from
// 144, px is 300 − 115.2 = 184.8, the save button starts 150 further on with a width from 72, and
// s is 32, giving a 32 by 32 settings square at y 4 with a 16 icon.
MenuBar::Layout MenuBar::computeLayout (float w, float h)
{
    using tolvane::nearest;

    Layout l;
    l.itemFontHeight = 0.28f * h;
    l.headerFontHeight = 0.32f * h;
    l.itemHeight = nearest (0.33f * h);

    const float pad = juce::jmax (0.12f * h, 6.0f);
    const int bh = nearest (juce::jmax (18.0f, 0.9f * h - 2.0f * pad));
    const int y = nearest (pad);
    const int pw = nearest (0.24f * w);
    // The preset button's left edge lies 0.8 of its width left of centre.
    const float px = 0.5f * w - 0.8f * (float) pw;
    l.presetButton = { nearest (px), y, pw, bh };
    l.saveButton = { nearest (px + (float) pw + 0.01f * w), y, nearest (1.8f * h), bh };

    const auto s = (float) ((double) h * 0.8);
    // The settings square is truncated with (int) rather than rounded, and centred vertically.
    l.settingsButton = { nearest (0.9f * w), (int) ((h - s) * 0.5f), (int) s, (int) s };
    l.settingsIconSize = 0.5f * s;
    return l;
}

void MenuBar::applyMenuLookSizes()
{
    // Only the font and item sizes are used; calling this before each menu lets the menu follow
    // the strip's present height.
    const auto l = computeLayout ((float) getWidth(), (float) getHeight());
    menuLookAndFeel.itemFontHeight = l.itemFontHeight;
    menuLookAndFeel.headerFontHeight = l.headerFontHeight;
    menuLookAndFeel.itemHeight = l.itemHeight;
}

void MenuBar::resized()
{
    applyMenuLookSizes();
    const auto l = computeLayout ((float) getWidth(), (float) getHeight());
    presetButton.setBounds (l.presetButton);
    saveButton.setBounds (l.saveButton);
    settingsButton.setBounds (l.settingsButton);
    settingsButton.setIconSize (l.settingsIconSize, l.settingsIconSize);
}

void MenuBar::paint (juce::Graphics& g)
{
    g.setColour (backgroundColour);
    g.fillRect (getLocalBounds());
}

void MenuBar::timerCallback()
{
    refreshPresetButtonText();
}

void MenuBar::refreshPresetButtonText()
{
    juce::String text (noPresetText);

    if (presetProcessor != nullptr)
    {
        text = presetProcessor->getCurrentPresetDisplayName().trim();

        if (text.isEmpty())
            text = noPresetText;
    }

    // A processor name of exactly "Preset" also shows as the no-preset text.
    if (text == "Preset")
        text = noPresetText;

    // The modified marker and the arrow always show; a long name is cut at its end instead.
    const bool modified = text.endsWith (" *");
    // E.g. "Vocals *" shows as "Vocals", with " *" and the arrow in the suffix.
    presetButton.setText (modified ? text.dropLastCharacters (2) : text, (modified ? " *" : "") + arrowSuffix);
}

juce::PopupMenu MenuBar::buildPresetMenu()
{
    applyMenuLookSizes();
    juce::PopupMenu menu;
    menu.setLookAndFeel (&menuLookAndFeel);

    if (presetProcessor == nullptr)
        return menu;

    const auto currentName = presetProcessor->getCurrentPresetName();
    const bool currentIsUser = presetProcessor->isCurrentPresetUser();

    menu.addSectionHeader ("Factory Presets");
    const auto factoryNames = presetProcessor->getFactoryPresetNames();
    // Kept so that a result indexes the names as shown, even if the folder changes while the menu
    // is open.
    menuFactoryNames = factoryNames;

    for (int i = 0; i < factoryNames.size(); ++i)
        menu.addItem (factoryItemBase + i, factoryNames[i], true, ! currentIsUser && currentName == factoryNames[i]);

    const auto userNames = presetProcessor->getUserPresetNames();
    menuUserNames = userNames;

    if (! userNames.isEmpty())
    {
        menu.addSeparator();
        menu.addSectionHeader ("User Presets");

        for (int i = 0; i < userNames.size(); ++i)
        {
            juce::PopupMenu sub;
            sub.setLookAndFeel (&menuLookAndFeel);
            // Each action has its own id base plus the preset's index; the handler relies on the
            // bases rising in the order factory, load, rename, delete.
            sub.addItem (loadItemBase + i, "Load");
            sub.addItem (renameItemBase + i, "Rename");
            sub.addItem (deleteItemBase + i, "Delete");
            // The loaded preset is ticked, as a factory preset is.
            menu.addSubMenu (userNames[i], sub, true, nullptr, currentIsUser && currentName.equalsIgnoreCase (userNames[i]));
        }
    }

    return menu;
}

void MenuBar::showPresetMenu()
{
    if (presetProcessor == nullptr)
        return;

    showStripMenu (buildPresetMenu(), presetButton, tolvane::nearest (juce::jmax (4.0f * (float) getHeight(), 180.0f)), &MenuBar::handlePresetMenuResult);
}

void MenuBar::showStripMenu (juce::PopupMenu menu, juce::Component& target, int minimumWidth, void (MenuBar::*handleResult) (int))
{
    const auto notify = [this] (bool isOpen)
    {
        if (onMenuOpenChanged != nullptr)
            onMenuOpenChanged (isOpen);
    };

    // The result arrives after the menu closes; if the strip is gone by then, the callback does
    // nothing, not even notify(false).
    juce::Component::SafePointer<MenuBar> safeThis (this);
    notify (true);
    menu.showMenuAsync (juce::PopupMenu::Options()
                            .withTargetComponent (&target)
                            .withMinimumWidth (minimumWidth)
                            .withStandardItemHeight (menuLookAndFeel.itemHeight),
                        [safeThis, notify, handleResult] (int result)
                        {
                            if (safeThis == nullptr)
                                return;

                            notify (false);
                            (safeThis.getComponent()->*handleResult) (result);
                        });
}

void MenuBar::handlePresetMenuResult (int r)
{
    if (r < factoryItemBase || presetProcessor == nullptr)
        return;

    // The choice acts on the name the menu showed, though the folder may have changed since.
    if (r < loadItemBase)
    {
        if (juce::isPositiveAndBelow (r - factoryItemBase, menuFactoryNames.size()))
        {
            presetProcessor->applyFactoryPreset (menuFactoryNames[r - factoryItemBase]);
            refreshPresetButtonText();
        }

        return;
    }

    if (r > lastPresetItem)
        return;

    // E.g. renameItemBase + 2 gives base renameItemBase and index 2, the third user preset.
    const int base = r < renameItemBase ? loadItemBase : (r < deleteItemBase ? renameItemBase : deleteItemBase);
    const int index = r - base;

    if (! juce::isPositiveAndBelow (index, menuUserNames.size()))
        return;

    const auto name = menuUserNames[index];

    // Checked against the folder now, since the stored name may have been removed while the menu
    // was open.
    if (! presetProcessor->getUserPresetNames().contains (name))
    {
        showFailureMessage ("Preset Not Found", "Preset " + quotedName (name) + " no longer exists.");
        return;
    }

    if (base == loadItemBase)
    {
        if (presetProcessor->loadUserPreset (name))
            refreshPresetButtonText();
        else
            showFailureMessage ("Preset Not Loaded", "Preset " + quotedName (name) + " could not be loaded: its file is not a Tolvane preset.");
    }
    else if (base == renameItemBase)
    {
        showRenamePresetDialog (name);
    }
    else
    {
        confirmDeletePreset (name);
    }
}

void MenuBar::showSettingsMenu()
{
    applyMenuLookSizes();
    juce::PopupMenu menu;
    menu.setLookAndFeel (&menuLookAndFeel);
    menu.addSectionHeader ("Display Resolution");

    const char* names[] = { "Auto", "Low", "Medium", "High" };

    // Item i is ticked when it equals currentResolution as an int, so the names follow
    // ResolutionMode's order 0..3.
    for (int i = 0; i < 4; ++i)
        menu.addItem (resolutionItemBase + i, names[i], true, (int) currentResolution == i);

    showStripMenu (menu, settingsButton, tolvane::nearest (juce::jmax (2.8f * (float) getHeight(), 130.0f)), &MenuBar::handleSettingsMenuResult);
}

void MenuBar::handleSettingsMenuResult (int r)
{
    // 0 is what a dismissed menu returns.
    if (r == 0)
        return;

    const int m = r - resolutionItemBase;

    if (m < 0 || m > 3)
        return;

    // Only 0..3 reach this cast.
    currentResolution = (ResolutionMode) m;

    if (onResolutionChanged)
        onResolutionChanged (currentResolution);
}
