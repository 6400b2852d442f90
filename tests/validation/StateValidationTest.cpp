/*
 * Stresses saving and restoring the processor's state in four ways. Random parameter values must
 * survive a round trip and save back to identical bytes. Save and restore run while other threads
 * process audio and automate. Truncated, bit-flipped and random blobs must leave the processor
 * consistent. Parameter writers on several threads must mark a factory preset as modified while
 * its display name is read.
 */
#include "ValidationHelpers.h"

#include <chrono>
#include <thread>

using namespace tolvane;
using namespace tolvane::test;

namespace
{
/** What must hold after any restore, however malformed: parameters in range, a preset name,
    and audio that still comes out clean. */
void expectStillConsistent (TolvaneAudioProcessor& p, const std::string& what)
{
    SCOPED_TRACE (what);
    expectParametersInRange (p);
    EXPECT_FALSE (p.getCurrentPresetName().isEmpty());

    // One processed block shows that the restored parameters still give clean audio.
    auto buffer = whiteNoise (2, 256, 0.3f, 3);
    juce::MidiBuffer midi;
    p.processBlock (buffer, midi);
    EXPECT_EQ (firstUncleanSample (buffer), "");
}
} // namespace

TEST (StateValidation, RandomValuesComeBackAndSaveToTheSameBytes)
{
    std::mt19937 random (2024);

    for (int round = 0; round < 50; ++round)
    {
        TolvaneAudioProcessor source;

        for (auto* parameter : source.getParameters())
            parameter->setValueNotifyingHost (std::uniform_real_distribution<float> (0.0f, 1.0f) (random));

        const auto saved = saveState (source);
        TolvaneAudioProcessor restored;
        restoreState (restored, saved);

        for (const auto* fact : ParameterFacts::all)
            EXPECT_NEAR (param (restored, fact->id), param (source, fact->id), 0.01f) << fact->id;

        // Comparing bytes, not only values, shows that saving after a restore reproduces the exact
        // blob that was restored.
        EXPECT_EQ (saveState (restored), saved) << "round " << round;
    }
}

TEST (StateValidation, SaveAndRestoreWhileTheAudioThreadProcessesAndTheHostAutomates)
{
    TolvaneAudioProcessor p;
    prepare (p, 48000.0, 2, 256);
    std::atomic<bool> stop { false };
    std::atomic<int> unclean { 0 }, blocks { 0 };

    std::thread audio ([&]
                       {
        juce::MidiBuffer midi;

        while (! stop.load())
        {
            auto buffer = whiteNoise (2, 256, 0.3f, blocks.load());
            p.processBlock (buffer, midi);
            unclean += firstUncleanSample (buffer).empty() ? 0 : 1;
            ++blocks;
        } });

    std::thread host ([&]
                      {
        RandomAutomation automation (p, 7);

        while (! stop.load())
            automation.step(); });

    // Each round saves p, restores that block into p itself and into a second processor, so p is
    // rewritten while the audio and host threads use it.
    std::thread state ([&]
                       {
        TolvaneAudioProcessor other;

        for (int i = 0; i < 300; ++i)
        {
            const auto block = saveState (p);
            restoreState (p, block);
            restoreState (other, block);
        } });

    // The state thread stops on its own after 300 rounds. Only then are the other two threads told
    // to stop, so they run for the whole span of saving and restoring.
    state.join();
    stop.store (true);
    audio.join();
    host.join();

    EXPECT_EQ (unclean.load(), 0);
    // At least one block must have been processed, so the clean count covers real audio rather
    // than an idle thread.
    EXPECT_GT (blocks.load(), 0);
    expectStillConsistent (p, "after the threads");
}

TEST (StateValidation, InvalidBlobsAreIgnoredOrRestoreAConsistentState)
{
    TolvaneAudioProcessor source;
    source.applyFactoryPreset ("Broadcast Seat");
    source.setParamValue (ParameterFacts::output.id, 3.0f);
    const auto valid = saveState (source);
    const auto* bytes = static_cast<const unsigned char*> (valid.getData());

    TolvaneAudioProcessor p;
    prepare (p, 48000.0, 2, 256);

    // Every prefix of the valid blob is tried, from 0 bytes up to one byte short of the full
    // length.
    for (size_t length = 0; length < valid.getSize(); ++length)
    {
        p.setStateInformation (bytes, (int) length);
        expectStillConsistent (p, "truncated to " + std::to_string (length));
    }

    std::mt19937 random (99);

    // Every bit of the first 16 bytes is flipped, then every 7th bit after that: 126, 127, then
    // 128, 135, 142 and so on. bit / 8 selects the byte and bit % 8 the bit within it.
    for (size_t bit = 0; bit < valid.getSize() * 8; bit += (bit < 128 ? 1 : 7))
    {
        juce::MemoryBlock flipped (valid);
        static_cast<unsigned char*> (flipped.getData())[bit / 8] ^= (unsigned char) (1u << (bit % 8));
        restoreState (p, flipped);
        expectStillConsistent (p, "bit " + std::to_string (bit) + " flipped");
    }

    for (int round = 0; round < 500; ++round)
    {
        // Blob sizes run from 0 to 599 bytes.
        juce::MemoryBlock noise ((size_t) (random() % 600));

        for (size_t i = 0; i < noise.getSize(); ++i)
            static_cast<unsigned char*> (noise.getData())[i] = (unsigned char) random();

        // Half of them with a valid header, so that the XML reader sees the noise.
        if (round % 2 == 0 && noise.getSize() > 8)
        {
            // This copies the valid blob's first 4 bytes and writes the remaining byte count after
            // them in host byte order. A 100-byte blob gets the length 92.
            std::memcpy (noise.getData(), valid.getData(), 4);
            const auto length = (juce::uint32) (noise.getSize() - 8);
            std::memcpy (static_cast<char*> (noise.getData()) + 4, &length, 4);
        }

        restoreState (p, noise);
        expectStillConsistent (p, "random blob " + std::to_string (round));
    }
}

// Three threads apply random automation continuously while the main thread reapplies factory
// presets, reads the displayed preset name and processes blocks. The name must always start with
// one of the two presets. At least one reading must end with " *", showing that the writers'
// changes marked the preset modified.
TEST (StateValidation, ParameterChangesFromSeveralThreadsWhileThePresetRecordIsRead)
{
    TolvaneAudioProcessor p;
    prepare (p, 48000.0, 2, 128);
    std::atomic<bool> stop { false };
    std::atomic<int> steps { 0 };
    std::vector<std::thread> writers;

    for (unsigned seed = 1; seed <= 3; ++seed)
    {
        writers.emplace_back ([&p, &stop, &steps, seed]
                              {
            RandomAutomation automation (p, seed);

            while (! stop.load())
            {
                automation.step();
                ++steps;
            } });
    }

    // On a busy machine the writers may not have run at all before the rounds are over.
    for (int wait = 0; steps.load() < 3 && wait < 5000; ++wait)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));

    juce::MidiBuffer midi;
    int roundsMarkedModified = 0;

    for (int round = 0; round < 2000; ++round)
    {
        // A preset is applied every 100 rounds, alternating: Gentle Ride at rounds 0, 200, 400 and
        // so on, and Fast Catch at rounds 100, 300 and so on.
        if (round % 100 == 0)
            p.applyFactoryPreset (round % 200 == 0 ? "Gentle Ride" : "Fast Catch");

        const auto shown = p.getCurrentPresetDisplayName();
        EXPECT_TRUE (shown.startsWith ("Gentle Ride") || shown.startsWith ("Fast Catch")) << shown;
        roundsMarkedModified += shown.endsWith (" *") ? 1 : 0;
        auto buffer = whiteNoise (2, 128, 0.2f, round);
        p.processBlock (buffer, midi);
        ASSERT_EQ (firstUncleanSample (buffer), "");
    }

    // The writers may have been descheduled for all of those rounds; give them time to act.
    for (int wait = 0; roundsMarkedModified == 0 && wait < 5000; ++wait)
    {
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
        roundsMarkedModified += p.getCurrentPresetDisplayName().endsWith (" *") ? 1 : 0;
    }

    // Writers are stopped only after a modified mark has been seen or the wait has run out, and
    // they are joined before the final range check.
    stop.store (true);

    for (auto& w : writers)
        w.join();

    expectParametersInRange (p);
    EXPECT_GT (roundsMarkedModified, 0); // the writers' changes marked the preset modified
}
