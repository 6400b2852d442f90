// The LV2 plug-in as a bare host drives it: the library loaded with dlopen, ports connected to
// buffers of the test's own, in every way LV2 allows a host to connect them.

#include "Lv2BenchHost.h"

#include <lv2/midi/midi.h>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <vector>

namespace
{
constexpr uint32_t audioIn[] = { 0, 1 }, audioOut[] = { 2, 3 };
constexpr uint32_t atomIn = 4, atomOut = 5, firstControl = 6, numPorts = 14;
constexpr uint32_t blockFrames = 64;
constexpr size_t atomCapacity = 4096;

/** How the host gives the plug-in its audio buffers. */
enum class Buffers
{
    separate, // four buffers of their own
    inPlace, // each output in its own channel's input buffer
    crossed // the left output in the right input's buffer, the right output in the left's
};

/** One instance, with the host's buffers. */
class BareInstance
{
public:
    BareInstance (const LV2_Descriptor& d, Buffers b)
        : descriptor (d), buffers (b)
    {
        handle = descriptor.instantiate (&descriptor, 48000.0, TOLVANE_LV2_BUNDLE, features.get());

        if (handle == nullptr)
            return;

        // latency (an output), freeWheeling, enabled, power, target, speed, range, output
        controls = { 0.0f, 0.0f, 1.0f, 1.0f, -14.0f, 80.0f, 12.0f, 0.0f };

        for (uint32_t c = 0; c < 2; ++c)
        {
            descriptor.connect_port (handle, audioIn[c], inputBuffer (c));
            descriptor.connect_port (handle, audioOut[c], outputBuffer (c));
        }

        descriptor.connect_port (handle, atomIn, atomInput.data());
        descriptor.connect_port (handle, atomOut, atomOutput.data());

        for (uint32_t p = firstControl; p < numPorts; ++p)
            descriptor.connect_port (handle, p, &controls[p - firstControl]);

        if (descriptor.activate != nullptr)
            descriptor.activate (handle);

        clearInputEvents();
    }

    ~BareInstance()
    {
        if (handle == nullptr)
            return;

        if (descriptor.deactivate != nullptr)
            descriptor.deactivate (handle);

        descriptor.cleanup (handle);
    }

    bool isValid() const noexcept { return handle != nullptr; }

    /** One block: the input written where the host keeps it, run(), the output read back. */
    std::array<std::vector<float>, 2> run (const std::array<std::vector<float>, 2>& input)
    {
        for (uint32_t c = 0; c < 2; ++c)
            std::copy (input[c].begin(), input[c].end(), inputBuffer (c));

        offerOutputSpace (atomCapacity - sizeof (LV2_Atom));
        descriptor.run (handle, blockFrames);

        std::array<std::vector<float>, 2> output;

        for (uint32_t c = 0; c < 2; ++c)
            output[c].assign (outputBuffer (c), outputBuffer (c) + blockFrames);

        clearInputEvents();
        return output;
    }

    /** A MIDI note-on in the next block's input sequence. */
    void sendNoteOn()
    {
        auto* sequence = reinterpret_cast<LV2_Atom_Sequence*> (atomInput.data());
        auto* event = reinterpret_cast<LV2_Atom_Event*> (sequence + 1);
        event->time.frames = 0;
        event->body = { 3, lv2bench::mapUri (nullptr, LV2_MIDI__MidiEvent) };
        const uint8_t noteOn[] = { 0x90, 60, 100 };
        std::memcpy (event + 1, noteOn, sizeof (noteOn));
        sequence->atom.size = (uint32_t) (sizeof (LV2_Atom_Sequence_Body) + sizeof (LV2_Atom_Event) + 8);
    }

    /** The host's offer for the next block's output events: this many bytes after the header. */
    void offerOutputSpace (uint32_t bytes)
    {
        std::fill (atomOutput.begin(), atomOutput.end(), (uint8_t) 0xee);
        reinterpret_cast<LV2_Atom*> (atomOutput.data())->size = bytes;
    }

    void runSilence()
    {
        std::fill (inputBuffer (0), inputBuffer (0) + blockFrames, 0.0f);
        std::fill (inputBuffer (1), inputBuffer (1) + blockFrames, 0.0f);
        descriptor.run (handle, blockFrames);
    }

    const LV2_Atom_Sequence& outputSequence() const { return *reinterpret_cast<const LV2_Atom_Sequence*> (atomOutput.data()); }
    const std::vector<uint8_t>& outputBytes() const { return atomOutput; }

private:
    float* inputBuffer (uint32_t channel) { return audio[channel].data(); }

    float* outputBuffer (uint32_t channel)
    {
        switch (buffers)
        {
            case Buffers::inPlace:
                return audio[channel].data();
            case Buffers::crossed:
                return audio[1 - channel].data();
            case Buffers::separate:
                break;
        }

        return audio[2 + channel].data();
    }

    void clearInputEvents()
    {
        *reinterpret_cast<LV2_Atom_Sequence*> (atomInput.data()) = { { sizeof (LV2_Atom_Sequence_Body), lv2bench::mapUri (nullptr, LV2_ATOM__Sequence) }, { 0, 0 } };
    }

    const LV2_Descriptor& descriptor;
    const Buffers buffers;
    const lv2bench::Features features;
    LV2_Handle handle = nullptr;
    std::array<std::vector<float>, 4> audio { std::vector<float> (blockFrames), std::vector<float> (blockFrames), std::vector<float> (blockFrames), std::vector<float> (blockFrames) };
    std::vector<uint8_t> atomInput = std::vector<uint8_t> (atomCapacity), atomOutput = std::vector<uint8_t> (atomCapacity);
    std::array<float, numPorts - firstControl> controls {};
};

const LV2_Descriptor* tolvane()
{
    static const auto* descriptor = lv2bench::loadDescriptor (TOLVANE_LV2_LIBRARY, TOLVANE_LV2_URI);
    return descriptor;
}

/** Block b of a quiet stereo input whose channels differ, so that the rider has gain to add
    and a channel taken for the other shows. */
std::array<std::vector<float>, 2> inputBlock (int b)
{
    std::array<std::vector<float>, 2> block { std::vector<float> (blockFrames), std::vector<float> (blockFrames) };

    for (uint32_t s = 0; s < blockFrames; ++s)
    {
        const double t = (double) (b * (int) blockFrames + (int) s) / 48000.0;
        block[0][s] = (float) (0.03 * std::sin (2.0 * M_PI * 220.0 * t));
        block[1][s] = (float) (0.01 * std::sin (2.0 * M_PI * 330.0 * t + 1.0));
    }

    return block;
}

std::vector<std::array<std::vector<float>, 2>> ride (Buffers buffers, int blocks)
{
    BareInstance instance (*tolvane(), buffers);
    EXPECT_TRUE (instance.isValid());
    std::vector<std::array<std::vector<float>, 2>> outputs;

    for (int b = 0; b < blocks && instance.isValid(); ++b)
        outputs.push_back (instance.run (inputBlock (b)));

    return outputs;
}
} // namespace

// Every way a host may share buffers between inputs and outputs gives the same samples, the
// crossed one (an input's buffer given as the other channel's output) included.
TEST (Lv2BareHost, TheOutputIsTheSameWhateverBuffersTheHostShares)
{
    ASSERT_NE (tolvane(), nullptr);
    constexpr int blocks = 400; // about half a second: the rider moves well off 0 dB
    const auto reference = ride (Buffers::separate, blocks);
    ASSERT_EQ (reference.size(), (size_t) blocks);

    // The ride did something: by the end the output is louder than the input, on both channels.
    const auto lastInput = inputBlock (blocks - 1);

    for (size_t c = 0; c < 2; ++c)
        EXPECT_GT (std::abs (reference.back()[c][10]), 1.2f * std::abs (lastInput[c][10])) << "channel " << c;

    for (const auto buffers : { Buffers::inPlace, Buffers::crossed })
    {
        const auto outputs = ride (buffers, blocks);
        ASSERT_EQ (outputs.size(), reference.size());

        for (size_t b = 0; b < outputs.size(); ++b)
            for (size_t c = 0; c < 2; ++c)
                ASSERT_EQ (outputs[b][c], reference[b][c]) << "buffers " << (int) buffers << ", block " << b << ", channel " << c;
    }
}

// A plug-in that takes no MIDI passes none on: its output sequence stays empty, whatever
// arrives on its input port.
TEST (Lv2BareHost, MidiOnTheInputPortIsNotEchoed)
{
    ASSERT_NE (tolvane(), nullptr);
    BareInstance instance (*tolvane(), Buffers::separate);
    ASSERT_TRUE (instance.isValid());

    for (int b = 0; b < 3; ++b)
    {
        instance.sendNoteOn();
        instance.run (inputBlock (b));

        EXPECT_EQ (instance.outputSequence().atom.type, lv2bench::mapUri (nullptr, LV2_ATOM__Sequence));
        EXPECT_EQ (instance.outputSequence().atom.size, sizeof (LV2_Atom_Sequence_Body)) << "block " << b;
        EXPECT_EQ (instance.outputSequence().body.unit, 0u);
        EXPECT_EQ (instance.outputSequence().body.pad, 0u);
    }
}

// Where the host offers too little room for even an empty sequence, nothing is written.
TEST (Lv2BareHost, NoRoomForTheOutputSequenceLeavesTheBufferAlone)
{
    ASSERT_NE (tolvane(), nullptr);
    BareInstance instance (*tolvane(), Buffers::separate);
    ASSERT_TRUE (instance.isValid());

    instance.offerOutputSpace ((uint32_t) sizeof (LV2_Atom_Sequence) - 1);
    const auto before = instance.outputBytes();
    instance.runSilence();
    EXPECT_EQ (instance.outputBytes(), before);
}
