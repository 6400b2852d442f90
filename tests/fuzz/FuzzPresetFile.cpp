// Arbitrary content as a user preset file, loaded as the preset menu would.

#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto& p = tolvane::fuzz::processor();
    // The file path and its folder are resolved once per run, and each input then overwrites the
    // same file.
    static const auto file = p.getPresetManager().getPresetFile ("Fuzzed");
    static const bool folder = file.getParentDirectory().createDirectory();
    juce::ignoreUnused (folder);

    file.replaceWithData (data, size);
    // Output is read before the load, so that a successful load can be checked to leave it
    // unchanged.
    const float outputBefore = p.apvts.getRawParameterValue (tolvane::ParameterFacts::output.id)->load();

    if (p.loadUserPreset ("Fuzzed"))
    {
        tolvane::fuzz::check (p.getCurrentPresetName() == "Fuzzed" && p.isCurrentPresetUser(), "a loaded preset becomes the current one");
        tolvane::fuzz::check (p.apvts.getRawParameterValue (tolvane::ParameterFacts::output.id)->load() == outputBefore, "loading keeps Output");
    }

    // This is checked whether or not the load succeeded, as a failed load must also leave
    // processing running.
    tolvane::fuzz::check (! p.isSuspended() && ! p.isSwappingState(), "processing resumes after a load");
    tolvane::fuzz::checkInvariants (p);
    return 0;
}
