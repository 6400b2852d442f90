#pragma once

#include <juce_core/juce_core.h>

namespace tolvane::render
{
/** Gives an Ogg file's stream the serial number its pages' contents hash to, rewriting every
    page's header and checksum in place. The encoder picks a serial at random, so two identical
    rides would differ in those bytes alone. Returns false if the file is not whole Ogg pages
    or cannot be rewritten; it is then left as it was or partly rewritten, never shortened. */
bool makeOggSerialFromContents (const juce::File& file);

/** How an Ogg file ends: whether its pages run whole to the end of the file, the last of them
    marking the end of the stream, and the position its last whole page reaches. */
struct OggEnding
{
    bool whole = false; // false: cut inside a page or before the stream's last page
    juce::int64 lastGranule = -1; // the last whole page's granule position; -1: none
    int opusPreSkip = -1; // an Opus stream's pre-skip, in 48 kHz samples; -1: not Opus
};

OggEnding inspectOggEnding (int fd);
} // namespace tolvane::render
