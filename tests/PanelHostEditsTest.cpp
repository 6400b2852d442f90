// The panel's edits as a host sees them: each of the user's own is one change gesture, and a
// host's change, from whatever thread it comes, is never written back.

#include "GuiTestHelpers.h"

#include <thread>
#include <vector>

using namespace tolvane;
using namespace tolvane::test;

namespace
{
/** What a host hears from the processor, as "begin N", "change N" and "end N" lines. */
struct HostLog final : public juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override { add ("change", index); }
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override { add ("begin", index); }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override { add ("end", index); }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    void add (const char* what, int index) { lines.push_back (juce::String (what) + " " + juce::String (index)); }

    std::vector<juce::String> lines;
};

using PanelHostEdits = PanelFixture;
const std::vector<juce::String> oneGesture (int index)
{
    return { "begin " + juce::String (index), "change " + juce::String (index), "end " + juce::String (index) };
}
} // namespace

TEST_F (PanelHostEdits, TypedValuesAndThePowerButtonAreEachOneGesture)
{
    HostLog log;
    processor.addListener (&log);

    const struct
    {
        int readout, index;
        const char* typed;
    } typed[] = { { 0, 1, "-20" }, { 1, 2, "300 ms" }, { 2, 3, "12" }, { 3, 4, "-3" } };

    for (const auto& t : typed)
    {
        log.lines.clear();
        gui->getValueLabel (t.readout).setText (t.typed, juce::sendNotificationSync);
        EXPECT_EQ (log.lines, oneGesture (t.index)) << t.typed;
    }

    for (const float expected : { 0.0f, 1.0f })
    {
        log.lines.clear();
        gui->getPowerButton().triggerClick();
        ASSERT_TRUE (pumpMessagesUntil ([&]
                                        { return param (processor, "power") == expected; }));
        pumpMessagesFor (50);
        EXPECT_EQ (log.lines, oneGesture (0)) << "power to " << expected;
    }

    processor.removeListener (&log);
}

TEST_F (PanelHostEdits, PowerSetByTheHostOffTheMessageThreadStaysAsSet)
{
    // A VST3 host's own GUI thread is not the framework's message thread until the plug-in's
    // window has adopted it, so the button follows such a change only later.
    auto* power = processor.apvts.getParameter (ParamIDs::power);

    for (const float value : { 0.0f, 1.0f, 0.0f })
    {
        std::thread hostThread ([&]
                                { power->setValueNotifyingHost (value); });
        hostThread.join();

        EXPECT_TRUE (pumpMessagesUntil ([&]
                                        { return gui->getPowerButton().getToggleState() == (value > 0.5f); }));
        pumpMessagesFor (50);
        EXPECT_EQ (param (processor, "power"), value);
        EXPECT_EQ (gui->getPowerButton().getToggleState(), value > 0.5f);
    }
}
