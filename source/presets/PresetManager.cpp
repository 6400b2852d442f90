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

bool PresetManager::hasStoredCharacters (const juce::String& name)
{
    return name.trim().retainCharacters (allowedNameCharacters).trim().isNotEmpty();
}

juce::File PresetManager::getPresetFile (const juce::String& name) const
{
    const auto folder = getPresetsDirectory();

    // A listed preset is its own file, whatever its name: "Vocal (soft).xml" arrives from another
    // user or a file manager. Only a file directly in the folder can match.
    if (name.isNotEmpty() && ! name.containsAnyOf ("/\\"))
        if (const auto listed = folder.getChildFile (name + presetExtension); listed.existsAsFile() && listed.getParentDirectory() == folder)
            return listed;

    // A name whose file differs only in case is that file, not a second one beside it.
    const auto stem = fileStemForName (name);
    const auto file = folder.getChildFile (stem + presetExtension);

    if (! file.exists() && folder.isDirectory())
        for (const auto& other : folder.findChildFiles (juce::File::findFiles, false, juce::String ("*") + presetExtension, juce::File::FollowSymlinks::yes))
            if (other.getFileNameWithoutExtension().equalsIgnoreCase (stem))
                return other;

    return file;
}

namespace
{
    /** "version_1.2.3" as numbers to compare; empty when the name is not of that form. */
    juce::Array<int> versionOf (const juce::String& folderName)
    {
        if (! folderName.startsWith ("version_"))
            return {};

        juce::Array<int> parts;

        for (const auto& part : juce::StringArray::fromTokens (folderName.fromFirstOccurrenceOf ("version_", false, false), ".", {}))
        {
            if (part.isEmpty() || ! part.containsOnly ("0123456789"))
                return {};

            parts.add (part.getIntValue());
        }

        return parts;
    }

    bool isEarlier (const juce::Array<int>& a, const juce::Array<int>& b)
    {
        for (int i = 0; i < juce::jmax (a.size(), b.size()); ++i)
            if (a[i] != b[i])
                return a[i] < b[i];

        return false;
    }
} // namespace

void PresetManager::carryOverEarlierPresets() const
{
    const auto presets = getPresetsDirectory();

    if (presets.exists())
        return;

    const auto current = versionOf (getBaseDirectory().getFileName());
    juce::File newestEarlier;
    juce::Array<int> newestVersion;

    for (const auto& folder : getBaseDirectory().getParentDirectory().findChildFiles (juce::File::findDirectories, false, "version_*"))
    {
        const auto version = versionOf (folder.getFileName());

        if (! version.isEmpty() && isEarlier (version, current) && folder.getChildFile ("Presets").isDirectory() && (newestVersion.isEmpty() || isEarlier (newestVersion, version)))
        {
            newestEarlier = folder.getChildFile ("Presets");
            newestVersion = version;
        }
    }

    if (newestEarlier == juce::File())
        return;

    // Copied whole into a folder beside it first, then renamed into place: an interrupted copy
    // leaves no presets folder, and is made again next time.
    const auto partial = presets.getSiblingFile ("Presets.partial");
    partial.deleteRecursively();

    if (! partial.createDirectory())
        return;

    for (const auto& file : newestEarlier.findChildFiles (juce::File::findFiles, false, juce::String ("*") + presetExtension, juce::File::FollowSymlinks::yes))
        if (! file.copyFileTo (partial.getChildFile (file.getFileName())))
        {
            partial.deleteRecursively();
            return;
        }

    if (! partial.moveFileTo (presets))
        partial.deleteRecursively();
}

bool PresetManager::savePreset (const juce::String& name, const juce::ValueTree& state)
{
    carryOverEarlierPresets();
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
    carryOverEarlierPresets();
    juce::StringArray names;
    const auto folder = getPresetsDirectory();

    if (! folder.isDirectory())
        return names;

    for (const auto& file : folder.findChildFiles (juce::File::findFiles, false, juce::String ("*") + presetExtension, juce::File::FollowSymlinks::yes))
        names.add (file.getFileNameWithoutExtension());

    // Numbers in order, as a user counts them: Take 2 before Take 10.
    names.sortNatural();
    return names;
}

bool PresetManager::renamePreset (const juce::String& oldName, const juce::String& newName)
{
    const auto source = getPresetFile (oldName);
    auto destination = getPresetFile (newName);

    if (! source.existsAsFile())
        return false;

    if (newName.trim().isEmpty())
        return false;

    // The preset's own file under another spelling: "drums" to "Drums" changes the case;
    // "Drums" to "Drums!" would leave the file as it is, so nothing is renamed.
    if (destination == source)
    {
        destination = getPresetsDirectory().getChildFile (fileStemForName (newName) + presetExtension);
        return destination.getFullPathName() != source.getFullPathName() && source.moveFileTo (destination);
    }

    // Never replace another preset; a folder in the way is no place to move to either.
    if (destination.exists())
        return false;

    return source.moveFileTo (destination);
}
} // namespace tolvane
