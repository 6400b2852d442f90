/*
 * Tests the preset strip in two layers: pure layout and look-and-feel functions are checked
 * against fixed numbers, and a MenuBar wired to a processor through MenuBarFixture is checked for
 * its button text, menu contents and what each menu result id does. entriesOf flattens a PopupMenu
 * into MenuEntry records so cases can compare items by index. The fixture sets presetProcessor
 * before sizing and refreshing, so the button reflects the processor from the start. TearDown
 * closes every modal dialog a case left open, so each case starts with none. Result ids are
 * checked in bands: factory items from 1000, Load from 2000, Rename from 5000, Delete from 8000,
 * settings from 910000.
 */
#include "menubar/MenuBar.h"
#include "GuiTestHelpers.h"
#include "PresetTestFixture.h"
#include "editor/DialogLookAndFeel.h"
#include "editor/IconButton.h"
#include "editor/JuceCompat.h"
#include "editor/MenuBarLookAndFeel.h"

using namespace tolvane;
using namespace tolvane::test;

namespace
{
// The suffix every expected button text ends with: two spaces and one character, added as in
// "Bass" + arrow.
const juce::String arrow = juce::String ("  ") + juce::String::charToString ((juce::juce_wchar) 0x25be);

// A copy of one popup item's fields, so assertions can index items without holding the PopupMenu.
struct MenuEntry
{
    juce::String text;
    int id;
    bool ticked, header, separator, hasSubMenu;
};

// The iterator is not set to recurse, so this walks only the top level, one entry per item in
// order, headers and separators included. A sub-menu shows only as the hasSubMenu flag and needs
// its own call, as PresetMenuContents makes for "Drums".
std::vector<MenuEntry> entriesOf (const juce::PopupMenu& menu)
{
    std::vector<MenuEntry> entries;

    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        entries.push_back ({ item.text, item.itemID, item.isTicked, item.isSectionHeader, item.isSeparator, item.subMenu != nullptr });
    }

    return entries;
}

class MenuBarFixture : public PresetStoreFixture
{
protected:
    void SetUp() override
    {
        PresetStoreFixture::SetUp();
        // This is set before refreshPresetButtonText, which without a processor shows the plain
        // "Presets" text that TextWithoutAProcessor checks.
        strip.presetProcessor = &processor;
        // This is the size the layout test uses, so the buttons get the bounds computed there.
        strip.setSize (1580, 100);
        strip.refreshPresetButtonText();
    }

    // The loop runs until no modal component remains, because closing one can uncover another
    // beneath it. Pumping after each exit lets the close be processed before the next query.
    void TearDown() override
    {
        // Dialogs a case leaves open go with it.
        while (auto* modal = juce::Component::getCurrentlyModalComponent())
        {
            modal->exitModalState (0);
            pumpMessagesFor (20);
        }
    }

    TolvaneAudioProcessor processor;
    MenuBar strip;
};
} // namespace

TEST (MenuBarLayout, StripOf1580x100)
{
    // computeLayout is a pure function of width and height. The same rectangles are then checked
    // on a real MenuBar of that size, so the component applies the layout unchanged.
    const auto l = MenuBar::computeLayout (1580.0f, 100.0f);
    EXPECT_EQ (l.presetButton, juce::Rectangle<int> (487, 12, 379, 66));
    EXPECT_EQ (l.saveButton, juce::Rectangle<int> (882, 12, 180, 66));
    EXPECT_EQ (l.itemHeight, 33);
    EXPECT_FLOAT_EQ (l.itemFontHeight, 28.0f);
    EXPECT_FLOAT_EQ (l.headerFontHeight, 32.0f);

    MenuBar strip;
    strip.setSize (1580, 100);
    EXPECT_EQ (strip.getPresetButton().getBounds(), l.presetButton);
    EXPECT_EQ (strip.getSaveButton().getBounds(), l.saveButton);
    // Sizing the strip also pushes the layout's item height of 33 into the menu look-and-feel.
    EXPECT_EQ (strip.getMenuLookAndFeel().itemHeight, 33);
    EXPECT_EQ (strip.getPresetButton().getName(), "Preset");
    EXPECT_EQ (strip.getSaveButton().getText(), "Save");

    // The settings button is built but never shown.
    for (auto* child : strip.getChildren())
        EXPECT_NE (child->getName(), "Settings");
}

TEST (MenuBarLayout, IconButtonTextGeometryAndFonts)
{
    // A 120 by 40 button with 50 as the third argument gets a text area from x 35, 79 wide, with a
    // 19.5 font.
    const auto p = IconButton::placeText (120, 40, 50.0f);
    EXPECT_EQ (p.area, juce::Rectangle<int> (35, 0, 79, 40));
    EXPECT_FLOAT_EQ (p.fontHeight, 19.5f);
    EXPECT_FLOAT_EQ (IconButton::fontHeightFor (20), 11.0f);

    // The button font grows with button height: 16 at 40 pixels, 13.5 at 15.
    EXPECT_FLOAT_EQ (DialogLookAndFeel::buttonFontHeight (40), 16.0f);
    EXPECT_FLOAT_EQ (DialogLookAndFeel::buttonFontHeight (15), 13.5f);
}

TEST (MenuBarLayout, AlertButtonsAreRepositionedWhenTheAlertIsDrawn)
{
    // The buttons are 150 by 36 when there are two, placed 15 apart: 93 + 150 = 243, and the next
    // starts at 258. A single button is 170 wide at 165, so 165 + 170 = 335 leaves 165 on each
    // side. y 144 leaves 20 below a 36-high button in a 200-high alert.
    EXPECT_EQ (DialogLookAndFeel::alertButtonBounds (500.0f, 200.0f, 2, 0), juce::Rectangle<int> (93, 144, 150, 36));
    EXPECT_EQ (DialogLookAndFeel::alertButtonBounds (500.0f, 200.0f, 2, 1), juce::Rectangle<int> (258, 144, 150, 36));
    EXPECT_EQ (DialogLookAndFeel::alertButtonBounds (500.0f, 200.0f, 1, 0), juce::Rectangle<int> (165, 144, 170, 36));

    for (int numButtons : { 1, 2 })
    {
        DialogLookAndFeel look;
        juce::AlertWindow alert ("Title", "Message", juce::MessageBoxIconType::NoIcon);
        alert.setLookAndFeel (&look);
        alert.addButton ("A", 1);

        if (numButtons == 2)
            alert.addButton ("B", 0);

        alert.setSize (500, 200);
        // Painting is what places the buttons, so bounds are read only after render.
        render (alert); // drawAlertBox places the buttons

        std::vector<juce::Rectangle<int>> bounds;

        for (auto* child : alert.getChildren())
            if (auto* button = dynamic_cast<juce::TextButton*> (child))
            {
                bounds.push_back (button->getBounds());
                // Each dialog button takes its fill from DialogLookAndFeel, not the default.
                EXPECT_EQ (button->findColour (juce::TextButton::buttonColourId), juce::Colour (0xff27374d));
            }

        ASSERT_EQ ((int) bounds.size(), numButtons);

        for (int i = 0; i < numButtons; ++i)
            EXPECT_EQ (bounds[(size_t) i], DialogLookAndFeel::alertButtonBounds (500.0f, 200.0f, numButtons, i));

        alert.setLookAndFeel (nullptr);
    }
}

TEST (MenuBarLook, ItemSizesAndNarrowItems)
{
    MenuBarLookAndFeel look;
    // The height passed below as 20 is ignored: items take itemHeight, and a separator is 6 high.
    look.itemHeight = 33;
    int w = 0, h = 0;
    look.getIdealPopupMenuItemSize ("Gentle Ride", false, 20, w, h);
    EXPECT_EQ (h, 33);
    EXPECT_GT (w, 0);
    look.getIdealPopupMenuItemSize ({}, true, 20, w, h);
    EXPECT_EQ (h, 6);

    // A separator 16 pixels wide, or an item 8 pixels wide, draws nothing.
    juce::Image image (juce::Image::ARGB, 40, 40, true);
    {
        juce::Graphics g (image);
        // The arguments are area, separator, active, highlighted, ticked and sub-menu flags. The
        // first call is a 16-wide separator; the second is an 8-wide highlighted item.
        look.drawPopupMenuItem (g, { 0, 0, 16, 20 }, true, true, false, false, false, {}, {}, nullptr, nullptr);
        look.drawPopupMenuItem (g, { 20, 0, 8, 20 }, false, true, true, false, false, {}, {}, nullptr, nullptr);
    }

    // The image was created cleared, so any pixel with nonzero alpha means something was drawn.
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x)
            ASSERT_EQ (image.getPixelAt (x, y).getAlpha(), 0) << x << "," << y;
}

// A menu is wide enough for every item as it is drawn: bold when ticked, from 16 pixels in,
// and clear of a sub-menu's chevron, whose left end is 21 pixels from the item's right.
TEST (MenuBarLook, ItemsAreWideEnoughForTheirBoldTextBesideTheChevron)
{
    MenuBarLookAndFeel look;

    for (const char* text : { "Acoustic Guitar Take 37", "Acoustic Guitar Take 3", "WWWWWWWWWWWWWWWWWWWW", "i" })
    {
        int w = 0, h = 0;
        look.getIdealPopupMenuItemSize (text, false, 0, w, h);
        // Measured in bold at itemFontHeight, the widest way an item is drawn (when ticked).
        const auto bold = juce::Font (juce::FontOptions (look.itemFontHeight, juce::Font::bold)).getStringWidthFloat (text);

        // w - 32 leaves 16 pixels on each side of the text area.
        EXPECT_LE (bold, (float) (w - 32)) << text << ": the text area holds it without an ellipsis";
        // The text starts 16 in and must stop 21 + 2 short of the right edge. For w = 300 that
        // caps bold at 261, against 268 from the check above, so this bound decides.
        EXPECT_LE (16.0f + bold, (float) (w - 21 - 2)) << text << ": it ends before the chevron";
    }
}

TEST (MenuBarLook, DialogColours)
{
    DialogLookAndFeel look;
    EXPECT_EQ (look.findColour (juce::AlertWindow::backgroundColourId), juce::Colour (0xff12161b));
    EXPECT_EQ (look.findColour (juce::TextEditor::focusedOutlineColourId), juce::Colour (0xff4eff24));
    EXPECT_EQ (look.findColour (juce::TextButton::textColourOnId), juce::Colour (0xffeff5ff));
    // Title font bold at 20, message font plain at 16.
    EXPECT_TRUE (look.getAlertWindowTitleFont().isBold());
    EXPECT_FLOAT_EQ (look.getAlertWindowTitleFont().getHeight(), 20.0f);
    EXPECT_FALSE (look.getAlertWindowMessageFont().isBold());
    EXPECT_FLOAT_EQ (look.getAlertWindowMessageFont().getHeight(), 16.0f);
}

//==============================================================================
TEST (MenuBarButton, TextWithoutAProcessor)
{
    // With no presetProcessor, the text stays the default before and after a refresh, and
    // showPresetMenu opens no menu. dismissAllActiveMenus returns false when none was open.
    MenuBar strip;
    EXPECT_EQ (strip.getPresetButton().getText(), "Presets" + arrow);
    strip.refreshPresetButtonText();
    EXPECT_EQ (strip.getPresetButton().getText(), "Presets" + arrow);
    strip.showPresetMenu(); // opens nothing
    pumpMessagesFor (20);
    EXPECT_FALSE (juce::PopupMenu::dismissAllActiveMenus());
}

TEST_F (MenuBarFixture, ButtonTextFollowsTheCurrentPreset)
{
    struct Case
    {
        juce::String name;
        bool modified;
        juce::String shown;
    };

    // The name is trimmed first. An unmodified "Preset", or a name blank after trimming, shows
    // "Presets". A modification appends " *", so a modified "Preset" shows "Preset *".
    const Case cases[] = {
        { "Pop Control", true, "Pop Control *" },
        { "Pop Control", false, "Pop Control" },
        { "Preset", false, "Presets" },
        { "Preset", true, "Preset *" },
        { "  Padded  ", false, "Padded" },
        { "   ", false, "Presets" },
    };

    for (const auto& c : cases)
    {
        processor.setCurrentPresetInfo (c.name, false, c.modified);
        strip.refreshPresetButtonText();
        EXPECT_EQ (strip.getPresetButton().getText(), c.shown + arrow) << c.name;
    }
}

TEST_F (MenuBarFixture, TheTimerPicksUpChangesMadeElsewhere)
{
    // No refresh is called in this case: only the strip's timer can notice the speed change and
    // mark "Gentle Ride" modified within the wait.
    processor.applyFactoryPreset ("Gentle Ride");
    processor.setParamValue (ParameterFacts::speed.id, 3.0f); // e.g. host automation
    ASSERT_TRUE (pumpMessagesUntil ([&]
                                    { return strip.getPresetButton().getText() == "Gentle Ride *" + arrow; },
                                    1000));
}

TEST_F (MenuBarFixture, PresetMenuContents)
{
    processor.applyFactoryPreset ("Pop Control");
    processor.setParamValue (ParameterFacts::range.id, 3.0f);

    // After the header come six factory items with ids 1000 to 1005. The tick follows the current
    // preset's name even though range was changed.
    auto entries = entriesOf (strip.buildPresetMenu());
    ASSERT_EQ (entries.size(), 7u);
    EXPECT_TRUE (entries[0].header);
    EXPECT_EQ (entries[0].text, "Factory Presets");

    for (int i = 0; i < 6; ++i)
    {
        EXPECT_EQ (entries[(size_t) i + 1].id, 1000 + i);
        EXPECT_EQ (entries[(size_t) i + 1].ticked, i == 1) << i; // "Pop Control", even when modified
    }

    // Each user preset adds an item with a sub-menu, after a separator and a header: 7 + 1 + 1 + 2
    // = 11 entries.
    ASSERT_TRUE (processor.saveUserPreset ("Bass"));
    ASSERT_TRUE (processor.saveUserPreset ("Drums"));
    entries = entriesOf (strip.buildPresetMenu());
    ASSERT_EQ (entries.size(), 11u);
    EXPECT_TRUE (entries[7].separator);
    EXPECT_TRUE (entries[8].header);
    EXPECT_EQ (entries[8].text, "User Presets");
    EXPECT_EQ (entries[9].text, "Bass");
    EXPECT_TRUE (entries[9].hasSubMenu);
    EXPECT_FALSE (entries[9].ticked);
    EXPECT_TRUE (entries[10].ticked); // "Drums", saved last, is the loaded one

    for (int i = 1; i <= 6; ++i)
        EXPECT_FALSE (entries[(size_t) i].ticked); // a user preset is current

    const auto menu = strip.buildPresetMenu();
    juce::PopupMenu::MenuItemIterator it (menu);

    // The empty loop only advances the iterator to the "Drums" item.
    while (it.next() && it.getItem().text != "Drums")
    {
    }

    ASSERT_NE (it.getItem().subMenu, nullptr);
    const auto sub = entriesOf (*it.getItem().subMenu);
    // Sub-menu ids combine action and user index. "Drums" is index 1, so Load is 2001, Rename 5001
    // and Delete 8001.
    ASSERT_EQ (sub.size(), 3u);
    EXPECT_EQ (sub[0].text, "Load");
    EXPECT_EQ (sub[0].id, 2001);
    EXPECT_EQ (sub[1].text, "Rename");
    EXPECT_EQ (sub[1].id, 5001);
    EXPECT_EQ (sub[2].text, "Delete");
    EXPECT_EQ (sub[2].id, 8001);
}

TEST_F (MenuBarFixture, MenuResultsByItemId)
{
    processor.setParamValue (ParameterFacts::range.id, 2.0f);
    ASSERT_TRUE (processor.saveUserPreset ("Bass"));
    processor.setParamValue (ParameterFacts::range.id, 11.0f);
    ASSERT_TRUE (processor.saveUserPreset ("Drums"));
    strip.buildPresetMenu(); // a choice acts on the lists the menu showed

    // 1003 selects factory index 3. The button text updates at once, without waiting for the
    // timer.
    strip.handlePresetMenuResult (1003);
    EXPECT_EQ (processor.getCurrentPresetName(), "Fast Catch");
    EXPECT_EQ (strip.getPresetButton().getText(), "Fast Catch" + arrow); // at once

    // 2000 loads user index 0, "Bass", which was saved with range 2.
    strip.handlePresetMenuResult (2000); // Load "Bass"
    EXPECT_EQ (processor.getCurrentPresetName(), "Bass");
    EXPECT_EQ (param (processor, "range"), 2.0f);
    EXPECT_EQ (strip.getPresetButton().getText(), "Bass" + arrow);

    // Ignored: dismissed, below the ids, beyond the lists, and stale indices.
    for (int r : { 0, 5, 999, 1006, 2002, 5002, 8002, 910001, 999999 })
    {
        // 1006 is past the six factory items, and 2002, 5002 and 8002 are past the two user
        // presets. None of these ids opens a dialog or changes the preset.
        strip.handlePresetMenuResult (r);
        EXPECT_EQ (juce::Component::getCurrentlyModalComponent(), nullptr) << r;
        EXPECT_EQ (processor.getCurrentPresetName(), "Bass") << r;
    }

    // The file went away between showing the menu and choosing: nothing changes, and the user
    // is told so.
    presetsFolder().getChildFile ("Drums.xml").deleteFile();
    // 2001 targets index 1, "Drums", whose file was just deleted. The load fails and a modal alert
    // names the preset instead.
    strip.handlePresetMenuResult (2001);
    EXPECT_EQ (processor.getCurrentPresetName(), "Bass");
    auto* gone = dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent());
    ASSERT_NE (gone, nullptr);
    EXPECT_EQ (gone->getName(), "Preset Not Found");
    EXPECT_TRUE (gone->getDescription().contains ("Preset \"Drums\" no longer exists.")) << gone->getDescription();
    gone->exitModalState (0);
    pumpMessagesUntil ([]
                       { return juce::Component::getCurrentlyModalComponent() == nullptr; });

    // 5000 opens a rename dialog with "Bass" filled in its presetName field.
    strip.handlePresetMenuResult (5000);
    auto* rename = dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent());
    ASSERT_NE (rename, nullptr);
    EXPECT_EQ (rename->getName(), "Rename Preset");
    EXPECT_EQ (rename->getTextEditorContents ("presetName"), "Bass");
    rename->exitModalState (0);
    pumpMessagesUntil ([]
                       { return juce::Component::getCurrentlyModalComponent() == nullptr; });

    // 8000 opens a confirmation for deleting "Bass". This case leaves it open for TearDown to
    // close.
    strip.handlePresetMenuResult (8000);
    auto* confirm = dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent());
    ASSERT_NE (confirm, nullptr);
    EXPECT_EQ (confirm->getName(), "Delete Preset?");
}

TEST_F (MenuBarFixture, SettingsMenuResultsStoreTheModeAndTellTheEditor)
{
    std::vector<MenuBar::ResolutionMode> told;
    strip.onResolutionChanged = [&] (MenuBar::ResolutionMode m)
    { told.push_back (m); };

    // 910003 selects Medium and calls onResolutionChanged. Neither 0 nor 910009 changes the mode
    // or calls it, so told ends with one entry.
    strip.handleSettingsMenuResult (910003);
    EXPECT_EQ (strip.getCurrentResolution(), MenuBar::ResolutionMode::Medium);
    strip.handleSettingsMenuResult (0);
    strip.handleSettingsMenuResult (910009);
    EXPECT_EQ (strip.getCurrentResolution(), MenuBar::ResolutionMode::Medium);
    ASSERT_EQ (told.size(), 1u);
    EXPECT_EQ (told[0], MenuBar::ResolutionMode::Medium);
}
