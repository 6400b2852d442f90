// The LV2 plug-in as a bare host drives it: the library loaded with dlopen, ports connected to
// buffers of the test's own, in every way LV2 allows a host to connect them.

#include "Lv2BenchHost.h"

#include <lv2/midi/midi.h>
#include <lv2/state/state.h>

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

/** What a host offers at instantiate: a usual host's features, a maximum block length given
    as an 8-byte atom:Int (as Audacity 3.2 gives it), or nothing at all (lv2apply, ecasound). */
enum class Offer
{
    usual,
    wideInteger,
    nothing
};

/** The features of an offer, for as long as an instance lives. */
class OfferedFeatures
{
public:
    explicit OfferedFeatures (Offer offer)
    {
        if (offer == Offer::nothing)
            list[0] = nullptr;
        else if (offer == Offer::wideInteger)
            options[0] = { LV2_OPTIONS_INSTANCE, 0, lv2bench::mapUri (nullptr, LV2_BUF_SIZE__maxBlockLength), sizeof (int64_t), lv2bench::mapUri (nullptr, LV2_ATOM__Int), &wideMaxBlock };
    }

    const LV2_Feature* const* get() const { return list; }

private:
    LV2_URID_Map map { nullptr, lv2bench::mapUri };
    int32_t maxBlock = (int32_t) blockFrames;
    int64_t wideMaxBlock = blockFrames;
    LV2_Options_Option options[2] = { { LV2_OPTIONS_INSTANCE, 0, lv2bench::mapUri (nullptr, LV2_BUF_SIZE__maxBlockLength), sizeof (int32_t), lv2bench::mapUri (nullptr, LV2_ATOM__Int), &maxBlock },
                                      { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr } };
    LV2_Feature mapFeature { LV2_URID__map, &map };
    LV2_Feature optionsFeature { LV2_OPTIONS__options, options };
    LV2_Feature boundedFeature { LV2_BUF_SIZE__boundedBlockLength, nullptr };
    const LV2_Feature* list[4] = { &mapFeature, &optionsFeature, &boundedFeature, nullptr };
};

/** One instance, with the host's buffers. */
class BareInstance
{
public:
    BareInstance (const LV2_Descriptor& d, Buffers b, Offer offer = Offer::usual)
        : descriptor (d), buffers (b), features (offer)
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

        // A host without a URID map has no atoms to give: it leaves the atom ports unconnected.
        if (offer != Offer::nothing)
        {
            descriptor.connect_port (handle, atomIn, atomInput.data());
            descriptor.connect_port (handle, atomOut, atomOutput.data());
        }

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

    /** A control port's value, from the next block on (index: from the first control). */
    void setControl (uint32_t index, float value) { controls[index] = value; }

    /** What the plug-in saves, property by property. */
    struct SavedProperty
    {
        uint32_t key, type, flags;
        std::vector<uint8_t> value;
    };

    std::vector<SavedProperty> saveState() const
    {
        std::vector<SavedProperty> saved;
        const auto store = [] (LV2_State_Handle h, uint32_t key, const void* value, size_t size, uint32_t type, uint32_t flags) -> LV2_State_Status
        {
            const auto* bytes = static_cast<const uint8_t*> (value);
            static_cast<std::vector<SavedProperty>*> (h)->push_back ({ key, type, flags, std::vector<uint8_t> (bytes, bytes + size) });
            return LV2_STATE_SUCCESS;
        };

        if (const auto* state = stateInterface())
            state->save (handle, store, &saved, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, features.get());

        return saved;
    }

    void restoreState (const std::vector<SavedProperty>& saved)
    {
        const auto retrieve = [] (LV2_State_Handle h, uint32_t key, size_t* size, uint32_t* type, uint32_t* flags) -> const void*
        {
            for (const auto& p : *static_cast<const std::vector<SavedProperty>*> (h))
                if (p.key == key)
                {
                    *size = p.value.size();
                    *type = p.type;
                    *flags = p.flags;
                    return p.value.data();
                }

            return nullptr;
        };

        if (const auto* state = stateInterface())
            state->restore (handle, retrieve, const_cast<std::vector<SavedProperty>*> (&saved), 0, features.get());
    }

    const LV2_Atom_Sequence& outputSequence() const { return *reinterpret_cast<const LV2_Atom_Sequence*> (atomOutput.data()); }
    const std::vector<uint8_t>& outputBytes() const { return atomOutput; }

private:
    const LV2_State_Interface* stateInterface() const
    {
        return descriptor.extension_data != nullptr ? static_cast<const LV2_State_Interface*> (descriptor.extension_data (LV2_STATE__interface)) : nullptr;
    }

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
    const OfferedFeatures features;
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

std::vector<std::array<std::vector<float>, 2>> ride (Buffers buffers, int blocks, Offer offer = Offer::usual)
{
    BareInstance instance (*tolvane(), buffers, offer);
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

// A maximum block length as an 8-byte atom:Int (Audacity 3.2 keeps it in a size_t), and a host
// that offers no feature at all, no URID map, no options and no atom buffers (lv2apply,
// ecasound): each is instantiated, and rides exactly as a usual host's instance does.
TEST (Lv2BareHost, WhateverAHostOffersTheRideIsTheSame)
{
    ASSERT_NE (tolvane(), nullptr);
    constexpr int blocks = 200;
    const auto reference = ride (Buffers::separate, blocks);
    ASSERT_EQ (reference.size(), (size_t) blocks);

    for (const auto offer : { Offer::wideInteger, Offer::nothing })
    {
        const auto outputs = ride (Buffers::separate, blocks, offer);
        ASSERT_EQ (outputs.size(), reference.size()) << "offer " << (int) offer << " was not instantiated";

        for (size_t b = 0; b < outputs.size(); ++b)
            for (size_t c = 0; c < 2; ++c)
                ASSERT_EQ (outputs[b][c], reference[b][c]) << "offer " << (int) offer << ", block " << b << ", channel " << c;
    }
}

// Without a maximum block length the plug-in prepares for 4096 frames: a longer run is ridden
// in pieces, to the same samples as the same audio in short blocks.
TEST (Lv2BareHost, ARunLongerThanThePluginPreparedForIsRiddenInPieces)
{
    ASSERT_NE (tolvane(), nullptr);
    constexpr uint32_t frames = 10000;
    std::array<std::vector<float>, 4> audio;

    for (auto& channel : audio)
        channel.assign (frames, 0.0f);

    for (uint32_t s = 0; s < frames; ++s)
    {
        const auto block = inputBlock ((int) (s / blockFrames));
        audio[0][s] = block[0][s % blockFrames];
        audio[1][s] = block[1][s % blockFrames];
    }

    const OfferedFeatures none (Offer::nothing);
    const auto& d = *tolvane();
    auto* handle = d.instantiate (&d, 48000.0, TOLVANE_LV2_BUNDLE, none.get());
    ASSERT_NE (handle, nullptr);
    std::array<float, numPorts - firstControl> controls { 0.0f, 0.0f, 1.0f, 1.0f, -14.0f, 80.0f, 12.0f, 0.0f };

    for (uint32_t c = 0; c < 2; ++c)
    {
        d.connect_port (handle, audioIn[c], audio[c].data());
        d.connect_port (handle, audioOut[c], audio[2 + c].data());
    }

    for (uint32_t p = firstControl; p < numPorts; ++p)
        d.connect_port (handle, p, &controls[p - firstControl]);

    d.activate (handle);
    d.run (handle, frames);
    d.deactivate (handle);
    d.cleanup (handle);

    const auto reference = ride (Buffers::separate, (int) ((frames + blockFrames - 1) / blockFrames));

    for (uint32_t s = 0; s < frames; ++s)
        for (size_t c = 0; c < 2; ++c)
            ASSERT_EQ (audio[2 + c][s], reference[s / blockFrames][c][s % blockFrames]) << "frame " << s << ", channel " << c;
}

// A state the host restores (a paste, a duplicate, a session loaded) changes parameters inside
// the plug-in; their values reach the host through the control ports, and nothing goes out on
// the atom port as a patch:Set of a property the plug-in never declared, which Ardour warned of.
TEST (Lv2BareHost, ARestoredStateSendsNoParameterMessages)
{
    ASSERT_NE (tolvane(), nullptr);
    BareInstance source (*tolvane(), Buffers::separate);
    ASSERT_TRUE (source.isValid());

    // target, speed, range and output away from the defaults the other instance starts at
    source.setControl (4, -20.0f);
    source.setControl (5, 30.0f);
    source.setControl (6, 4.0f);
    source.setControl (7, -3.0f);

    for (int b = 0; b < 4; ++b)
        source.run (inputBlock (b));

    const auto saved = source.saveState();
    ASSERT_FALSE (saved.empty());

    BareInstance copy (*tolvane(), Buffers::separate);
    ASSERT_TRUE (copy.isValid());
    copy.run (inputBlock (0));
    copy.restoreState (saved);

    for (int b = 1; b < 4; ++b)
    {
        copy.run (inputBlock (b));
        EXPECT_EQ (copy.outputSequence().atom.size, sizeof (LV2_Atom_Sequence_Body)) << "block " << b << ": events went out";
    }

    // The state did take: the copy now saves what the source did.
    const auto resaved = copy.saveState();
    ASSERT_EQ (resaved.size(), saved.size());

    for (size_t i = 0; i < saved.size(); ++i)
        EXPECT_EQ (resaved[i].value, saved[i].value) << "property " << i;
}
