#include "PartFile.h"

#include <random>

#include <array>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace tolvane::render
{
namespace
{
    // A fixed table the signal handler can walk without allocating or locking. A file that finds
    // no free slot is still written and cleaned up normally, only not on an interruption.
    constexpr int maxParts = 64;
    constexpr size_t maxPathBytes = 4096;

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

        std::signal (signalNumber, SIG_DFL);
        std::raise (signalNumber);
    }

    juce::File partFileFor (const juce::File& target)
    {
        const auto folder = target.getParentDirectory();

        // A generator per thread: a batch names its part files on several at once, and the
        // framework's shared one is neither safe there nor sure to give each a different name.
        thread_local std::mt19937 random { std::random_device {}() };

        for (;;)
        {
            const auto candidate = folder.getChildFile ("." + target.getFileName() + "." + juce::String::toHexString ((int) random()).paddedLeft ('0', 8) + ".part");

            if (! candidate.exists())
                return candidate;
        }
    }
} // namespace

PartFile::PartFile (const juce::File& targetFile)
    : target (targetFile), part (partFileFor (targetFile))
{
    slot = registerPart (part.getFullPathName());
}

PartFile::~PartFile()
{
    part.deleteFile();
    unregisterPart (slot);
}

bool PartFile::moveIntoPlace()
{
    // rename() replaces the target in one step: no moment without a good file there.
    const bool moved = std::rename (part.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) == 0;
    unregisterPart (slot);
    slot = -1;
    return moved;
}

void removePartFilesOnInterruption()
{
    for (const int signalNumber : { SIGINT, SIGTERM, SIGHUP })
        std::signal (signalNumber, removePartsAndEnd);
}
} // namespace tolvane::render
