// tolvane-jack-loop: plays a WAV file into a JACK client's inputs and records its outputs, both
// from memory inside the process callbacks, so no period is ever dropped to a disk thread. The
// server is put in freewheel mode for the run, which makes it wait for every client each cycle.
//
// usage: tolvane-jack-loop INPUT.wav OUTPUT.wav FEED_PORT... -- TAKE_PORT...
//
// OUTPUT holds what came back from the first frame fed onwards (the length of INPUT plus a tail
// of a few periods), on the server's own frame timeline; any host latency shows as a lag.

#include "SoundFile.h"

#include <jack/jack.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

namespace
{
// The recording runs this many periods past the end of the input, to catch what the host returns
// late: a 48000-frame file at a 256-frame period gives 48000 + 8 × 256 = 50048 frames.
constexpr int tailPeriods = 8;

// State shared by the main thread and the two clients' process callbacks. The flags and counters
// are atomics because each is written on one thread and read on another, and both buffers are
// sized before either client is activated.
struct Loop
{
    jack_client_t* feedClient = nullptr;
    jack_client_t* takeClient = nullptr;
    std::vector<jack_port_t*> feedPorts, takePorts;

    juce::AudioBuffer<float> input, output;
    // go is set by the main thread once the server is freewheeling and settled. started marks that
    // the feed callback has fixed startFrame, the server frame at which the input's first sample
    // went out and the zero of the output timeline.
    std::atomic<bool> go { false }, started { false };
    std::atomic<jack_nframes_t> startFrame { 0 };
    // taken is one past the last output frame recorded. takeCycles counts every take callback,
    // recorded or not, so the main thread can wait a number of cycles.
    std::atomic<int> taken { 0 };
    std::atomic<int> takeCycles { 0 };
    std::atomic<bool> freewheeling { false };

    static void freewheel (int starting, void* arg) { static_cast<Loop*> (arg)->freewheeling.store (starting != 0); }

    // Until go it writes silence. Its first cycle after go records that cycle's frame time as the
    // start, and each cycle then copies input from the frames elapsed since then, with zeros past
    // the end. Port ch takes file channel ch or the last one, so a mono file feeds every port.
    static int feed (jack_nframes_t frames, void* arg)
    {
        auto& self = *static_cast<Loop*> (arg);
        const auto now = jack_last_frame_time (self.feedClient);

        if (! self.go.load())
        {
            for (auto* port : self.feedPorts)
                juce::FloatVectorOperations::clear (static_cast<float*> (jack_port_get_buffer (port, frames)), (int) frames);

            return 0;
        }

        if (! self.started.load())
        {
            self.startFrame.store (now);
            self.started.store (true);
        }

        const auto offset = (int) (now - self.startFrame.load());

        for (size_t ch = 0; ch < self.feedPorts.size(); ++ch)
        {
            auto* out = static_cast<float*> (jack_port_get_buffer (self.feedPorts[ch], frames));
            const int source = juce::jmin ((int) ch, self.input.getNumChannels() - 1);

            for (jack_nframes_t i = 0; i < frames; ++i)
            {
                const int index = offset + (int) i;
                out[i] = index < self.input.getNumSamples() ? self.input.getSample (source, index) : 0.0f;
            }
        }

        return 0;
    }

    // Records what comes back at the same offset from startFrame, so any host latency appears as a
    // lag in the output; frames beyond the output length are dropped.
    static int take (jack_nframes_t frames, void* arg)
    {
        auto& self = *static_cast<Loop*> (arg);
        self.takeCycles.fetch_add (1);

        if (! self.started.load())
            return 0;

        const auto offset = (int) (jack_last_frame_time (self.takeClient) - self.startFrame.load());

        if (offset < 0)
            return 0;

        for (size_t ch = 0; ch < self.takePorts.size(); ++ch)
        {
            const auto* in = static_cast<const float*> (jack_port_get_buffer (self.takePorts[ch], frames));

            for (jack_nframes_t i = 0; i < frames; ++i)
                if (offset + (int) i < self.output.getNumSamples())
                    self.output.setSample ((int) ch, offset + (int) i, in[i]);
        }

        // This is stored even when the cycle ran past the output's end, so it can exceed length
        // and end the main thread's wait.
        self.taken.store (offset + (int) frames);
        return 0;
    }
};

jack_client_t* openClient (const char* name)
{
    jack_status_t status {};
    // JackNoStartServer makes this fail instead of starting a server of its own.
    auto* client = jack_client_open (name, JackNoStartServer, &status);

    if (client == nullptr)
        std::fprintf (stderr, "cannot reach a JACK server (status 0x%x)\n", (unsigned) status);

    return client;
}

bool connect (jack_client_t* client, const char* from, const char* to)
{
    // A host that is still settling its graph can refuse a connection for a moment.
    int result = 0;

    // Up to 50 attempts 100 ms apart, about five seconds in all; EEXIST means the ports are
    // already connected, which counts as success.
    for (int attempt = 0; attempt < 50; ++attempt)
    {
        result = jack_connect (client, from, to);

        if (result == 0 || result == EEXIST)
            return true;

        std::this_thread::sleep_for (std::chrono::milliseconds (100));
    }

    std::fprintf (stderr, "cannot connect %s to %s (%d)\n", from, to, result);
    return false;
}
} // namespace

int main (int argc, char** argv)
{
    std::vector<std::string> feedTargets, takeSources;
    bool afterSeparator = false;

    // Ports start after the two file names: those before "--" are fed, and those after are
    // recorded.
    for (int i = 3; i < argc; ++i)
    {
        if (std::string (argv[i]) == "--")
            afterSeparator = true;
        else
            (afterSeparator ? takeSources : feedTargets).push_back (argv[i]);
    }

    if (argc < 4 || feedTargets.empty() || takeSources.empty())
    {
        std::fprintf (stderr, "usage: tolvane-jack-loop INPUT.wav OUTPUT.wav FEED_PORT... -- TAKE_PORT...\n");
        return 2;
    }

    auto loaded = tolvane::render::loadAudio (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));

    if (loaded.error.isNotEmpty())
    {
        std::fprintf (stderr, "%s\n", loaded.error.toRawUTF8());
        return 1;
    }

    Loop loop;
    loop.input = std::move (loaded.buffer);
    loop.feedClient = openClient ("tolvane-feed");
    loop.takeClient = openClient ("tolvane-take");

    if (loop.feedClient == nullptr || loop.takeClient == nullptr)
        return 1;

    const auto rate = jack_get_sample_rate (loop.feedClient);

    // No resampling is done, so the file's rate must equal the server's.
    if ((double) rate != loaded.sampleRate)
    {
        std::fprintf (stderr, "the server runs at %u Hz but the file is at %g Hz\n", rate, loaded.sampleRate);
        return 1;
    }

    const int period = (int) jack_get_buffer_size (loop.feedClient);
    const int length = loop.input.getNumSamples() + tailPeriods * period;
    // One output channel per recorded port, cleared so that frames which never come back stay
    // silent.
    loop.output.setSize ((int) takeSources.size(), length);
    loop.output.clear();

    for (size_t i = 0; i < feedTargets.size(); ++i)
        loop.feedPorts.push_back (jack_port_register (loop.feedClient, ("out_" + std::to_string (i + 1)).c_str(), JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0));

    for (size_t i = 0; i < takeSources.size(); ++i)
        loop.takePorts.push_back (jack_port_register (loop.takeClient, ("in_" + std::to_string (i + 1)).c_str(), JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0));

    jack_set_process_callback (loop.feedClient, Loop::feed, &loop);
    jack_set_process_callback (loop.takeClient, Loop::take, &loop);
    jack_set_freewheel_callback (loop.takeClient, Loop::freewheel, &loop);

    // Connect first, start feeding after: the host sees silence until the whole graph is in place.
    if (jack_activate (loop.takeClient) != 0)
        return 1;

    for (size_t i = 0; i < takeSources.size(); ++i)
        if (! connect (loop.takeClient, takeSources[i].c_str(), jack_port_name (loop.takePorts[i])))
            return 1;

    // Freewheel is switched on before the feed client is active, so the host makes the switch
    // while nothing is fed to it.
    jack_set_freewheel (loop.takeClient, 1);

    if (jack_activate (loop.feedClient) != 0)
        return 1;

    for (size_t i = 0; i < feedTargets.size(); ++i)
        if (! connect (loop.feedClient, jack_port_name (loop.feedPorts[i]), feedTargets[i].c_str()))
            return 1;

    // Hosts switch their plug-ins to offline processing when freewheeling starts, and some
    // plug-in wrappers prepare again on that switch: feeding starts once every client has seen it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes (5);

    while (! loop.freewheeling.load() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for (std::chrono::milliseconds (5));

    std::this_thread::sleep_for (std::chrono::milliseconds (200));

    // After the 200 ms pause, this waits until 32 more take cycles have run, so the graph has
    // turned in freewheel mode before input starts.
    for (const int cycles = loop.takeCycles.load(); loop.takeCycles.load() < cycles + 32 && std::chrono::steady_clock::now() < deadline;)
        std::this_thread::sleep_for (std::chrono::milliseconds (5));

    loop.go.store (true);

    // Waits for the whole input plus its tail to come back, or for the five-minute deadline shared
    // with the waits above.
    while (loop.taken.load() < length && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for (std::chrono::milliseconds (5));

    // Freewheel is switched off before the clients go, so the server returns to real-time running.
    jack_set_freewheel (loop.takeClient, 0);
    jack_deactivate (loop.feedClient);
    jack_deactivate (loop.takeClient);
    jack_client_close (loop.feedClient);
    jack_client_close (loop.takeClient);

    // Read after both clients are closed, when no callback can still change it.
    if (loop.taken.load() < length)
    {
        std::fprintf (stderr, "timed out: %d of %d frames came back\n", loop.taken.load(), length);
        return 1;
    }

    const auto error = tolvane::render::writeWav (juce::File::getCurrentWorkingDirectory().getChildFile (argv[2]), loop.output, loaded.sampleRate);

    if (error.isNotEmpty())
    {
        std::fprintf (stderr, "%s\n", error.toRawUTF8());
        return 1;
    }

    std::printf ("%d frames through JACK in periods of %d at %u Hz\n", loop.input.getNumSamples(), period, rate);
    return 0;
}
