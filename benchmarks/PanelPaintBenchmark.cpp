// One full repaint of the control panel on the software renderer, as the 33 ms timer asks for.

#include "engine/PluginProcessor.h"
#include "panel/TolvaneGUI.h"

#include <benchmark/benchmark.h>

namespace
{
void panelRepaint (benchmark::State& state)
{
    TolvaneAudioProcessor processor;
    processor.inputMeterLeft = 0.7f;
    processor.inputMeterRight = 0.66f;
    processor.outputMeterLeft = 0.62f;
    processor.outputMeterRight = 0.6f;
    processor.currentAdjustmentDb = 3.2f;

    TolvaneGUI panel (processor);
    const auto width = (int) state.range (0), height = (int) state.range (1);
    panel.setSize (width, height);
    juce::Image image (juce::Image::RGB, width, height, true, juce::SoftwareImageType()); // as a window on Linux gets

    for (auto _ : state)
    {
        juce::Graphics g (image);
        panel.paintEntireComponent (g, true);
        benchmark::DoNotOptimize (image.getPixelAt (width / 2, height / 2));
    }
}
} // namespace

BENCHMARK (panelRepaint)->Args ({ 1000, 633 })->Args ({ 1000, 570 })->Args ({ 1650, 940 })->Unit (benchmark::kMillisecond);
