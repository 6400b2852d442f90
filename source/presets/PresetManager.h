#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace tolvane
{
/** The user preset files: one XML file per preset in a versioned folder under the home
        directory, shared by every instance. No cache: every call reads the folder again. */
class PresetManager final
{
public:
    void setProductInfo (const juce::String& companyFolder, const juce::String& product, const juce::String& version);

    juce::File getBaseDirectory() const;
    juce::File getPresetsDirectory() const;
    juce::File getPresetFile (const juce::String& name) const;

    bool savePreset (const juce::String& name, const juce::ValueTree& state);
    juce::StringArray getUserPresetNames() const;
    bool renamePreset (const juce::String& oldName, const juce::String& newName);

    /** Where this version has no presets folder yet and an earlier version has one, copies that
        version's presets across, once: an upgrade must not hide the user's presets. The earlier
        folder is never moved or changed. Called before every listing and save. */
    void carryOverEarlierPresets() const;

    /** Whether any of the name's characters survive in its file name; a name with none would be
        stored as "Preset", which looks like no preset at all. */
    static bool hasStoredCharacters (const juce::String& name);

    /** The file name stem a preset name maps to: only ASCII letters, digits, blank, '_' and '-'
            survive, so no name can reach outside the presets folder. */
    static juce::String fileStemForName (const juce::String& name);

private:
    juce::String companyFolderName;
    juce::String productName;
    juce::String productVersion;
};
} // namespace tolvane
