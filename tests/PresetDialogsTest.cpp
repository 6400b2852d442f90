#include "GuiTestHelpers.h"
#include "PresetTestFixture.h"
#include "editor/PluginEditor.h"
#include "menubar/MenuBar.h"

#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

using namespace tolvane;
using namespace tolvane::test;

namespace
{
juce::AlertWindow* currentDialog()
{
    return dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent());
}

/** The message text, which JUCE 7 only gives out as the accessible description "title. message". */
juce::String messageOf (juce::AlertWindow* dialog)
{
    return dialog != nullptr ? dialog->getDescription().fromFirstOccurrenceOf (dialog->getName() + ". ", false, false) : juce::String();
}

/** Waits for a dialog with the given title to be the modal one. */
juce::AlertWindow* waitForDialog (const juce::String& title)
{
    pumpMessagesUntil ([&]
                       { return currentDialog() != nullptr && currentDialog()->getName() == title; });
    auto* dialog = currentDialog();
    return dialog != nullptr && dialog->getName() == title ? dialog : nullptr;
}

/** Presses a key in the modal dialog and lets its callbacks run. */
void press (juce::AlertWindow* dialog, int keyCode)
{
    juce::Component::SafePointer<juce::AlertWindow> safe (dialog);
    ASSERT_TRUE (static_cast<juce::Component*> (dialog)->keyPressed (juce::KeyPress (keyCode)));
    ASSERT_TRUE (pumpMessagesUntil ([&]
                                    { return safe == nullptr || ! safe->isCurrentlyModal(); }));
    pumpMessagesFor (20);
}

void clickButton (juce::AlertWindow* dialog, const juce::String& text)
{
    juce::Component::SafePointer<juce::AlertWindow> safe (dialog);
    juce::TextButton* found = nullptr;

    for (auto* child : dialog->getChildren())
        if (auto* b = dynamic_cast<juce::TextButton*> (child); b != nullptr && b->getButtonText() == text)
            found = b;

    ASSERT_NE (found, nullptr) << text;
    found->triggerClick();
    ASSERT_TRUE (pumpMessagesUntil ([&]
                                    { return safe == nullptr || ! safe->isCurrentlyModal(); }));
    pumpMessagesFor (20);
}

class PresetDialogs : public PresetStoreFixture
{
protected:
    void SetUp() override
    {
        PresetStoreFixture::SetUp();
        editor = std::make_unique<TolvaneAudioProcessorEditor> (processor);
        editor->setSize (1000, 633);
        strip().setSuccessMessageDelay (successMessageDelayMs);
    }

    static constexpr int successMessageDelayMs = 250;

    void TearDown() override
    {
        while (auto* modal = juce::Component::getCurrentlyModalComponent())
        {
            modal->exitModalState (0);
            pumpMessagesFor (20);
        }

        editor.reset();
    }

    MenuBar& strip() { return editor->getMenuBar(); }

    void savePresetWithRange (const juce::String& name, float range)
    {
        processor.setParamValue (ParameterFacts::range.id, range);
        ASSERT_TRUE (processor.saveUserPreset (name));
    }

    float rangeStoredIn (const juce::String& name)
    {
        TolvaneAudioProcessor other;
        return other.loadUserPreset (name) ? param (other, "range") : -1.0f;
    }

    void closeSuccessMessage (const juce::String& expectedMessage)
    {
        auto* success = waitForDialog ("Success");
        ASSERT_NE (success, nullptr);
        EXPECT_EQ (messageOf (success), expectedMessage);
        press (success, juce::KeyPress::returnKey);
    }

    TolvaneAudioProcessor processor;
    std::unique_ptr<TolvaneAudioProcessorEditor> editor;
};
} // namespace

TEST (PresetDialogNames, DefaultNameAndBackupName)
{
    EXPECT_EQ (MenuBar::defaultPresetName ({}, false, "Gentle Ride"), "MyPreset");
    EXPECT_EQ (MenuBar::defaultPresetName ({ "MyPreset", "mypreset1" }, false, "Presets"), "MyPreset2");
    EXPECT_EQ (MenuBar::defaultPresetName ({ "Drums" }, true, " Drums "), "Drums");
    EXPECT_EQ (MenuBar::defaultPresetName ({ "MyPreset" }, true, "   "), "MyPreset1");

    juce::StringArray all ("MyPreset");

    for (int i = 1; i <= 9999; ++i)
        all.add ("MyPreset" + juce::String (i));

    EXPECT_EQ (MenuBar::defaultPresetName (all, false, {}), "MyPreset_New");

    EXPECT_EQ (MenuBar::backupNameFor ("Bass", { "Bass" }), "Bass__backup");
    EXPECT_EQ (MenuBar::backupNameFor ("Bass", { "Bass", "bass__BACKUP" }), "Bass__backup1");
    EXPECT_EQ (MenuBar::backupNameFor ("Bass", { "Bass__backup", "Bass__backup1" }), "Bass__backup2");
}

TEST_F (PresetDialogs, SaveThenSuccessMessageThatClosesItself)
{
    strip().getSaveButton().triggerClick();
    auto* save = waitForDialog ("Save Preset");
    ASSERT_NE (save, nullptr);
    EXPECT_EQ (messageOf (save), "Enter a name:");
    EXPECT_EQ (save->getTextEditorContents ("presetName"), "MyPreset");
    EXPECT_GE (save->getHeight(), 175);

    save->getTextEditor ("presetName")->setText ("  Vocal Take  ");
    press (save, juce::KeyPress::returnKey);

    EXPECT_TRUE (presetsFolder().getChildFile ("Vocal Take.xml").existsAsFile());
    EXPECT_EQ (processor.getCurrentPresetName(), "Vocal Take");
    EXPECT_EQ (strip().getPresetButton().getText().upToFirstOccurrenceOf ("  ", false, false), "Vocal Take");

    auto* success = waitForDialog ("Success");
    ASSERT_NE (success, nullptr);
    EXPECT_EQ (messageOf (success), "Preset \"Vocal Take\" has been saved.");

    // It closes by itself: after three seconds for the user, sooner here.
    EXPECT_EQ (MenuBar::successMessageMs, 3000);
    EXPECT_TRUE (pumpMessagesUntil ([]
                                    { return currentDialog() == nullptr; },
                                    successMessageDelayMs + 1000));
}

TEST_F (PresetDialogs, AChangedNameIsShownAsListedEverywhere)
{
    // "Lead/Vox" is stored and listed as "LeadVox": the record, the strip and the message agree.
    strip().getSaveButton().triggerClick();
    auto* save = waitForDialog ("Save Preset");
    ASSERT_NE (save, nullptr);
    save->getTextEditor ("presetName")->setText ("Lead/Vox");
    press (save, juce::KeyPress::returnKey);

    EXPECT_EQ (processor.getUserPresetNames(), juce::StringArray ("LeadVox"));
    EXPECT_EQ (processor.getCurrentPresetName(), "LeadVox");
    strip().refreshPresetButtonText();
    EXPECT_EQ (strip().getPresetButton().getText().upToFirstOccurrenceOf ("  ", false, false), "LeadVox");
    closeSuccessMessage ("Preset \"LeadVox\" has been saved.");
}

TEST_F (PresetDialogs, SavingOverTheLoadedPresetAsksFirst)
{
    savePresetWithRange ("Drums", 4.0f);
    processor.setParamValue (ParameterFacts::range.id, 14.0f);

    strip().showSavePresetDialog();
    auto* save = waitForDialog ("Save Preset");
    ASSERT_NE (save, nullptr);
    EXPECT_EQ (save->getTextEditorContents ("presetName"), "Drums");
    press (save, juce::KeyPress::returnKey);

    auto* overwrite = waitForDialog ("Overwrite Preset?");
    ASSERT_NE (overwrite, nullptr);
    EXPECT_EQ (messageOf (overwrite), "A preset named \"Drums\" already exists.\nDo you want to overwrite it?");

    // Cancel first: nothing is written.
    press (overwrite, juce::KeyPress::escapeKey);
    EXPECT_EQ (rangeStoredIn ("Drums"), 4.0f);
    EXPECT_EQ (currentDialog(), nullptr);

    strip().saveUserPresetWithOverwritePrompt ("Drums");
    clickButton (waitForDialog ("Overwrite Preset?"), "Overwrite");
    EXPECT_EQ (rangeStoredIn ("Drums"), 14.0f);
    closeSuccessMessage ("Preset \"Drums\" has been saved.");
}

TEST_F (PresetDialogs, BlankNamesDoNothing)
{
    strip().showSavePresetDialog();
    auto* save = waitForDialog ("Save Preset");
    ASSERT_NE (save, nullptr);
    save->getTextEditor ("presetName")->setText ("   ");
    press (save, juce::KeyPress::returnKey);

    EXPECT_EQ (currentDialog(), nullptr);
    EXPECT_TRUE (processor.getUserPresetNames().isEmpty());
}

TEST_F (PresetDialogs, ANameThatMapsToAnExistingFileAsksBeforeReplacingIt)
{
    savePresetWithRange ("AB", 4.0f);
    processor.setParamValue (ParameterFacts::range.id, 9.0f);

    strip().saveUserPresetWithOverwritePrompt ("A/B");
    auto* overwrite = waitForDialog ("Overwrite Preset?");
    ASSERT_NE (overwrite, nullptr);
    EXPECT_TRUE (messageOf (overwrite).contains ("\"AB\"")); // the listed preset that would go
    press (overwrite, juce::KeyPress::escapeKey);
    EXPECT_EQ (rangeStoredIn ("AB"), 4.0f); // not replaced behind the user's back

    // Renaming another preset onto it is asked for too, and goes through the backup path.
    savePresetWithRange ("Lead", 12.0f);
    strip().renamePresetWithOverwritePrompt ("Lead", "A/B");
    clickButton (waitForDialog ("Overwrite Preset?"), "Overwrite");

    EXPECT_EQ (processor.getUserPresetNames(), juce::StringArray ("AB"));
    EXPECT_EQ (rangeStoredIn ("AB"), 12.0f);
    // The new name as stored and listed, as the strip shows it.
    closeSuccessMessage ("Preset \"Lead\" was renamed to \"AB\".");
}

TEST_F (PresetDialogs, RenameOntoAnExistingPresetReplacesItThroughABackup)
{
    savePresetWithRange ("Bass", 3.0f);
    savePresetWithRange ("Bass__backup", 5.0f); // the temporary name must not touch this one
    savePresetWithRange ("Drums", 7.0f); // current

    strip().showRenamePresetDialog ("Drums");
    auto* rename = waitForDialog ("Rename Preset");
    ASSERT_NE (rename, nullptr);
    EXPECT_EQ (messageOf (rename), "Enter a new name:");
    rename->getTextEditor ("presetName")->setText ("Bass");
    press (rename, juce::KeyPress::returnKey);

    clickButton (waitForDialog ("Overwrite Preset?"), "Overwrite");

    EXPECT_EQ (processor.getUserPresetNames(), juce::StringArray ({ "Bass", "Bass__backup" }));
    EXPECT_EQ (rangeStoredIn ("Bass"), 7.0f);
    EXPECT_EQ (rangeStoredIn ("Bass__backup"), 5.0f);
    EXPECT_EQ (processor.getCurrentPresetName(), "Bass"); // "Drums" was current
    closeSuccessMessage ("Preset \"Drums\" was renamed to \"Bass\".");
}

TEST_F (PresetDialogs, ReplacingTheCurrentPresetLeavesNoPresetCurrent)
{
    savePresetWithRange ("Drums", 7.0f);
    savePresetWithRange ("Bass", 3.0f); // current

    strip().renamePresetWithOverwritePrompt ("Drums", "bass");
    clickButton (waitForDialog ("Overwrite Preset?"), "Overwrite");

    EXPECT_EQ (processor.getCurrentPresetName(), "Presets");
    EXPECT_FALSE (processor.isCurrentPresetUser());
    EXPECT_EQ (rangeStoredIn ("bass"), 7.0f);
}

TEST_F (PresetDialogs, AFailedReplacementPutsTheOldPresetBack)
{
    savePresetWithRange ("Bass", 3.0f);
    savePresetWithRange ("Drums", 7.0f);

    strip().renamePresetWithOverwritePrompt ("Drums", "Bass");
    auto* overwrite = waitForDialog ("Overwrite Preset?");
    ASSERT_NE (overwrite, nullptr);

    // "Drums" disappears while the prompt is open, so the rename itself fails.
    presetsFolder().getChildFile ("Drums.xml").deleteFile();
    clickButton (overwrite, "Overwrite");

    EXPECT_EQ (processor.getUserPresetNames(), juce::StringArray ("Bass"));
    EXPECT_EQ (rangeStoredIn ("Bass"), 3.0f);
    auto* failure = waitForDialog ("Preset Not Renamed"); // no success message: a failure, said
    ASSERT_NE (failure, nullptr);
    EXPECT_EQ (messageOf (failure), "Preset \"Drums\" was not renamed: it no longer exists; \"Bass\" is as it was.");
    press (failure, juce::KeyPress::returnKey);
}

TEST_F (PresetDialogs, RenameEdgeCases)
{
    savePresetWithRange ("Drums", 7.0f);

    strip().renamePresetWithOverwritePrompt ("Drums", "   ");
    EXPECT_EQ (currentDialog(), nullptr);
    EXPECT_EQ (processor.getUserPresetNames(), juce::StringArray ("Drums"));

    // Only the case changes: the capitalisation is mended, with no prompt about itself.
    strip().renamePresetWithOverwritePrompt ("Drums", "drums");
    EXPECT_EQ (processor.getUserPresetNames(), juce::StringArray ("drums"));
    EXPECT_EQ (rangeStoredIn ("drums"), 7.0f);
    closeSuccessMessage ("Preset \"Drums\" was renamed to \"drums\".");
    strip().renamePresetWithOverwritePrompt ("drums", "Drums");
    closeSuccessMessage ("Preset \"drums\" was renamed to \"Drums\".");

    // A name stored as the one it has renames nothing, and says why.
    strip().renamePresetWithOverwritePrompt ("Drums", "Drums!");
    auto* same = waitForDialog ("Preset Not Renamed");
    ASSERT_NE (same, nullptr);
    EXPECT_EQ (messageOf (same), "Preset \"Drums\" was not renamed: \"Drums!\" is stored as \"Drums\", the name it has.");
    press (same, juce::KeyPress::returnKey);
    EXPECT_EQ (processor.getUserPresetNames(), juce::StringArray ("Drums"));

    strip().renamePresetWithOverwritePrompt ("Drums", "Kit");
    EXPECT_EQ (processor.getUserPresetNames(), juce::StringArray ("Kit"));
    closeSuccessMessage ("Preset \"Drums\" was renamed to \"Kit\".");
}

TEST_F (PresetDialogs, DeleteAsksForConfirmation)
{
    savePresetWithRange ("Bass", 3.0f);

    strip().confirmDeletePreset ("Bass");
    auto* confirm = waitForDialog ("Delete Preset?");
    ASSERT_NE (confirm, nullptr);
    EXPECT_EQ (messageOf (confirm), "Are you sure you want to delete \"Bass\"?");
    press (confirm, juce::KeyPress::escapeKey);
    EXPECT_EQ (processor.getUserPresetNames(), juce::StringArray ("Bass"));

    strip().confirmDeletePreset ("Bass");
    press (waitForDialog ("Delete Preset?"), juce::KeyPress::returnKey);
    EXPECT_TRUE (processor.getUserPresetNames().isEmpty());
    EXPECT_EQ (strip().getPresetButton().getText().upToFirstOccurrenceOf ("  ", false, false), "Presets");
    closeSuccessMessage ("Preset \"Bass\" has been deleted.");
}

TEST_F (PresetDialogs, FinishingADialogAfterTheEditorIsGoneDoesNothing)
{
    strip().showSavePresetDialog();
    auto* save = waitForDialog ("Save Preset");
    ASSERT_NE (save, nullptr);
    save->getTextEditor ("presetName")->setText ("Orphan");

    editor.reset(); // the host closes the window meanwhile
    ASSERT_EQ (currentDialog(), save);
    render (*save); // still paints, without the strip's look

    press (save, juce::KeyPress::returnKey);
    EXPECT_EQ (currentDialog(), nullptr);
    EXPECT_TRUE (processor.getUserPresetNames().isEmpty());
}

TEST_F (PresetDialogs, ADialogLargerThanTheEditorIsShrunkToIt)
{
    editor->setSize (300, 190);
    editor->setTopLeftPosition (400, 300);
    editor->addToDesktop (juce::ComponentPeer::windowIsTemporary);
    editor->setVisible (true);
    ASSERT_TRUE (pumpMessagesUntil ([this]
                                    { return editor->isShowing(); }));

    juce::AlertWindow big ("Big", "x", juce::MessageBoxIconType::NoIcon);
    big.setSize (800, 600);
    strip().centerDialogInWindow (big);
    EXPECT_EQ (big.getWidth(), 300);
    EXPECT_EQ (big.getHeight(), 190);

    juce::AlertWindow small ("Small", "x", juce::MessageBoxIconType::NoIcon);
    small.setSize (200, 100);
    strip().centerDialogInWindow (small);
    EXPECT_EQ (small.getWidth(), 200);
    EXPECT_EQ (small.getHeight(), 175);
    EXPECT_LE (small.getBounds().getCentre().getDistanceFrom (editor->getScreenBounds().getCentre()), 1);
}

TEST_F (PresetDialogs, OverwritingWithANameThatDiffersOnlyInCaseReplacesTheListedPreset)
{
    savePresetWithRange ("Second", 4.0f);
    processor.setParamValue (ParameterFacts::range.id, 9.0f);

    strip().saveUserPresetWithOverwritePrompt ("second");
    clickButton (waitForDialog ("Overwrite Preset?"), "Overwrite");

    EXPECT_EQ (processor.getUserPresetNames(), juce::StringArray ("Second")); // one preset, not two
    EXPECT_EQ (rangeStoredIn ("Second"), 9.0f);
    EXPECT_EQ (presetsFolder().findChildFiles (juce::File::findFiles, false, "*").size(), 1);
    closeSuccessMessage ("Preset \"Second\" has been saved.");
}

TEST_F (PresetDialogs, ACaseVariantWithADroppedCharacterAsksAndReplacesTheListedPreset)
{
    // "drums!" and "a/b" map to the files of "Drums" and "AB" but for the case: asked about by
    // the listed name, and written into that file, not a second one beside it.
    for (const auto& [listed, typed] : { std::pair { "Drums", "drums!" }, std::pair { "AB", "a/b" } })
    {
        PresetStoreFixture::SetUp(); // an empty folder
        SCOPED_TRACE (typed);
        savePresetWithRange (listed, 4.0f);
        processor.setParamValue (ParameterFacts::range.id, 9.0f);

        strip().saveUserPresetWithOverwritePrompt (typed);
        auto* overwrite = waitForDialog ("Overwrite Preset?");
        ASSERT_NE (overwrite, nullptr);
        EXPECT_TRUE (messageOf (overwrite).contains (juce::String ("\"") + listed + "\"")) << messageOf (overwrite);
        clickButton (overwrite, "Overwrite");

        EXPECT_EQ (processor.getUserPresetNames(), juce::StringArray (listed));
        EXPECT_EQ (rangeStoredIn (listed), 9.0f);
        closeSuccessMessage (juce::String ("Preset \"") + listed + "\" has been saved.");
    }
}

TEST_F (PresetDialogs, PresetFilesNamedOutsideTheRulesCanBeLoadedRenamedAndDeleted)
{
    // Files from another user or a file manager: listed, so every operation acts on them.
    const char* const names[] = { "Vocal (soft)", "Bass v1.2", "\xc3\x9c"
                                                               "ber Bass",
                                  "Kick+Snare" };
    const juce::String content ("<?xml version=\"1.0\"?><PARAMETERS><PARAM id=\"power\" value=\"1\"/><PARAM id=\"target\" value=\"-9\"/><PARAM id=\"speed\" value=\"40\"/><PARAM id=\"range\" value=\"6\"/></PARAMETERS>");

    for (const auto* raw : names)
    {
        PresetStoreFixture::SetUp(); // an empty folder
        const auto name = juce::String::fromUTF8 (raw);
        SCOPED_TRACE (name);
        presetsFolder().createDirectory();
        ASSERT_TRUE (presetsFolder().getChildFile (name + ".xml").replaceWithText (content));
        ASSERT_EQ (processor.getUserPresetNames(), juce::StringArray (name));

        ASSERT_TRUE (processor.loadUserPreset (name));
        EXPECT_EQ (param (processor, "range"), 6.0f);

        strip().renamePresetWithOverwritePrompt (name, "Renamed");
        EXPECT_EQ (processor.getUserPresetNames(), juce::StringArray ("Renamed"));
        closeSuccessMessage ("Preset " + MenuBar::quotedName (name) + " was renamed to \"Renamed\".");

        ASSERT_TRUE (presetsFolder().getChildFile (name + ".xml").replaceWithText (content));
        strip().confirmDeletePreset (name);
        press (waitForDialog ("Delete Preset?"), juce::KeyPress::returnKey);
        EXPECT_EQ (processor.getUserPresetNames(), juce::StringArray ("Renamed"));
        closeSuccessMessage ("Preset " + MenuBar::quotedName (name) + " has been deleted.");
    }
}

TEST_F (PresetDialogs, FailuresAreToldWithThePresetAndTheReason)
{
    // A name longer than a file name can hold beside its temporary twin: refused, and said why.
    const auto longName = juce::String::repeatedString ("n", 240);
    strip().saveUserPresetWithOverwritePrompt (longName);
    auto* tooLong = waitForDialog ("Preset Not Saved");
    ASSERT_NE (tooLong, nullptr);
    EXPECT_TRUE (messageOf (tooLong).endsWith ("was not saved: names are at most 100 characters.")) << messageOf (tooLong);
    press (tooLong, juce::KeyPress::returnKey);
    EXPECT_TRUE (processor.getUserPresetNames().isEmpty());

    // The dialogs take no more than that, and say so.
    strip().showSavePresetDialog();
    auto* save = waitForDialog ("Save Preset");
    ASSERT_NE (save, nullptr);
    auto* field = save->getTextEditor ("presetName");
    field->selectAll();
    field->insertTextAtCaret (longName);
    EXPECT_EQ (field->getText().length(), MenuBar::maxPresetNameLength);
    EXPECT_EQ (field->getTitle(), "Preset Name (up to 100 characters)");
    // Said when the keys stop, and gone again with the next key below the limit.
    EXPECT_EQ (messageOf (save), "Names are at most 100 characters.");
    field->setText ("Short", juce::dontSendNotification);
    field->moveCaretToEnd();
    field->insertTextAtCaret ("s");
    EXPECT_EQ (field->getText(), "Shorts");
    EXPECT_EQ (messageOf (save), "Enter a name:");
    press (save, juce::KeyPress::escapeKey);

    // A name with nothing a file name keeps would be stored as "Preset", like no preset at all.
    for (const auto* typed : { "\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82", "!!!" })
    {
        const auto name = juce::String::fromUTF8 (typed);
        strip().saveUserPresetWithOverwritePrompt (name);
        auto* refused = waitForDialog ("Preset Not Saved");
        ASSERT_NE (refused, nullptr);
        EXPECT_EQ (messageOf (refused), "Preset " + MenuBar::quotedName (name) + " was not saved: a name needs at least one of the letters A to Z or a digit.");
        press (refused, juce::KeyPress::returnKey);
        EXPECT_TRUE (processor.getUserPresetNames().isEmpty());
    }

    // A preset file that has become junk: nothing loads, and the user hears why.
    savePresetWithRange ("Junk", 5.0f);
    presetsFolder().getChildFile ("Junk.xml").replaceWithText ("not a preset");
    processor.applyFactoryPreset ("Fast Catch");
    strip().buildPresetMenu();
    strip().handlePresetMenuResult (MenuBar::loadItemBase);
    auto* junk = waitForDialog ("Preset Not Loaded");
    ASSERT_NE (junk, nullptr);
    EXPECT_EQ (messageOf (junk), "Preset \"Junk\" could not be loaded: its file is not a Tolvane preset.");
    press (junk, juce::KeyPress::returnKey);
    EXPECT_EQ (processor.getCurrentPresetName(), "Fast Catch");

    // A preset folder that cannot take a file (here a file stands where it should be; a folder
    // without write access is the same to the user, but root may write anywhere): save, and
    // Overwrite, both fail and say so.
    presetsFolder().deleteRecursively();
    presetsFolder().replaceWithText ("in the way");

    for (const char* name : { "Fresh", "Junk" })
    {
        SCOPED_TRACE (name);
        strip().saveUserPresetWithOverwritePrompt (name);
        auto* failed = waitForDialog ("Preset Not Saved");
        ASSERT_NE (failed, nullptr);
        EXPECT_EQ (messageOf (failed), "Preset \"" + juce::String (name) + "\" was not saved: the preset folder is a file (" + presetsFolder().getFullPathName() + ").");
        press (failed, juce::KeyPress::returnKey);
    }

    presetsFolder().deleteFile();

    // A file where the version's folder should be: the message names that file.
    const auto versionFolder = presetsFolder().getParentDirectory();
    versionFolder.deleteRecursively();
    versionFolder.replaceWithText ("in the way");
    strip().saveUserPresetWithOverwritePrompt ("Fresh");
    auto* blocked = waitForDialog ("Preset Not Saved");
    ASSERT_NE (blocked, nullptr);
    EXPECT_EQ (messageOf (blocked), "Preset \"Fresh\" was not saved: a file stands where its folder should be (" + versionFolder.getFullPathName() + ").");
    press (blocked, juce::KeyPress::returnKey);
    versionFolder.deleteFile();
}

// A full disk is said to be full. The test mounts a small file system of its own over the preset
// folder, in a mount namespace of its own thread, and fills it: only root may.
TEST_F (PresetDialogs, AFullDiskIsSaidToBeFull)
{
    if (geteuid() != 0 || unshare (CLONE_NEWNS) != 0 || mount (nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        GTEST_SKIP() << "mounting a full file system needs root";

    const auto folder = presetsFolder();
    ASSERT_TRUE (folder.createDirectory());
    ASSERT_EQ (mount ("tolvane-full", folder.getFullPathName().toRawUTF8(), "tmpfs", 0, "size=64k"), 0);

    {
        juce::FileOutputStream filler (folder.getChildFile ("filler"));
        const std::vector<char> block (4096, 'x');

        while (filler.write (block.data(), block.size()) && filler.getPosition() < 1024 * 1024)
            filler.flush();
    }

    strip().saveUserPresetWithOverwritePrompt ("Fresh");
    auto* full = waitForDialog ("Preset Not Saved");
    ASSERT_NE (full, nullptr);
    EXPECT_EQ (messageOf (full), "Preset \"Fresh\" was not saved: the disk is full (" + folder.getFullPathName() + ").");
    press (full, juce::KeyPress::returnKey);
    EXPECT_EQ (umount (folder.getFullPathName().toRawUTF8()), 0);
}

TEST_F (PresetDialogs, TheMenuActsOnThePresetItShowedEvenWhenTheFolderChanged)
{
    savePresetWithRange ("Bass", 2.0f);
    savePresetWithRange ("Drums", 7.0f);
    processor.applyFactoryPreset ("Fast Catch");
    strip().buildPresetMenu(); // Bass, Drums

    // Another instance adds "Alpha" while the menu is open: positions shift, names do not.
    savePresetWithRange ("Alpha", 11.0f);
    processor.applyFactoryPreset ("Fast Catch");
    strip().handlePresetMenuResult (MenuBar::loadItemBase + 1); // "Drums" as shown
    EXPECT_EQ (processor.getCurrentPresetName(), "Drums");
    EXPECT_EQ (param (processor, "range"), 7.0f);

    strip().handlePresetMenuResult (MenuBar::deleteItemBase + 0); // "Bass" as shown
    auto* confirm = waitForDialog ("Delete Preset?");
    ASSERT_NE (confirm, nullptr);
    EXPECT_EQ (messageOf (confirm), "Are you sure you want to delete \"Bass\"?");
    press (confirm, juce::KeyPress::escapeKey);

    // And a preset that has gone since is said to be gone.
    presetsFolder().getChildFile ("Bass.xml").deleteFile();
    strip().handlePresetMenuResult (MenuBar::renameItemBase + 0);
    auto* gone = waitForDialog ("Preset Not Found");
    ASSERT_NE (gone, nullptr);
    EXPECT_EQ (messageOf (gone), "Preset \"Bass\" no longer exists.");
    press (gone, juce::KeyPress::returnKey);
}

// Names of a series differ at their end: on the smallest editor the button still tells them
// apart, "Take 3" from "Take 37".
TEST_F (PresetDialogs, TheButtonTellsApartNamesThatDifferAtTheirEnd)
{
    editor->setSize (720, 456); // the smallest editor
    const juce::String arrow (juce::CharPointer_UTF8 ("  \xe2\x96\xbe"));
    juce::StringArray shown;

    for (const auto* name : { "Acoustic Guitar Rhythm Take 3", "Acoustic Guitar Rhythm Take 37" })
    {
        savePresetWithRange (name, 6.0f);
        ASSERT_TRUE (processor.loadUserPreset (name));
        strip().refreshPresetButtonText();
        shown.add (strip().getPresetButton().getShownText());
        EXPECT_TRUE (shown[shown.size() - 1].endsWith (juce::String (name).fromLastOccurrenceOf (" ", false, false) + arrow)) << shown[shown.size() - 1];
    }

    EXPECT_NE (shown[0], shown[1]);
    EXPECT_TRUE (shown[0].contains (juce::String (juce::CharPointer_UTF8 ("\xe2\x80\xa6")))) << shown[0] << ": the names are cut, as the test means";
}

TEST_F (PresetDialogs, LongNamesKeepTheirStartAndEndOnTheButtonAndFitThePrompts)
{
    editor->setSize (720, 456); // the smallest editor
    // Without blanks, so that no line break can save it.
    const juce::String longName ("LeadVocalVerse2softWithALongTailAndMoreWordsStill");
    savePresetWithRange (longName, 6.0f);
    processor.setParamValue (ParameterFacts::range.id, 9.0f); // modified
    strip().refreshPresetButtonText();

    auto& button = strip().getPresetButton();
    const auto shown = button.getShownText();
    const juce::String arrow (juce::CharPointer_UTF8 ("  \xe2\x96\xbe"));
    const juce::String ellipsis (juce::CharPointer_UTF8 ("\xe2\x80\xa6"));
    EXPECT_TRUE (shown.startsWith ("LeadVo")) << shown.toStdString();
    EXPECT_TRUE (shown.contains (ellipsis)) << shown.toStdString();
    EXPECT_TRUE (shown.endsWith ("sStill *" + arrow)) << shown.toStdString();
    EXPECT_LE (IconButton::labelFont (button.getHeight()).getStringWidthFloat (shown),
               IconButton::availableTextWidth (button.getWidth()) + 0.5f);
    EXPECT_GE (IconButton::placeText (button.getWidth(), button.getHeight(), 10000.0f).area.getX(), 0) << "never left of the button";

    // A short name is shown whole.
    processor.applyFactoryPreset ("Fast Catch");
    strip().refreshPresetButtonText();
    EXPECT_EQ (button.getShownText(), "Fast Catch" + arrow);

    // The delete prompt names it short enough to keep its closing quote and question mark.
    strip().confirmDeletePreset (longName);
    auto* confirm = waitForDialog ("Delete Preset?");
    ASSERT_NE (confirm, nullptr);
    const auto message = messageOf (confirm);
    EXPECT_TRUE (message.startsWith ("Are you sure you want to delete \"LeadVocal")) << message;
    EXPECT_TRUE (message.endsWith (juce::String (juce::CharPointer_UTF8 ("\xe2\x80\xa6")) + "\"?")) << message;
    // Lines break at blanks: the widest word must fit the dialog, margins included.
    const auto font = confirm->getLookAndFeel().getAlertWindowMessageFont();
    float widestWord = 0.0f;

    for (const auto& word : juce::StringArray::fromTokens (message, " ", ""))
        widestWord = juce::jmax (widestWord, font.getStringWidthFloat (word));

    EXPECT_LE (widestWord, (float) confirm->getWidth() - 2.0f * 12.0f) << "fits the dialog at the editor's smallest";
    press (confirm, juce::KeyPress::escapeKey);
    EXPECT_EQ (processor.getUserPresetNames(), juce::StringArray (longName));
}
