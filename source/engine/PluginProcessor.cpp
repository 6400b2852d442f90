/*
 * Connects the host to the LevelRider engine and keeps the record of the current preset. The
 * constructor caches atomic pointers to every parameter and listens to each one. prepareToPlay and
 * reset restart the engine at the present Output and Power. Every block, bypassed or not, goes
 * through ride, which copies the parameters under the stateSwap guard, runs the engine and
 * publishes meters and gain to atomics for the editor. Saved state wraps the parameter tree with
 * the preset name and the user and modified flags. Preset changes are applied under
 * ScopedApplyingFlag so parameterChanged leaves the modified flag alone, and factory and user
 * presets keep the current Output.
 */
#include "PluginProcessor.h"

#include "../editor/PluginEditor.h"
#include "../presets/FactoryPresets.h"
#include "../presets/ScopedProcessingSuspend.h"
#include "Parameters.h"
#include "XmlReader.h"
#include "rider/FlushDenormals.h"
#include "rider/HotPath.h"

namespace
{
namespace StateKeys
{
    // Property keys written onto the saved state's root next to the parameter children.
    // setStateInformation reads them back and falls back to defaults when they are absent.
    constexpr const char* presetName = "uiCurrentPresetName";
    constexpr const char* presetIsUser = "uiCurrentPresetIsUser";
    constexpr const char* presetModified = "uiCurrentPresetModified";
} // namespace StateKeys

/** Raises the flag that keeps parameterChanged from marking the preset modified. */
class ScopedApplyingFlag final
{
public:
    // The flag is raised on construction and lowered on destruction, so it is down again on every
    // exit from the scope. It covers only the parameterChanged calls made while it is up.
    explicit ScopedApplyingFlag (std::atomic<bool>& f)
        : flag (f) { flag.store (true); }
    ~ScopedApplyingFlag() { flag.store (false); }

private:
    std::atomic<bool>& flag;
    JUCE_DECLARE_NON_COPYABLE (ScopedApplyingFlag)
};
} // namespace

TolvaneAudioProcessor::TolvaneAudioProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::canonicalChannelSet (TOLVANE_MAIN_CHANNELS), true)
                                .withOutput ("Output", juce::AudioChannelSet::canonicalChannelSet (TOLVANE_MAIN_CHANNELS), true))
    , apvts (*this, nullptr, tolvane::parameterTreeType, tolvane::createParameterLayout())
{
    // getRawParameterValue gives nullptr for an unknown ID. readParam then turns a null pointer
    // into 0.
    powerParam = apvts.getRawParameterValue (tolvane::ParameterFacts::power.id);
    targetParam = apvts.getRawParameterValue (tolvane::ParameterFacts::target.id);
    speedParam = apvts.getRawParameterValue (tolvane::ParameterFacts::speed.id);
    rangeParam = apvts.getRawParameterValue (tolvane::ParameterFacts::range.id);
    outputParam = apvts.getRawParameterValue (tolvane::ParameterFacts::output.id);

    // A listener is registered for every parameter so that any change can mark the preset
    // modified. The destructor removes them in the same order.
    for (const auto* fact : tolvane::ParameterFacts::all)
        apvts.addParameterListener (fact->id, this);

    // The product's folder, not the build's name: the mono and stereo builds share their presets.
    presetManager.setProductInfo (TOLVANE_COMPANY_FOLDER, TOLVANE_PRODUCT_FOLDER, JucePlugin_VersionString);
}

TolvaneAudioProcessor::~TolvaneAudioProcessor()
{
    for (const auto* fact : tolvane::ParameterFacts::all)
        apvts.removeParameterListener (fact->id, this);
}

const juce::String TolvaneAudioProcessor::getName() const { return JucePlugin_Name; }

TOLVANE_HOT float TolvaneAudioProcessor::readParam (const std::atomic<float>* p) const noexcept
{
    return p != nullptr ? p->load() : 0.0f;
}

// The block size is ignored because the engine's prepare takes only the sample rate. audioRunning
// is raised only after the engine has been restarted.
void TolvaneAudioProcessor::prepareToPlay (double sampleRate, int)
{
    restart (sampleRate);
    audioRunning.store (true);
}

void TolvaneAudioProcessor::reset()
{
    // reset keeps the sample rate from the last prepare.
    restart (engine.getSampleRate());
}

void TolvaneAudioProcessor::restart (double sampleRate) noexcept
{
    // Both engine ramps jump to the present Output and Power, so playback starts without a fade
    // from stale values. The published adjustment is zeroed so the editor shows 0 dB until a block
    // publishes again.
    engine.prepare (sampleRate, readParam (outputParam), readParam (powerParam));
    currentAdjustmentDb.store (0.0f);
}

void TolvaneAudioProcessor::releaseResources()
{
    audioRunning.store (false);
}

TOLVANE_HOT void TolvaneAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    ride (buffer, false);
}

TOLVANE_HOT void TolvaneAudioProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    // A host's bypass fades to the dry signal like the Power switch does; the framework's
    // default would jump straight to it and click whenever the rider's gain is not 0 dB.
    ride (buffer, true);
}

TOLVANE_HOT void TolvaneAudioProcessor::ride (juce::AudioBuffer<float>& buffer, bool bypassed) noexcept
{
    // Inline, where the framework's ScopedNoDenormals is a call into another part of the library.
    const tolvane::FlushDenormals noDenormals;

    const int numChannelsInBuffer = buffer.getNumChannels();
    // Channel counts are clamped to the buffer, because a buffer may carry fewer channels than the
    // buses declare. The engine clears output channels from numIn up to numOut.
    const int numIn = juce::jmin (getTotalNumInputChannels(), numChannelsInBuffer);
    const int numOut = juce::jmin (getTotalNumOutputChannels(), numChannelsInBuffer);

    // A user preset being applied: silent, as the framework makes a suspended processor.
    if (! stateSwap.beginRead())
    {
        buffer.clear();
        return;
    }

    tolvane::RiderParams params;
    params.target = readParam (targetParam);
    params.speed = readParam (speedParam);
    params.range = readParam (rangeParam);
    params.output = readParam (outputParam);
    // Bypass forces Power to 0, so the engine fades to the dry signal over its power ramp, the
    // same way switching Power off does.
    params.power = bypassed ? 0.0f : readParam (powerParam);
    stateSwap.endRead();

    // The engine returns false when there is no input channel. In that case the meters and the
    // adjustment keep their previous values.
    if (! engine.processBlock (buffer.getArrayOfWritePointers(), numIn, numOut, buffer.getNumSamples(), params))
        return;

    const auto& published = engine.getPublished();
    inputMeterLeft.store (published.inputMeterLeft);
    outputMeterLeft.store (published.outputMeterLeft);
    inputMeterRight.store (published.inputMeterRight);
    outputMeterRight.store (published.outputMeterRight);
    currentAdjustmentDb.store (published.currentAdjustmentDb);
}

double TolvaneAudioProcessor::getTailLengthSeconds() const { return 0.25; }
bool TolvaneAudioProcessor::acceptsMidi() const { return false; }
bool TolvaneAudioProcessor::producesMidi() const { return false; }
bool TolvaneAudioProcessor::isMidiEffect() const { return false; }

juce::AudioProcessorEditor* TolvaneAudioProcessor::createEditor() { return new TolvaneAudioProcessorEditor (*this); }
bool TolvaneAudioProcessor::hasEditor() const { return true; }

// A single empty program is reported. Presets go through the preset methods below, not through
// host programs.
int TolvaneAudioProcessor::getNumPrograms() { return 1; }
int TolvaneAudioProcessor::getCurrentProgram() { return 0; }
void TolvaneAudioProcessor::setCurrentProgram (int) {}
const juce::String TolvaneAudioProcessor::getProgramName (int) { return {}; }
void TolvaneAudioProcessor::changeProgramName (int, const juce::String&) {}

void TolvaneAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    // copyState returns a copy of the tree, so the preset keys are added to the saved document
    // only, never to the live parameter tree.
    auto state = apvts.copyState();

    {
        // The name and the user flag are read under one lock so that they belong together. The
        // modified flag is atomic and is read on its own.
        const juce::ScopedLock lock (presetInfoLock);
        state.setProperty (StateKeys::presetName, currentPresetName, nullptr);
        state.setProperty (StateKeys::presetIsUser, currentPresetIsUser, nullptr);
    }

    state.setProperty (StateKeys::presetModified, currentPresetModified.load(), nullptr);

    // If no XML can be created, destData is left as it was.
    if (const auto xml = state.createXml())
        copyXmlToBinary (*xml, destData);
}

/** The XML text of a state block, taken as the framework's binary wrapping stores it: nothing
    unless the block is longer than 8 bytes, starts with the magic number and has a length
    above 0; then the smaller of that length and the bytes present. Malformed UTF-8 counts as
    text that does not parse, as the reader refuses it. */
static std::unique_ptr<juce::XmlElement> readStateXml (const void* data, int sizeInBytes)
{
    constexpr juce::uint32 magic = 0x21324356;

    if (data == nullptr || sizeInBytes <= 8 || juce::ByteOrder::littleEndianInt (data) != magic)
        return {};

    const auto* bytes = static_cast<const char*> (data);
    // The block is laid out as the 4-byte magic number, a 4-byte little-endian length, then the
    // text. For a 100-byte block, a stored length of 500 gives 92 bytes of text, while a length of
    // 50 gives 50.
    const auto length = (int) juce::ByteOrder::littleEndianInt (bytes + 4);

    if (length <= 0)
        return {};

    const auto size = (size_t) juce::jmin (sizeInBytes - 8, length);

    // The framework ends the text at a NUL byte; so does the reader, which refuses one inside
    // the document element and stops reading once that is complete.
    return tolvane::parseXmlStrictly (bytes + 8, size);
}

void TolvaneAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // Read with our own strict reader: the framework's loops for ever on some damaged input.
    const auto tree = tolvane::parameterTreeFromXml (readStateXml (data, sizeInBytes).get());

    // A block with no valid tree leaves both the parameters and the preset record untouched.
    if (! tree.isValid())
        return;

    // Missing keys fall back to noPresetName, not a user preset and not modified.
    const auto name = tree.getProperty (StateKeys::presetName, noPresetName).toString();
    const bool isUser = tree.getProperty (StateKeys::presetIsUser, false);
    const bool modified = tree.getProperty (StateKeys::presetModified, false);

    {
        // replaceState changes parameters and so calls parameterChanged, which the flag keeps from
        // marking the preset modified. The saved modified flag is applied after that, so it wins.
        const ScopedApplyingFlag applying (applyingPresetState);
        apvts.replaceState (tree);
    }

    setCurrentPresetInfo (name, isUser, modified);
}

bool TolvaneAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto output = layouts.getMainOutputChannelSet();

    // Only mono or stereo outputs are accepted, and the input must match the output: stereo in
    // with mono out is refused.
    if (output != juce::AudioChannelSet::mono() && output != juce::AudioChannelSet::stereo())
        return false;

    return layouts.getMainInputChannelSet() == output;
}

void TolvaneAudioProcessor::setParamValue (const juce::String& paramID, float plainValue)
{
    // An unknown ID is ignored. Sending the change message after setValue is what tells the
    // listeners, including this processor and the host, about the new value.
    if (auto* parameter = apvts.getParameter (paramID))
    {
        const float normalised = parameter->convertTo0to1 (plainValue);
        parameter->setValue (normalised);
        parameter->sendValueChangedMessageToListeners (normalised);
    }
}

void TolvaneAudioProcessor::parameterChanged (const juce::String&, float)
{
    // Any change made while no preset is being applied, including host automation, marks the
    // current preset modified.
    if (! applyingPresetState.load())
        currentPresetModified.store (true);
}

void TolvaneAudioProcessor::setCurrentPresetInfo (const juce::String& name, bool isUser, bool modified)
{
    {
        const juce::ScopedLock lock (presetInfoLock);
        // An empty name is stored as noPresetName, so the record never holds an empty name.
        currentPresetName = name.isEmpty() ? juce::String (noPresetName) : name;
        currentPresetIsUser = isUser;
    }

    currentPresetModified.store (modified);
}

juce::String TolvaneAudioProcessor::getCurrentPresetName() const
{
    const juce::ScopedLock lock (presetInfoLock);
    return currentPresetName;
}

bool TolvaneAudioProcessor::isCurrentPresetUser() const
{
    const juce::ScopedLock lock (presetInfoLock);
    return currentPresetIsUser;
}

juce::String TolvaneAudioProcessor::getCurrentPresetDisplayName() const
{
    const bool modified = currentPresetModified.load();
    auto name = getCurrentPresetName();

    if (name.isEmpty())
        name = noPresetName;

    // A modified preset gets " *" added, so "Vocal" displays as "Vocal *".
    return modified ? name + " *" : name;
}

juce::StringArray TolvaneAudioProcessor::getFactoryPresetNames() const
{
    return tolvane::FactoryPresets::getNames();
}

void TolvaneAudioProcessor::applyFactoryPreset (const juce::String& name)
{
    {
        const ScopedApplyingFlag applying (applyingPresetState);
        // Output is read before any change and written back last, so a factory preset never moves
        // it. Power is always switched on.
        const float keptOutput = readParam (outputParam);
        const auto& row = tolvane::FactoryPresets::find (name);

        setParamValue (tolvane::ParameterFacts::power.id, 1.0f);
        setParamValue (tolvane::ParameterFacts::target.id, row.target);
        setParamValue (tolvane::ParameterFacts::speed.id, row.speed);
        setParamValue (tolvane::ParameterFacts::range.id, row.range);
        setParamValue (tolvane::ParameterFacts::output.id, keptOutput);
    }

    // The record is set after the flag has dropped: a factory preset, not modified.
    setCurrentPresetInfo (name, false, false);
}

juce::StringArray TolvaneAudioProcessor::getUserPresetNames() const
{
    return presetManager.getUserPresetNames();
}

bool TolvaneAudioProcessor::saveUserPreset (const juce::String& name)
{
    // The preset manager is given a copy of the current parameter tree. If saving fails, the
    // preset record stays as it was.
    if (! presetManager.savePreset (name, apvts.copyState()))
        return false;

    // The record takes the name as it is stored and listed ("Lead/Vox" is "LeadVox"), so that
    // the strip, the menu's tick and the messages all name the same preset.
    setCurrentPresetInfo (tolvane::PresetManager::fileStemForName (name), true, false);
    return true;
}

bool TolvaneAudioProcessor::loadUserPreset (const juce::String& name)
{
    const auto file = presetManager.getPresetFile (name);

    if (! file.existsAsFile())
        return false;

    juce::MemoryBlock content;

    if (! file.loadFileAsData (content))
        return false;

    const auto xml = tolvane::parseXmlStrictly (content.getData(), content.getSize());
    // Non-finite values are dropped before isPresetTree runs. A file whose Target is "nan"
    // therefore loses that value, its Target child has empty text, and the whole file is refused.
    const auto tree = tolvane::parameterTreeFromXml (xml.get());

    if (! tree.isValid() || ! tolvane::isPresetTree (tree))
        return false;

    // Output is read before the state is swapped, so it can be restored after replaceState
    // overwrites it.
    const float keptOutput = readParam (outputParam);

    {
        // Processing stays suspended and stateSwap stays held while the tree is replaced, Output
        // is restored and the record is updated. During that time ride clears blocks instead of
        // reading half-applied values.
        const tolvane::ScopedProcessingSuspend suspend (*this);
        const tolvane::ScopedStateSwap swap (stateSwap);

        {
            const ScopedApplyingFlag applying (applyingPresetState);
            apvts.replaceState (tree);
            setParamValue (tolvane::ParameterFacts::output.id, keptOutput);
        }

        setCurrentPresetInfo (name, true, false);
    }

    return true;
}

bool TolvaneAudioProcessor::deleteUserPreset (const juce::String& name)
{
    const auto file = presetManager.getPresetFile (name);

    if (! file.existsAsFile() || ! file.deleteFile())
        return false;

    // The record is cleared only when the deleted file was the current user preset, comparing
    // names without regard to case.
    if (isCurrentPresetUser() && getCurrentPresetName().equalsIgnoreCase (name))
        setCurrentPresetInfo (noPresetName, false, false);

    return true;
}

bool TolvaneAudioProcessor::renameUserPreset (const juce::String& oldName, const juce::String& newName)
{
    if (! presetManager.renamePreset (oldName, newName))
        return false;

    // A rename moves the record to the stored form of the new name, but only when the renamed
    // preset was the current user preset.
    if (isCurrentPresetUser() && getCurrentPresetName().equalsIgnoreCase (oldName))
        setCurrentPresetInfo (tolvane::PresetManager::fileStemForName (newName), true, false);

    return true;
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new TolvaneAudioProcessor();
}
