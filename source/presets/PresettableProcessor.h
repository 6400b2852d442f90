#pragma once

#include <juce_core/juce_core.h>

namespace tolvane
{
/** Everything the editor's preset menu and dialogs may do, without seeing the processor. */
class PresettableProcessor
{
public:
    virtual ~PresettableProcessor() = default;

    virtual juce::StringArray getFactoryPresetNames() const = 0;
    virtual juce::StringArray getUserPresetNames() const = 0;
    virtual void applyFactoryPreset (const juce::String& name) = 0;
    virtual bool saveUserPreset (const juce::String& name) = 0;
    virtual bool loadUserPreset (const juce::String& name) = 0;
    virtual bool deleteUserPreset (const juce::String& name) = 0;
    virtual bool renameUserPreset (const juce::String& oldName, const juce::String& newName) = 0;
    virtual juce::String getCurrentPresetName() const = 0;
    virtual juce::String getCurrentPresetDisplayName() const = 0;
    virtual bool isCurrentPresetUser() const = 0;

    /** Where user presets are kept, so that a failure can say why; empty when unknown. */
    virtual juce::File getUserPresetFolder() const { return {}; }
};
} // namespace tolvane
