#include "Renderer.h"

#include "engine/Parameters.h"
#include "engine/PluginProcessor.h"

namespace tolvane::render
{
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

RenderResult renderInPlace (TolvaneAudioProcessor& processor,
                            juce::AudioBuffer<float>& buffer,
                            double sampleRate,
                            int blockSize,
                            const std::vector<AutomationPoint>& automation,
                            const std::function<void (double)>& onProgress)
{
    RenderResult result;
    result.input = LevelStats::of (buffer);
    result.inputLevel = ShortTermLevel::of (buffer, sampleRate);
    result.seconds = buffer.getNumSamples() / sampleRate;

    const auto set = buffer.getNumChannels() == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);
    processor.setBusesLayout (layout);
    processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);

    juce::MidiBuffer midi;
    size_t nextPoint = 0;
    const auto* target = processor.apvts.getRawParameterValue (ParamIDs::target);
    const auto* range = processor.apvts.getRawParameterValue (ParamIDs::range);
    result.trace.reserve ((size_t) (buffer.getNumSamples() / blockSize + 1));
    double processingMs = 0.0;

    for (int start = 0; start < buffer.getNumSamples(); start += blockSize)
    {
        const int length = std::min (blockSize, buffer.getNumSamples() - start);

        // Every change whose time falls before the end of this block applies from its start.
        while (nextPoint < automation.size() && automation[nextPoint].seconds * sampleRate < (double) (start + length))
        {
            const auto& point = automation[nextPoint++];
            processor.setParamValue (point.parameterID, point.value);
            ++result.automationApplied;
        }

        juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start, length);
        const auto before = juce::Time::getMillisecondCounterHiRes();
        processor.processBlock (block, midi);
        processingMs += juce::Time::getMillisecondCounterHiRes() - before;

        BlockTrace t;
        t.seconds = start / sampleRate;
        t.gainDb = processor.currentAdjustmentDb.load();
        t.target = target->load();
        t.range = range->load();
        t.inputMeterLeft = processor.inputMeterLeft.load();
        t.inputMeterRight = processor.inputMeterRight.load();
        t.outputMeterLeft = processor.outputMeterLeft.load();
        t.outputMeterRight = processor.outputMeterRight.load();
        result.trace.push_back (t);

        result.minGainDb = result.trace.size() == 1 ? t.gainDb : std::min (result.minGainDb, t.gainDb);
        result.maxGainDb = result.trace.size() == 1 ? t.gainDb : std::max (result.maxGainDb, t.gainDb);

        if (onProgress)
            onProgress ((double) (start + length) / buffer.getNumSamples());
    }

    processor.releaseResources();
    result.realTimeFactor = processingMs > 0.0 ? result.seconds / (processingMs * 0.001) : 0.0;
    result.output = LevelStats::of (buffer);
    result.outputLevel = ShortTermLevel::of (buffer, sampleRate);
    return result;
}
} // namespace tolvane::render
