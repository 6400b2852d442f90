#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace tolvane
{
/** Keeps the audio thread out while a whole state is swapped in, on every way out. */
class ScopedProcessingSuspend final
{
public:
    explicit ScopedProcessingSuspend (juce::AudioProcessor& p)
        : processor (p) { processor.suspendProcessing (true); }
    ~ScopedProcessingSuspend() { processor.suspendProcessing (false); }

private:
    juce::AudioProcessor& processor;

    JUCE_DECLARE_NON_COPYABLE (ScopedProcessingSuspend)
};
} // namespace tolvane
