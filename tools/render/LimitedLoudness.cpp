#include "LimitedLoudness.h"

#include "Bs1770Meter.h"
#include "Limiter.h"
#include "LoudnessTarget.h"
#include "SoundFile.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <thread>
#include <vector>

namespace tolvane::render
{
namespace
{
    // Before a run's first loud piece: the limiter's look-ahead and interpolator fill with real
    // frames (at most about 2,000 frames, at 384 kHz), so it acts as it would over the whole ride.
    constexpr int leadPieces = 4;
    // After its last: the limiter's release comes within a millionth of unity in 1.1 s at most,
    // and the K-weighting's response to the last change dies away within two steps after that.
    constexpr double tailSeconds = 1.5;
    constexpr int settledSteps = 2;
    constexpr int piece = 65536;
    constexpr int maxWorkers = 4;

    struct Run
    {
        juce::int64 start, end; // frames; a run starts on the outline's step grid
    };

    /** Where the limiter can act at this gain, with room around for it to start and end as it
        would over the whole ride. Elsewhere it hands out every sample untouched. */
    std::vector<Run> runsToRead (const RideOutline& outline, float gain, const TruePeakLimiter& limiter, double sampleRate)
    {
        const auto step = (juce::int64) outline.framesPerStep;
        const auto tail = (juce::int64) std::ceil (tailSeconds * sampleRate);
        std::vector<Run> runs;

        for (size_t i = 0; i < outline.peaks.size(); ++i)
        {
            // A little generous, so that rounding in the gain never leaves a loud piece out.
            if (! limiter.mayReachCeiling (outline.peaks[i] * gain * 1.001f))
                continue;

            const auto first = (juce::int64) i * RideOutline::framesPerPeak;
            const auto start = std::max<juce::int64> (0, (first - leadPieces * RideOutline::framesPerPeak) / step * step);
            const auto end = std::min (outline.frames, first + RideOutline::framesPerPeak + tail);

            if (! runs.empty() && start <= runs.back().end)
                runs.back().end = std::max (runs.back().end, end);
            else
                runs.push_back ({ start, end });
        }

        return runs;
    }

    /** Follows a run's limited frames step by step. While the limiter hands every sample out
        untouched, the limited audio's energy is the ride's times the gain squared and nothing
        is measured; from the step where it first touches one, a meter starts with the ride's
        K-weighting state times the gain, and measures until the limiter has been still for a
        while. Each step it measured then replaces the ride's scaled one. */
    class StepMender final
    {
    public:
        StepMender (const RideOutline& o, std::vector<double>& s, int numChannels, double rate, float g, juce::int64 runStart)
            : outline (o), steps (s), channels ((size_t) numChannels), sampleRate (rate), gain (g), step (o.framesPerStep), at (runStart)
        {
        }

        /** The limiter's output and the gained input it came from, frame for frame. */
        void add (const float* limited, const float* gained, int numFrames)
        {
            for (int done = 0; done < numFrames;)
            {
                const auto n = (int) std::min<juce::int64> (numFrames - done, step - at % step);
                const auto* y = limited + (size_t) done * channels;
                const auto* x = gained + (size_t) done * channels;

                if (! std::equal (y, y + (size_t) n * channels, x))
                {
                    if (meter == nullptr)
                        startMeter();

                    for (int i = n - 1; i >= 0; --i)
                        if (! std::equal (y + (size_t) i * channels, y + (size_t) (i + 1) * channels, x + (size_t) i * channels))
                        {
                            lastTouched = at + i;
                            break;
                        }
                }

                if (meter != nullptr)
                    meter->add (y, n);
                else
                    thisStep.insert (thisStep.end(), y, y + (size_t) n * channels);

                at += n;
                done += n;

                if (at % step == 0)
                {
                    thisStep.clear();

                    if (meter != nullptr && at - lastTouched > settledSteps * step)
                        stopMeter();
                }
            }
        }

        /** At the end of the run. A step the ride did not finish is not counted, there as here. */
        void finish()
        {
            if (meter != nullptr)
                stopMeter();
        }

    private:
        void startMeter()
        {
            const auto stepIndex = (size_t) (at / step);
            meterFirstStep = stepIndex;
            meter = std::make_unique<Bs1770Meter> ((int) channels, sampleRate);
            meter->keepSteps();

            if (stepIndex * channels < outline.stepStates.size())
                meter->continueFrom (outline.stepStates.data() + stepIndex * channels, (double) gain);

            // This step's frames so far, which were handed out untouched.
            meter->add (thisStep.data(), (int) (thisStep.size() / channels));
            thisStep.clear();
        }

        void stopMeter()
        {
            const auto& measured = meter->steps();

            for (size_t s = 0; s < measured.size() && meterFirstStep + s < steps.size(); ++s)
                steps[meterFirstStep + s] = measured[s];

            meter.reset();
        }

        const RideOutline& outline;
        std::vector<double>& steps;
        const size_t channels;
        const double sampleRate;
        const float gain;
        const juce::int64 step;
        juce::int64 at, lastTouched = -1;
        std::vector<float> thisStep; // the frames of the step under way, while nothing is measured
        std::unique_ptr<Bs1770Meter> meter;
        size_t meterFirstStep = 0;
    };

    /** Limits and mends the runs given, through a reader of its own. Empty when all went well. */
    juce::String mendRuns (const juce::File& ridden, const RideOutline& outline, const std::vector<Run>& runs, float gain, double ceilingDbtp, std::vector<double>& steps)
    {
        SoundFileReader reader (ridden);

        if (reader.error().isNotEmpty())
            return reader.error();

        const auto channels = (size_t) reader.numChannels();
        const auto sampleRate = reader.sampleRate();
        std::vector<float> gained, limited;

        for (const auto& run : runs)
        {
            if (! reader.seek (run.start))
                return reader.readError();

            TruePeakLimiter limiter ((int) channels, sampleRate, ceilingDbtp);
            StepMender mender (outline, steps, (int) channels, sampleRate, gain, run.start);
            // The gained frames not yet handed out by the limiter, which holds a few back.
            gained.clear();

            for (auto at = run.start; at < run.end;)
            {
                const auto wanted = (int) std::min<juce::int64> (piece, run.end - at);
                const auto held = gained.size();
                gained.resize (held + (size_t) wanted * channels);
                auto* frames = gained.data() + held;

                if (reader.read (frames, wanted) != wanted)
                    return reader.readError().isNotEmpty() ? reader.readError() : juce::String ("the ridden audio ends early");

                for (size_t i = 0; i < (size_t) wanted * channels; ++i)
                    frames[i] *= gain;

                limited.clear();
                limiter.process (frames, wanted, limited);
                mender.add (limited.data(), gained.data(), (int) (limited.size() / channels));
                gained.erase (gained.begin(), gained.begin() + (std::ptrdiff_t) limited.size());
                at += wanted;
            }

            limited.clear();
            limiter.finish (limited);
            mender.add (limited.data(), gained.data(), (int) (limited.size() / channels));
            mender.finish();
        }

        return {};
    }
} // namespace

std::optional<double> limitedLoudness (const juce::File& ridden, const RideOutline& outline, int numChannels, double sampleRate, double gainDb, double ceilingDbtp, juce::String& error)
{
    const auto gain = gainFactor (gainDb);
    const auto power = (double) gain * (double) gain;

    std::vector<double> steps (outline.stepEnergies.size());

    for (size_t s = 0; s < steps.size(); ++s)
        steps[s] = outline.stepEnergies[s] * power;

    // The runs are apart, and so are the steps each one mends: they share out over the cores,
    // the longest first, each to the worker with the least so far.
    auto runs = runsToRead (outline, gain, TruePeakLimiter (numChannels, sampleRate, ceilingDbtp), sampleRate);
    std::sort (runs.begin(), runs.end(), [] (const Run& a, const Run& b)
               { return a.end - a.start > b.end - b.start; });
    const auto workers = (size_t) juce::jlimit (1, maxWorkers, (int) std::thread::hardware_concurrency());
    std::vector<std::vector<Run>> shares (workers);
    std::vector<juce::int64> load (workers, 0);

    for (const auto& run : runs)
    {
        const auto least = (size_t) (std::min_element (load.begin(), load.end()) - load.begin());
        shares[least].push_back (run);
        load[least] += run.end - run.start;
    }

    std::vector<juce::String> errors (workers);
    std::vector<std::thread> threads;

    for (size_t w = 1; w < workers; ++w)
        threads.emplace_back ([&, w]
                              { errors[w] = mendRuns (ridden, outline, shares[w], gain, ceilingDbtp, steps); });

    errors[0] = mendRuns (ridden, outline, shares[0], gain, ceilingDbtp, steps);

    for (auto& t : threads)
        t.join();

    for (const auto& e : errors)
        if (e.isNotEmpty())
        {
            error = e;
            return std::nullopt;
        }

    return Bs1770Meter::integratedLufsOfSteps (steps, outline.framesPerStep);
}
} // namespace tolvane::render
