// What one LV2 plug-in's run() costs for 64 frames with a warm cache: the plug-in is loaded as a
// host loads it, its ports are connected to buffers of this program's own, and run() is timed in
// a tight loop. No JACK and no scheduling: set beside the cost per cycle in a real host, it tells
// the plug-in's own work from what happens around it.
//   tolvane-lv2-run-cost LIBRARY URI BUNDLE PORTS [CONTROL_VALUE ...]
// PORTS gives each port's kind in index order: a audio in, o audio out, c control, i atom in,
// u atom out. The control values follow in the same order, one per port of any kind.

#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/urid/urid.h>

#include <dlfcn.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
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
} // namespace

int main (int argc, char** argv)
{
    if (argc < 5)
    {
        std::fprintf (stderr, "usage: tolvane-lv2-run-cost LIBRARY URI BUNDLE PORTS [CONTROL_VALUE ...]\n");
        return 2;
    }

    const char* uri = argv[2];
    const std::string kinds = argv[4];
    void* library = dlopen (argv[1], RTLD_NOW | RTLD_LOCAL);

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
        std::fprintf (stderr, "%s is not in %s\n", uri, argv[1]);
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

    LV2_Handle instance = descriptor->instantiate (descriptor, 48000.0, argv[3], features);

    if (instance == nullptr)
    {
        std::fprintf (stderr, "%s did not instantiate\n", uri);
        return 1;
    }

    const auto numPorts = kinds.size();
    std::vector<std::vector<float>> audio (numPorts, std::vector<float> (frames, 0.0f));
    std::vector<float> controls (numPorts, 0.0f);
    std::vector<std::vector<uint8_t>> atoms (numPorts, std::vector<uint8_t> (atomCapacity, 0));

    for (uint32_t p = 0; p < numPorts; ++p)
    {
        if (kinds[p] == 'a' || kinds[p] == 'o')
            descriptor->connect_port (instance, p, audio[p].data());
        else if (kinds[p] == 'c')
            descriptor->connect_port (instance, p, &controls[p]);
        else
            descriptor->connect_port (instance, p, atoms[p].data());

        if (argc > 5 + (int) p)
            controls[p] = (float) std::atof (argv[5 + p]);
    }

    if (descriptor->activate != nullptr)
        descriptor->activate (instance);

    const auto sequenceType = mapUri (nullptr, LV2_ATOM__Sequence);
    double best = 1.0e9;

    for (int round = 0; round < 5; ++round)
    {
        constexpr int cycles = 200000;
        const auto start = std::chrono::steady_clock::now();

        for (int c = 0; c < cycles; ++c)
        {
            for (uint32_t p = 0; p < numPorts; ++p)
            {
                if (kinds[p] == 'a')
                    for (uint32_t s = 0; s < frames; ++s)
                        audio[p][s] = 0.001f * (float) ((s * 7919u + (uint32_t) c) % 200u) - 0.1f;

                // As a host does each cycle: an empty sequence in, the whole buffer offered out.
                auto* sequence = reinterpret_cast<LV2_Atom_Sequence*> (atoms[p].data());

                if (kinds[p] == 'i')
                    *sequence = { { sizeof (LV2_Atom_Sequence_Body), sequenceType }, { 0, 0 } };
                else if (kinds[p] == 'u')
                    sequence->atom = { (uint32_t) (atomCapacity - sizeof (LV2_Atom)), 0 };
            }

            descriptor->run (instance, frames);
        }

        const auto microseconds = std::chrono::duration<double, std::micro> (std::chrono::steady_clock::now() - start).count() / cycles;
        best = microseconds < best ? microseconds : best;
    }

    std::printf ("%.3f\n", best);

    if (descriptor->deactivate != nullptr)
        descriptor->deactivate (instance);

    descriptor->cleanup (instance);
    return 0;
}
