#pragma once

#include "../editor/DialogLookAndFeel.h"
#include "../editor/IconButton.h"
#include "../editor/MenuBarLookAndFeel.h"
#include "../presets/PresettableProcessor.h"
#include "MenuBarColours.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The strip across the top of the editor: the current preset on a button that opens the
    preset menu, and "Save". Talks to the processor only through PresettableProcessor. */
class PresetDialog;

class MenuBar final : public juce::Component, private juce::Timer
{
public:
    enum class ResolutionMode : juce::uint32
    {
        Auto = 0,
        Low = 1,
        Medium = 2,
        High = 3
    };

    // Item ids of the menus.
    static constexpr int factoryItemBase = 1000;
    static constexpr int loadItemBase = 2000;
    static constexpr int renameItemBase = 5000;
    static constexpr int deleteItemBase = 8000;
    static constexpr int lastPresetItem = 910000;
    static constexpr int resolutionItemBase = 910001;

    static constexpr int refreshIntervalMs = 125;
    static constexpr int successMessageMs = 3000;

    /** How long a success message stays up; tests shorten it so that they need not wait. */
    void setSuccessMessageDelay (int milliseconds) { successMessageDelayMs = milliseconds; }

    MenuBar();
    ~MenuBar() override;

    /** Told true when a menu of the strip opens and false when it has closed. */
    std::function<void (bool isOpen)> onMenuOpenChanged;

    void paint (juce::Graphics& g) override;
    void resized() override;

    void refreshPresetButtonText();
    /** The preset menu as it would open now. */
    juce::PopupMenu buildPresetMenu();
    void showPresetMenu();
    void handlePresetMenuResult (int result);
    void showSettingsMenu();
    void handleSettingsMenuResult (int result);

    // The preset dialogs.
    void showSavePresetDialog();
    void saveUserPresetWithOverwritePrompt (const juce::String& name);
    void showRenamePresetDialog (const juce::String& name);
    void renamePresetWithOverwritePrompt (const juce::String& oldName, const juce::String& newName);
    void confirmDeletePreset (const juce::String& name);
    void showSuccessMessage (const juce::String& title, const juce::String& message);

    /** What went wrong, in the dialogs' look, with a warning icon; it stays until dismissed. */
    void showFailureMessage (const juce::String& title, const juce::String& message);

    /** Preset names are at most this long, so that the file and the temporary file written
        beside it always fit the file system's 255 bytes. */
    static constexpr int maxPresetNameLength = 100;

    /** A name as a message shows it, in quotes: cut with an ellipsis beyond 40 characters, so
        that a prompt still fits the editor at its smallest. */
    static juce::String quotedName (const juce::String& name);
    void centerDialogInWindow (juce::AlertWindow& window);
    bool userPresetExists (const juce::String& name) const;

    /** The listed preset that a typed name would replace: one equal to it ignoring case, or the
        one whose file the name maps to. Empty when there is none. */
    juce::String findExistingPreset (const juce::String& name) const;

    /** The name the save dialog offers. */
    static juce::String defaultPresetName (const juce::StringArray& userNames, bool currentIsUser, const juce::String& currentName);

    /** A free name to park an existing preset under while it is being replaced. */
    static juce::String backupNameFor (const juce::String& name, const juce::StringArray& userNames);

    struct Layout
    {
        juce::Rectangle<int> presetButton, saveButton, settingsButton;
        float settingsIconSize = 0;
        float itemFontHeight = 0, headerFontHeight = 0;
        int itemHeight = 0;
    };

    static Layout computeLayout (float width, float height);

    tolvane::PresettableProcessor* presetProcessor = nullptr;
    std::function<void (ResolutionMode)> onResolutionChanged;

    IconButton& getPresetButton() noexcept { return presetButton; }
    IconButton& getSaveButton() noexcept { return saveButton; }
    ResolutionMode getCurrentResolution() const noexcept { return currentResolution; }
    MenuBarLookAndFeel& getMenuLookAndFeel() noexcept { return menuLookAndFeel; }

private:
    /** Opens a menu of the strip below target, telling onMenuOpenChanged as it opens and closes. */
    void showStripMenu (juce::PopupMenu menu, juce::Component& target, int minimumWidth, void (MenuBar::*handleResult) (int));
    /** A dialog asking for a preset name, offering initialName; onName gets the trimmed text
        when the user confirms, and only while the strip exists. */
    void showNameDialog (const juce::String& title, const juce::String& message, const juce::String& initialName, const juce::String& confirmText, std::function<void (MenuBar&, const juce::String&)> onName);

    void timerCallback() override;
    void applyMenuLookSizes();
    PresetDialog* makeDialog (const juce::String& title, const juce::String& message, juce::MessageBoxIconType icon);
    juce::AlertWindow* makeOverwritePrompt (const juce::String& name);
    void showModal (juce::AlertWindow* window, std::function<void (int)> onResult, bool deleteWhenDismissed);
    void replaceByRenaming (const juce::String& oldName, const juce::String& newName, const juce::String& existing);
    /** Why saving (or renaming or deleting) a preset's file failed, as a message says it. */
    juce::String whyPresetFileFailed (const juce::String& name, bool saving) const;

    // The presets as listed when the menu was built: a choice acts on the name it showed.
    juce::StringArray menuFactoryNames, menuUserNames;

    IconButton presetButton { "Preset" };
    IconButton saveButton { "Save" };
    IconButton settingsButton { "Settings" }; // built but never shown
    ResolutionMode currentResolution = ResolutionMode::Auto;
    int successMessageDelayMs = successMessageMs;
    MenuBarLookAndFeel menuLookAndFeel;
    DialogLookAndFeel dialogLookAndFeel;
    juce::Colour backgroundColour { MenuBarColours::background };

    // Dialogs still open, so that they can let go of the look-and-feel if the strip goes first.
    juce::Array<juce::Component::SafePointer<juce::AlertWindow>> openDialogs;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MenuBar)
};
