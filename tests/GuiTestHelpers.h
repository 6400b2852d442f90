#pragma once

#include "TestHelpers.h"
#include "panel/TolvaneGUI.h"

namespace juce
{
// The platform's message pump; the framework's own modal loop helpers are compiled out.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace tolvane::test
{
/** Dispatches pending messages until the condition holds or the time runs out. */
template <typename Condition>
bool pumpMessagesUntil (Condition condition, int timeoutMs = 2000)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;

        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
    }

    return true;
}

inline void pumpMessagesFor (int ms)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) ms;
    pumpMessagesUntil ([end]
                       { return juce::Time::getMillisecondCounter() > end; },
                       ms + 1000);
}

/** Paints a component and its children into an image, headlessly. */
inline juce::Image render (juce::Component& c)
{
    juce::Image image (juce::Image::ARGB, c.getWidth(), c.getHeight(), true);
    juce::Graphics g (image);
    c.paintEntireComponent (g, true);
    return image;
}

inline juce::Colour pixelAt (const juce::Image& image, float x, float y)
{
    return image.getPixelAt (juce::roundToInt (x), juce::roundToInt (y));
}

/** A 1200 x 683 panel, whose layout and pixels the tests know by heart. */
class PanelFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        gui = std::make_unique<TolvaneGUI> (processor);
        gui->setSize (1200, 683);
    }

    void TearDown() override { gui.reset(); }

    void setMeters (float inL, float inR, float outL, float outR)
    {
        processor.inputMeterLeft = inL;
        processor.inputMeterRight = inR;
        processor.outputMeterLeft = outL;
        processor.outputMeterRight = outR;
    }

    TolvaneAudioProcessor processor;
    std::unique_ptr<TolvaneGUI> gui;
};

inline void expectRect (juce::Rectangle<float> r, float x, float y, float w, float h, float tolerance = 0.002f)
{
    EXPECT_NEAR (r.getX(), x, tolerance);
    EXPECT_NEAR (r.getY(), y, tolerance);
    EXPECT_NEAR (r.getWidth(), w, tolerance);
    EXPECT_NEAR (r.getHeight(), h, tolerance);
}
} // namespace tolvane::test
