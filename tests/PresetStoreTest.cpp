/*
 * Exercises the user-preset store: how names map to files inside the presets folder, saving,
 * listing, loading, renaming and deleting, copying an earlier version's presets, and refusing
 * files that are not the processor's own parameter tree. PresetStore adds two helpers over
 * PresetStoreFixture. writeRaw puts arbitrary text in the folder to set up foreign or broken
 * files, and filesInFolder lists its entries so a test can prove a failing call left the folder
 * untouched. The failure test re-runs the fixture's SetUp before each case, so no case sees the
 * files of another.
 */
#include "PresetTestFixture.h"

using namespace tolvane;
using namespace tolvane::test;

namespace
{
class PresetStore : public PresetStoreFixture
{
protected:
    // Creates the folder first so raw files can be arranged before any preset was saved. A failed
    // write is reported through EXPECT_TRUE, but the file is still returned.
    static juce::File writeRaw (const juce::String& fileName, const juce::String& content)
    {
        presetsFolder().createDirectory();
        auto f = presetsFolder().getChildFile (fileName);
        EXPECT_TRUE (f.replaceWithText (content));
        return f;
    }

    // Lists only the top level, directories included, sorted with case counted so two listings
    // compare reliably.
    static juce::StringArray filesInFolder()
    {
        juce::StringArray names;

        for (const auto& f : presetsFolder().findChildFiles (juce::File::findFilesAndDirectories, false))
            names.add (f.getFileName());

        names.sort (false);
        return names;
    }
};
} // namespace

TEST_F (PresetStore, NamesMapToFilesInsideThePresetsFolder)
{
    struct Case
    {
        const char* name;
        const char* file;
    };

    // Names are filtered down to plain characters and trimmed, so separators, dots and characters
    // such as "é" are dropped. That is why "../../../../etc/passwd" and "/etc/passwd" both give
    // "etcpasswd.xml", and "x.xml" gives "xxml.xml". A name that filters to nothing falls back to
    // "Preset".
    const Case cases[] = {
        { "My Preset", "My Preset.xml" },
        { "Lead/Vox", "LeadVox.xml" },
        { "  Bass_DI-2  ", "Bass_DI-2.xml" },
        { "!!!", "Preset.xml" },
        { "", "Preset.xml" },
        { "Café", "Caf.xml" },
        { "Pad +", "Pad.xml" }, // trimmed again after filtering
        { "+ Pad", "Pad.xml" },
        { "../x", "x.xml" },
        { "../../../../etc/passwd", "etcpasswd.xml" },
        { "/etc/passwd", "etcpasswd.xml" },
        { "a\\b", "ab.xml" },
        { "..", "Preset.xml" },
        { "....", "Preset.xml" },
        { "~", "Preset.xml" },
        { "x.xml", "xxml.xml" },
    };

    PresetManager manager;
    manager.setProductInfo ("QuendalAudio", "Tolvane", "1.0.0");
    // The base directory is the presets folder's parent, so these file names can be checked
    // against the same folder the processor tests use.
    EXPECT_EQ (manager.getBaseDirectory(), presetsFolder().getParentDirectory());

    for (const auto& c : cases)
    {
        const auto file = manager.getPresetFile (c.name);
        EXPECT_EQ (file.getFileName(), c.file) << c.name;
        // Every file lands directly in the presets folder, never in a subfolder or above it.
        EXPECT_EQ (file.getParentDirectory(), presetsFolder()) << c.name;
    }
}

TEST_F (PresetStore, SaveListLoadRenameDelete)
{
    TolvaneAudioProcessor p;
    EXPECT_TRUE (p.getUserPresetNames().isEmpty());
    // With no earlier version's presets present, neither construction nor listing creates the
    // folder.
    EXPECT_FALSE (presetsFolder().exists());

    p.setParamValue (ParameterFacts::target.id, -20.0f);
    p.setParamValue (ParameterFacts::speed.id, 12.5f);
    p.setParamValue (ParameterFacts::range.id, 3.0f);
    p.setParamValue (ParameterFacts::power.id, 0.0f);
    // Every parameter is moved off its default, so the load below shows which values come from the
    // file.
    p.setParamValue (ParameterFacts::output.id, 4.0f);
    ASSERT_TRUE (p.saveUserPreset ("My Preset"));
    EXPECT_TRUE (presetsFolder().getChildFile ("My Preset.xml").existsAsFile());
    EXPECT_EQ (p.getUserPresetNames(), juce::StringArray ("My Preset"));

    // The file is the parameter tree as XML, CR LF line ends, UTF-8 declaration.
    const auto text = presetsFolder().getChildFile ("My Preset.xml").loadFileAsString();
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"));
    const auto xml = juce::parseXML (text);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "PARAMETERS");
    // One child per parameter, output included, even though loading ignores output.
    EXPECT_EQ (xml->getNumChildElements(), 5);

    TolvaneAudioProcessor other;
    // Output is set to a distinct value first, so the check below shows that loading left it
    // untouched.
    other.setParamValue (ParameterFacts::output.id, -2.0f);
    ASSERT_TRUE (other.loadUserPreset ("My Preset"));
    EXPECT_EQ (param (other, "target"), -20.0f);
    EXPECT_EQ (param (other, "speed"), 12.5f);
    EXPECT_EQ (param (other, "range"), 3.0f);
    EXPECT_EQ (param (other, "power"), 0.0f); // power comes from the file
    EXPECT_EQ (param (other, "output"), -2.0f); // output never does
    EXPECT_FALSE (other.isSuspended());

    ASSERT_TRUE (other.renameUserPreset ("My Preset", "Vocal"));
    EXPECT_EQ (other.getUserPresetNames(), juce::StringArray ("Vocal"));
    // Loading made "My Preset" current, so renaming it moves the record to the new name.
    EXPECT_EQ (other.getCurrentPresetName(), "Vocal");

    ASSERT_TRUE (other.deleteUserPreset ("Vocal"));
    EXPECT_TRUE (other.getUserPresetNames().isEmpty());
    EXPECT_TRUE (presetsFolder().isDirectory()); // the folder stays
}

TEST_F (PresetStore, ListIsSortedIgnoringCaseAndSkipsOtherEntries)
{
    TolvaneAudioProcessor p;

    for (auto* name : { "keys", "Drums", "bass" })
        ASSERT_TRUE (p.saveUserPreset (name));

    // A non-preset file, a directory named like a preset, and a preset nested in a subfolder are
    // all left out of the list.
    writeRaw ("notes.txt", "not a preset");
    presetsFolder().getChildFile ("Folder.xml").createDirectory();
    presetsFolder().getChildFile ("Sub").getChildFile ("Nested.xml").create();

    EXPECT_EQ (p.getUserPresetNames(), juce::StringArray ({ "bass", "Drums", "keys" }));

    // Numbers run in order, as a user counts takes.
    for (auto* name : { "Take 10", "Take 2", "take 1", "Take 19", "Take 20" })
        ASSERT_TRUE (p.saveUserPreset (name));

    // The order ignores case, and runs of digits compare as numbers: "take 1" comes before "Take
    // 2", and "Take 10" after it.
    EXPECT_EQ (p.getUserPresetNames(), juce::StringArray ({ "bass", "Drums", "keys", "take 1", "Take 2", "Take 10", "Take 19", "Take 20" }));
}

TEST_F (PresetStore, AnUpgradeCopiesTheNewestEarlierVersionsPresetsOnce)
{
    // Two levels up from the presets folder, the product folder holds one "version_" folder per
    // version.
    const auto product = presetsFolder().getParentDirectory().getParentDirectory();
    const auto write = [] (const juce::File& file)
    {
        file.getParentDirectory().createDirectory();
        ASSERT_TRUE (file.replaceWithText ("<?xml version=\"1.0\"?><PARAMETERS><PARAM id=\"power\" value=\"1\"/><PARAM id=\"target\" value=\"-9\"/><PARAM id=\"speed\" value=\"40\"/><PARAM id=\"range\" value=\"6\"/></PARAMETERS>"));
    };

    write (product.getChildFile ("version_0.9.0/Presets/Old.xml"));
    write (product.getChildFile ("version_0.10.0/Presets/Vocal (soft).xml"));
    write (product.getChildFile ("version_0.10.0/Presets/Bass.xml"));
    write (product.getChildFile ("version_2.0.0/Presets/Future.xml")); // a later version's are not ours
    // Versions compare as numbers, so 0.10.0 is newer than 0.9.0. A later version and a name that
    // is no version are both skipped, so only 0.10.0's two presets are copied.
    write (product.getChildFile ("version_beta/Presets/Odd.xml"));
    const auto before = product.getChildFile ("version_0.10.0/Presets/Bass.xml").loadFileAsString();

    TolvaneAudioProcessor p;
    EXPECT_EQ (p.getUserPresetNames(), juce::StringArray ({ "Bass", "Vocal (soft)" }));
    EXPECT_EQ (presetsFolder().getChildFile ("Bass.xml").loadFileAsString(), before);
    EXPECT_EQ (product.getChildFile ("version_0.10.0/Presets/Bass.xml").loadFileAsString(), before); // copied, not moved
    // The copy leaves no "Presets.partial" entry behind in the current version's folder.
    EXPECT_FALSE (product.getChildFile ("version_1.0.0/Presets.partial").exists());

    // Once: what the user deletes in this version stays deleted.
    ASSERT_TRUE (p.deleteUserPreset ("Bass"));
    // Once the folder exists, listing does not copy again, so the deleted preset stays gone.
    EXPECT_EQ (p.getUserPresetNames(), juce::StringArray ({ "Vocal (soft)" }));

    // A first save in a fresh version copies them too, before writing its own.
    presetsFolder().deleteRecursively();
    // With the folder gone, the save copies the earlier presets first and then writes its own, so
    // all three are listed.
    ASSERT_TRUE (p.saveUserPreset ("New"));
    EXPECT_EQ (p.getUserPresetNames(), juce::StringArray ({ "Bass", "New", "Vocal (soft)" }));
}

TEST_F (PresetStore, SavingAgainReplacesTheFile)
{
    TolvaneAudioProcessor p;
    p.setParamValue (ParameterFacts::range.id, 2.0f);
    ASSERT_TRUE (p.saveUserPreset ("A"));
    p.setParamValue (ParameterFacts::range.id, 16.0f);
    ASSERT_TRUE (p.saveUserPreset ("A"));

    TolvaneAudioProcessor q;
    ASSERT_TRUE (q.loadUserPreset ("A"));
    EXPECT_EQ (param (q, "range"), 16.0f);
    // Saving under the same name twice leaves one file, and the second save's values win.
    EXPECT_EQ (filesInFolder(), juce::StringArray ("A.xml"));
}

TEST_F (PresetStore, APresetWhoseFilteredNameEndsInABlankStaysReachable)
{
    TolvaneAudioProcessor p;
    p.setParamValue (ParameterFacts::range.id, 4.5f);
    ASSERT_TRUE (p.saveUserPreset ("Pad +"));

    const auto listed = p.getUserPresetNames();
    ASSERT_EQ (listed.size(), 1);
    // The listed name comes from the file name, and the record matches it, so load, rename and
    // delete by that name all reach the same file.
    EXPECT_EQ (p.getCurrentPresetName(), listed[0]); // recorded as listed: "Pad"
    EXPECT_EQ (listed[0], "Pad");

    TolvaneAudioProcessor q;
    ASSERT_TRUE (q.loadUserPreset (listed[0]));
    EXPECT_EQ (param (q, "range"), 4.5f);
    ASSERT_TRUE (q.renameUserPreset (listed[0], "Pad 2"));
    EXPECT_EQ (q.getUserPresetNames(), juce::StringArray ("Pad 2"));
    ASSERT_TRUE (q.deleteUserPreset ("Pad 2"));
    EXPECT_TRUE (q.getUserPresetNames().isEmpty());
}

// Each case starts from a saved "A" with range 2, then moves range to 9 so the record reads "A *".
// After arrange sets up the obstacle, a failing call must leave the folder listing, A.xml, the
// range and the record exactly as they were. "A/" maps back to A.xml, so renaming onto it counts
// as renaming onto itself.
TEST_F (PresetStore, FailuresReturnFalseAndChangeNothing)
{
    struct Case
    {
        const char* what;
        std::function<void()> arrange;
        std::function<bool (TolvaneAudioProcessor&)> act;
    };

    const std::vector<Case> cases = {
        { "load missing", [] {}, [] (auto& p)
          { return p.loadUserPreset ("Missing"); } },
        { "load folder", []
          { presetsFolder().getChildFile ("Dir.xml").createDirectory(); },
          [] (auto& p)
          { return p.loadUserPreset ("Dir"); } },
        { "load non-xml", []
          { writeRaw ("Junk.xml", "definitely not <xml"); },
          [] (auto& p)
          { return p.loadUserPreset ("Junk"); } },
        { "load empty file", []
          { writeRaw ("Empty.xml", ""); },
          [] (auto& p)
          { return p.loadUserPreset ("Empty"); } },
        { "delete missing", [] {}, [] (auto& p)
          { return p.deleteUserPreset ("Missing"); } },
        { "delete folder", []
          { presetsFolder().getChildFile ("Dir.xml").createDirectory(); },
          [] (auto& p)
          { return p.deleteUserPreset ("Dir"); } },
        { "save onto folder", []
          { presetsFolder().getChildFile ("Dir.xml").createDirectory(); },
          [] (auto& p)
          { return p.saveUserPreset ("Dir"); } },
        { "rename missing", [] {}, [] (auto& p)
          { return p.renameUserPreset ("Missing", "New"); } },
        { "rename onto existing", []
          { writeRaw ("B.xml", "<PARAMETERS/>"); },
          [] (auto& p)
          { return p.renameUserPreset ("A", "B"); } },
        { "rename onto folder", []
          { presetsFolder().getChildFile ("Dir.xml").createDirectory(); },
          [] (auto& p)
          { return p.renameUserPreset ("A", "Dir"); } },
        { "rename to blank", [] {}, [] (auto& p)
          { return p.renameUserPreset ("A", "   "); } },
        { "rename to same file", [] {}, [] (auto& p)
          { return p.renameUserPreset ("A", "A/"); } },
    };

    for (const auto& c : cases)
    {
        // Re-running SetUp gives each case its own starting folder, since the cases share one test
        // body.
        SetUp();
        SCOPED_TRACE (c.what);

        TolvaneAudioProcessor p;
        p.setParamValue (ParameterFacts::range.id, 2.0f);
        ASSERT_TRUE (p.saveUserPreset ("A"));
        p.setParamValue (ParameterFacts::range.id, 9.0f);
        // Arranged after "A" is saved, so the rename cases always have a source file.
        c.arrange();

        const auto filesBefore = filesInFolder();
        const auto aBefore = presetsFolder().getChildFile ("A.xml").loadFileAsString();

        EXPECT_FALSE (c.act (p));

        EXPECT_EQ (filesInFolder(), filesBefore);
        EXPECT_EQ (presetsFolder().getChildFile ("A.xml").loadFileAsString(), aBefore);
        EXPECT_EQ (param (p, "range"), 9.0f);
        EXPECT_EQ (p.getCurrentPresetDisplayName(), "A *");
        EXPECT_TRUE (p.isCurrentPresetUser());
    }
}

TEST_F (PresetStore, AFileThatIsNotATolvanePresetIsRefusedAndNeverWrittenBack)
{
    // Each text is refused: a wrong root tag, an empty tree, a bare PARAM root, missing
    // parameters, or a value that is not a plain number, such as "loud", an empty string or "3
    // dB".
    const char* const files[] = {
        "<OtherSynth><PARAM id=\"target\" value=\"-9\"/><PARAM id=\"speed\" value=\"3\"/><PARAM id=\"range\" value=\"3\"/><PARAM id=\"power\" value=\"1\"/></OtherSynth>",
        "<PARAMETERS/>",
        "<PARAM id=\"target\" value=\"-20\"/>",
        "<PARAMETERS><PARAM id=\"target\" value=\"-20\"/></PARAMETERS>", // the others missing
        "<PARAMETERS><PARAM id=\"power\" value=\"1\"/><PARAM id=\"target\" value=\"loud\"/><PARAM id=\"speed\" value=\"3\"/><PARAM id=\"range\" value=\"3\"/></PARAMETERS>",
        "<PARAMETERS><PARAM id=\"power\" value=\"1\"/><PARAM id=\"target\" value=\"-9\"/><PARAM id=\"speed\" value=\"\"/><PARAM id=\"range\" value=\"3\"/></PARAMETERS>",
        "<PARAMETERS><PARAM id=\"power\" value=\"1\"/><PARAM id=\"target\" value=\"-9\"/><PARAM id=\"speed\" value=\"3\"/><PARAM id=\"range\" value=\"3 dB\"/></PARAMETERS>",
    };

    for (const auto* text : files)
    {
        SCOPED_TRACE (text);
        // Each text gets an XML declaration in front, so the file is still well-formed XML when
        // the tree itself is the problem.
        writeRaw ("Foreign.xml", juce::String ("<?xml version=\"1.0\"?>") + text);

        TolvaneAudioProcessor p;
        p.setParamValue (ParameterFacts::range.id, 15.0f);
        p.setParamValue (ParameterFacts::power.id, 0.0f);
        ASSERT_TRUE (p.saveUserPreset ("Mine"));

        EXPECT_FALSE (p.loadUserPreset ("Foreign"));
        EXPECT_EQ (param (p, "range"), 15.0f);
        EXPECT_EQ (param (p, "power"), 0.0f);
        // No asterisk: the failed load left the record at the unmodified "Mine".
        EXPECT_EQ (p.getCurrentPresetDisplayName(), "Mine");

        // What a later save writes is still Tolvane's own tree.
        ASSERT_TRUE (p.saveUserPreset ("Again"));
        EXPECT_EQ (juce::parseXML (presetsFolder().getChildFile ("Again.xml"))->getTagName(), "PARAMETERS");
    }

    // Output may be missing, as a preset never sets it, and the order of the children is free.
    writeRaw ("Plain.xml", "<?xml version=\"1.0\"?><PARAMETERS><PARAM id=\"range\" value=\"4\"/><PARAM id=\"speed\" value=\"30\"/><PARAM id=\"target\" value=\"-9.5\"/><PARAM id=\"power\" value=\"1\"/></PARAMETERS>");
    TolvaneAudioProcessor p;
    p.setParamValue (ParameterFacts::output.id, 5.0f);
    // Output is absent from this file, and the other children come in a different order, yet the
    // load succeeds.
    ASSERT_TRUE (p.loadUserPreset ("Plain"));
    EXPECT_EQ (param (p, "target"), -9.5f);
    EXPECT_EQ (param (p, "range"), 4.0f);
    // Output keeps the value set before the load.
    EXPECT_EQ (param (p, "output"), 5.0f);
}

TEST_F (PresetStore, LoadingSuspendsProcessingWhileTheStateIsReplaced)
{
    TolvaneAudioProcessor p;
    p.setParamValue (ParameterFacts::target.id, -22.0f);
    ASSERT_TRUE (p.saveUserPreset ("S"));
    p.setParamValue (ParameterFacts::target.id, -8.0f);

    // Records whether the processor is suspended at each change of target that it hears.
    struct Probe final : juce::AudioProcessorValueTreeState::Listener
    {
        TolvaneAudioProcessor& processor;
        juce::Array<bool> suspendedAtChange;
        explicit Probe (TolvaneAudioProcessor& pr)
            : processor (pr) {}
        void parameterChanged (const juce::String&, float) override { suspendedAtChange.add (processor.isSuspended()); }
    } probe (p);

    p.apvts.addParameterListener (ParameterFacts::target.id, &probe);
    ASSERT_TRUE (p.loadUserPreset ("S"));
    p.apvts.removeParameterListener (ParameterFacts::target.id, &probe);

    // Target differs between the file and the processor, so the load changes it once, and that
    // change happens while processing is suspended.
    EXPECT_EQ (probe.suspendedAtChange, juce::Array<bool> ({ true }));
    EXPECT_FALSE (p.isSuspended());
}

// The suspension holds for the processor itself, whoever drives it: a block that comes while a
// user preset is applied (here on the applying thread, from each change the preset makes) is
// silent, as a suspended processor's is, never ridden with part of the new settings. The wrappers
// no longer take a lock in each block to honour the framework's flag.
TEST_F (PresetStore, ABlockWhileAUserPresetIsAppliedIsSilent)
{
    constexpr int blockSize = 256;
    TolvaneAudioProcessor p;
    p.setParamValue (ParameterFacts::target.id, -24.0f);
    p.setParamValue (ParameterFacts::range.id, 3.0f);
    ASSERT_TRUE (p.saveUserPreset ("Far"));
    p.setParamValue (ParameterFacts::target.id, -8.0f);
    p.setParamValue (ParameterFacts::range.id, 12.0f);
    // Prepared so processBlock runs as it would in a host, at 48 kHz with 256-sample blocks.
    p.prepareToPlay (48000.0, blockSize);

    juce::AudioBuffer<float> block (2, blockSize);
    juce::MidiBuffer midi;
    juce::Array<float> peaks;

    // Fills both channels with a low-level sine, processes one block, and stores its peak. A
    // nonzero peak means the block was not silenced.
    const auto ride = [&]
    {
        for (int c = 0; c < 2; ++c)
            for (int n = 0; n < blockSize; ++n)
                block.setSample (c, n, 0.01f * std::sin (0.05f * (float) n));

        p.processBlock (block, midi);
        peaks.add (block.getMagnitude (0, blockSize));
    };

    // Rides a block from inside each parameter change, on the same thread that applies the preset.
    struct DuringTheLoad final : juce::AudioProcessorValueTreeState::Listener
    {
        std::function<void()> onChange;
        void parameterChanged (const juce::String&, float) override { onChange(); }
    } during;

    during.onChange = ride;

    for (const auto* fact : ParameterFacts::all)
        p.apvts.addParameterListener (fact->id, &during);

    ASSERT_TRUE (p.loadUserPreset ("Far"));

    for (const auto* fact : ParameterFacts::all)
        p.apvts.removeParameterListener (fact->id, &during);

    // Target and range both differ from the file, so at least two blocks should be ridden during
    // the load.
    ASSERT_GE (peaks.size(), 2) << "the preset changed too little to show anything";

    for (int i = 0; i < peaks.size(); ++i)
        EXPECT_EQ (peaks[i], 0.0f) << "block " << i << " of those ridden while the preset was applied";

    EXPECT_FALSE (p.isSwappingState());
    EXPECT_FALSE (p.isSuspended());
    ride();
    // After the load, the swapping and suspended flags are clear, and a new block has a nonzero
    // peak.
    EXPECT_GT (peaks.getLast(), 0.0f) << "blocks ride again once the preset is in";
}

TEST_F (PresetStore, FirstSaveCreatesTheFolderAndItsParents)
{
    // Nothing exists yet under the test home, so the save must create the whole chain of parent
    // folders.
    ASSERT_FALSE (testHome().getChildFile ("Library").exists());
    TolvaneAudioProcessor p;
    ASSERT_TRUE (p.saveUserPreset ("First"));
    EXPECT_TRUE (presetsFolder().getChildFile ("First.xml").existsAsFile());
}

TEST_F (PresetStore, NonNumericValuesInAFileAreRefused)
{
    // "nan" would once have reached the engine and silenced the track; now the file is not a
    // preset, as a hand edit's "loud" is not.
    writeRaw ("Broken.xml", "<PARAMETERS><PARAM id=\"power\" value=\"1\"/><PARAM id=\"target\" value=\"nan\"/><PARAM id=\"range\" value=\"inf\"/><PARAM id=\"speed\" value=\"20\"/></PARAMETERS>");

    TolvaneAudioProcessor p;
    p.setParamValue (ParameterFacts::target.id, -9.0f);
    EXPECT_FALSE (p.loadUserPreset ("Broken"));
    EXPECT_EQ (param (p, "target"), -9.0f);
    // Speed was never set, so 52 is a new processor's value: nothing from the refused file was
    // applied.
    EXPECT_EQ (param (p, "speed"), 52.0f);
}

TEST_F (PresetStore, MalformedUtf8FilesAreNotLoaded)
{
    presetsFolder().createDirectory();
    // The bytes before the closing tag are not valid UTF-8.
    const char bad[] = "<PARAMETERS><PARAM id=\"target\" value=\"-9\"/>\xe9\x31</PARAMETERS>";
    // sizeof minus one leaves out the string's terminator.
    presetsFolder().getChildFile ("Bad.xml").replaceWithData (bad, sizeof (bad) - 1);

    TolvaneAudioProcessor p;
    EXPECT_FALSE (p.loadUserPreset ("Bad"));
    // -14 is a new processor's target, so the refused file changed nothing.
    EXPECT_EQ (param (p, "target"), -14.0f);

    // A UTF-16 file with its byte-order mark still loads.
    juce::MemoryOutputStream utf16;
    utf16.writeByte ((char) 0xff);
    utf16.writeByte ((char) 0xfe);
    const auto text = juce::String ("<PARAMETERS><PARAM id=\"power\" value=\"1\"/><PARAM id=\"target\" value=\"-9\"/><PARAM id=\"speed\" value=\"52\"/><PARAM id=\"range\" value=\"8\"/></PARAMETERS>");
    // Writes the text's UTF-16 code units at two bytes each, without a terminator. The text is
    // ASCII, so its length equals its number of code units.
    utf16.write (text.toUTF16().getAddress(), text.length() * 2);
    presetsFolder().getChildFile ("Wide.xml").replaceWithData (utf16.getData(), utf16.getDataSize());
    EXPECT_TRUE (p.loadUserPreset ("Wide"));
    EXPECT_EQ (param (p, "target"), -9.0f);

    // A UTF-8 byte-order mark: alone it is an empty file (the framework read past its end, which
    // the address-sanitizer build reports), before a preset the preset loads.
    presetsFolder().getChildFile ("Mark.xml").replaceWithData ("\xef\xbb\xbf", 3);
    EXPECT_FALSE (p.loadUserPreset ("Mark"));
    EXPECT_EQ (param (p, "target"), -9.0f);

    const char marked[] = "\xef\xbb\xbf<PARAMETERS><PARAM id=\"power\" value=\"1\"/><PARAM id=\"target\" value=\"-11\"/><PARAM id=\"speed\" value=\"52\"/><PARAM id=\"range\" value=\"8\"/></PARAMETERS>";
    presetsFolder().getChildFile ("Marked.xml").replaceWithData (marked, sizeof (marked) - 1);
    EXPECT_TRUE (p.loadUserPreset ("Marked"));
    EXPECT_EQ (param (p, "target"), -11.0f);
}
