#pragma once

#include "../presets/PresetManager.h"
#include "../presets/PresettableProcessor.h"
#include "StateSwapGuard.h"
#include "rider/LevelRider.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

class TolvaneAudioProcessor final : public juce::AudioProcessor, public tolvane::PresettableProcessor, private juce::AudioProcessorValueTreeState::Listener
{
public:
    TolvaneAudioProcessor();
    ~TolvaneAudioProcessor() override;

    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    /** Restarts the rider and jumps Output and Power to their present values, as at prepare:
        for a host's reset, and for values a host sets before the first block. Real-time safe. */
    void reset() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    void processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;
    using juce::AudioProcessor::processBlockBypassed;
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    juce::StringArray getFactoryPresetNames() const override;
    juce::StringArray getUserPresetNames() const override;
    juce::File getUserPresetFolder() const override { return presetManager.getPresetsDirectory(); }
    void applyFactoryPreset (const juce::String& name) override;
    bool saveUserPreset (const juce::String& name) override;
    bool loadUserPreset (const juce::String& name) override;
    bool deleteUserPreset (const juce::String& name) override;
    bool renameUserPreset (const juce::String& oldName, const juce::String& newName) override;
    juce::String getCurrentPresetName() const override;
    juce::String getCurrentPresetDisplayName() const override;
    bool isCurrentPresetUser() const override;

    /** Between prepareToPlay and releaseResources: in the Standalone, while a device is open. */
    bool isAudioRunning() const noexcept { return audioRunning.load(); }

    /** Writes one plain value the way a host would see a user's edit: clamped, snapped, notified. */
    void setParamValue (const juce::String& paramID, float plainValue);

    void setCurrentPresetInfo (const juce::String& name, bool isUser, bool modified);

    /** The name that stands for "no preset chosen". */
    static constexpr const char* noPresetName = "Presets";

    juce::AudioProcessorValueTreeState apvts;

    // Published once per block by the audio thread; the editor polls them.
    std::atomic<float> inputMeterLeft { 0.0f };
    std::atomic<float> inputMeterRight { 0.0f };
    std::atomic<float> outputMeterLeft { 0.0f };
    std::atomic<float> outputMeterRight { 0.0f };
    std::atomic<float> currentAdjustmentDb { 0.0f };

    const tolvane::LevelRider& getEngine() const noexcept { return engine; }
    const tolvane::PresetManager& getPresetManager() const noexcept { return presetManager; }

    /** While a user preset is applied; blocks are silent meanwhile. */
    bool isSwappingState() const noexcept { return stateSwap.isSwapping(); }

private:
    void parameterChanged (const juce::String& parameterID, float newValue) override;
    float readParam (const std::atomic<float>* p) const noexcept;
    /** Restarts the rider at a rate, Output and Power jumping to their present values. */
    void restart (double sampleRate) noexcept;
    void ride (juce::AudioBuffer<float>& buffer, bool bypassed) noexcept;

    std::atomic<float>* powerParam = nullptr;
    std::atomic<float>* targetParam = nullptr;
    std::atomic<float>* speedParam = nullptr;
    std::atomic<float>* rangeParam = nullptr;
    std::atomic<float>* outputParam = nullptr;

    tolvane::LevelRider engine;
    tolvane::StateSwapGuard stateSwap;

    tolvane::PresetManager presetManager;

    juce::CriticalSection presetInfoLock;
    juce::String currentPresetName { noPresetName };
    bool currentPresetIsUser = false;
    std::atomic<bool> audioRunning { false };
    std::atomic<bool> currentPresetModified { false };
    std::atomic<bool> applyingPresetState { false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TolvaneAudioProcessor)
};
