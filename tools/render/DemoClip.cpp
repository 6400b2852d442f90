/*
 * Synthesises a mono, speech-like test clip: passages of syllables at different loudness plus a
 * stretch of silence, voiced by a sawtooth source through two formant resonators. The random
 * choices come from a fixed seed, so every call builds the same samples. Each passage is shaped
 * with tanh and scaled towards its own target RMS on its own. The pitch phase, the resonator state
 * and the random stream carry on from one passage to the next.
 */
#include "DemoClip.h"

#include <cmath>

namespace tolvane::render
{
namespace
{
    struct Passage
    {
        double seconds;
        float levelDb; // RMS of the voiced parts; below -100 means silence
    };

    // The passages add up to 11 s, which at 48 kHz is 528000 samples.
    constexpr Passage passages[] = {
        { 2.5, -22.0f }, // normal
        { 2.5, -40.0f }, // quiet
        { 2.5, -8.0f }, // loud
        { 1.0, -200.0f }, // silence
        { 2.5, -26.0f }, // normal again
    };

    /** Two-pole resonator: a crude vocal-tract formant. */
    struct Resonator
    {
        float b0 = 0, a1 = 0, a2 = 0, y1 = 0, y2 = 0;

        void set (float freq, float bandwidth, float sr)
        {
            // The poles sit at radius r and angle 2π·freq/sr, so a wider bandwidth pulls r away
            // from 1 and broadens the peak; b0 = 1 - r scales the input down as the resonance
            // sharpens.
            const float r = std::exp (-juce::MathConstants<float>::pi * bandwidth / sr);
            a1 = 2.0f * r * std::cos (juce::MathConstants<float>::twoPi * freq / sr);
            a2 = -r * r;
            b0 = 1.0f - r;
        }

        float process (float x)
        {
            const float y = b0 * x + a1 * y1 + a2 * y2;
            y2 = y1;
            y1 = y;
            return y;
        }
    };

    // Formant pairs of a few vowels (F1, F2), cycled per syllable.
    constexpr double maxPeak = 0.89; // -1 dBFS

    constexpr float vowels[][2] = { { 730, 1090 }, { 270, 2290 }, { 530, 1840 }, { 570, 840 }, { 440, 1020 }, { 660, 1720 } };
} // namespace

juce::AudioBuffer<float> DemoClip::make()
{
    const auto sr = (float) sampleRate;
    double totalSeconds = 0.0;

    for (const auto& p : passages)
        totalSeconds += p.seconds;

    juce::AudioBuffer<float> buffer (1, (int) (totalSeconds * sampleRate));
    buffer.clear();
    auto* out = buffer.getWritePointer (0);

    // A fixed seed makes the clip the same on every run.
    juce::Random random (20261212);
    Resonator f1, f2;
    float phase = 0.0f;
    int index = 0;

    for (const auto& passage : passages)
    {
        const int length = (int) (passage.seconds * sampleRate);
        const int start = index;
        std::vector<float> voiced ((size_t) length, 0.0f);
        bool voicedAtAll = false;
        int syllableEnd = 0;
        int syllableLength = 1;
        int syllableStart = 0;
        bool inGap = false;

        for (int i = 0; i < length; ++i)
        {
            // When a syllable ends, a new one begins: one time in five a pause of 80 to 180 ms,
            // otherwise a syllable of 120 to 260 ms (5760 to 12480 samples at 48 kHz) with a newly
            // drawn vowel. The resonators change their coefficients but keep their state.
            if (i >= syllableEnd)
            {
                // Syllables of 120..260 ms, with a short pause now and then.
                inGap = random.nextFloat() < 0.2f;
                syllableStart = i;
                syllableLength = (int) (sr * (inGap ? 0.08f + 0.1f * random.nextFloat() : 0.12f + 0.14f * random.nextFloat()));
                syllableEnd = i + syllableLength;
                const auto& v = vowels[random.nextInt (juce::numElementsInArray (vowels))];
                f1.set (v[0], 90.0f, sr);
                f2.set (v[1], 120.0f, sr);
            }

            const float t = (float) (i - syllableStart) / (float) syllableLength;
            // Half a sine across the syllable, zero at both ends and full in the middle; pauses
            // stay at zero.
            const float envelope = inGap ? 0.0f : std::sin (juce::MathConstants<float>::pi * t);
            // The pitch swings between 95 and 135 Hz at 0.7 Hz, and counting from start + i keeps
            // the swing continuous across passages.
            const float pitch = 115.0f + 20.0f * std::sin (juce::MathConstants<float>::twoPi * 0.7f * (float) (start + i) / sr);
            phase += pitch / sr;

            if (phase >= 1.0f)
                phase -= 1.0f;

            // A sawtooth glottal source with a breath of noise: a speech-like crest factor.
            const float source = 2.0f * phase - 1.0f + 0.05f * (random.nextFloat() - 0.5f);
            const float y = (f1.process (source) + 0.6f * f2.process (source)) * envelope;
            voiced[(size_t) i] = y;

            voicedAtAll = voicedAtAll || ! inGap;
        }

        // A silent passage, or one that drew only pauses, stays as the cleared zeros, which also
        // keeps peak from being zero in the division below.
        if (passage.levelDb > -100.0f && voicedAtAll)
        {
            // Saturate gently: a raw formant synth is far peakier than a voice on a mic.
            float peak = 0.0f;

            for (auto v : voiced)
                peak = std::max (peak, std::abs (v));

            double shapedEnergy = 0.0;

            for (auto& v : voiced)
            {
                // Dividing by the peak before tanh makes the shaping the same at any raw level,
                // with the peak mapped to tanh(3), about 0.995.
                v = std::tanh (3.0f * v / peak);
                shapedEnergy += (double) v * (double) v;
            }

            const auto rms = std::sqrt (shapedEnergy / length);
            // The RMS is taken over the whole passage, pauses included. The target gain is divided
            // by it and capped at 0.89, so no sample goes past about 0.89. The -22 dB passage
            // wants 0.079 and gets it, but the -8 dB passage wants 0.40, and with an RMS near 0.3
            // it would need 1.33, so it is capped and comes out quieter than asked.
            const auto gain = (float) std::min (juce::Decibels::decibelsToGain ((double) passage.levelDb) / rms, maxPeak);

            for (int i = 0; i < length; ++i)
                out[start + i] = voiced[(size_t) i] * gain;
        }

        index += length;
    }

    return buffer;
}
} // namespace tolvane::render
