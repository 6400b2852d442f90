#pragma once

// What the LV2 cost tools share: loading a plug-in as a host does, with urid:map, options
// (a 64-frame maximum block) and bounded block length, and the buffers its ports are connected
// to, fed each cycle as a host feeds them. PORTS gives each port's kind in index order: a audio
// in, o audio out, c control, i atom in, u atom out; the control values follow in the same order,
// one per port of any kind.

#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/urid/urid.h>

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace lv2bench
{
constexpr uint32_t frames = 64;
constexpr size_t atomCapacity = 16384;

inline LV2_URID mapUri (LV2_URID_Map_Handle, const char* uri)
{
    static std::map<std::string, LV2_URID> urids;
    const auto found = urids.find (uri);

    if (found != urids.end())
        return found->second;

    const auto id = (LV2_URID) urids.size() + 1;
    urids[uri] = id;
    return id;
}

/** The plug-in's descriptor from its library, or nullptr after saying why on stderr. */
inline const LV2_Descriptor* loadDescriptor (const char* libraryPath, const char* uri)
{
    void* library = dlopen (libraryPath, RTLD_NOW | RTLD_LOCAL);

    if (library == nullptr)
    {
        std::fprintf (stderr, "%s\n", dlerror());
        return nullptr;
    }

    const auto descriptorFunction = (LV2_Descriptor_Function) dlsym (library, "lv2_descriptor");
    const LV2_Descriptor* descriptor = nullptr;

    for (uint32_t i = 0; descriptorFunction != nullptr && (descriptor = descriptorFunction (i)) != nullptr; ++i)
        if (std::strcmp (descriptor->URI, uri) == 0)
            return descriptor;

    std::fprintf (stderr, "%s is not in %s\n", uri, libraryPath);
    return nullptr;
}

/** The features a host offers, for instantiate. */
class Features
{
public:
    Features()
        : options { { LV2_OPTIONS_INSTANCE, 0, mapUri (nullptr, LV2_BUF_SIZE__maxBlockLength), sizeof (int32_t), mapUri (nullptr, LV2_ATOM__Int), &maxBlock },
                    { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr } }
    {
    }

    const LV2_Feature* const* get() const { return list; }

private:
    LV2_URID_Map map { nullptr, mapUri };
    int32_t maxBlock = (int32_t) frames;
    LV2_Options_Option options[2];
    LV2_Feature mapFeature { LV2_URID__map, &map };
    LV2_Feature optionsFeature { LV2_OPTIONS__options, options };
    LV2_Feature boundedFeature { LV2_BUF_SIZE__boundedBlockLength, nullptr };
    const LV2_Feature* list[4] = { &mapFeature, &optionsFeature, &boundedFeature, nullptr };
};

/** One instance's port buffers. */
class Ports
{
public:
    Ports (const std::string& portKinds, const std::vector<float>& controlValues)
        : kinds (portKinds), audio (kinds.size(), std::vector<float> (frames, 0.0f)), controls (kinds.size(), 0.0f), atoms (kinds.size(), std::vector<uint8_t> (atomCapacity, 0))
    {
        for (size_t p = 0; p < kinds.size() && p < controlValues.size(); ++p)
            controls[p] = controlValues[p];
    }

    void connect (const LV2_Descriptor& descriptor, LV2_Handle instance)
    {
        for (uint32_t p = 0; p < kinds.size(); ++p)
        {
            if (kinds[p] == 'a' || kinds[p] == 'o')
                descriptor.connect_port (instance, p, audio[p].data());
            else if (kinds[p] == 'c')
                descriptor.connect_port (instance, p, &controls[p]);
            else
                descriptor.connect_port (instance, p, atoms[p].data());
        }
    }

    /** As a host does each cycle: new input, an empty sequence in, the whole buffer offered out. */
    void feed (int cycle)
    {
        for (uint32_t p = 0; p < kinds.size(); ++p)
        {
            if (kinds[p] == 'a')
                for (uint32_t s = 0; s < frames; ++s)
                    audio[p][s] = 0.001f * (float) ((s * 7919u + (uint32_t) cycle) % 200u) - 0.1f;

            auto* sequence = reinterpret_cast<LV2_Atom_Sequence*> (atoms[p].data());

            if (kinds[p] == 'i')
                *sequence = { { sizeof (LV2_Atom_Sequence_Body), sequenceType }, { 0, 0 } };
            else if (kinds[p] == 'u')
                sequence->atom = { (uint32_t) (atomCapacity - sizeof (LV2_Atom)), 0 };
        }
    }

private:
    std::string kinds;
    LV2_URID sequenceType = mapUri (nullptr, LV2_ATOM__Sequence);
    std::vector<std::vector<float>> audio;
    std::vector<float> controls;
    std::vector<std::vector<uint8_t>> atoms;
};

/** Written just before (1) and after (2) each run() that a memory trace should look at, so that
    valgrind's lackey shows where one run() begins and ends. */
inline volatile int traceMark = 0;

/** run() through one function that profilers can name (callgrind --toggle-collect). */
[[gnu::noinline]] inline void measuredRun (const LV2_Descriptor& descriptor, LV2_Handle instance, uint32_t numFrames)
{
    descriptor.run (instance, numFrames);
}

/** With TOLVANE_LV2_TRACE set, tells a memory trace where the marks and the plug-in's library
    are, and prints the process's mappings, so that addresses can be named. */
inline void describeForTrace (const LV2_Descriptor& descriptor)
{
    if (std::getenv ("TOLVANE_LV2_TRACE") == nullptr)
        return;

    Dl_info info {};

    if (dladdr (reinterpret_cast<const void*> (descriptor.run), &info) != 0)
        std::fprintf (stderr, "trace-mark %p library %p %s\n", (const void*) &traceMark, info.dli_fbase, info.dli_fname);

    if (auto* maps = std::fopen ("/proc/self/maps", "r"))
    {
        char line[512];

        while (std::fgets (line, sizeof (line), maps) != nullptr)
            std::fprintf (stderr, "trace-map %s", line);

        std::fclose (maps);
    }
}

/** The control values given on the command line from argument `first` on. */
inline std::vector<float> controlValues (int argc, char** argv, int first)
{
    std::vector<float> values;

    for (int i = first; i < argc; ++i)
        values.push_back ((float) std::atof (argv[i]));

    return values;
}
} // namespace lv2bench
