/*
 * Checks what TolvaneAudioProcessor tells a host, with no audio running: fixed answers such as
 * name, tail and MIDI flags, the buses it declares, the channel layouts it accepts, its editors,
 * and the plugin factory. Each test builds its own processor, so nothing is shared between cases.
 * The layout test feeds a table of bus layouts to isBusesLayoutSupported, with one expectation per
 * row.
 */
#include "TestHelpers.h"

#include "editor/PluginEditor.h"

using namespace tolvane::test;

// Declared here so the test can call the same factory a host would use to make the plugin.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

TEST (Processor, FixedAnswersToTheHost)
{
    TolvaneAudioProcessor p;
    EXPECT_EQ (p.getName(), "Tolvane");
    EXPECT_DOUBLE_EQ (p.getTailLengthSeconds(), 0.25);
    EXPECT_FALSE (p.acceptsMidi());
    EXPECT_FALSE (p.producesMidi());
    EXPECT_FALSE (p.isMidiEffect());
    EXPECT_TRUE (p.hasEditor());
    EXPECT_EQ (p.getNumPrograms(), 1);
    EXPECT_EQ (p.getCurrentProgram(), 0);
    EXPECT_EQ (p.getProgramName (0), "");
    EXPECT_EQ (p.getLatencySamples(), 0);

    // Host program calls are expected to change nothing: after setCurrentProgram (3) and a rename,
    // there is still one program, number 0, with an empty name. The applied factory preset shows
    // only through getCurrentPresetDisplayName.
    p.applyFactoryPreset ("Fast Catch");
    p.setCurrentProgram (3);
    p.changeProgramName (0, "x");
    EXPECT_EQ (p.getCurrentProgram(), 0);
    EXPECT_EQ (p.getProgramName (0), "");
    EXPECT_EQ (p.getCurrentPresetDisplayName(), "Fast Catch");
}

TEST (Processor, DeclaresStereoInputAndOutputBuses)
{
    TolvaneAudioProcessor p;
    ASSERT_EQ (p.getBusCount (true), 1);
    ASSERT_EQ (p.getBusCount (false), 1);
    EXPECT_EQ (p.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (p.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (p.getBus (true, 0)->getDefaultLayout(), juce::AudioChannelSet::stereo());
    EXPECT_EQ (p.getBus (false, 0)->getDefaultLayout(), juce::AudioChannelSet::stereo());
    EXPECT_TRUE (p.getBus (true, 0)->isEnabled());
    EXPECT_TRUE (p.getBus (false, 0)->isEnabled());
}

TEST (Processor, AcceptsOnlyMatchingMonoOrStereoLayouts)
{
    using Set = juce::AudioChannelSet;

    struct Case
    {
        const char* what;
        std::vector<Set> inputs, outputs;
        bool accepted;
    };

    // Only mono-to-mono and stereo-to-stereo pass; a mismatched width, wider formats, a disabled
    // bus or a missing bus are all expected to be refused.
    const Case cases[] = {
        { "mono to mono", { Set::mono() }, { Set::mono() }, true },
        { "stereo to stereo", { Set::stereo() }, { Set::stereo() }, true },
        { "mono to stereo", { Set::mono() }, { Set::stereo() }, false },
        { "stereo to mono", { Set::stereo() }, { Set::mono() }, false },
        { "5.1 to 5.1", { Set::create5point1() }, { Set::create5point1() }, false },
        { "quadraphonic out", { Set::quadraphonic() }, { Set::quadraphonic() }, false },
        { "input disabled", { Set::disabled() }, { Set::stereo() }, false },
        { "no input bus", {}, { Set::stereo() }, false },
        { "no output bus", { Set::stereo() }, {}, false },
        { "output disabled", { Set::stereo() }, { Set::disabled() }, false },
    };

    TolvaneAudioProcessor p;

    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;

        for (const auto& s : c.inputs)
            layout.inputBuses.add (s);

        for (const auto& s : c.outputs)
            layout.outputBuses.add (s);

        // Streaming c.what names the failing row, since all rows share one TEST.
        EXPECT_EQ (p.isBusesLayoutSupported (layout), c.accepted) << c.what;
    }
}

TEST (Processor, EachCreateEditorGivesANewEditorForTheSameProcessor)
{
    TolvaneAudioProcessor p;
    // Both editors are declared after p, so they are destroyed before the processor they point
    // back to.
    std::unique_ptr<juce::AudioProcessorEditor> first (p.createEditor());
    std::unique_ptr<juce::AudioProcessorEditor> second (p.createEditor());

    ASSERT_NE (dynamic_cast<TolvaneAudioProcessorEditor*> (first.get()), nullptr);
    ASSERT_NE (dynamic_cast<TolvaneAudioProcessorEditor*> (second.get()), nullptr);
    EXPECT_NE (first.get(), second.get());
    EXPECT_EQ (first->getAudioProcessor(), &p);
    EXPECT_EQ (second->getAudioProcessor(), &p);
    EXPECT_GT (first->getWidth(), 0);
}

TEST (Processor, PluginFactoryMakesAProcessor)
{
    // The unique_ptr deletes the processor the factory returns once the test ends.
    std::unique_ptr<juce::AudioProcessor> p (createPluginFilter());
    ASSERT_NE (dynamic_cast<TolvaneAudioProcessor*> (p.get()), nullptr);
    EXPECT_EQ (p->getName(), "Tolvane");
}
