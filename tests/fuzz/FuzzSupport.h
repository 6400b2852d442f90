#pragma once

#include "engine/Parameters.h"
#include "engine/PluginProcessor.h"

#include <cmath>
#include <cstdlib>

// What every fuzz target checks after each input: the parameters stay inside their ranges,
// the preset record is never empty, and the processor still turns noise into finite audio.
namespace tolvane::fuzz
{
inline void check (bool condition, const char* what)
{
    if (! condition)
    {
        fprintf (stderr, "invariant broken: %s\n", what);
        std::abort();
    }
}

inline void checkInvariants (TolvaneAudioProcessor& p)
{
    for (auto* parameter : p.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        const float plain = p.apvts.getRawParameterValue (ranged->getParameterID())->load();
        const auto& range = ranged->getNormalisableRange();
        check (std::isfinite (plain) && plain >= range.start && plain <= range.end, "parameter within its range");
    }

    check (p.getCurrentPresetName().isNotEmpty(), "preset name never empty");

    juce::AudioBuffer<float> buffer (2, 64);
    juce::Random random (1);

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 64; ++i)
            buffer.setSample (ch, i, 0.5f * (random.nextFloat() - 0.5f));

    juce::MidiBuffer midi;
    p.processBlock (buffer, midi);

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 64; ++i)
            check (std::isfinite (buffer.getSample (ch, i)), "finite audio");

    check (std::isfinite (p.currentAdjustmentDb.load()), "finite published gain");
}

/** One processor for the whole run, prepared as a host would, with the message manager the
    parameter tree needs. HOME points at a scratch folder so user presets stay out of the way. */
inline TolvaneAudioProcessor& processor()
{
    static const bool homeSet = []
    {
        const auto home = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("tolvane-fuzz-home");
        home.createDirectory();
        setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
        return true;
    }();
    // Never destroyed: a fuzzer ends with exit(), and the framework's own statics may already
    // be gone by the time a static initialiser here would shut it down.
    static auto* init = new juce::ScopedJuceInitialiser_GUI();
    static auto* p = []
    {
        auto* processor = new TolvaneAudioProcessor();
        processor->setRateAndBufferSizeDetails (48000.0, 64);
        processor->prepareToPlay (48000.0, 64);
        return processor;
    }();
    juce::ignoreUnused (homeSet, init);
    return *p;
}
} // namespace tolvane::fuzz
