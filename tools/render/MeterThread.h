#pragma once

#include "Loudness.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace tolvane::render
{
/** Feeds a loudness meter on a thread of its own, so that measuring overlaps riding. Each chunk
    is copied into one of a few slots; when every slot is waiting to be measured, add() waits,
    so memory stays at a few chunks however long the file. */
class MeterThread final
{
public:
    /** With onlyChannel at 0 or more, only that channel of the interleaved frames is copied
        and measured, and the meter is a mono one. */
    MeterThread (LoudnessMeter& meter, int numChannels, int maxFrames, int onlyChannel = -1);

    /** Waits for every chunk to be measured. */
    ~MeterThread();

    void add (const float* interleaved, int numFrames);

    /** Returns once every chunk added so far has been measured; the meters can be read then. */
    void finish();

private:
    struct Slot
    {
        std::vector<float> frames;
        int numFrames = 0;
    };

    void run();

    LoudnessMeter& meter;
    const size_t channels;
    const int onlyChannel;
    std::vector<Slot> slots;
    std::deque<size_t> waiting, free;
    bool measuring = false, stopping = false;
    std::mutex lock;
    std::condition_variable changed;
    std::thread worker;
};
} // namespace tolvane::render
