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

std::vector<juce::String> oneGesture (int index)
{
    return { "begin " + juce::String (index), "change " + juce::String (index), "end " + juce::String (index) };
}
} // namespace

TEST_F (PanelHostEdits, TypedValuesAndThePowerButtonAreEachOneGestureHeldOpenForAMoment)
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
        const auto begun = log.lines;

        // Ardour samples a touched control every few tens of milliseconds: the gesture stays
        // open long enough for it to see the new value, then ends.
        pumpMessagesFor (200);
        EXPECT_EQ (log.lines, begun) << t.typed;
        EXPECT_TRUE (pumpMessagesUntil ([&]
                                        { return log.lines.size() > begun.size(); }));
        EXPECT_EQ (log.lines, oneGesture (t.index)) << t.typed;
    }

    for (const float expected : { 0.0f, 1.0f })
    {
        log.lines.clear();
        gui->getPowerButton().triggerClick();
        ASSERT_TRUE (pumpMessagesUntil ([&]
                                        { return param (processor, "power") == expected; }));
        EXPECT_TRUE (pumpMessagesUntil ([&]
                                        { return log.lines.size() >= 3; }));
        EXPECT_EQ (log.lines, oneGesture (0)) << "power to " << expected;
    }

    // Two edits within the moment are one gesture; closing the editor ends what is still open.
    log.lines.clear();
    gui->getValueLabel (0).setText ("-10", juce::sendNotificationSync);
    gui->getValueLabel (0).setText ("-11", juce::sendNotificationSync);
    gui.reset();
    EXPECT_EQ (log.lines, (std::vector<juce::String> { "begin 1", "change 1", "change 1", "end 1" }));

    processor.removeListener (&log);
}

TEST_F (PanelHostEdits, PowerSetByTheHostOffTheMessageThreadStaysAsSet)
{
    // A VST3 host's own GUI thread is not the framework's message thread until the plug-in's
    // window has adopted it, so the button follows such a change only later.
    auto* power = processor.apvts.getParameter (ParameterFacts::power.id);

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
