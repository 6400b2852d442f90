/*
 * Checks how the processor saves and restores its state block: a header followed by a
 * zero-terminated XML document that holds the parameters and the current-preset record. Blocks
 * come either from saveState on another instance or from makeRawBlock and makeBlock. Most tests
 * first move the target instance away from its defaults, so that every value checked afterwards
 * must have come from the restore. Snapshot gathers the five parameter values and the preset
 * record so that two instances can be compared in one call.
 */
#include "TestHelpers.h"

using namespace tolvane;
using namespace tolvane::test;

namespace
{
/** A state block built by hand from raw bytes: magic, length, text, terminating zero. */
juce::MemoryBlock makeRawBlock (const std::string& utf8, int lengthDelta = 0)
{
    juce::MemoryOutputStream out;
    out.writeInt (0x21324356);
    // The written length counts the terminating zero, so it is one more than the length the
    // processor writes (see the block-size minus 9 check). For "abc" the field holds 4 in a
    // 12-byte block. lengthDelta shifts the field away from the real text length.
    out.writeInt ((int) utf8.size() + 1 + lengthDelta);
    out.write (utf8.data(), utf8.size());
    out.writeByte (0);
    return out.getMemoryBlock();
}

juce::MemoryBlock makeBlock (const juce::String& xmlText, int lengthDelta = 0)
{
    return makeRawBlock (xmlText.toStdString(), lengthDelta);
}

const char* const stateWithPreset = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
                                    "<PARAMETERS uiCurrentPresetName=\"Vocal Take\" uiCurrentPresetIsUser=\"1\" uiCurrentPresetModified=\"1\">"
                                    "<PARAM id=\"output\" value=\"2.5\"/><PARAM id=\"power\" value=\"0\"/>"
                                    "<PARAM id=\"range\" value=\"11\"/><PARAM id=\"speed\" value=\"30\"/>"
                                    "<PARAM id=\"target\" value=\"-20\"/></PARAMETERS>";

// The parameters and preset record of one instance, as a caller sees them through the processor's
// getters.
struct Snapshot
{
    // Indexed in ParameterFacts::all order, not the order of the saved PARAM children.
    float values[5];
    juce::String name;
    bool isUser, modified;

    static Snapshot of (TolvaneAudioProcessor& p)
    {
        Snapshot s;

        for (int i = 0; i < 5; ++i)
            s.values[i] = param (p, ParameterFacts::all[i]->id);

        s.name = p.getCurrentPresetName();
        s.isUser = p.isCurrentPresetUser();
        // The modified flag is only visible through the display name, which ends in " *" when set,
        // as in "Vocal Take *".
        s.modified = p.getCurrentPresetDisplayName().endsWith (" *");
        return s;
    }

    void expectEqual (const Snapshot& other) const
    {
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ (values[i], other.values[i]) << ParameterFacts::all[i]->id;

        EXPECT_EQ (name, other.name);
        EXPECT_EQ (isUser, other.isUser);
        EXPECT_EQ (modified, other.modified);
    }
};
} // namespace

TEST (SavedState, BlockLayoutAndDocument)
{
    TolvaneAudioProcessor p;
    const auto block = saveState (p);
    const auto* bytes = static_cast<const unsigned char*> (block.getData());

    ASSERT_GT (block.getSize(), 9u);
    EXPECT_EQ (juce::String::fromUTF8 ((const char*) bytes, 4), "VC2!");
    // Of the block size, 9 bytes are not text: 4 for the magic, 4 for the length field and 1 for
    // the trailing zero.
    EXPECT_EQ ((size_t) juce::ByteOrder::littleEndianInt (bytes + 4), block.getSize() - 9);
    EXPECT_EQ (bytes[block.getSize() - 1], 0);

    const auto text = juce::String::fromUTF8 ((const char*) bytes + 8, (int) block.getSize() - 9);
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
    EXPECT_FALSE (text.containsChar ('\n'));

    const auto xml = juce::parseXML (text);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "PARAMETERS");
    ASSERT_EQ (xml->getNumAttributes(), 3);
    EXPECT_EQ (xml->getAttributeName (0), "uiCurrentPresetName");
    // With no preset loaded, the name reads "Presets" and both flags are "0".
    EXPECT_EQ (xml->getAttributeValue (0), "Presets");
    EXPECT_EQ (xml->getAttributeName (1), "uiCurrentPresetIsUser");
    EXPECT_EQ (xml->getAttributeValue (1), "0");
    EXPECT_EQ (xml->getAttributeName (2), "uiCurrentPresetModified");
    EXPECT_EQ (xml->getAttributeValue (2), "0");

    const char* expectedOrder[] = { "output", "power", "range", "speed", "target" };
    // These are the defaults. Range 8 is also what a restore falls back to when range is missing.
    const float expectedValues[] = { 0.0f, 1.0f, 8.0f, 52.0f, -14.0f };
    ASSERT_EQ (xml->getNumChildElements(), 5);

    for (int i = 0; i < 5; ++i)
    {
        const auto* child = xml->getChildElement (i);
        EXPECT_EQ (child->getTagName(), "PARAM");
        EXPECT_EQ (child->getAttributeName (0), "id");
        EXPECT_EQ (child->getStringAttribute ("id"), expectedOrder[i]);
        EXPECT_FLOAT_EQ ((float) child->getDoubleAttribute ("value"), expectedValues[i]);
    }

    // Saving only copies: the live tree gets no preset properties.
    EXPECT_FALSE (p.apvts.state.hasProperty ("uiCurrentPresetName"));
}

TEST (SavedState, NewInstanceRoundTripGivesDefaultsAndNoPreset)
{
    TolvaneAudioProcessor source;
    TolvaneAudioProcessor restored;
    // The target is moved off its defaults and given a user preset, so the restore has to reset
    // both the values and the record.
    restored.setParamValue (ParameterFacts::range.id, 3.0f);
    restored.setCurrentPresetInfo ("Other", true, true);

    restoreState (restored, saveState (source));

    TolvaneAudioProcessor fresh;
    Snapshot::of (restored).expectEqual (Snapshot::of (fresh));
}

TEST (SavedState, RoundTripKeepsNonDefaultValuesAndTheRecord)
{
    TolvaneAudioProcessor source;
    // Changing values after loading a factory preset should leave its name in place and set the
    // modified flag.
    source.applyFactoryPreset ("Broadcast Seat");
    source.setParamValue (ParameterFacts::output.id, -4.5f);
    source.setParamValue (ParameterFacts::power.id, 0.0f);

    TolvaneAudioProcessor restored;
    restoreState (restored, saveState (source));

    const auto s = Snapshot::of (restored);
    Snapshot::of (source).expectEqual (s);
    EXPECT_EQ (s.name, "Broadcast Seat");
    EXPECT_TRUE (s.modified);
    EXPECT_FLOAT_EQ (s.values[0], 0.0f);
    EXPECT_FLOAT_EQ (s.values[4], -4.5f);

    // Saving the restored instance gives the same bytes.
    EXPECT_EQ (saveState (restored), saveState (source));
}

TEST (SavedState, RestoresAHandWrittenBlockIncludingTheRecord)
{
    TolvaneAudioProcessor p;
    // This block's length field is one more than the processor's own, and it is still accepted.
    restoreState (p, makeBlock (stateWithPreset));

    EXPECT_FLOAT_EQ (param (p, "power"), 0.0f);
    EXPECT_FLOAT_EQ (param (p, "target"), -20.0f);
    EXPECT_FLOAT_EQ (param (p, "speed"), 30.0f);
    EXPECT_FLOAT_EQ (param (p, "range"), 11.0f);
    EXPECT_FLOAT_EQ (param (p, "output"), 2.5f);
    EXPECT_EQ (p.getCurrentPresetName(), "Vocal Take");
    EXPECT_TRUE (p.isCurrentPresetUser());
    // The user and modified attributes are read as "1" and shown through the display name.
    EXPECT_EQ (p.getCurrentPresetDisplayName(), "Vocal Take *");
}

TEST (SavedState, MissingPiecesFallBack)
{
    struct Case
    {
        const char* what;
        const char* xml;
        const char* name;
        bool modified;
        float range;
    };

    // Each case restores onto an instance with range 15 and a user, modified preset named
    // "Before". Every case expects the user flag to come back false, so an absent attribute clears
    // it. An absent or empty name gives "Presets". The modified flag is still read when the name
    // is empty. A range with no child or no value takes its default rather than keeping 15. Any
    // root tag is accepted.
    const Case cases[] = {
        { "no name", "<PARAMETERS><PARAM id=\"range\" value=\"4\"/></PARAMETERS>", "Presets", false, 4.0f },
        { "empty name", "<PARAMETERS uiCurrentPresetName=\"\" uiCurrentPresetModified=\"1\"><PARAM id=\"range\" value=\"4\"/></PARAMETERS>", "Presets", true, 4.0f },
        { "no modified flag", "<PARAMETERS uiCurrentPresetName=\"Pop Control\"><PARAM id=\"target\" value=\"-7\"/><PARAM id=\"range\" value=\"2\"/></PARAMETERS>", "Pop Control", false, 2.0f },
        { "no range child", "<PARAMETERS uiCurrentPresetName=\"A\"><PARAM id=\"target\" value=\"-7\"/></PARAMETERS>", "A", false, 8.0f },
        { "range without value", "<PARAMETERS><PARAM id=\"range\"/></PARAMETERS>", "Presets", false, 8.0f },
        { "foreign root", "<SOMETHING><PARAM id=\"range\" value=\"5\"/><PARAM id=\"other\" value=\"1\"/></SOMETHING>", "Presets", false, 5.0f },
    };

    for (const auto& c : cases)
    {
        TolvaneAudioProcessor p;
        p.setParamValue (ParameterFacts::range.id, 15.0f);
        p.setCurrentPresetInfo ("Before", true, true);
        restoreState (p, makeBlock (c.xml));

        EXPECT_EQ (p.getCurrentPresetName(), c.name) << c.what;
        EXPECT_EQ (p.getCurrentPresetDisplayName().endsWith (" *"), c.modified) << c.what;
        EXPECT_FALSE (p.isCurrentPresetUser()) << c.what;
        EXPECT_FLOAT_EQ (param (p, "range"), c.range) << c.what;
    }

    // The root's name is taken over and saved again.
    TolvaneAudioProcessor p;
    restoreState (p, makeBlock ("<SOMETHING/>"));
    // Without a length, fromUTF8 reads up to the block's trailing zero. The root tag of the
    // restored document is written back unchanged.
    EXPECT_EQ (juce::parseXML (juce::String::fromUTF8 ((const char*) saveState (p).getData() + 8))->getTagName(), "SOMETHING");
}

TEST (SavedState, MalformedBlocksChangeNothing)
{
    auto wrongMagic = makeBlock (stateWithPreset);
    static_cast<char*> (wrongMagic.getData())[0] = 'X';

    auto zeroLength = makeBlock (stateWithPreset);
    // Index 1 of a 32-bit view is the length field at bytes 4 to 7, written here in host byte
    // order.
    static_cast<uint32_t*> (zeroLength.getData())[1] = 0;

    auto negativeLength = makeBlock (stateWithPreset);
    static_cast<int32_t*> (negativeLength.getData())[1] = -5;

    // A header with no text after it.
    const auto eightBytes = juce::MemoryBlock (makeBlock (stateWithPreset).getData(), 8);

    struct Case
    {
        const char* what;
        juce::MemoryBlock block;
    };

    // Every case must leave the instance exactly as it was.
    const Case cases[] = {
        { "empty", juce::MemoryBlock() },
        { "eight bytes", eightBytes },
        { "wrong magic", wrongMagic },
        { "zero length", zeroLength },
        { "negative length", negativeLength },
        { "not xml", makeBlock ("this is not xml <<<") },
        { "truncated xml", makeBlock ("<PARAMETERS><PARAM id=\"range\" value=\"4\"") },
    };

    for (const auto& c : cases)
    {
        TolvaneAudioProcessor p;
        p.applyFactoryPreset ("Gentle Ride");
        p.setParamValue (ParameterFacts::output.id, 1.5f);
        // Both a snapshot and the saved bytes are compared. The bytes also cover state that
        // Snapshot does not hold, such as the root tag.
        const auto before = Snapshot::of (p);
        const auto bytesBefore = saveState (p);

        restoreState (p, c.block);

        SCOPED_TRACE (c.what);
        before.expectEqual (Snapshot::of (p));
        EXPECT_EQ (saveState (p), bytesBefore);
    }

    TolvaneAudioProcessor p;
    // A null pointer with zero size must also leave the defaults in place.
    p.setStateInformation (nullptr, 0);
    EXPECT_EQ (p.getCurrentPresetName(), "Presets");
}

TEST (SavedState, LengthFieldBeyondTheDataParsesOnlyWhatIsThere)
{
    TolvaneAudioProcessor p;
    // The field claims 1000 more bytes than exist. Parsing stops at the real end of the block, and
    // the state still loads.
    restoreState (p, makeBlock (stateWithPreset, 1000));
    EXPECT_EQ (p.getCurrentPresetName(), "Vocal Take");
    EXPECT_FLOAT_EQ (param (p, "range"), 11.0f);
}

TEST (SavedState, NonNumericValuesNeverReachTheEngine)
{
    // None of these values is a finite float, so each parameter must end up finite, whatever value
    // it takes.
    for (const char* value : { "nan", "inf", "-inf", "1e999", "abc" })
    {
        TolvaneAudioProcessor p;
        restoreState (p, makeBlock (juce::String ("<PARAMETERS><PARAM id=\"target\" value=\"") + value + "\"/><PARAM id=\"output\" value=\"" + value + "\"/></PARAMETERS>"));

        for (const auto* fact : ParameterFacts::all)
            EXPECT_TRUE (std::isfinite (param (p, fact->id))) << fact->id << " from " << value;

        // A further check that the engine also stays finite. 512 samples of 0.1 at 48 kHz are
        // processed in one block, and the last output sample must not be NaN or infinite.
        prepare (p, 48000.0);
        auto buffer = constant (2, 512, 0.1f);
        processInBlocks (p, buffer, 512);
        EXPECT_TRUE (std::isfinite (buffer.getSample (0, 511))) << value;
    }
}

TEST (SavedState, AStateOfAHundredThousandElementsIsIgnored)
{
    // Such a state once held the host's thread for many seconds; now the reader gives up early.
    std::string text ("<PARAMETERS><PARAM id=\"range\" value=\"3\"/>");

    // There are 100,001 elements in all, counting the range child.
    for (int i = 0; i < 100000; ++i)
        text += "<X/>";

    text += "</PARAMETERS>";
    TolvaneAudioProcessor p;
    p.setParamValue (ParameterFacts::range.id, 15.0f);
    restoreState (p, makeRawBlock (text));
    // Range stays at 15 rather than 3. The whole block is rejected, not just the surplus children.
    EXPECT_EQ (param (p, "range"), 15.0f);
    EXPECT_EQ (p.getCurrentPresetName(), "Presets");
}

TEST (SavedState, MalformedUtf8IsIgnored)
{
    // A lead byte with its continuation missing, bytes that never occur in UTF-8, a surrogate.
    for (const char* text : { "<PARAMETERS uiCurrentPresetName=\"\xe9\x31\"/>", "<A>\xff\xfe</A>", "<A b=\"\xed\xa0\x80\"/>", "<A>\xe2\xe2\xe2" })
    {
        TolvaneAudioProcessor p;
        p.setParamValue (ParameterFacts::range.id, 15.0f);
        restoreState (p, makeRawBlock (text));
        // Range and the preset name stay untouched, so nothing from a malformed block is applied.
        EXPECT_EQ (param (p, "range"), 15.0f);
        EXPECT_EQ (p.getCurrentPresetName(), "Presets");
    }

    // Well-formed text outside ASCII is fine.
    TolvaneAudioProcessor p;
    // Multi-byte sequences that are well formed reach the preset name intact, and the parameters
    // in the same block load as usual.
    restoreState (p, makeRawBlock ("<PARAMETERS uiCurrentPresetName=\"Caf\xc3\xa9 \xe2\x99\xab\"><PARAM id=\"range\" value=\"3\"/></PARAMETERS>"));
    EXPECT_EQ (p.getCurrentPresetName(), juce::String::fromUTF8 ("Caf\xc3\xa9 \xe2\x99\xab"));
    EXPECT_EQ (param (p, "range"), 3.0f);
}
