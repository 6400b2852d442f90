/*
 * Opens and closes the editor 25 times on the message thread while two other threads work on the
 * same processor: one processes noise blocks and the other applies random automation. The test
 * then checks that no processed block held a non-finite or subnormal sample.
 */
#include "../GuiTestHelpers.h"
#include "ValidationHelpers.h"
#include "editor/PluginEditor.h"

#include <thread>

using namespace tolvane;
using namespace tolvane::test;

TEST (EditorStress, OpenAndCloseWhileProcessingAndAutomating)
{
    TolvaneAudioProcessor p;
    prepare (p, 48000.0, 2, 128);
    std::atomic<bool> stop { false };
    std::atomic<int> unclean { 0 };

    std::thread audio ([&]
                       {
        juce::MidiBuffer midi;
        int n = 0;

        while (! stop.load())
        {
            auto buffer = whiteNoise (2, 128, 0.3f, ++n);
            p.processBlock (buffer, midi);
            unclean += firstUncleanSample (buffer).empty() ? 0 : 1;
        } });

    std::thread host ([&]
                      {
        RandomAutomation automation (p, 3);

        while (! stop.load())
        {
            automation.step();
            std::this_thread::sleep_for (std::chrono::microseconds (200));
        } });

    for (int round = 0; round < 25; ++round)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (p.createEditor());
        editor->addToDesktop (juce::ComponentPeer::windowIsTemporary);
        editor->setVisible (true);
        pumpMessagesFor (40); // timer ticks repaint with the values of the running audio
        editor.reset();
    }

    // The stop flag is set only after all editor rounds are done. Both threads are joined before
    // the count is read, so every block they processed is included.
    stop.store (true);
    audio.join();
    host.join();
    EXPECT_EQ (unclean.load(), 0);
}
