#pragma once

#include <juce_core/juce_core.h>

namespace tolvane::render
{
/** Where a result is written until it is complete. Where the filesystem allows, a file of no
    name in the target's folder (O_TMPFILE), reached through /proc/self/fd: nothing of it is
    left however the process ends, even killed. Elsewhere, a hidden file beside the target,
    ".NAME.XXXXXXXX.part" (".tolvane.XXXXXXXX.part" where that name would be too long), which no
    glob on the target's name or extension matches; it is removed when dropped before
    moveIntoPlace(), and on an interruption once removePartFilesOnInterruption() has been
    called. The target's folder must exist. */
class PartFile final
{
public:
    enum class Kind
    {
        namelessWherePossible,
        named // the fallback, asked for by tests
    };

    explicit PartFile (const juce::File& target, Kind kind = Kind::namelessWherePossible);
    ~PartFile();

    /** The path to write and read the part through. */
    const juce::File& getFile() const { return part; }

    /** Whether the part has no name in its folder. */
    bool isNameless() const { return descriptor >= 0; }

    /** Puts the part where the target is, replacing it in one step. Returns false if that
        failed. */
    bool moveIntoPlace();

private:
    bool linkIntoPlace();

    juce::File target, part;
    int descriptor = -1; // the nameless file's; -1: a named part
    int slot = -1; // where the interruption handler finds a named part; -1: not registered

    JUCE_DECLARE_NON_COPYABLE (PartFile)
};

/** A private folder in the temporary folder (TMPDIR, else /tmp) for one file that is made
    whole before it is passed on, such as audio for standard output. The folder and its file go
    when this is dropped, and on an interruption as part files do. */
class ScratchFolder final
{
public:
    /** `fileName`: the one file's name in it. */
    explicit ScratchFolder (const juce::String& fileName);
    ~ScratchFolder();

    /** Empty when the folder could not be made. */
    const juce::File& getFile() const { return file; }

private:
    juce::File folder, file;
    int folderSlot = -1, fileSlot = -1;

    JUCE_DECLARE_NON_COPYABLE (ScratchFolder)
};

/** On SIGINT, SIGTERM, SIGHUP or SIGPIPE, removes every named part file still open, then ends the
    process as the signal would have. */
void removePartFilesOnInterruption();
} // namespace tolvane::render
