#include "Bs1770Meter.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <limits>

#if defined(__SSE2__) || defined(__x86_64__)
    #include <xmmintrin.h>
#endif

namespace tolvane::render
{
namespace
{
    // The absolute gate, -70 LUFS, as an energy; blocks below it are not kept.
    const double absoluteGate = std::pow (10.0, (-70.0 + 0.691) / 10.0);
    constexpr double relativeGateFactor = 0.1; // -10 LU, for the integrated loudness
    constexpr double rangeGateFactor = 0.01; // -20 LU, for the loudness range

    double energyToLoudness (double energy)
    {
        return 10.0 * (std::log (energy) / std::log (10.0)) - 0.691;
    }

    /** The gated loudness of the blocks that passed the absolute gate. */
    double gatedLoudness (const std::vector<double>& blocks)
    {
        if (blocks.empty())
            return -std::numeric_limits<double>::infinity();

        double mean = 0.0;

        for (const auto e : blocks)
            mean += e;

        const double threshold = mean / (double) blocks.size() * relativeGateFactor;
        double gated = 0.0;
        size_t count = 0;

        for (const auto e : blocks)
        {
            if (e >= threshold)
            {
                gated += e;
                ++count;
            }
        }

        if (count == 0)
            return -std::numeric_limits<double>::infinity();

        return energyToLoudness (gated / (double) count);
    }

    /** Flushes results that would be denormal to zero while it lives (not inputs), as libebur128
        does while it filters, so that the filters' tails agree to the bit. */
    class FlushToZero final
    {
    public:
#if defined(__SSE2__) || defined(__x86_64__)
        FlushToZero()
            : saved (_mm_getcsr())
        {
            _mm_setcsr (saved | 0x8000);
        }

        ~FlushToZero() { _mm_setcsr (saved); }

    private:
        unsigned int saved;
#endif
    };
} // namespace

Bs1770Meter::Bs1770Meter (int numChannels, double sampleRate)
    : channels (std::max (1, numChannels)), weights ((size_t) channels, 0.0), filters ((size_t) channels), stepEnergy ((size_t) channels, 0.0)
{
    // BS.1770's channel weights in the order of a WAV file's channel mask: left, right and
    // centre count once, the LFE not at all, the surrounds 1.41 times.
    for (int c = 0; c < channels; ++c)
    {
        if (channels == 4)
            weights[(size_t) c] = c < 2 ? 1.0 : 1.41;
        else if (channels == 5)
            weights[(size_t) c] = c < 3 ? 1.0 : 1.41;
        else
            weights[(size_t) c] = c < 3 ? 1.0 : (c == 4 || c == 5 ? 1.41 : 0.0);
    }

    const auto rate = (unsigned long) std::lround (sampleRate);
    framesPerStep = (int64_t) ((rate + 5) / 10);

    // The K-weighting: a high shelf and a high-pass, from their analogue prototypes so that
    // any rate is served, combined into one fourth-order filter.
    double f0 = 1681.974450955533, gain = 3.999843853973347, q = 0.7071752369554196;
    double k = std::tan (M_PI * f0 / (double) rate);
    const double vh = std::pow (10.0, gain / 20.0);
    const double vb = std::pow (vh, 0.4996667741545416);
    const double a0 = 1.0 + k / q + k * k;
    const double pb[3] = { (vh + vb * k / q + k * k) / a0, 2.0 * (k * k - vh) / a0, (vh - vb * k / q + k * k) / a0 };
    const double pa[3] = { 1.0, 2.0 * (k * k - 1.0) / a0, (1.0 - k / q + k * k) / a0 };

    f0 = 38.13547087602444;
    q = 0.5003270373238773;
    k = std::tan (M_PI * f0 / (double) rate);
    const double rb[3] = { 1.0, -2.0, 1.0 };
    const double ra[3] = { 1.0, 2.0 * (k * k - 1.0) / (1.0 + k / q + k * k), (1.0 - k / q + k * k) / (1.0 + k / q + k * k) };

    b = { pb[0] * rb[0], pb[0] * rb[1] + pb[1] * rb[0], pb[0] * rb[2] + pb[1] * rb[1] + pb[2] * rb[0], pb[1] * rb[2] + pb[2] * rb[1], pb[2] * rb[2] };
    a = { pa[0] * ra[0], pa[0] * ra[1] + pa[1] * ra[0], pa[0] * ra[2] + pa[1] * ra[1] + pa[2] * ra[0], pa[1] * ra[2] + pa[2] * ra[1], pa[2] * ra[2] };
}

void Bs1770Meter::add (const float* interleaved, int numFrames)
{
    const FlushToZero flushToZero;

    while (numFrames > 0)
    {
        const auto frames = (int) std::min<int64_t> (numFrames, framesPerStep - framesInStep);

        // Stereo: both channels' filters in one loop. Each is a chain of dependent steps that
        // leaves the processor mostly waiting; side by side, the two fill each other's waits.
        if (channels == 2 && weights[0] != 0.0 && weights[1] != 0.0)
        {
            auto [l1, l2, l3, l4] = filters[0];
            auto [r1, r2, r3, r4] = filters[1];
            double sumL = 0.0, sumR = 0.0;

            for (int i = 0; i < frames; ++i)
            {
                const double l0 = (double) interleaved[2 * i] - a[1] * l1 - a[2] * l2 - a[3] * l3 - a[4] * l4;
                const double r0 = (double) interleaved[2 * i + 1] - a[1] * r1 - a[2] * r2 - a[3] * r3 - a[4] * r4;
                const double yl = b[0] * l0 + b[1] * l1 + b[2] * l2 + b[3] * l3 + b[4] * l4;
                const double yr = b[0] * r0 + b[1] * r1 + b[2] * r2 + b[3] * r3 + b[4] * r4;
                sumL += yl * yl;
                sumR += yr * yr;
                l4 = l3;
                l3 = l2;
                l2 = l1;
                l1 = l0;
                r4 = r3;
                r3 = r2;
                r2 = r1;
                r1 = r0;
            }

            filters[0] = { l1, l2, l3, l4 };
            filters[1] = { r1, r2, r3, r4 };
            stepEnergy[0] += sumL;
            stepEnergy[1] += sumR;
        }
        else
        {
            for (int c = 0; c < channels; ++c)
            {
                if (weights[(size_t) c] == 0.0)
                    continue;

                // The filter's state in registers, and its arithmetic in libebur128's order.
                auto [v1, v2, v3, v4] = filters[(size_t) c];
                double sum = 0.0;
                const float* x = interleaved + c;

                for (int i = 0; i < frames; ++i)
                {
                    const double v0 = (double) x[i * channels] - a[1] * v1 - a[2] * v2 - a[3] * v3 - a[4] * v4;
                    const double y = b[0] * v0 + b[1] * v1 + b[2] * v2 + b[3] * v3 + b[4] * v4;
                    sum += y * y;
                    v4 = v3;
                    v3 = v2;
                    v2 = v1;
                    v1 = v0;
                }

                filters[(size_t) c] = { v1, v2, v3, v4 };
                stepEnergy[(size_t) c] += sum;
            }
        }

        interleaved += (size_t) frames * (size_t) channels;
        numFrames -= frames;
        framesInStep += frames;

        if (framesInStep == framesPerStep)
            endOfStep();
    }
}

void Bs1770Meter::endOfStep()
{
    double weighted = 0.0;

    for (int c = 0; c < channels; ++c)
    {
        weighted += weights[(size_t) c] * stepEnergy[(size_t) c];
        stepEnergy[(size_t) c] = 0.0;
    }

    recentSteps[(size_t) (stepsDone % maxSteps)] = weighted;

    if (keepingSteps)
    {
        everyStep.push_back (weighted);
        everyStepStart.insert (everyStepStart.end(), filters.begin(), filters.end());
    }

    ++stepsDone;
    framesInStep = 0;

    // A gating block of 400 ms ends at every step from the fourth on.
    if (stepsDone >= 4)
        if (const auto energy = windowEnergy (4); energy >= absoluteGate)
            blocks.push_back (energy);

    // A short-term block of 3 s at 3 s, and every second after.
    if (stepsDone >= maxSteps && (stepsDone - maxSteps) % 10 == 0)
        if (const auto energy = windowEnergy (maxSteps); energy >= absoluteGate)
            shortTermBlocks.push_back (energy);
}

double Bs1770Meter::windowEnergy (int steps) const
{
    double sum = 0.0;

    for (int s = 1; s <= steps; ++s)
        sum += recentSteps[(size_t) ((stepsDone - s) % maxSteps)];

    return sum / (double) (framesPerStep * steps);
}

void Bs1770Meter::keepSteps()
{
    assert (framesInStep == 0);
    keepingSteps = true;
    everyStepStart.insert (everyStepStart.end(), filters.begin(), filters.end());
}

void Bs1770Meter::continueFrom (const FilterState* states, double scale)
{
    assert (framesInStep == 0);

    for (size_t c = 0; c < filters.size(); ++c)
        filters[c] = { states[c].v1 * scale, states[c].v2 * scale, states[c].v3 * scale, states[c].v4 * scale };
}

double Bs1770Meter::integratedLufs() const
{
    return gatedLoudness (blocks);
}

double Bs1770Meter::integratedLufsOfSteps (const std::vector<double>& steps, int64_t framesPerStep)
{
    std::vector<double> passed;

    // Summed newest first, as windowEnergy() sums them.
    for (size_t end = 4; end <= steps.size(); ++end)
    {
        double sum = 0.0;

        for (size_t s = 1; s <= 4; ++s)
            sum += steps[end - s];

        if (const auto energy = sum / (double) (framesPerStep * 4); energy >= absoluteGate)
            passed.push_back (energy);
    }

    return gatedLoudness (passed);
}

double Bs1770Meter::rangeLu() const
{
    if (shortTermBlocks.empty())
        return 0.0;

    auto sorted = shortTermBlocks;
    std::sort (sorted.begin(), sorted.end());
    double power = 0.0;

    for (const auto e : sorted)
        power += e;

    const double threshold = power / (double) sorted.size() * rangeGateFactor;
    const auto first = std::lower_bound (sorted.begin(), sorted.end(), threshold);
    const auto size = (size_t) (sorted.end() - first);

    if (size == 0)
        return 0.0;

    const double high = first[(std::ptrdiff_t) ((double) (size - 1) * 0.95 + 0.5)];
    const double low = first[(std::ptrdiff_t) ((double) (size - 1) * 0.1 + 0.5)];
    return energyToLoudness (high) - energyToLoudness (low);
}
} // namespace tolvane::render
