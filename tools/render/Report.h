#pragma once

#include "LoudnessTarget.h"
#include "Renderer.h"

#include <juce_graphics/juce_graphics.h>

namespace tolvane::render
{
inline constexpr int plotWidth = 1400, plotHeight = 700;

/** The plot's time axis in pixel columns: one Timeline bin each. */
int plotColumns (int width = plotWidth);

/** Levels in and out and the rider's gain over time, with the target and the range marked:
    levels above, gain below, a shared time axis in seconds. */
juce::Image drawPlot (const Timeline& timeline, const juce::String& title, int width = plotWidth, int height = plotHeight);

/** The per-block gain and meters as comma-separated values, one block a line, streamed into
    a temporary file and moved into place when complete. */
class TraceWriter final
{
public:
    explicit TraceWriter (const juce::File& target);

    const juce::String& error() const { return failure; }
    bool add (const BlockTrace& block);
    juce::String commit();

private:
    juce::File target;
    std::optional<PartFile> temp;
    std::unique_ptr<juce::FileOutputStream> stream;
    juce::String failure;
};

/** What the summary says of one file. */
/** What the true-peak limiter did to one output. */
struct LimiterFigures
{
    double ceilingDbtp = -1.0;
    double largestReductionDb = 0.0;
    double shareOver1Db = 0.0; // of the output's frames, reduced by more than 1 dB
};

struct SummaryFacts
{
    juce::String source;
    juce::File output;
    OutputFormat format = OutputFormat::floatWav;
    double wallSeconds = 0.0; // the whole run: reading, riding, measuring and writing
    double sampleRate = 44100.0;
    EncoderSettings encoder;
    std::optional<LoudnessTarget> target; // --loudness
    TargetGain targetGain; // what it took
    std::optional<LimiterFigures> limiter; // what the true-peak limiter did, when it was on
    std::optional<double> fileKbps; // a lossy output's bit rate, as written
    juce::String inputPath; // for scripts: the input's full path, or "demo clip"
};

/** The summary printed after each file, with a warning when the output clips or would clip
    once in fixed point. */
juce::String summaryText (const SummaryFacts& facts, const RenderResult& result);

/** The same summary as one line of JSON, for scripts. */
juce::String summaryJson (const SummaryFacts& facts, const RenderResult& result);

/** A file that could not be ridden, as one line of JSON. */
juce::String failureJson (const juce::String& source, const juce::StringArray& errors);

juce::String writePng (const juce::File& file, const juce::Image& image);
} // namespace tolvane::render
