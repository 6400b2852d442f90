// What one LV2 plug-in's run() costs for 64 frames: the plug-in is loaded as a host loads it, its
// ports are connected to buffers of this program's own, and run() is timed. No JACK and no
// scheduling: set beside the cost per cycle in a real host, it tells the plug-in's own work from
// what happens around it.
//   tolvane-lv2-run-cost [--cold] LIBRARY URI BUNDLE PORTS [CONTROL_VALUE ...]
// Warm, run() goes round a tight loop, and the best mean of five rounds is printed. With --cold,
// every cache line and TLB entry the process holds is thrown out before each call, as happens to
// a plug-in whose thread sleeps between a host's periods while other processes run; the median
// call is printed. The gap between the two is what the plug-in's footprint costs.
// PORTS gives each port's kind in index order: a audio in, o audio out, c control, i atom in,
// u atom out. The control values follow in the same order, one per port of any kind.

#include "Lv2BenchHost.h"

#include <sys/mman.h>

#if defined(__x86_64__) || defined(__i386__)
    #include <immintrin.h>
    #define TOLVANE_CAN_EVICT 1
#else
    #define TOLVANE_CAN_EVICT 0
#endif

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace
{
using lv2bench::frames;

/** Throws every resident page of the process's code and data out of the caches (but the
    eviction buffer's), then touches one line in each page of that buffer, so
    the translations the plug-in needs are gone from the TLB too. */
class Evictor final
{
public:
    Evictor()
        : buffer (pages * pageSize, 1)
    {
        std::ifstream maps ("/proc/self/maps");

        for (std::string line; std::getline (maps, line);)
        {
            std::istringstream fields (line);
            std::string range, permissions, offset, device, inode, path;
            fields >> range >> permissions >> offset >> device >> inode >> path;

            // Code and data: libraries, the heap, the stack and anonymous memory. Other files
            // may be mapped past their end, where a flush faults.
            const bool library = path.find (".so") != std::string::npos;
            const bool memory = path.empty() || path == "[heap]" || path == "[stack]";

            if (permissions[0] != 'r' || ! (library || memory))
                continue;

            const auto dash = range.find ('-');
            const auto begin = (uintptr_t) std::stoull (range.substr (0, dash), nullptr, 16);
            const auto end = (uintptr_t) std::stoull (range.substr (dash + 1), nullptr, 16);
            const auto ours = (uintptr_t) buffer.data();

            if (ours >= begin && ours < end)
                continue;

            regions.push_back ({ begin, end });
        }
    }

    void evict()
    {
#if TOLVANE_CAN_EVICT
        std::vector<unsigned char> resident;

        for (const auto& region : regions)
        {
            const auto numPages = (region.second - region.first) / pageSize;
            resident.assign (numPages, 0);

            // Only what is in memory: flushing a page that is not would fault it in.
            if (mincore ((void*) region.first, region.second - region.first, resident.data()) != 0)
                continue;

            for (size_t page = 0; page < numPages; ++page)
                if ((resident[page] & 1) != 0)
                    for (size_t line = 0; line < pageSize; line += 64)
                        _mm_clflush ((const void*) (region.first + page * pageSize + line));
        }

        _mm_mfence();

        for (size_t page = 0; page < pages; ++page)
            sink = sink + buffer[page * pageSize + (page * 64) % pageSize];
#endif
    }

private:
    static constexpr size_t pageSize = 4096;
    static constexpr size_t pages = 8192;
    std::vector<unsigned char> buffer;
    volatile unsigned sink = 0;
    std::vector<std::pair<uintptr_t, uintptr_t>> regions;
};
} // namespace

int main (int argc, char** argv)
{
    const bool cold = argc > 1 && std::strcmp (argv[1], "--cold") == 0;

    if (cold)
    {
        --argc;
        ++argv;
    }

    if (argc < 5)
    {
        std::fprintf (stderr, "usage: tolvane-lv2-run-cost [--cold] LIBRARY URI BUNDLE PORTS [CONTROL_VALUE ...]\n");
        return 2;
    }

    if (cold && ! TOLVANE_CAN_EVICT)
    {
        std::fprintf (stderr, "--cold needs x86\n");
        return 2;
    }

    const char* uri = argv[2];
    const auto* descriptor = lv2bench::loadDescriptor (argv[1], uri);

    if (descriptor == nullptr)
        return 1;

    const lv2bench::Features features;
    LV2_Handle instance = descriptor->instantiate (descriptor, 48000.0, argv[3], features.get());

    if (instance == nullptr)
    {
        std::fprintf (stderr, "%s did not instantiate\n", uri);
        return 1;
    }

    lv2bench::Ports ports (argv[4], lv2bench::controlValues (argc, argv, 5));
    ports.connect (*descriptor, instance);

    if (descriptor->activate != nullptr)
        descriptor->activate (instance);

    const auto feedPorts = [&ports] (int cycle)
    { ports.feed (cycle); };

    double result = 1.0e9;

    if (cold)
    {
        Evictor evictor;
        constexpr int calls = 2000;
        std::vector<double> times;
        times.reserve (calls);

        for (int c = 0; c < calls; ++c)
        {
            feedPorts (c);
            evictor.evict();
            const auto start = std::chrono::steady_clock::now();
            lv2bench::measuredRun (*descriptor, instance, frames);
            times.push_back (std::chrono::duration<double, std::micro> (std::chrono::steady_clock::now() - start).count());
        }

        std::nth_element (times.begin(), times.begin() + calls / 2, times.end());
        result = times[calls / 2];
    }
    else
    {
        for (int round = 0; round < 5; ++round)
        {
            constexpr int cycles = 200000;
            const auto start = std::chrono::steady_clock::now();

            for (int c = 0; c < cycles; ++c)
            {
                feedPorts (c);
                lv2bench::measuredRun (*descriptor, instance, frames);
            }

            const auto microseconds = std::chrono::duration<double, std::micro> (std::chrono::steady_clock::now() - start).count() / cycles;
            result = microseconds < result ? microseconds : result;
        }
    }

    std::printf ("%.3f\n", result);

    if (descriptor->deactivate != nullptr)
        descriptor->deactivate (instance);

    descriptor->cleanup (instance);
    return 0;
}
