/*
 * Pins the factory preset behaviour of TolvaneAudioProcessor: the menu order of the six names,
 * what applyFactoryPreset writes into the parameters, and how the current preset name and its
 * modified mark follow. It also records which parameter notifications reach a host listener. Each
 * test starts from a fresh processor and reads back through the param helper and the preset name
 * getters.
 */
#include "TestHelpers.h"

using namespace tolvane;
using namespace tolvane::test;

TEST (FactoryPresets, ListsTheSixInMenuOrder)
{
    TolvaneAudioProcessor p;
    const juce::StringArray expected { "Gentle Ride", "Pop Control", "Broadcast Seat", "Fast Catch", "Dynamic Tamer", "Transparent Lift" };
    EXPECT_EQ (p.getFactoryPresetNames(), expected);
}

TEST (FactoryPresets, ApplyWritesTheRowSwitchesOnAndKeepsOutput)
{
    struct Case
    {
        const char* name;
        float target, speed, range;
    };

    // Unknown names, including a case or whitespace variant of a real one, the menu title and the
    // empty string, still write a full row: target -14, speed 52, range 8.
    const Case cases[] = {
        { "Gentle Ride", -15.0f, 66.0f, 5.5f },
        { "Pop Control", -13.5f, 42.0f, 8.0f },
        { "Broadcast Seat", -14.5f, 58.0f, 10.0f },
        { "Fast Catch", -12.5f, 18.0f, 6.5f },
        { "Dynamic Tamer", -15.5f, 50.0f, 12.0f },
        { "Transparent Lift", -16.0f, 72.0f, 4.0f },
        { "gentle ride", -14.0f, 52.0f, 8.0f }, // case matters
        { "Presets", -14.0f, 52.0f, 8.0f },
        { " Fast Catch", -14.0f, 52.0f, 8.0f }, // no trimming
        { "", -14.0f, 52.0f, 8.0f },
    };

    for (const auto& c : cases)
    {
        TolvaneAudioProcessor p;
        // Every parameter is moved away from all preset rows first, so each written value shows;
        // Output at 3.5 must survive the apply.
        p.setParamValue (ParameterFacts::power.id, 0.0f);
        p.setParamValue (ParameterFacts::output.id, 3.5f);
        p.setParamValue (ParameterFacts::target.id, -7.0f);
        p.setParamValue (ParameterFacts::speed.id, 99.0f);
        p.setParamValue (ParameterFacts::range.id, 17.0f);

        p.applyFactoryPreset (c.name);

        SCOPED_TRACE (c.name);
        EXPECT_EQ (param (p, "power"), 1.0f);
        EXPECT_EQ (param (p, "target"), c.target);
        EXPECT_EQ (param (p, "speed"), c.speed);
        EXPECT_EQ (param (p, "range"), c.range);
        EXPECT_EQ (param (p, "output"), 3.5f);
        // The stored name is the one passed in, or "Presets" when that is empty.
        EXPECT_EQ (p.getCurrentPresetName(), juce::String (c.name).isEmpty() ? "Presets" : c.name);
        EXPECT_FALSE (p.isCurrentPresetUser());
        EXPECT_EQ (p.getCurrentPresetDisplayName(), p.getCurrentPresetName());
    }
}

TEST (FactoryPresets, ApplyingAgainClearsTheModifiedMark)
{
    TolvaneAudioProcessor p;
    p.applyFactoryPreset ("Pop Control");
    // A second apply on an unchanged state still shows no mark.
    p.applyFactoryPreset ("Pop Control");
    EXPECT_EQ (p.getCurrentPresetDisplayName(), "Pop Control");
    EXPECT_EQ (param (p, "speed"), 42.0f);

    // Moving one parameter off the preset adds " *" to the display name; applying the preset again
    // removes it.
    p.setParamValue (ParameterFacts::speed.id, 43.0f);
    EXPECT_EQ (p.getCurrentPresetDisplayName(), "Pop Control *");

    p.applyFactoryPreset ("Pop Control");
    EXPECT_EQ (p.getCurrentPresetDisplayName(), "Pop Control");
    EXPECT_EQ (param (p, "speed"), 42.0f);
}

TEST (FactoryPresets, ApplyNotifiesTheHostOfEveryWrittenParameter)
{
    struct Recorder final : juce::AudioProcessorListener
    {
        juce::Array<int> indices;
        void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override { indices.add (index); }
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    };

    TolvaneAudioProcessor p;
    Recorder recorder;
    // The listener is attached only around the apply, so only its notifications are recorded.
    p.addListener (&recorder);
    p.applyFactoryPreset ("Fast Catch");
    p.removeListener (&recorder);

    // power, target, speed, range, then output once more with its kept value.
    EXPECT_EQ (recorder.indices, juce::Array<int> ({ 0, 1, 2, 3, 4 }));
}
