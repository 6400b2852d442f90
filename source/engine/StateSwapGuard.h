#pragma once

#include <atomic>
#include <thread>

namespace tolvane
{
/** Keeps the audio thread from reading the parameters while the message thread applies a whole
    user preset, with no lock on the audio thread: a block that finds a swap under way is silent,
    as the framework makes a suspended processor's, and one that already read its set rides with
    it. The framework's own suspension takes a lock in every block of the wrapper; the processor
    honours it without.

    Each side announces itself before it looks at the other (sequentially consistent), so at
    least one of them sees the other: either the block stays out, or the swap waits the few
    loads its reads take. */
class StateSwapGuard final
{
public:
    /** Audio thread. True when the parameters may be read now; then call endRead() after. */
    bool beginRead() noexcept
    {
        reading.store (true);

        if (swaps.load() == 0)
            return true;

        reading.store (false, std::memory_order_release);
        return false;
    }

    void endRead() noexcept { reading.store (false, std::memory_order_release); }

    /** Any thread but the audio thread: no block reads the parameters from here until the
        matching endSwap(). */
    void beginSwap() noexcept
    {
        swaps.fetch_add (1);

        while (reading.load())
            std::this_thread::yield();
    }

    void endSwap() noexcept { swaps.fetch_sub (1, std::memory_order_release); }

    bool isSwapping() const noexcept { return swaps.load() != 0; }

private:
    std::atomic<bool> reading { false };
    std::atomic<int> swaps { 0 };
};

/** Keeps blocks out while it lives, on every way out. */
class ScopedStateSwap final
{
public:
    explicit ScopedStateSwap (StateSwapGuard& g) noexcept
        : guard (g) { guard.beginSwap(); }
    ~ScopedStateSwap() { guard.endSwap(); }

    ScopedStateSwap (const ScopedStateSwap&) = delete;
    ScopedStateSwap& operator= (const ScopedStateSwap&) = delete;

private:
    StateSwapGuard& guard;
};
} // namespace tolvane
