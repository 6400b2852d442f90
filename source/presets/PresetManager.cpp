#include "PresetManager.h"

namespace tolvane
{
namespace
{
    constexpr const char* allowedNameCharacters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 _-";
    constexpr const char* presetExtension = ".xml";
} // namespace

void PresetManager::setProductInfo (const juce::String& companyFolder, const juce::String& product, const juce::String& version)
{
    companyFolderName = companyFolder;
    productName = product;
    productVersion = version;
}

juce::File PresetManager::getBaseDirectory() const
{
    return juce::File::getSpecialLocation (juce::File::userHomeDirectory)
        .getChildFile ("Library")
        .getChildFile ("Application Support")
        .getChildFile (companyFolderName)
        .getChildFile (productName)
        .getChildFile ("version_" + productVersion);
}

juce::File PresetManager::getPresetsDirectory() const
{
    return getBaseDirectory().getChildFile ("Presets");
}

juce::String PresetManager::fileStemForName (const juce::String& name)
{
    // Trimmed again after filtering: "Pad +" must map to "Pad", or its listed name
    // could never be found again by the operations, which trim what they are given.
    auto stem = name.trim().retainCharacters (allowedNameCharacters).trim();
    return stem.isEmpty() ? juce::String ("Preset") : stem;
}

juce::File PresetManager::getPresetFile (const juce::String& name) const
{
    return getPresetsDirectory().getChildFile (fileStemForName (name) + presetExtension);
}

bool PresetManager::savePreset (const juce::String& name, const juce::ValueTree& state)
{
    getPresetsDirectory().createDirectory();
    const auto file = getPresetFile (name);

    if (! state.isValid())
        return false;

    // The writer would replace an empty folder of that name; a folder is never a preset.
    if (file.isDirectory())
        return false;

    const auto xml = state.createXml();
    return xml != nullptr && xml->writeTo (file);
}

juce::StringArray PresetManager::getUserPresetNames() const
{
    juce::StringArray names;
    const auto folder = getPresetsDirectory();

    if (! folder.isDirectory())
        return names;

    for (const auto& file : folder.findChildFiles (juce::File::findFiles, false, juce::String ("*") + presetExtension, juce::File::FollowSymlinks::yes))
        names.add (file.getFileNameWithoutExtension());

    names.sort (true);
    return names;
}

bool PresetManager::renamePreset (const juce::String& oldName, const juce::String& newName)
{
    const auto source = getPresetFile (oldName);
    const auto destination = getPresetFile (newName);

    if (! source.existsAsFile())
        return false;

    if (newName.trim().isEmpty())
        return false;

    // Never replace another preset; a folder in the way is no place to move to either.
    if (destination.exists())
        return false;

    return source.moveFileTo (destination);
}
} // namespace tolvane
