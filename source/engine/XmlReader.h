#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <memory>

namespace tolvane
{
/** Limits on a document from outside, far above any real saved state or preset file (a few
    hundred bytes, half a dozen elements), so that a hostile one cannot hold the host's thread. */
struct XmlLimits
{
    static constexpr std::size_t maxBytes = 1 << 20;
    static constexpr int maxDepth = 256; // below the document element
    static constexpr int maxNodes = 10000; // elements and text elements together
    static constexpr int maxAttributes = 256; // on one element
};

/** What one reading did, for tests that check the work stays bounded. */
struct XmlReadStats
{
    int nodesCreated = 0;
    std::size_t bytesParsed = 0;
};

/** Reads the document element of well-formed XML with Expat, or nothing. It stands in for the
    framework's parser wherever the text comes from outside (saved states, preset files): that
    parser loops for ever on some malformed input, recurses without limit on deep nesting and
    appends children in quadratic time. Malformed UTF-8, entity declarations and documents past
    the limits give nothing. For well-formed documents the result is the same element the
    framework would give, and, like the framework, what follows the document element is not
    read. */
std::unique_ptr<juce::XmlElement> parseXmlStrictly (const juce::String& text, XmlReadStats* stats = nullptr);

/** The same from the bytes of a file or a state block: UTF-8, with or without a byte-order
    mark, or UTF-16 with one. */
std::unique_ptr<juce::XmlElement> parseXmlStrictly (const void* data, std::size_t size, XmlReadStats* stats = nullptr);
} // namespace tolvane
