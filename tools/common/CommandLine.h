#pragma once

#include <juce_core/juce_core.h>

namespace tolvane::tools
{
/** The program's arguments, without its name, as UTF-8 strings. */
inline juce::StringArray argumentsOf (int argc, char* argv[])
{
    juce::StringArray args;

    for (int i = 1; i < argc; ++i)
        args.add (juce::CharPointer_UTF8 (argv[i]));

    return args;
}
} // namespace tolvane::tools
