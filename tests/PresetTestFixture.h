#pragma once

#include "TestHelpers.h"

namespace tolvane::test
{
/** Starts every case with no user presets at all (HOME points into the build tree). */
class PresetStoreFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
        ASSERT_EQ (home, testHome());
        home.getChildFile ("Library").deleteRecursively();
    }

    static juce::File presetsFolder()
    {
        return testHome().getChildFile ("Library/Application Support/QuendalAudio/Tolvane/version_1.0.0/Presets");
    }
};
} // namespace tolvane::test
