#include "Renderer.h"

#include "engine/Parameters.h"
#include "engine/PluginProcessor.h"

namespace tolvane::render
{
namespace
{
    float toDb (double linear) { return linear > 0.0 ? (float) (20.0 * std::log10 (linear)) : -200.0f; }
} // namespace

LevelStats LevelStats::of (const juce::AudioBuffer<float>& buffer)
{
    double peak = 0.0, sumOfSquares = 0.0;
    const auto count = (double) buffer.getNumChannels() * buffer.getNumSamples();

    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
    {
        const auto* data = buffer.getReadPointer (ch);

        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            peak = std::max (peak, (double) std::abs (data[i]));
            sumOfSquares += (double) data[i] * data[i];
        }
    }

    LevelStats stats;
    stats.peakDb = toDb (peak);
    stats.rmsDb = count > 0 ? toDb (std::sqrt (sumOfSquares / count)) : -200.0f;
    return stats;
}

juce::String applyPreset (TolvaneAudioProcessor& processor, const juce::String& name)
{
    const auto factory = processor.getFactoryPresetNames();

    if (factory.contains (name, false))
    {
        processor.applyFactoryPreset (name);
        return {};
    }

    const auto user = processor.getUserPresetNames();

    if (user.contains (name, false))
    {
        if (processor.loadUserPreset (name))
            return {};

        return "cannot load user preset \"" + name + "\"";
    }

    auto message = "no preset named \"" + name + "\". Factory presets: " + factory.joinIntoString (", ");
    message << (user.isEmpty() ? juce::String (". No user presets.") : ". User presets: " + user.joinIntoString (", ") + ".");
    return message;
}

void applyParameters (TolvaneAudioProcessor& processor, const ParameterSettings& settings)
{
    const std::pair<const char*, std::optional<float>> values[] = {
        { ParamIDs::power, settings.power },
        { ParamIDs::target, settings.target },
        { ParamIDs::speed, settings.speed },
        { ParamIDs::range, settings.range },
        { ParamIDs::output, settings.output },
    };

    for (const auto& [id, value] : values)
        if (value)
            processor.setParamValue (id, *value);
}

RenderSummary renderInPlace (TolvaneAudioProcessor& processor, juce::AudioBuffer<float>& buffer, double sampleRate, int blockSize)
{
    RenderSummary summary;
    summary.input = LevelStats::of (buffer);

    const auto set = buffer.getNumChannels() == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);
    processor.setBusesLayout (layout);
    processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);

    juce::MidiBuffer midi;
    bool first = true;

    for (int start = 0; start < buffer.getNumSamples(); start += blockSize)
    {
        const int length = std::min (blockSize, buffer.getNumSamples() - start);
        juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start, length);
        processor.processBlock (block, midi);

        const float gain = processor.currentAdjustmentDb.load();
        summary.minGainDb = first ? gain : std::min (summary.minGainDb, gain);
        summary.maxGainDb = first ? gain : std::max (summary.maxGainDb, gain);
        first = false;
    }

    processor.releaseResources();
    summary.output = LevelStats::of (buffer);
    return summary;
}
} // namespace tolvane::render
