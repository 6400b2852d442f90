#include "PartFile.h"

#include <random>

#include <array>
#include <atomic>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace tolvane::render
{
namespace
{
    // A fixed table the signal handler can walk without allocating or locking. A file that finds
    // no free slot is still written and cleaned up normally, only not on an interruption.
    constexpr int maxParts = 64;
    constexpr size_t maxPathBytes = 4096;
    constexpr size_t partNameExtraBytes = 15; // "." before, ".XXXXXXXX.part" after

    enum SlotState : int
    {
        freeSlot,
        claimed,
        ready
    };

    struct Slot
    {
        std::atomic<int> state { freeSlot };
        char path[maxPathBytes];
    };

    std::array<Slot, maxParts> slots;

    int registerPart (const juce::String& path)
    {
        const auto* utf8 = path.toRawUTF8();

        if (std::strlen (utf8) >= maxPathBytes)
            return -1;

        for (int i = 0; i < maxParts; ++i)
        {
            int expected = freeSlot;

            if (slots[(size_t) i].state.compare_exchange_strong (expected, claimed))
            {
                std::strcpy (slots[(size_t) i].path, utf8);
                slots[(size_t) i].state.store (ready);
                return i;
            }
        }

        return -1;
    }

    void unregisterPart (int slot)
    {
        if (slot >= 0)
            slots[(size_t) slot].state.store (freeSlot);
    }

    extern "C" void removePartsAndEnd (int signalNumber)
    {
        for (auto& s : slots)
            if (s.state.load() == ready)
                ::unlink (s.path);

        // Folders once their files are gone.
        for (auto& s : slots)
            if (s.state.load() == ready)
                ::rmdir (s.path);

        std::signal (signalNumber, SIG_DFL);
        std::raise (signalNumber);
    }

    /** A hidden name beside the target that is free now; a short one where the target's own
        name would make it longer than a folder entry may be. */
    juce::File partFileFor (const juce::File& target)
    {
        const auto folder = target.getParentDirectory();

        // A generator per thread: a batch names its part files on several at once, and the
        // framework's shared one is neither safe there nor sure to give each a different name.
        thread_local std::mt19937 random { std::random_device {}() };
        const auto stem = juce::String (target.getFileName().toUTF8().sizeInBytes() - 1 + partNameExtraBytes <= NAME_MAX ? target.getFileName() : "tolvane");

        for (;;)
        {
            const auto candidate = folder.getChildFile ("." + stem + "." + juce::String::toHexString ((int) random()).paddedLeft ('0', 8) + ".part");

            if (! candidate.exists())
                return candidate;
        }
    }

    /** A file of no name in the folder, open for reading and writing; -1 where the filesystem
        or the kernel has no such files, or /proc cannot reach it. */
    int openNameless (const juce::File& folder)
    {
        const int fd = ::open (folder.getFullPathName().toRawUTF8(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);

        if (fd >= 0 && ::access (("/proc/self/fd/" + std::to_string (fd)).c_str(), R_OK | W_OK) != 0)
        {
            ::close (fd);
            return -1;
        }

        return fd;
    }
} // namespace

PartFile::PartFile (const juce::File& targetFile, Kind kind)
    : target (targetFile)
{
    if (kind == Kind::namelessWherePossible)
        descriptor = openNameless (target.getParentDirectory());

    if (descriptor >= 0)
    {
        part = juce::File ("/proc/self/fd/" + juce::String (descriptor));
    }
    else
    {
        part = partFileFor (target);
        slot = registerPart (part.getFullPathName());
    }
}

PartFile::~PartFile()
{
    if (descriptor >= 0)
        ::close (descriptor);
    else
        part.deleteFile();

    unregisterPart (slot);
}

bool PartFile::linkIntoPlace()
{
    const auto proc = part.getFullPathName();

    // Where no file is in the way, the part takes the target's name directly.
    if (::linkat (AT_FDCWD, proc.toRawUTF8(), AT_FDCWD, target.getFullPathName().toRawUTF8(), AT_SYMLINK_FOLLOW) == 0)
        return true;

    if (errno != EEXIST)
        return false;

    // Otherwise it is given a hidden name for the moment of a rename over the old file.
    for (int attempt = 0; attempt < 16; ++attempt)
    {
        const auto named = partFileFor (target);
        const int namedSlot = registerPart (named.getFullPathName());

        if (::linkat (AT_FDCWD, proc.toRawUTF8(), AT_FDCWD, named.getFullPathName().toRawUTF8(), AT_SYMLINK_FOLLOW) != 0)
        {
            unregisterPart (namedSlot);

            if (errno == EEXIST)
                continue;

            return false;
        }

        const bool moved = std::rename (named.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) == 0;

        if (! moved)
            ::unlink (named.getFullPathName().toRawUTF8());

        unregisterPart (namedSlot);
        return moved;
    }

    return false;
}

bool PartFile::moveIntoPlace()
{
    if (descriptor >= 0)
        return linkIntoPlace();

    // rename() replaces the target in one step: no moment without a good file there.
    const bool moved = std::rename (part.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) == 0;
    unregisterPart (slot);
    slot = -1;
    return moved;
}

ScratchFolder::ScratchFolder (const juce::String& fileName)
{
    const auto* tmp = std::getenv ("TMPDIR");
    auto pattern = std::string (tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/tolvane-render.XXXXXX";

    if (::mkdtemp (pattern.data()) == nullptr)
        return;

    folder = juce::File (juce::String::fromUTF8 (pattern.c_str()));
    folderSlot = registerPart (folder.getFullPathName());
    file = folder.getChildFile (fileName);
    fileSlot = registerPart (file.getFullPathName());
}

ScratchFolder::~ScratchFolder()
{
    if (folder == juce::File())
        return;

    file.deleteFile();
    ::rmdir (folder.getFullPathName().toRawUTF8());
    unregisterPart (fileSlot);
    unregisterPart (folderSlot);
}

void removePartFilesOnInterruption()
{
    for (const int signalNumber : { SIGINT, SIGTERM, SIGHUP, SIGPIPE })
        std::signal (signalNumber, removePartsAndEnd);
}
} // namespace tolvane::render
