#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace tolvane
{
/** Reads the document element of well-formed XML, or nothing. It stands in for the framework's
    parser wherever the text comes from outside (saved states, preset files): that parser loops
    for ever on some malformed input and recurses without limit on deep nesting, so a damaged
    file could hang or crash the host. For well-formed documents the result is the same
    element the framework would give, and, like the framework, what follows the document
    element is not read. */
std::unique_ptr<juce::XmlElement> parseXmlStrictly (const juce::String& text);
} // namespace tolvane
