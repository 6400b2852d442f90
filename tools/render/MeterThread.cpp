/*
 * Runs a loudness meter on its own thread, fed through a fixed pool of slots. add() takes a free
 * slot index, waiting while there is none, copies the chunk outside the lock and queues the index
 * on waiting. run() takes indices in order, measures outside the lock and returns each index to
 * free. One mutex and one condition variable guard both queues and both flags, and every change
 * notifies all waiters, so add(), finish() and the destructor each wake when their own condition
 * holds.
 */
#include "MeterThread.h"

#include <algorithm>

namespace tolvane::render
{
namespace
{
    // Enough for the ride to run a chunk or two ahead of the measuring.
    constexpr size_t numSlots = 4;
} // namespace

MeterThread::MeterThread (LoudnessMeter& m, int numChannels, int maxFrames, int channel)
    : meter (m), channels ((size_t) numChannels), onlyChannel (channel), slots (numSlots)
{
    for (size_t i = 0; i < slots.size(); ++i)
    {
        slots[i].frames.resize ((size_t) maxFrames * channels);
        free.push_back (i);
    }

    worker = std::thread ([this]
                          { run(); });
}

MeterThread::~MeterThread()
{
    {
        const std::lock_guard<std::mutex> guard (lock);
        stopping = true;
    }

    changed.notify_all();
    worker.join();
}

void MeterThread::add (const float* interleaved, int numFrames)
{
    std::unique_lock<std::mutex> guard (lock);
    changed.wait (guard, [this]
                  { return ! free.empty(); });
    const auto index = free.front();
    free.pop_front();
    guard.unlock();

    auto& slot = slots[index];

    // With a channel chosen the slot holds mono frames: frame f takes sample
    // f*channels+onlyChannel, so channel 1 of stereo reads samples 1, 3, 5 and so on.
    if (onlyChannel >= 0)
        for (size_t f = 0; f < (size_t) numFrames; ++f)
            slot.frames[f] = interleaved[f * channels + (size_t) onlyChannel];
    else
        std::copy (interleaved, interleaved + (size_t) numFrames * channels, slot.frames.begin());

    slot.numFrames = numFrames;

    guard.lock();
    waiting.push_back (index);
    guard.unlock();
    changed.notify_all();
}

void MeterThread::finish()
{
    std::unique_lock<std::mutex> guard (lock);
    changed.wait (guard, [this]
                  { return waiting.empty() && ! measuring; });
}

void MeterThread::run()
{
    std::unique_lock<std::mutex> guard (lock);

    for (;;)
    {
        changed.wait (guard, [this]
                      { return ! waiting.empty() || stopping; });

        // Reached only when stopping with nothing queued, so chunks still waiting at destruction
        // are measured before the join returns.
        if (waiting.empty())
            return;

        const auto index = waiting.front();
        waiting.pop_front();
        measuring = true;
        guard.unlock();

        // In the order added: the meter sees the chunks in sequence.
        const auto& slot = slots[index];
        meter.add (slot.frames.data(), slot.numFrames);

        guard.lock();
        measuring = false;
        free.push_back (index);
        changed.notify_all();
    }
}
} // namespace tolvane::render
