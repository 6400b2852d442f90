/*
 * Turns path text from the command line into files the way the kernel would resolve it.
 * fileFromArgument builds the path one component at a time, and on each ".." asks realPathOf where
 * the path so far really leads before stepping up to that folder's parent. inputFromArgument adds
 * "-" for standard input.
 */
#include "Paths.h"

#include <cstdlib>

namespace tolvane::render
{
std::optional<juce::String> realPathOf (const juce::String& path)
{
    // Given nullptr, realpath allocates the result itself, so it is copied into a juce::String and
    // then released with std::free.
    char* resolved = ::realpath (path.toRawUTF8(), nullptr);

    if (resolved == nullptr)
        return std::nullopt;

    const auto result = juce::String::fromUTF8 (resolved);
    std::free (resolved);
    return result;
}

namespace
{
    juce::String parentOf (const juce::String& path)
    {
        const auto parent = path.upToLastOccurrenceOf ("/", false, false);
        // For "/a" the text before the last slash is empty, so the parent is the root.
        return parent.isEmpty() ? juce::String ("/") : parent;
    }
} // namespace

juce::File fileFromArgument (const juce::File& workingDirectory, const juce::String& text)
{
    // The framework's getChildFile() takes "a/link/.." as "a", which is not where the kernel
    // would write.
    auto path = text.startsWithChar ('/') ? juce::String ("/") : workingDirectory.getFullPathName();

    for (const auto& part : juce::StringArray::fromTokens (text, "/", {}))
    {
        if (part.isEmpty() || part == ".")
            continue;

        if (part == "..")
            path = parentOf (realPathOf (path).value_or (path));
        else
            path = (path == "/" ? path : path + "/") + part;
    }

    return juce::File (path);
}

juce::File inputFromArgument (const juce::File& workingDirectory, const juce::String& text)
{
    return text == "-" ? juce::File ("/dev/stdin") : fileFromArgument (workingDirectory, text);
}
} // namespace tolvane::render
