#pragma once

#include <juce_core/juce_core.h>

namespace tolvane::render
{
/** Gives an Ogg file's stream the serial number its pages' contents hash to, rewriting every
    page's header and checksum in place. The encoder picks a serial at random, so two identical
    rides would differ in those bytes alone. Returns false if the file is not whole Ogg pages
    or cannot be rewritten; it is then left as it was or partly rewritten, never shortened. */
bool makeOggSerialFromContents (const juce::File& file);
} // namespace tolvane::render
