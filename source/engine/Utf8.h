#pragma once

#include <cstddef>

namespace tolvane
{
/** Whether all the bytes are well-formed UTF-8 (no
    overlong forms, surrogates or values past U+10FFFF). The framework's text classes read
    past the end of malformed sequences, so bytes from outside are checked before they
    become strings: a damaged project or preset file must not crash the host. */
bool isWellFormedUtf8 (const void* data, std::size_t size) noexcept;
} // namespace tolvane
