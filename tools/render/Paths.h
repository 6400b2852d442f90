#pragma once

#include <juce_core/juce_core.h>

namespace tolvane::render
{
/** A path from the command line as the kernel and the shell take it: ".." goes up from where
    the path so far really leads, through any symbolic link, not from its text. A path that
    does not exist yet is resolved as far as it exists. */
juce::File fileFromArgument (const juce::File& workingDirectory, const juce::String& text);

/** An input from the command line: "-" is standard input, any other text a path as above. */
juce::File inputFromArgument (const juce::File& workingDirectory, const juce::String& text);
} // namespace tolvane::render
