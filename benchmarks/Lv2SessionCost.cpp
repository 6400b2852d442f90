// What one LV2 plug-in costs in a session: N instances of it in one process, each with ports of
// its own, run round-robin in 64-frame cycles as a host runs a session's tracks. Between one
// instance's turns the others' work passes through the caches, as it does in a host.
//   tolvane-lv2-session-cost INSTANCES CYCLES LIBRARY URI BUNDLE PORTS [CONTROL_VALUE ...]
// Prints the median and the 99th percentile of one run() in microseconds, over every instance
// and cycle after the first tenth (the warm-up). PORTS and the control values are as for
// tolvane-lv2-run-cost: a audio in, o audio out, c control, i atom in, u atom out.
// Under valgrind --tool=cachegrind, the difference between two cycle counts gives the
// instructions and the simulated cache misses of one run() in such a session. Under valgrind
// --tool=lackey --trace-mem=yes, each run() of the last cycle lies between two stores to the
// trace mark, whose address is printed on stderr: what one run() touches, line by line.

#include "Lv2BenchHost.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace
{
using lv2bench::frames;

/** One instance with the buffers its ports are connected to. */
struct Instance
{
    Instance (const std::string& kinds, const std::vector<float>& controls)
        : ports (kinds, controls) {}

    LV2_Handle handle = nullptr;
    lv2bench::Ports ports;
};
} // namespace

int main (int argc, char** argv)
{
    if (argc < 7)
    {
        std::fprintf (stderr, "usage: tolvane-lv2-session-cost INSTANCES CYCLES LIBRARY URI BUNDLE PORTS [CONTROL_VALUE ...]\n");
        return 2;
    }

    const int numInstances = std::max (1, std::atoi (argv[1]));
    const int cycles = std::max (10, std::atoi (argv[2]));
    const char* uri = argv[4];
    const auto* descriptor = lv2bench::loadDescriptor (argv[3], uri);

    if (descriptor == nullptr)
        return 1;

    const lv2bench::Features features;
    const auto controls = lv2bench::controlValues (argc, argv, 7);
    std::vector<std::unique_ptr<Instance>> instances;

    for (int n = 0; n < numInstances; ++n)
    {
        auto instance = std::make_unique<Instance> (argv[6], controls);
        instance->handle = descriptor->instantiate (descriptor, 48000.0, argv[5], features.get());

        if (instance->handle == nullptr)
        {
            std::fprintf (stderr, "%s did not instantiate\n", uri);
            return 1;
        }

        instance->ports.connect (*descriptor, instance->handle);

        if (descriptor->activate != nullptr)
            descriptor->activate (instance->handle);

        instances.push_back (std::move (instance));
    }

    lv2bench::describeForTrace (*descriptor);
    std::vector<double> times;
    times.reserve ((size_t) cycles * (size_t) numInstances);

    for (int cycle = 0; cycle < cycles; ++cycle)
    {
        for (auto& instance : instances)
        {
            instance->ports.feed (cycle);
            const bool last = cycle == cycles - 1;
            const auto start = std::chrono::steady_clock::now();

            if (last)
                lv2bench::traceMark = 1;

            lv2bench::measuredRun (*descriptor, instance->handle, frames);

            if (last)
                lv2bench::traceMark = 2;

            const auto took = std::chrono::duration<double, std::micro> (std::chrono::steady_clock::now() - start).count();

            if (cycle >= cycles / 10)
                times.push_back (took);
        }
    }

    std::sort (times.begin(), times.end());
    std::printf ("%.3f %.3f\n", times[times.size() / 2], times[std::min (times.size() - 1, times.size() * 99 / 100)]);

    for (auto& instance : instances)
    {
        if (descriptor->deactivate != nullptr)
            descriptor->deactivate (instance->handle);

        descriptor->cleanup (instance->handle);
    }

    return 0;
}
