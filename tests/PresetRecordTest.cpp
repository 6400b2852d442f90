/*
 * Checks how the processor's current-preset record (name, user flag, modified flag) moves as
 * parameters change, factory and user presets are applied, saved, renamed or deleted, and state is
 * restored. recordOf reads the three values through the processor's getters, and expectRecord
 * compares all three against an expected Record, tagging each failure with a label. The longest
 * test drives one processor through an ordered list of steps, so each expected record depends on
 * every step before it.
 */
#include "PresetTestFixture.h"

using namespace tolvane;
using namespace tolvane::test;

namespace
{
struct Record
{
    juce::String name;
    bool isUser;
    // Not read directly: recordOf derives it from the display name.
    bool modified;
};

Record recordOf (TolvaneAudioProcessor& p)
{
    const auto display = p.getCurrentPresetDisplayName();
    // Modified is true only when the display name is the name plus " *". For example, name "Gentle
    // Ride" with display "Gentle Ride *" gives true, and display "Gentle Ride" gives false.
    return { p.getCurrentPresetName(), p.isCurrentPresetUser(), display == p.getCurrentPresetName() + " *" };
}

void expectRecord (TolvaneAudioProcessor& p, const Record& expected, const char* what)
{
    const auto r = recordOf (p);
    EXPECT_EQ (r.name, expected.name) << what;
    EXPECT_EQ (r.isUser, expected.isUser) << what;
    EXPECT_EQ (r.modified, expected.modified) << what;
}

// Adds nothing to PresetStoreFixture; it only groups these tests under their own name.
class PresetRecord : public PresetStoreFixture
{
};
} // namespace

TEST_F (PresetRecord, NewInstance)
{
    TolvaneAudioProcessor p;
    // A fresh processor records "Presets", not a user preset and unmodified, and its display
    // carries no asterisk.
    expectRecord (p, { "Presets", false, false }, "constructed");
    EXPECT_EQ (p.getCurrentPresetDisplayName(), "Presets");
}

TEST_F (PresetRecord, ParameterChangesPresetsAndStatesMoveTheRecord)
{
    struct Step
    {
        const char* what;
        std::function<void (TolvaneAudioProcessor&)> action;
        Record expected;
    };

    // The record follows what actually happened. An unknown factory name is recorded as given.
    // Saves record the name the file was stored under, so ".." becomes "Preset" and "Lead/Vox"
    // becomes "LeadVox". Failed calls, and renames or deletes of other presets, leave the record
    // alone. Renaming or deleting the current preset matches it ignoring case, clears the modified
    // flag, and a delete resets the record to "Presets".
    const std::vector<Step> steps = {
        { "parameter change", [] (auto& p)
          { p.setParamValue (ParameterFacts::target.id, -20.0f); },
          { "Presets", false, true } },
        { "factory preset", [] (auto& p)
          { p.applyFactoryPreset ("Gentle Ride"); },
          { "Gentle Ride", false, false } },
        { "output change", [] (auto& p)
          { p.setParamValue (ParameterFacts::output.id, 2.0f); },
          { "Gentle Ride", false, true } },
        { "unknown factory name", [] (auto& p)
          { p.applyFactoryPreset ("gentle ride"); },
          { "gentle ride", false, false } },
        { "save under a name a file cannot hold: recorded as listed", [] (auto& p)
          { EXPECT_TRUE (p.saveUserPreset ("..")); },
          { "Preset", true, false } },
        { "save user preset: recorded as listed", [] (auto& p)
          { EXPECT_TRUE (p.saveUserPreset ("Lead/Vox")); },
          { "LeadVox", true, false } },
        { "power off", [] (auto& p)
          { p.setParamValue (ParameterFacts::power.id, 0.0f); },
          { "LeadVox", true, true } },
        { "failed load", [] (auto& p)
          { EXPECT_FALSE (p.loadUserPreset ("Missing")); },
          { "LeadVox", true, true } },
        { "load user preset", [] (auto& p)
          { EXPECT_TRUE (p.loadUserPreset ("LeadVox")); },
          { "LeadVox", true, false } },
        { "save another", [] (auto& p)
          { EXPECT_TRUE (p.saveUserPreset ("Other")); },
          { "Other", true, false } },
        { "rename a different preset", [] (auto& p)
          { EXPECT_TRUE (p.renameUserPreset ("LeadVox", "Lead")); },
          { "Other", true, false } },
        { "modify", [] (auto& p)
          { p.setParamValue (ParameterFacts::speed.id, 10.0f); },
          { "Other", true, true } },
        { "record in other case", [] (auto& p)
          { p.setCurrentPresetInfo ("OTHER", true, true); },
          { "OTHER", true, true } },
        { "rename current, other case", [] (auto& p)
          { EXPECT_TRUE (p.renameUserPreset ("Other", "Renamed")); },
          { "Renamed", true, false } },
        { "failed rename onto existing", [] (auto& p)
          { EXPECT_FALSE (p.renameUserPreset ("Renamed", "Lead")); },
          { "Renamed", true, false } },
        { "delete a different preset", [] (auto& p)
          { EXPECT_TRUE (p.deleteUserPreset ("Lead")); },
          { "Renamed", true, false } },
        { "failed delete", [] (auto& p)
          { EXPECT_FALSE (p.deleteUserPreset ("Lead")); },
          { "Renamed", true, false } },
        { "record in other case", [] (auto& p)
          { p.setCurrentPresetInfo ("renamed", true, false); },
          { "renamed", true, false } },
        { "delete current, other case", [] (auto& p)
          { EXPECT_TRUE (p.deleteUserPreset ("Renamed")); },
          { "Presets", false, false } },
    };

    // One processor is shared by every step, so the steps must run in this order.
    TolvaneAudioProcessor p;

    for (const auto& step : steps)
    {
        step.action (p);
        expectRecord (p, step.expected, step.what);
    }
}

TEST_F (PresetRecord, RestoredStateBringsItsRecordBack)
{
    TolvaneAudioProcessor source;
    source.setCurrentPresetInfo ("Take 3", true, true);

    TolvaneAudioProcessor p;
    // The record travels inside the saved state, so a second processor restores the name and both
    // flags.
    restoreState (p, saveState (source));
    expectRecord (p, { "Take 3", true, true }, "restored");
}

TEST_F (PresetRecord, SetCurrentPresetInfoNamesAndDisplay)
{
    TolvaneAudioProcessor p;

    p.setCurrentPresetInfo ("", true, false);
    // An empty name is replaced by "Presets", but the user flag is kept as passed.
    expectRecord (p, { "Presets", true, false }, "empty name");

    p.setCurrentPresetInfo ("  ", false, false);
    // A blank name is neither trimmed nor replaced.
    EXPECT_EQ (p.getCurrentPresetName(), "  ");
    EXPECT_EQ (p.getCurrentPresetDisplayName(), "  ");

    p.setCurrentPresetInfo ("Gentle Ride", false, true);
    EXPECT_EQ (p.getCurrentPresetDisplayName(), "Gentle Ride *");
}
