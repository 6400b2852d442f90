// Prints the CPU seconds that libebur128 alone takes to measure integrated loudness and loudness
// range of each file given, reading excluded: what the renderer's analysis is held against.

#include <ebur128.h>
#include <sndfile.h>

#include <cstdio>
#include <ctime>
#include <vector>

namespace
{
// CPU time the whole process has used, so time spent asleep or in other processes is not counted;
// seconds and nanoseconds are folded into one double.
double cpuSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_PROCESS_CPUTIME_ID, &t);
    return (double) t.tv_sec + 1.0e-9 * (double) t.tv_nsec;
}
} // namespace

int main (int argc, char* argv[])
{
    double total = 0.0;

    for (int f = 1; f < argc; ++f)
    {
        SF_INFO info {};
        auto* file = sf_open (argv[f], SFM_READ, &info);

        if (file == nullptr)
        {
            std::fprintf (stderr, "cannot read %s\n", argv[f]);
            return 1;
        }

        auto* state = ebur128_init ((unsigned int) info.channels, (unsigned long) info.samplerate, EBUR128_MODE_I | EBUR128_MODE_LRA);
        std::vector<float> chunk ((size_t) 65536 * (size_t) info.channels);
        double lufs = 0.0, lu = 0.0;

        // Up to 65536 interleaved frames a pass. Only the add call is inside the timer, so the
        // time libsndfile spends decoding stays out of the total.
        for (sf_count_t n; (n = sf_readf_float (file, chunk.data(), 65536)) > 0;)
        {
            const double before = cpuSeconds();
            ebur128_add_frames_float (state, chunk.data(), (size_t) n);
            total += cpuSeconds() - before;
        }

        // The final gating and integration is timed as well, into the same running total.
        const double before = cpuSeconds();
        ebur128_loudness_global (state, &lufs);
        ebur128_loudness_range (state, &lu);
        total += cpuSeconds() - before;

        ebur128_destroy (&state);
        sf_close (file);
        std::fprintf (stderr, "%s: %.1f LUFS, %.1f LU\n", argv[f], lufs, lu);
    }

    // Just the number on stdout, with the per-file loudness on stderr, so a script can read the
    // result alone.
    std::printf ("%.3f\n", total);
    return 0;
}
