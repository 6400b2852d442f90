// What one LV2 plug-in costs in a session: N instances of it in one process, each with ports of
// its own, run round-robin in 64-frame cycles as a host runs a session's tracks. Between one
// instance's turns the others' work passes through the caches, as it does in a host.
//   tolvane-lv2-session-cost INSTANCES CYCLES LIBRARY URI BUNDLE PORTS [CONTROL_VALUE ...]
// Prints the median and the 99th percentile of one run() in microseconds, over every instance
// and cycle after the first tenth (the warm-up). PORTS and the control values are as for
// tolvane-lv2-run-cost: a audio in, o audio out, c control, i atom in, u atom out.
// Under valgrind --tool=cachegrind, the difference between two cycle counts gives the
// instructions and the simulated cache misses of one run() in such a session.

#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/urid/urid.h>

#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr uint32_t frames = 64;
constexpr size_t atomCapacity = 16384;

std::map<std::string, LV2_URID> urids;

LV2_URID mapUri (LV2_URID_Map_Handle, const char* uri)
{
    const auto found = urids.find (uri);

    if (found != urids.end())
        return found->second;

    const auto id = (LV2_URID) urids.size() + 1;
    urids[uri] = id;
    return id;
}

/** One instance with the buffers its ports are connected to. */
struct Instance
{
    LV2_Handle handle = nullptr;
    std::vector<std::vector<float>> audio;
    std::vector<float> controls;
    std::vector<std::vector<uint8_t>> atoms;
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
    const std::string kinds = argv[6];
    void* library = dlopen (argv[3], RTLD_NOW | RTLD_LOCAL);

    if (library == nullptr)
    {
        std::fprintf (stderr, "%s\n", dlerror());
        return 1;
    }

    const auto descriptorFunction = (LV2_Descriptor_Function) dlsym (library, "lv2_descriptor");
    const LV2_Descriptor* descriptor = nullptr;

    for (uint32_t i = 0; descriptorFunction != nullptr && (descriptor = descriptorFunction (i)) != nullptr; ++i)
        if (std::strcmp (descriptor->URI, uri) == 0)
            break;

    if (descriptor == nullptr)
    {
        std::fprintf (stderr, "%s is not in %s\n", uri, argv[3]);
        return 1;
    }

    LV2_URID_Map map { nullptr, mapUri };
    int32_t maxBlock = (int32_t) frames;
    LV2_Options_Option options[] = {
        { LV2_OPTIONS_INSTANCE, 0, mapUri (nullptr, LV2_BUF_SIZE__maxBlockLength), sizeof (int32_t), mapUri (nullptr, LV2_ATOM__Int), &maxBlock },
        { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr }
    };
    LV2_Feature mapFeature { LV2_URID__map, &map };
    LV2_Feature optionsFeature { LV2_OPTIONS__options, options };
    LV2_Feature boundedFeature { LV2_BUF_SIZE__boundedBlockLength, nullptr };
    const LV2_Feature* features[] = { &mapFeature, &optionsFeature, &boundedFeature, nullptr };

    const auto numPorts = kinds.size();
    std::vector<std::unique_ptr<Instance>> instances;

    for (int n = 0; n < numInstances; ++n)
    {
        auto instance = std::make_unique<Instance>();
        instance->handle = descriptor->instantiate (descriptor, 48000.0, argv[5], features);

        if (instance->handle == nullptr)
        {
            std::fprintf (stderr, "%s did not instantiate\n", uri);
            return 1;
        }

        instance->audio.assign (numPorts, std::vector<float> (frames, 0.0f));
        instance->controls.assign (numPorts, 0.0f);
        instance->atoms.assign (numPorts, std::vector<uint8_t> (atomCapacity, 0));

        for (uint32_t p = 0; p < numPorts; ++p)
        {
            if (kinds[p] == 'a' || kinds[p] == 'o')
                descriptor->connect_port (instance->handle, p, instance->audio[p].data());
            else if (kinds[p] == 'c')
                descriptor->connect_port (instance->handle, p, &instance->controls[p]);
            else
                descriptor->connect_port (instance->handle, p, instance->atoms[p].data());

            if (argc > 7 + (int) p)
                instance->controls[p] = (float) std::atof (argv[7 + p]);
        }

        if (descriptor->activate != nullptr)
            descriptor->activate (instance->handle);

        instances.push_back (std::move (instance));
    }

    const auto sequenceType = mapUri (nullptr, LV2_ATOM__Sequence);
    std::vector<double> times;
    times.reserve ((size_t) cycles * (size_t) numInstances);

    for (int cycle = 0; cycle < cycles; ++cycle)
    {
        for (auto& instance : instances)
        {
            // As a host does for each plug-in each cycle: new input, an empty sequence in, the
            // whole buffer offered out.
            for (uint32_t p = 0; p < numPorts; ++p)
            {
                if (kinds[p] == 'a')
                    for (uint32_t s = 0; s < frames; ++s)
                        instance->audio[p][s] = 0.001f * (float) ((s * 7919u + (uint32_t) cycle) % 200u) - 0.1f;

                auto* sequence = reinterpret_cast<LV2_Atom_Sequence*> (instance->atoms[p].data());

                if (kinds[p] == 'i')
                    *sequence = { { sizeof (LV2_Atom_Sequence_Body), sequenceType }, { 0, 0 } };
                else if (kinds[p] == 'u')
                    sequence->atom = { (uint32_t) (atomCapacity - sizeof (LV2_Atom)), 0 };
            }

            const auto start = std::chrono::steady_clock::now();
            descriptor->run (instance->handle, frames);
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
