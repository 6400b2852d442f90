#pragma once

#include <juce_core/juce_core.h>

namespace tolvane::render
{
/** Where a result is written until it is complete: a hidden file beside its target,
    ".NAME.XXXXXXXX.part", which no glob on the target's name or extension matches. It is
    removed when dropped before moveIntoPlace(), and also when the process is interrupted once
    removePartFilesOnInterruption() has been called. */
class PartFile final
{
public:
    explicit PartFile (const juce::File& target);
    ~PartFile();

    const juce::File& getFile() const { return part; }

    /** Renames the part over the target. Returns false if that failed. */
    bool moveIntoPlace();

private:
    juce::File target, part;
    int slot = -1; // where the interruption handler finds it; -1: not registered

    JUCE_DECLARE_NON_COPYABLE (PartFile)
};

/** On SIGINT, SIGTERM or SIGHUP, removes every part file still open, then ends the process as
    the signal would have. */
void removePartFilesOnInterruption();
} // namespace tolvane::render
