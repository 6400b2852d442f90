#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace tolvane::render
{
/** A path from the command line as the kernel and the shell take it: ".." goes up from where
    the path so far really leads, through any symbolic link, not from its text. A path that
    does not exist yet is resolved as far as it exists. */
/** Where a path that exists really leads, every link and ".." resolved; none when it does not
    exist. */
std::optional<juce::String> realPathOf (const juce::String& path);

juce::File fileFromArgument (const juce::File& workingDirectory, const juce::String& text);

/** An input from the command line: "-" is standard input, any other text a path as above. */
juce::File inputFromArgument (const juce::File& workingDirectory, const juce::String& text);
} // namespace tolvane::render
