// The built VST3 and LV2 bundles as a host sees them, loaded through the framework's own hosting
// code: what the wrappers declare, audio at every rate and block size under automation from the
// host side, state through the wrapper, the host's bypass and silence.

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <memory>
#include <string>

namespace juce
{
// The platform's message pump; the framework's own modal loop helpers are compiled out.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace
{
struct Format
{
    const char* name;
    const char* bundle;
};

void PrintTo (const Format& f, std::ostream* os) { *os << f.name; }

const Format formats[] = { { "VST3", TOLVANE_VST3_BUNDLE }, { "LV2", TOLVANE_LV2_BUNDLE } };

struct Expected
{
    const char* name;
    float start, end, defaultValue;
    const char* defaultText; // what the editor's readout shows, and a VST3 host with it
    const char* unit;
};

// The five parameters as a host lists them, in plain units.
const Expected parameters[] = {
    { "Power", 0.0f, 1.0f, 1.0f, "On", "" },
    { "Target", -24.0f, -6.0f, -14.0f, "-14.0 dB", "dB" },
    { "Speed", 0.0f, 100.0f, 52.0f, "140 ms", "ms" },
    { "Range", 1.0f, 18.0f, 8.0f, "8.0 dB", "dB" },
    { "Output", -12.0f, 12.0f, 0.0f, "0.0 dB", "dB" },
};

class Host
{
public:
    explicit Host (const Format& f)
    {
        juce::OwnedArray<juce::PluginDescription> found;

        if (juce::String (f.name) == "VST3")
        {
            format = std::make_unique<juce::VST3PluginFormat>();
            format->findAllTypesForFile (found, f.bundle);
        }
        else
        {
            // LV2 plug-ins are found by URI among the bundles of a search path.
            format = std::make_unique<juce::LV2PluginFormat>();
            format->searchPathsForPlugins (juce::FileSearchPath (juce::File (f.bundle).getParentDirectory().getFullPathName()), true, false);
            format->findAllTypesForFile (found, TOLVANE_LV2_URI);
        }

        if (! found.isEmpty())
            description = *found.getFirst();
    }

    std::unique_ptr<juce::AudioPluginInstance> create (double rate = 48000.0, int block = 512) const
    {
        juce::String error;
        auto instance = format->createInstanceFromDescription (description, rate, block, error);
        EXPECT_NE (instance, nullptr) << error;
        return instance;
    }

    juce::PluginDescription description;

private:
    std::unique_ptr<juce::AudioPluginFormat> format;
};

juce::AudioProcessorParameter* parameterNamed (juce::AudioPluginInstance& plugin, const juce::String& name)
{
    for (auto* p : plugin.getParameters())
        if (p->getName (64) == name)
            return p;

    return nullptr;
}

float normalised (const Expected& e, float plain) { return (plain - e.start) / (e.end - e.start); }

/** The plug-in's own parameter values, read from the state it gives the host: the XML inside,
    which an LV2 state carries as the framework's base-64 text. */
juce::NamedValueSet parametersInState (juce::AudioPluginInstance& plugin)
{
    // Read as text, whatever binary framing (a VST3 state's header) stands around the XML.
    const auto asText = [] (const juce::MemoryBlock& block)
    {
        std::string bytes (static_cast<const char*> (block.getData()), block.getSize());
        std::replace (bytes.begin(), bytes.end(), '\0', ' ');
        return juce::String (bytes);
    };

    juce::MemoryBlock state;
    plugin.getStateInformation (state);
    auto text = asText (state);

    // Hosts wrap it: the framework's VST3 host in XML of its own, an LV2 host in a Turtle string.
    if (! text.contains ("<PARAMETERS"))
    {
        for (const auto& token : juce::StringArray::fromTokens (text, "\"<>", ""))
        {
            juce::MemoryBlock decoded;

            if (decoded.fromBase64Encoding (token) && asText (decoded).contains ("<PARAMETERS"))
            {
                text = asText (decoded);
                break;
            }
        }
    }

    juce::NamedValueSet values;
    const auto xml = juce::parseXML (text.fromFirstOccurrenceOf ("<?xml", true, false).upToLastOccurrenceOf ("</PARAMETERS>", true, false));

    if (xml != nullptr)
        for (auto* param : xml->getChildWithTagNameIterator ("PARAM"))
            values.set (param->getStringAttribute ("id"), param->getDoubleAttribute ("value"));

    return values;
}

juce::AudioProcessor::BusesLayout layoutOf (const juce::AudioChannelSet& set)
{
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);
    return layout;
}

/** A VST3 plug-in takes a new layout only while it is inactive, so it is released first. */
bool prepare (juce::AudioPluginInstance& plugin, double rate, int block, int channels)
{
    plugin.releaseResources();

    if (! plugin.setBusesLayout (layoutOf (channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo())))
        return false;

    plugin.setRateAndBufferSizeDetails (rate, block);
    plugin.prepareToPlay (rate, block);
    return true;
}

void fillNoise (juce::AudioBuffer<float>& buffer, juce::Random& random, float level)
{
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (ch, i, level * (2.0f * random.nextFloat() - 1.0f));
}

/** Half a second of silent blocks, with the messages of both sides handled in between. */
void processAndPumpMessages (juce::AudioPluginInstance& plugin, juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    for (int i = 0; i < 50; ++i)
    {
        buffer.clear();
        plugin.processBlock (buffer, midi);
        const auto end = juce::Time::getMillisecondCounter() + 10;

        while (juce::Time::getMillisecondCounter() < end)
            if (! juce::dispatchNextMessageOnSystemQueue (true))
                juce::Thread::sleep (1);
    }
}

class Wrapper : public ::testing::TestWithParam<Format>
{
protected:
    bool offersMono() const { return juce::String (GetParam().name) == "VST3"; }

    Host host { GetParam() };
    juce::MidiBuffer midi;
};

TEST_P (Wrapper, DeclaresWhatAHostExpects)
{
    const auto& d = host.description;
    EXPECT_EQ (d.name, "Tolvane");
    EXPECT_EQ (d.manufacturerName, "Quendal Audio");
    EXPECT_FALSE (d.isInstrument);
    EXPECT_EQ (d.numInputChannels, 2);
    EXPECT_EQ (d.numOutputChannels, 2);

    auto plugin = host.create();
    ASSERT_NE (plugin, nullptr);
    EXPECT_EQ (plugin->getLatencySamples(), 0);

    for (const auto& e : parameters)
    {
        auto* p = parameterNamed (*plugin, e.name);
        ASSERT_NE (p, nullptr) << e.name;
        EXPECT_NEAR (p->getDefaultValue(), normalised (e, e.defaultValue), 1e-4f) << e.name;
        EXPECT_NEAR (p->getValue(), normalised (e, e.defaultValue), 1e-4f) << e.name;
        EXPECT_TRUE (p->isAutomatable()) << e.name;

        // A VST3 host shows the editor's texts and units and reads typed text as the editor
        // does. An LV2 host formats the port's value itself, from the port's unit.
        if (juce::String (GetParam().name) == "VST3")
        {
            EXPECT_EQ (p->getText (p->getValue(), 128), e.defaultText) << e.name;
            EXPECT_EQ (p->getLabel(), e.unit) << e.name;
            EXPECT_NEAR (p->getValueForText (e.defaultText), normalised (e, e.defaultValue), 1e-4f) << e.name;
        }
    }

    if (juce::String (GetParam().name) == "VST3")
    {
        auto* speed = parameterNamed (*plugin, "Speed");
        EXPECT_EQ (speed->getText (normalised (parameters[2], 56.0f), 128), "150 ms");
        EXPECT_NEAR (speed->getValueForText ("150 ms"), normalised (parameters[2], 56.0f), 1e-4f);
    }

    // VST3 offers both layouts the plug-in accepts. JUCE's LV2 wrapper declares a fixed stereo
    // pair of ports, so an LV2 host has stereo only.
    EXPECT_TRUE (prepare (*plugin, 48000.0, 512, 2));
    EXPECT_EQ (prepare (*plugin, 48000.0, 512, 1), offersMono());
    EXPECT_TRUE (prepare (*plugin, 48000.0, 512, 2));

    plugin->releaseResources();
    EXPECT_FALSE (plugin->setBusesLayout (layoutOf (juce::AudioChannelSet::create5point1())));
    EXPECT_EQ (plugin->getBusesLayout(), layoutOf (juce::AudioChannelSet::stereo()));
}

TEST_P (Wrapper, EveryRateAndBlockUnderHostAutomationGivesCleanOutput)
{
    auto plugin = host.create();
    ASSERT_NE (plugin, nullptr);
    juce::Random random (7);

    for (const double rate : { 44100.0, 48000.0, 88200.0, 96000.0, 8000.0, 192000.0 })
        for (const int block : { 1, 17, 64, 512, 4096 })
            for (const int channels : { 1, 2 })
            {
                if (channels == 1 && ! offersMono())
                    continue;

                SCOPED_TRACE (juce::String (rate) + " Hz, block " + juce::String (block) + ", " + juce::String (channels) + " ch");
                ASSERT_TRUE (prepare (*plugin, rate, block, channels));
                ASSERT_TRUE (prepare (*plugin, rate, block, channels)); // prepared twice, as hosts do

                juce::AudioBuffer<float> buffer (channels, block);
                float loudest = 0.0f;
                const int total = juce::jmax (block * 4, (int) (rate * 0.25));

                for (int done = 0, sinceAutomation = 0; done < total; done += block)
                {
                    // The host moves all five parameters every 32 samples (or every block, when
                    // blocks are longer).
                    if ((sinceAutomation += block) >= 32)
                    {
                        sinceAutomation = 0;

                        for (const auto& e : parameters)
                            parameterNamed (*plugin, e.name)->setValueNotifyingHost (random.nextFloat());
                    }

                    const float level = std::pow (10.0f, (-60.0f + 60.0f * random.nextFloat()) / 20.0f);
                    fillNoise (buffer, random, level);
                    plugin->processBlock (buffer, midi);
                    loudest = juce::jmax (loudest, buffer.getMagnitude (0, block));

                    for (int ch = 0; ch < channels; ++ch)
                        for (int i = 0; i < block; ++i)
                        {
                            const float s = buffer.getSample (ch, i);
                            ASSERT_TRUE (std::isfinite (s)) << "sample " << done + i;
                            ASSERT_FALSE (std::fpclassify (s) == FP_SUBNORMAL) << "sample " << done + i;
                        }
                }

                EXPECT_GT (loudest, 0.0f); // audio really went through
            }
}

TEST_P (Wrapper, StateComesBackThroughTheWrapper)
{
    juce::Random random (11);

    for (int round = 0; round < 10; ++round)
    {
        auto first = host.create();
        ASSERT_NE (first, nullptr);
        std::vector<float> values;

        // The framework's LV2 host makes a new instance in prepareToPlay, from a state that holds
        // its control ports as they were before any process call: it is prepared first.
        ASSERT_TRUE (prepare (*first, 48000.0, 64, 2));

        for (const auto& e : parameters)
        {
            // Power is a switch: a host sends it 0 or 1.
            auto* p = parameterNamed (*first, e.name);
            p->setValueNotifyingHost (juce::String (e.name) == "Power" ? (float) random.nextInt (2) : random.nextFloat());
            values.push_back (e.start + p->getValue() * (e.end - e.start));
        }

        // LV2 passes parameter changes to the plug-in inside its process call.
        juce::AudioBuffer<float> buffer (2, 64);
        buffer.clear();
        first->processBlock (buffer, midi);

        juce::MemoryBlock saved;
        first->getStateInformation (saved);
        ASSERT_GT (saved.getSize(), 0u);

        auto second = host.create();
        ASSERT_NE (second, nullptr);
        ASSERT_TRUE (prepare (*second, 48000.0, 64, 2));
        second->setStateInformation (saved.getData(), (int) saved.getSize());
        second->processBlock (buffer, midi);

        const auto held = parametersInState (*second);

        for (size_t i = 0; i < values.size(); ++i)
        {
            const auto& e = parameters[i];
            const auto id = juce::String (e.name).toLowerCase();
            EXPECT_TRUE (held.contains (id)) << e.name;
            EXPECT_NEAR ((float) held.getWithDefault (id, 1.0e9), values[i], 0.01f) << e.name << ", round " << round;

            // An LV2 host keeps restored port values to itself (the framework's does not show
            // them as its parameters); a VST3 host hears them from the plug-in.
            if (juce::String (GetParam().name) == "VST3")
            {
                const float plain = e.start + parameterNamed (*second, e.name)->getValue() * (e.end - e.start);
                EXPECT_NEAR (plain, values[i], 0.01f) << e.name << ", round " << round;
            }
        }

        juce::MemoryBlock again;
        second->getStateInformation (again);
        EXPECT_EQ (again, saved) << "round " << round;
    }
}

// A host's editor runs on a thread the plug-in's framework copy does not yet call its own, so
// the panel learns the parameters late; nothing it does then may write them back.
TEST_P (Wrapper, OpeningTheEditorChangesNoParameter)
{
    auto plugin = host.create();
    ASSERT_NE (plugin, nullptr);
    ASSERT_TRUE (prepare (*plugin, 48000.0, 64, 2));
    juce::AudioBuffer<float> buffer (2, 64);

    for (const bool powerOn : { true, false })
    {
        SCOPED_TRACE (powerOn ? "power on" : "power off");
        parameterNamed (*plugin, "Power")->setValueNotifyingHost (powerOn ? 1.0f : 0.0f);
        parameterNamed (*plugin, "Target")->setValueNotifyingHost (normalised (parameters[1], -20.0f));
        processAndPumpMessages (*plugin, buffer, midi);

        std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        processAndPumpMessages (*plugin, buffer, midi);

        // The host switches Power over while the editor is open, and back.
        for (const bool hostPower : { ! powerOn, powerOn })
        {
            parameterNamed (*plugin, "Power")->setValueNotifyingHost (hostPower ? 1.0f : 0.0f);
            processAndPumpMessages (*plugin, buffer, midi);
            EXPECT_EQ (parameterNamed (*plugin, "Power")->getValue(), hostPower ? 1.0f : 0.0f);
        }

        editor.reset();
        processAndPumpMessages (*plugin, buffer, midi);

        EXPECT_EQ (parameterNamed (*plugin, "Power")->getValue(), powerOn ? 1.0f : 0.0f);
        EXPECT_NEAR (parameterNamed (*plugin, "Target")->getValue(), normalised (parameters[1], -20.0f), 1.0e-4f);
    }
}

// A state the host restores while the editor is open: the host's own controls must then show
// the restored values (through the editor's port writes, in LV2), not what they held before.
TEST_P (Wrapper, WithTheEditorOpenTheHostSeesARestoredState)
{
    const float restored[] = { 0.0f, -20.0f, 80.0f, 12.0f, 2.0f }; // in the order of parameters[]
    juce::AudioBuffer<float> buffer (2, 64);
    juce::MemoryBlock saved;

    {
        auto first = host.create();
        ASSERT_NE (first, nullptr);
        ASSERT_TRUE (prepare (*first, 48000.0, 64, 2));

        for (size_t i = 0; i < std::size (parameters); ++i)
            parameterNamed (*first, parameters[i].name)->setValueNotifyingHost (normalised (parameters[i], restored[i]));

        processAndPumpMessages (*first, buffer, midi);
        first->getStateInformation (saved);
    }

    // An LV2 host's state carries its port values too; without them it is the plug-in's own
    // state alone, as when the editor loads a preset: the ports then hold the old values.
    if (juce::String (GetParam().name) == "LV2")
    {
        const auto text = saved.toString();
        const auto ports = text.indexOf ("lv2:port ["), end = text.indexOf ("state:state");
        ASSERT_TRUE (ports > 0 && end > ports);
        const auto withoutPorts = text.substring (0, ports) + text.substring (end);
        saved = juce::MemoryBlock (withoutPorts.toRawUTF8(), withoutPorts.getNumBytesAsUTF8());
    }

    auto second = host.create();
    ASSERT_NE (second, nullptr);
    ASSERT_TRUE (prepare (*second, 48000.0, 64, 2));
    std::unique_ptr<juce::AudioProcessorEditor> editor (second->createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    processAndPumpMessages (*second, buffer, midi);

    second->setStateInformation (saved.getData(), (int) saved.getSize());
    processAndPumpMessages (*second, buffer, midi);

    for (size_t i = 0; i < std::size (parameters); ++i)
    {
        const auto& e = parameters[i];
        EXPECT_NEAR (e.start + parameterNamed (*second, e.name)->getValue() * (e.end - e.start), restored[i], 0.01f) << e.name;
    }

    editor.reset();
}

TEST_P (Wrapper, SilenceInGivesSilenceOutWithPowerOnAndOff)
{
    auto plugin = host.create();
    ASSERT_NE (plugin, nullptr);

    for (const float power : { 1.0f, 0.0f })
    {
        parameterNamed (*plugin, "Power")->setValueNotifyingHost (power);
        parameterNamed (*plugin, "Output")->setValueNotifyingHost (1.0f);
        ASSERT_TRUE (prepare (*plugin, 48000.0, 512, 2));

        for (int block = 0; block < 200; ++block)
        {
            juce::AudioBuffer<float> buffer (2, 512);
            buffer.clear();
            plugin->processBlock (buffer, midi);
            ASSERT_EQ (buffer.getMagnitude (0, 512), 0.0f) << "power " << power << ", block " << block;
        }
    }
}

TEST_P (Wrapper, TheHostsBypassIsClickFree)
{
    auto plugin = host.create();
    ASSERT_NE (plugin, nullptr);
    auto* bypass = plugin->getBypassParameter();

    if (bypass == nullptr)
        GTEST_SKIP() << GetParam().name << " offers the host no bypass parameter";

    // A low tone, whose own step from sample to sample is small, ridden well away from 0 dB.
    const double rate = 48000.0;
    const int block = 256;
    ASSERT_TRUE (prepare (*plugin, rate, block, 2));
    parameterNamed (*plugin, "Speed")->setValueNotifyingHost (0.0f);

    float signalStep = 0.0f, outputStep = 0.0f, previousIn = 0.0f, previousOut = 0.0f;
    juce::AudioBuffer<float> buffer (2, block);

    for (int b = 0, n = 0; b < 600; ++b)
    {
        bypass->setValueNotifyingHost ((b / 120) % 2 == 1 ? 1.0f : 0.0f); // toggled every 640 ms

        for (int i = 0; i < block; ++i, ++n)
        {
            const float s = 0.02f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 80.0 * n / rate);
            buffer.setSample (0, i, s);
            buffer.setSample (1, i, s);

            if (n > 0)
                signalStep = juce::jmax (signalStep, std::abs (s - previousIn));

            previousIn = s;
        }

        const auto dry = buffer;
        plugin->processBlock (buffer, midi);

        if (b % 120 == 119) // the end of a stretch: the fade is long over
        {
            const bool bypassed = (b / 120) % 2 == 1;
            float difference = 0.0f;

            for (int i = 0; i < block; ++i)
                difference = juce::jmax (difference, std::abs (buffer.getSample (0, i) - dry.getSample (0, i)));

            if (bypassed)
                EXPECT_EQ (difference, 0.0f) << "block " << b << ": the host's bypass passes the dry signal";
            else
                EXPECT_GT (difference, 0.001f) << "block " << b << ": the rider is at work again";
        }

        for (int i = 0; i < block; ++i)
        {
            if (b > 0 || i > 0)
                outputStep = juce::jmax (outputStep, std::abs (buffer.getSample (0, i) - previousOut));

            previousOut = buffer.getSample (0, i);
        }
    }

    // The ridden tone is louder by at most the Range (8 dB), so its own steps grow by as much; a
    // jump between the dry and the ridden tone would be far larger.
    EXPECT_GT (outputStep, signalStep * 1.5f); // the rider really did lift the tone
    EXPECT_LE (outputStep, signalStep * std::pow (10.0f, 8.0f / 20.0f) * 1.05f);
}

INSTANTIATE_TEST_SUITE_P (Formats, Wrapper, ::testing::ValuesIn (formats), [] (const auto& info)
                          { return std::string (info.param.name); });
} // namespace
