#include "../presets/PresetManager.h"
#include "MenuBar.h"
#include "PresetDialog.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <string>
#include <unordered_set>

namespace
{
constexpr const char* nameEditorId = "presetName";
constexpr int minimumDialogHeight = 175;

constexpr int shownNameLength = 40;

// Other characters, accented letters among them, are left out of a preset's file name.
/** Lets a name grow to the limit and no further, and tells whether it is there. */
class NameLengthLimit final : public juce::TextEditor::InputFilter
{
public:
    explicit NameLengthLimit (std::function<void (bool)> onLimit)
        : tell (std::move (onLimit)) {}

    juce::String filterNewText (juce::TextEditor& editor, const juce::String& newInput) override
    {
        const auto kept = editor.getTotalNumChars() - editor.getHighlightedRegion().getLength();
        const auto room = juce::jmax (0, MenuBar::maxPresetNameLength - kept);
        const auto allowed = newInput.substring (0, room);
        tell (kept + allowed.length() >= MenuBar::maxPresetNameLength && newInput.length() >= room && newInput.isNotEmpty());
        return allowed;
    }

private:
    std::function<void (bool)> tell;
};

const juce::String storedCharactersRule ("a name needs at least one of the letters A to Z or a digit.");
} // namespace

juce::String MenuBar::quotedName (const juce::String& name)
{
    const auto shown = name.length() <= shownNameLength ? name : name.substring (0, shownNameLength - 1).trimEnd() + juce::String (juce::CharPointer_UTF8 ("\xe2\x80\xa6"));
    return "\"" + shown + "\"";
}

juce::String MenuBar::whyPresetFileFailed (const juce::String& name, bool saving) const
{
    // A save makes a preset that may not be listed yet; anything else needs the listed one.
    if (! saving && presetProcessor != nullptr && ! presetProcessor->getUserPresetNames().contains (name))
        return "it no longer exists";

    const auto folder = presetProcessor != nullptr ? presetProcessor->getUserPresetFolder() : juce::File();

    if (folder == juce::File())
        return "its file could not be written";

    if (folder.existsAsFile())
        return "the preset folder is a file (" + folder.getFullPathName() + ")";

    // A file where a folder of its path should be (the version's folder, say) stops it as well.
    for (auto parent = folder.getParentDirectory(); parent != parent.getParentDirectory(); parent = parent.getParentDirectory())
        if (parent.existsAsFile())
            return "a file stands where its folder should be (" + parent.getFullPathName() + ")";

    // The nearest folder that exists decides whether the preset folder can be made or written.
    auto nearest = folder;

    while (! nearest.isDirectory() && nearest != nearest.getParentDirectory())
        nearest = nearest.getParentDirectory();

    if (! nearest.hasWriteAccess())
        return "the preset folder cannot be written (" + folder.getFullPathName() + ")";

    // A preset file is a few hundred bytes, written beside the old one before it replaces it.
    constexpr juce::int64 roomForAPreset = 64 * 1024;

    if (nearest.getBytesFreeOnVolume() < roomForAPreset)
        return "the disk is full (" + folder.getFullPathName() + ")";

    return juce::String (saving ? "its file could not be written in " : "its file could not be changed in ") + folder.getFullPathName();
}

PresetDialog* MenuBar::makeDialog (const juce::String& title, const juce::String& message, juce::MessageBoxIconType icon)
{
    auto* window = new PresetDialog (title, message, icon);
    window->setLookAndFeel (&dialogLookAndFeel);
    return window;
}

juce::AlertWindow* MenuBar::makeOverwritePrompt (const juce::String& name)
{
    auto* prompt = makeDialog ("Overwrite Preset?", "A preset named " + quotedName (name) + " already exists.\nDo you want to overwrite it?", juce::MessageBoxIconType::WarningIcon);
    prompt->addDefaultButton ("Overwrite", 1);
    prompt->addCancelButton ("Cancel", 0);
    return prompt;
}

void MenuBar::showModal (juce::AlertWindow* window, std::function<void (int)> onResult, bool deleteWhenDismissed)
{
    centerDialogInWindow (*window);
    openDialogs.removeAllInstancesOf (nullptr);
    openDialogs.add (window);
    window->enterModalState (true, juce::ModalCallbackFunction::create (std::move (onResult)), deleteWhenDismissed);
}

void MenuBar::centerDialogInWindow (juce::AlertWindow& window)
{
    juce::Component* anchor = findParentComponentOfClass<juce::AudioProcessorEditor>();

    if (anchor == nullptr)
        anchor = getTopLevelComponent();

    const auto area = anchor->getScreenBounds();
    const int width = juce::jmin (window.getWidth(), area.getWidth());
    const int height = juce::jmin (juce::jmax (window.getHeight(), minimumDialogHeight), area.getHeight());
    window.setSize (width, height);
    window.centreAroundComponent (anchor, width, height);
}

juce::String MenuBar::findExistingPreset (const juce::String& name) const
{
    if (presetProcessor == nullptr)
        return {};

    const auto trimmed = name.trim();
    const auto names = presetProcessor->getUserPresetNames();

    for (const auto& listed : names)
        if (listed.equalsIgnoreCase (trimmed))
            return listed;

    // Names that differ only in characters a file name cannot hold ("A/B" and "AB") share a
    // file: replacing it must be asked for like any other overwrite.
    const auto stem = tolvane::PresetManager::fileStemForName (name);

    for (const auto& listed : names)
        if (listed.equalsIgnoreCase (stem))
            return listed;

    return {};
}

bool MenuBar::userPresetExists (const juce::String& name) const
{
    return findExistingPreset (name).isNotEmpty();
}

juce::String MenuBar::defaultPresetName (const juce::StringArray& userNames, bool currentIsUser, const juce::String& currentName)
{
    if (currentIsUser && currentName.trim().isNotEmpty())
        return currentName.trim();

    const juce::String base ("MyPreset");

    // One pass over the names, then one look-up per candidate: thousands of presets stay quick.
    std::unordered_set<std::string> taken;

    for (const auto& name : userNames)
        taken.insert (name.toLowerCase().toStdString());

    const auto isFree = [&taken] (const juce::String& candidate)
    { return taken.count (candidate.toLowerCase().toStdString()) == 0; };

    if (isFree (base))
        return base;

    for (int i = 1; i <= 9999; ++i)
        if (isFree (base + juce::String (i)))
            return base + juce::String (i);

    return base + "_New";
}

juce::String MenuBar::backupNameFor (const juce::String& name, const juce::StringArray& userNames)
{
    auto backup = name + "__backup";

    for (int k = 1; userNames.contains (backup, true); ++k)
        backup = name + "__backup" + juce::String (k);

    return backup;
}

void MenuBar::showSavePresetDialog()
{
    if (presetProcessor == nullptr)
        return;

    const auto defaultName = defaultPresetName (presetProcessor->getUserPresetNames(), presetProcessor->isCurrentPresetUser(), presetProcessor->getCurrentPresetName());

    showNameDialog ("Save Preset", "Enter a name:", defaultName, "Save", [] (MenuBar& strip, const juce::String& typed)
                    { strip.saveUserPresetWithOverwritePrompt (typed); });
}

void MenuBar::showNameDialog (const juce::String& title, const juce::String& message, const juce::String& initialName, const juce::String& confirmText, std::function<void (MenuBar&, const juce::String&)> onName)
{
    auto* window = makeDialog (title, message, juce::MessageBoxIconType::NoIcon);
    window->addTextEditor (nameEditorId, initialName.substring (0, maxPresetNameLength), "Preset Name (up to " + juce::String (maxPresetNameLength) + " characters):", false);

    if (auto* editor = window->getTextEditor (nameEditorId))
    {
        editor->setEscapeAndReturnKeysConsumed (false); // Return reaches the dialog, which saves

        // Typing stops at the limit, and the dialog says why instead of ignoring the keys.
        juce::Component::SafePointer<juce::AlertWindow> safeWindow (window);
        editor->setInputFilter (new NameLengthLimit ([safeWindow, message] (bool atLimit)
                                                     {
                                                         if (safeWindow != nullptr)
                                                             safeWindow->setMessage (atLimit ? "Names are at most " + juce::String (maxPresetNameLength) + " characters." : message); }),
                                true);
        editor->setTitle ("Preset Name (up to " + juce::String (maxPresetNameLength) + " characters)"); // as its label says, for screen readers
    }
    window->addDefaultButton (confirmText, 1);
    window->addCancelButton ("Cancel", 0);

    juce::Component::SafePointer<MenuBar> safeThis (this);
    showModal (
        window,
        [safeThis, window, onName = std::move (onName)] (int result)
        {
            std::unique_ptr<juce::AlertWindow> owned (window);
            const auto* editor = window->getTextEditor (nameEditorId);
            const auto typed = editor != nullptr ? editor->getText().trim() : juce::String();

            if (result == 1 && safeThis != nullptr)
                onName (*safeThis, typed);
        },
        false);

    // The user must be able to type the name at once. The window passes the focus it gets to
    // its first control in focus order, which would be a button; the window manager may give it
    // that focus only after the dialog has opened, so the name field comes first in that order.
    if (auto* editor = window->getTextEditor (nameEditorId))
    {
        editor->setExplicitFocusOrder (1);
        editor->grabKeyboardFocus();
    }
}

void MenuBar::saveUserPresetWithOverwritePrompt (const juce::String& typedName)
{
    const auto name = typedName.trim();

    if (name.isEmpty() || presetProcessor == nullptr)
        return;

    if (name.length() > maxPresetNameLength)
    {
        showFailureMessage ("Preset Not Saved", "Preset " + quotedName (name) + " was not saved: names are at most " + juce::String (maxPresetNameLength) + " characters.");
        return;
    }

    if (! tolvane::PresetManager::hasStoredCharacters (name))
    {
        showFailureMessage ("Preset Not Saved", "Preset " + quotedName (name) + " was not saved: " + storedCharactersRule);
        return;
    }

    juce::Component::SafePointer<MenuBar> safeThis (this);
    const auto save = [safeThis] (const juce::String& target)
    {
        if (safeThis == nullptr || safeThis->presetProcessor == nullptr)
            return;

        if (safeThis->presetProcessor->saveUserPreset (target))
        {
            safeThis->refreshPresetButtonText();
            safeThis->showSuccessMessage ("Success", "Preset " + quotedName (tolvane::PresetManager::fileStemForName (target)) + " has been saved.");
        }
        else
        {
            safeThis->showFailureMessage ("Preset Not Saved", "Preset " + quotedName (tolvane::PresetManager::fileStemForName (target)) + " was not saved: " + safeThis->whyPresetFileFailed (target, true) + ".");
        }
    };

    const auto existing = findExistingPreset (name);

    if (existing.isEmpty())
    {
        save (name);
        return;
    }

    // Overwrite replaces the preset that clashed, under its listed name: a name that differs
    // only in case would otherwise make a second file beside it.
    showModal (
        makeOverwritePrompt (existing),
        [save, existing] (int result)
        {
            if (result == 1)
                save (existing);
        },
        true);
}

void MenuBar::showRenamePresetDialog (const juce::String& name)
{
    if (presetProcessor == nullptr)
        return;

    showNameDialog ("Rename Preset", "Enter a new name:", name, "Rename", [name] (MenuBar& strip, const juce::String& typed)
                    { strip.renamePresetWithOverwritePrompt (name, typed); });
}

void MenuBar::renamePresetWithOverwritePrompt (const juce::String& oldNameIn, const juce::String& newNameIn)
{
    const auto oldName = oldNameIn.trim();
    const auto newName = newNameIn.trim();

    if (presetProcessor == nullptr || oldName.isEmpty() || newName.isEmpty() || oldName == newName)
        return;

    // The preset itself under another spelling ("drums" to "Drums") is no other preset to replace.
    auto existing = findExistingPreset (newName);

    if (existing == findExistingPreset (oldName))
    {
        if (tolvane::PresetManager::fileStemForName (newName) == oldName)
        {
            showFailureMessage ("Preset Not Renamed", "Preset " + quotedName (oldName) + " was not renamed: " + quotedName (newName) + " is stored as " + quotedName (oldName) + ", the name it has.");
            return;
        }

        existing = {};
    }

    if (newName.length() > maxPresetNameLength)
    {
        showFailureMessage ("Preset Not Renamed", "Preset " + quotedName (oldName) + " was not renamed: names are at most " + juce::String (maxPresetNameLength) + " characters.");
        return;
    }

    if (! tolvane::PresetManager::hasStoredCharacters (newName))
    {
        showFailureMessage ("Preset Not Renamed", "Preset " + quotedName (oldName) + " was not renamed: " + storedCharactersRule);
        return;
    }

    if (existing.isEmpty())
    {
        if (presetProcessor->renameUserPreset (oldName, newName))
        {
            refreshPresetButtonText();
            showSuccessMessage ("Success", "Preset " + quotedName (oldName) + " was renamed to " + quotedName (tolvane::PresetManager::fileStemForName (newName)) + ".");
        }
        else
        {
            showFailureMessage ("Preset Not Renamed", "Preset " + quotedName (oldName) + " was not renamed: " + whyPresetFileFailed (oldName, false) + ".");
        }

        return;
    }

    juce::Component::SafePointer<MenuBar> safeThis (this);
    showModal (
        makeOverwritePrompt (existing),
        [safeThis, oldName, newName, existing] (int result)
        {
            if (result == 1 && safeThis != nullptr && safeThis->presetProcessor != nullptr)
                safeThis->replaceByRenaming (oldName, newName, existing);
        },
        true);
}

void MenuBar::replaceByRenaming (const juce::String& oldName, const juce::String& newName, const juce::String& existing)
{
    // The preset in the way is parked under a free name first, so that a failed rename can
    // put it back; it is the listed preset that is moved, whose file may differ in name.
    const auto backup = backupNameFor (existing, presetProcessor->getUserPresetNames());

    if (! presetProcessor->renameUserPreset (existing, backup))
    {
        showFailureMessage ("Preset Not Renamed", "Preset " + quotedName (oldName) + " was not renamed: " + whyPresetFileFailed (existing, false) + ".");
        return;
    }

    if (! presetProcessor->renameUserPreset (oldName, newName))
    {
        presetProcessor->renameUserPreset (backup, existing);
        showFailureMessage ("Preset Not Renamed", "Preset " + quotedName (oldName) + " was not renamed: " + whyPresetFileFailed (oldName, false) + "; " + quotedName (existing) + " is as it was.");
        return;
    }

    presetProcessor->deleteUserPreset (backup);
    refreshPresetButtonText();
    showSuccessMessage ("Success", "Preset " + quotedName (oldName) + " was renamed to " + quotedName (tolvane::PresetManager::fileStemForName (newName)) + ".");
}

void MenuBar::confirmDeletePreset (const juce::String& name)
{
    if (presetProcessor == nullptr)
        return;

    auto* prompt = makeDialog ("Delete Preset?", "Are you sure you want to delete " + quotedName (name) + "?", juce::MessageBoxIconType::WarningIcon);
    prompt->addDefaultButton ("Delete", 1);
    prompt->addCancelButton ("Cancel", 0);

    juce::Component::SafePointer<MenuBar> safeThis (this);
    showModal (
        prompt,
        [safeThis, name] (int result)
        {
            if (result != 1 || safeThis == nullptr || safeThis->presetProcessor == nullptr)
                return;

            if (safeThis->presetProcessor->deleteUserPreset (name))
            {
                safeThis->refreshPresetButtonText();
                safeThis->showSuccessMessage ("Success", "Preset " + quotedName (name) + " has been deleted.");
            }
            else
            {
                safeThis->showFailureMessage ("Preset Not Deleted", "Preset " + quotedName (name) + " was not deleted: " + safeThis->whyPresetFileFailed (name, false) + ".");
            }
        },
        true);
}

void MenuBar::showSuccessMessage (const juce::String& title, const juce::String& message)
{
    auto* window = makeDialog (title, message, juce::MessageBoxIconType::NoIcon);
    window->addDefaultButton ("OK", 1);

    juce::Component::SafePointer<juce::AlertWindow> safeWindow (window);
    showModal (
        window,
        [safeWindow] (int)
        {
            if (safeWindow != nullptr && safeWindow->isCurrentlyModal())
                safeWindow->exitModalState (0);
        },
        true);

    juce::Timer::callAfterDelay (successMessageDelayMs, [safeWindow]
                                 {
        if (safeWindow != nullptr)
            safeWindow->exitModalState (0); });
}

void MenuBar::showFailureMessage (const juce::String& title, const juce::String& message)
{
    // One button: OK and a Close beside it did the same. Escape closes it as well.
    auto* window = makeDialog (title, message, juce::MessageBoxIconType::WarningIcon);
    window->addDefaultButton ("OK", 1);
    showModal (
        window, [] (int) {}, true);
}
