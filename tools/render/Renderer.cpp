/*
 * Applies presets and plain parameter values to the processor, then streams a source through it
 * into a sink. The call order is applyPreset, then applyParameters, so plain values override the
 * preset. renderStream reads a chunk of frames and turns any non-finite samples into silence. It
 * then meters the input and splits the chunk into host-sized blocks, applying due automation
 * before each block and recording a trace afterwards. It writes the result and meters the output,
 * with meter threads when loudness or true peak is asked for. After the loop it releases the
 * processor, finishes the meter threads and reads their figures into the result.
 */
#include "Renderer.h"

#include "Magnitude.h"
#include "MeterThread.h"

#include "engine/Parameters.h"
#include "engine/PluginProcessor.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

namespace tolvane::render
{
// Factory names are checked first, so a factory preset wins over a user preset of the same name;
// an empty return means the preset was applied.
juce::String applyPreset (TolvaneAudioProcessor& processor, const juce::String& name)
{
    const auto factory = processor.getFactoryPresetNames();

    if (factory.contains (name, false))
    {
        processor.applyFactoryPreset (name);
        return {};
    }

    const auto user = processor.getUserPresetNames();

    // A listed user preset that fails to load is reported on its own, not as an unknown name.
    if (user.contains (name, false))
    {
        if (processor.loadUserPreset (name))
            return {};

        return "cannot load user preset \"" + name + "\"";
    }

    // The message lists every factory name and then either the user names or ". No user presets.",
    // so the caller can show the choices.
    auto message = "no preset named \"" + name + "\". Factory presets: " + factory.joinIntoString (", ");
    message << (user.isEmpty() ? juce::String (". No user presets.") : ". User presets: " + user.joinIntoString (", ") + ".");
    return message;
}

void applyParameters (TolvaneAudioProcessor& processor, const ParameterSettings& settings)
{
    // Absent values are skipped, so whatever a preset or the defaults set for those parameters
    // stays.
    const std::pair<const char*, std::optional<float>> values[] = {
        { ParameterFacts::power.id, settings.power },
        { ParameterFacts::target.id, settings.target },
        { ParameterFacts::speed.id, settings.speed },
        { ParameterFacts::range.id, settings.range },
        { ParameterFacts::output.id, settings.output },
    };

    for (const auto& [id, value] : values)
        if (value)
            processor.setParamValue (id, *value);
}

namespace
{
    /** Whether any sample is NaN or infinite: an exponent of all ones. On the bits, so that it
        runs in vector registers. */
    bool anyNonFinite (const float* samples, size_t count)
    {
        // Flags are ORed without an early exit, so the loop has no branch; the exact samples are
        // found afterwards only when this says some exist.
        std::uint32_t found = 0;

        for (size_t i = 0; i < count; ++i)
        {
            std::uint32_t bits;
            // The bits are copied rather than read through a cast pointer, which keeps the access
            // well defined.
            std::memcpy (&bits, samples + i, sizeof (bits));
            found |= (std::uint32_t) ((bits & 0x7f800000u) == 0x7f800000u);
        }

        return found != 0;
    }
} // namespace

RenderResult renderStream (TolvaneAudioProcessor& processor,
                           FrameSource& source,
                           FrameSink& sink,
                           const StreamSettings& settings,
                           const std::vector<AutomationPoint>& automation,
                           const RenderTaps& taps)
{
    RenderResult result;
    const int channels = source.numChannels();
    const double sampleRate = source.sampleRate();
    const int blockSize = settings.blockSize;
    const auto totalFrames = source.lengthInFrames();

    // A count of 1 gives a mono layout and any other count a stereo one, used for both input and
    // output.
    const auto set = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);
    processor.setBusesLayout (layout);
    // Rate and block size are set before prepareToPlay, in the order a host uses, and the
    // processor is prepared only once for the whole stream.
    processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);

    // Whole blocks in every chunk, so that the blocks fall where they would without chunks.
    const int chunk = std::max (1, settings.chunkFrames / blockSize) * blockSize;
    // The chunk is a whole number of blocks, at least one: chunkFrames 1000 with blockSize 512
    // gives 512, and 65536 gives 65536.
    std::vector<float> interleaved ((size_t) chunk * (size_t) channels);
    juce::AudioBuffer<float> planar (channels, chunk);
    LoudnessMeter inputMeter (channels, sampleRate, settings.loudness, settings.truePeak);
    // Its true peak is off because the output's true peak is measured per channel below.
    LoudnessMeter outputMeter (channels, sampleRate, settings.loudness, false);

    if (settings.outputOutline && settings.loudness)
        outputMeter.keepOutline();
    // The output's true peak costs more than all the rest: each channel on a thread of its own.
    // A resampler works on each channel alone, so the figure is the one of all channels at once.
    std::vector<std::unique_ptr<LoudnessMeter>> outputPeakMeters;

    // There is one mono meter per channel, each measuring true peak only.
    if (settings.truePeak || settings.outputTruePeak)
        for (int c = 0; c < channels; ++c)
            outputPeakMeters.push_back (std::make_unique<LoudnessMeter> (1, sampleRate, false, true));

    // Loudness and true peak cost more than the ride; the input and the output are each
    // measured on a thread of their own, alongside it.
    std::optional<MeterThread> inputMeterThread, outputMeterThread;
    std::vector<std::unique_ptr<MeterThread>> outputPeakThreads;

    // Without loudness or true peak, no thread starts and the meters are fed inline through the
    // measure lambda.
    if (settings.loudness || settings.truePeak)
    {
        inputMeterThread.emplace (inputMeter, channels, chunk);
        outputMeterThread.emplace (outputMeter, channels, chunk);
    }

    // Each thread gets the whole interleaved buffer's channel count plus its own channel index c.
    for (size_t c = 0; c < outputPeakMeters.size(); ++c)
        outputPeakThreads.push_back (std::make_unique<MeterThread> (*outputPeakMeters[c], channels, chunk, (int) c));

    const auto measure = [] (std::optional<MeterThread>& thread, LoudnessMeter& meter, const float* frames, int numFrames)
    {
        if (thread)
            thread->add (frames, numFrames);
        else
            meter.add (frames, numFrames);
    };
    // These are fed only when a timeline tap exists.
    ShortTermLevel inputLevel (channels, sampleRate), outputLevel (channels, sampleRate);

    juce::MidiBuffer midi;
    size_t nextPoint = 0;
    // Raw parameter atomics are read after each block, so automation and the processor's own
    // changes show in the trace.
    const auto* target = processor.apvts.getRawParameterValue (ParameterFacts::target.id);
    const auto* range = processor.apvts.getRawParameterValue (ParameterFacts::range.id);
    const auto* power = processor.apvts.getRawParameterValue (ParameterFacts::power.id);
    juce::int64 position = 0;
    float peakBeforeWriting = 0.0f;

    for (;;)
    {
        // A negative count is a read error and zero is the end of the source.
        const int frames = source.read (interleaved.data(), chunk);

        if (frames < 0)
        {
            const auto why = source.readError();
            // For example, a failure at position 96000 at 48000 Hz reads "after 2.000 s (frame
            // 96000)".
            result.error = "the input is damaged after " + juce::String ((double) position / sampleRate, 3) + " s (frame " + juce::String (position) + ")" + (why.isNotEmpty() ? ": " + why : juce::String());
            break;
        }

        if (frames == 0)
            break;

        // A sample that is not a number would poison the meters and the rider's level; it is
        // ridden, and written, as silence.
        if (const auto n = (size_t) frames * (size_t) channels; anyNonFinite (interleaved.data(), n))
        {
            // With 2 channels, a bad sample at index 5 of a chunk starting at frame 1000 is
            // recorded as frame 1002.
            for (size_t i = 0; i < n; ++i)
            {
                if (! std::isfinite (interleaved[i]))
                {
                    // The post-increment test records the frame only for the first bad sample of
                    // the whole ride.
                    if (result.nonFiniteSamples++ == 0)
                        result.firstNonFiniteFrame = position + (juce::int64) (i / (size_t) channels);

                    interleaved[i] = 0.0f;
                }
            }
        }

        // The input meters see the sanitised frames, so silence replaces any NaN in their figures
        // too.
        measure (inputMeterThread, inputMeter, interleaved.data(), frames);

        if (taps.timeline != nullptr)
            inputLevel.add (interleaved.data(), frames, [&] (const auto& w)
                            { taps.timeline->addInputLevel (w); });

        deinterleave (interleaved.data(), planar.getArrayOfWritePointers(), channels, frames);

        // A chunk of 1000 frames with blocks of 512 is processed as 512 and then 488 frames, so
        // only a short read produces a partial block.
        for (int start = 0; start < frames; start += blockSize)
        {
            const int length = std::min (blockSize, frames - start);
            const auto blockStart = position + start;

            // Every change whose time falls before the end of this block applies from its start.
            while (nextPoint < automation.size() && automation[nextPoint].seconds * sampleRate < (double) (blockStart + length))
            {
                // Points are consumed in vector order; a point at 0.01 s at 48 kHz, which is frame
                // 480, is applied before the block spanning frames 0 to 511.
                const auto& point = automation[nextPoint++];
                processor.setParamValue (point.parameterID, point.value);
                ++result.automationApplied;
            }

            // This buffer refers to the planar data from offset start, so processing happens in
            // place.
            juce::AudioBuffer<float> block (planar.getArrayOfWritePointers(), channels, start, length);
            processor.processBlock (block, midi);

            BlockTrace t;
            t.seconds = (double) blockStart / sampleRate;
            t.gainDb = processor.currentAdjustmentDb.load();
            t.target = target->load();
            t.range = range->load();
            t.inputMeterLeft = processor.inputMeterLeft.load();
            t.inputMeterRight = processor.inputMeterRight.load();
            t.outputMeterLeft = processor.outputMeterLeft.load();
            t.outputMeterRight = processor.outputMeterRight.load();

            // A Power value of 0.5 or more counts as on, and the first such block seeds both
            // minGainDb and maxGainDb.
            if (power->load() >= 0.5f)
            {
                result.minGainDb = result.powerWasOn ? std::min (result.minGainDb, t.gainDb) : t.gainDb;
                result.maxGainDb = result.powerWasOn ? std::max (result.maxGainDb, t.gainDb) : t.gainDb;
                result.powerWasOn = true;
            }

            if (taps.timeline != nullptr)
                taps.timeline->addBlock (t);

            if (taps.onBlock && ! taps.onBlock (t))
            {
                result.error = "the table could not be written";
                // This break leaves only the block loop; the check after the loop ends the chunk
                // loop too.
                break;
            }
        }

        if (result.error.isNotEmpty())
            break;

        // Processed audio overwrites the input frames in the interleaved buffer.
        interleave (planar.getArrayOfReadPointers(), interleaved.data(), channels, frames);

        // The peak is taken before the sink can clip the audio to its format.
        peakBeforeWriting = std::max (peakBeforeWriting, largestMagnitude (interleaved.data(), (size_t) frames * (size_t) channels));

        if (! sink.write (interleaved.data(), frames))
        {
            result.error = "the output could not be written";
            break;
        }

        // Output meters take a chunk only after it was written, so a failed write leaves it
        // unmeasured.
        measure (outputMeterThread, outputMeter, interleaved.data(), frames);

        for (auto& thread : outputPeakThreads)
            thread->add (interleaved.data(), frames);

        if (taps.timeline != nullptr)
            outputLevel.add (interleaved.data(), frames, [&] (const auto& w)
                             { taps.timeline->addOutputLevel (w); });

        position += frames;

        // Progress is reported only when the source knows its length.
        if (taps.onProgress && totalFrames > 0)
            taps.onProgress ((double) position / (double) totalFrames);
    }

    processor.releaseResources();
    // position counts only chunks that were written in full.
    result.seconds = (double) position / sampleRate;
    // Threads are finished before their meters' figures are read.
    for (auto* thread : { &inputMeterThread, &outputMeterThread })
        if (*thread)
            (*thread)->finish();

    for (auto& thread : outputPeakThreads)
        thread->finish();

    result.input = inputMeter.figures();
    result.output = outputMeter.figures();
    result.outputOutline = outputMeter.takeOutline();

    // The output true peak is the largest per-channel value, with silence standing in for a
    // channel that has none.
    for (const auto& meter : outputPeakMeters)
        result.output.truePeakDb = std::max (result.output.truePeakDb.value_or (LoudnessFigures::silence), meter->figures().truePeakDb.value_or (LoudnessFigures::silence));
    // A peak of 0.5 gives about -6.02 dB, and a peak of exactly 0 gives silence instead of a log
    // of zero.
    result.peakBeforeWritingDb = peakBeforeWriting > 0.0f ? 20.0 * std::log10 ((double) peakBeforeWriting) : LoudnessFigures::silence;
    return result;
}
} // namespace tolvane::render
