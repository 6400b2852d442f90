#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <optional>

namespace tolvane
{
/** Whether all the bytes are well-formed UTF-8 (no
    overlong forms, surrogates or values past U+10FFFF). The framework's text classes read
    past the end of malformed sequences, so bytes from outside are checked before they
    become strings: a damaged project or preset file must not crash the host. */
bool isWellFormedUtf8 (const void* data, std::size_t size) noexcept;

/** The text of a file from outside: UTF-16 with its byte-order mark, or well-formed UTF-8 with
    or without one. Nothing for malformed UTF-8. The mark is dropped here because the framework
    reads one byte past the end of a file that holds nothing but a UTF-8 mark. */
std::optional<juce::String> textFromFileBytes (const void* data, std::size_t size);
} // namespace tolvane
