#pragma once

#include "Frames.h"
#include "Loudness.h"

#include <condition_variable>
#include <deque>
#include <memory>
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
/** Writes to another sink and measures what it left, which is what the file holds: a lossless
    output's figures without reading it back. The loudness (with the sample peak) and the true
    peak are measured on threads of their own, each about as costly as the writing. */
class MeasuredSink final : public FrameSink
{
public:
    MeasuredSink (FrameSink& sink, int numChannels, double sampleRate, bool measureLoudness, bool measureTruePeak)
        : downstream (sink), channels ((size_t) numChannels), loudness (numChannels, sampleRate, measureLoudness, false), loudnessThread (loudness, numChannels, piece)
    {
        if (measureTruePeak)
        {
            truePeak = std::make_unique<LoudnessMeter> (numChannels, sampleRate, false, true);
            truePeakThread = std::make_unique<MeterThread> (*truePeak, numChannels, piece);
        }
    }

    bool write (float* interleaved, int numFrames) override
    {
        if (! downstream.write (interleaved, numFrames))
            return false;

        for (int done = 0; done < numFrames; done += piece)
        {
            const auto* frames = interleaved + (size_t) done * channels;
            const auto n = std::min (piece, numFrames - done);
            loudnessThread.add (frames, n);

            if (truePeakThread != nullptr)
                truePeakThread->add (frames, n);
        }

        return true;
    }

    /** Once every frame has been written. */
    LoudnessFigures figures()
    {
        loudnessThread.finish();
        auto result = loudness.figures();

        if (truePeakThread != nullptr)
        {
            truePeakThread->finish();
            result.truePeakDb = truePeak->figures().truePeakDb;
        }

        return result;
    }

private:
    static constexpr int piece = 65536;

    FrameSink& downstream;
    const size_t channels;
    LoudnessMeter loudness;
    MeterThread loudnessThread;
    std::unique_ptr<LoudnessMeter> truePeak;
    std::unique_ptr<MeterThread> truePeakThread;
};
} // namespace tolvane::render
