#pragma once

#include "Renderer.h"

#include <juce_graphics/juce_graphics.h>

namespace tolvane::render
{
/** Levels in and out and the rider's gain over time, with the target and the range marked:
    levels above, gain below, a shared time axis in seconds. */
juce::Image drawPlot (const RenderResult& result, const juce::String& title, int width = 1400, int height = 700);

/** The per-block gain and meters as comma-separated values, one block a line. */
juce::String traceAsCsv (const std::vector<BlockTrace>& trace);

/** The summary printed after each file. */
juce::String summaryText (const juce::String& source, const juce::File& output, const RenderResult& result);

juce::String writePng (const juce::File& file, const juce::Image& image);
juce::String writeCsv (const juce::File& file, const std::vector<BlockTrace>& trace);
} // namespace tolvane::render
