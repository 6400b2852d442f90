#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace tolvane::render
{
/** What the processor showed after one block. */
struct BlockTrace
{
    double seconds = 0.0; // the block's start
    float gainDb = 0.0f; // the published current adjustment
    float target = 0.0f, range = 0.0f;
    float inputMeterLeft = 0.0f, inputMeterRight = 0.0f, outputMeterLeft = 0.0f, outputMeterRight = 0.0f;
};

/** Short-term level as it streams past: RMS over all channels in 400 ms windows, one every
    100 ms, from running sums. */
class ShortTermLevel final
{
public:
    static constexpr double windowSeconds = 0.4;
    static constexpr int hopsPerWindow = 4;
    static constexpr float silenceDb = -200.0f;

    ShortTermLevel (int numChannels, double sampleRate);

    /** Calls onWindow (startSeconds, levelDb) for every window completed by these frames. */
    template <typename OnWindow>
    void add (const float* interleaved, int numFrames, OnWindow&& onWindow)
    {
        while (numFrames > 0)
        {
            const int span = std::min (numFrames, hopFrames - hopFill);
            hopEnergy += sumOfSquares (interleaved, span * channels);
            interleaved += (size_t) span * (size_t) channels;
            numFrames -= span;

            if ((hopFill += span) == hopFrames)
                onWindow (finishHop());
        }
    }

    struct Window
    {
        double startSeconds;
        float levelDb;
    };

private:
    Window finishHop();

    /** In float lanes that the compiler can vectorise, summed into double per stretch: a hop
        of a few thousand samples loses nothing a plot could show. */
    static double sumOfSquares (const float* x, int n);

    int channels, hopFrames;
    double hopSeconds;
    double hopEnergy = 0.0;
    int hopFill = 0;
    double recent[hopsPerWindow] = {};
    juce::int64 hopsDone = 0;
};

/** Levels and gain over a file's length, gathered into one bin per pixel column of the plot,
    so that memory stays the same whatever the length. */
class Timeline final
{
public:
    Timeline (int numColumns, double totalSeconds);

    void addInputLevel (const ShortTermLevel::Window& w) { addLevel (w, &Column::inputDb, &Column::inputWindows); }
    void addOutputLevel (const ShortTermLevel::Window& w) { addLevel (w, &Column::outputDb, &Column::outputWindows); }
    void addBlock (const BlockTrace& block);

    struct Column
    {
        double inputDb = 0.0, outputDb = 0.0, gainDb = 0.0; // sums
        int inputWindows = 0, outputWindows = 0, blocks = 0;
        float target = 0.0f, range = 0.0f; // the column's last block
    };

    int numColumns() const { return (int) columns.size(); }
    double lengthSeconds() const { return seconds; }
    const Column& column (int i) const { return columns[(size_t) i]; }
    double columnCentre (int i) const { return (i + 0.5) * seconds / (double) columns.size(); }

private:
    int columnAt (double t) const;
    void addLevel (const ShortTermLevel::Window& w, double Column::*sum, int Column::*count);

    std::vector<Column> columns;
    double seconds;
};
} // namespace tolvane::render
