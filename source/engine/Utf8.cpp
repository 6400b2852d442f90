/*
 * Checks bytes from outside for well-formed UTF-8 and turns file bytes into text: UTF-16 with a
 * byte-order mark goes straight to the framework, a UTF-8 mark is stripped, and the rest must pass
 * the check or gives nothing.
 */
#include "Utf8.h"

namespace tolvane
{
bool isWellFormedUtf8 (const void* data, std::size_t size) noexcept
{
    const auto* p = static_cast<const unsigned char*> (data);
    std::size_t i = 0;

    while (i < size)
    {
        const unsigned char c = p[i];

        if (c < 0x80)
        {
            ++i;
            continue;
        }

        std::size_t extra;
        unsigned int value;

        // 0xc0 and 0xc1 are left out because they only start overlong two-byte forms, so two-byte
        // sequences need no overlong test below.
        if (c >= 0xc2 && c <= 0xdf)
        {
            extra = 1;
            value = c & 0x1fu;
        }
        else if (c >= 0xe0 && c <= 0xef)
        {
            extra = 2;
            value = c & 0x0fu;
        }
        else if (c >= 0xf0 && c <= 0xf4)
        {
            extra = 3;
            value = c & 0x07u;
        }
        else
        {
            return false;
        }

        // Written as a subtraction so i + extra cannot overflow; a three-byte lead at i = size - 2
        // leaves 2 <= 2 and is refused.
        if (size - i <= extra)
            return false;

        for (std::size_t k = 1; k <= extra; ++k)
        {
            if ((p[i + k] & 0xc0u) != 0x80u)
                return false;

            value = (value << 6) | (p[i + k] & 0x3fu);
        }

        // E0 80 80, for instance, decodes to 0, below 0x800, so it is overlong.
        const bool overlong = (extra == 2 && value < 0x800) || (extra == 3 && value < 0x10000);

        if (overlong || (value >= 0xd800 && value <= 0xdfff) || value > 0x10ffff)
            return false;

        i += extra + 1;
    }

    return true;
}

std::optional<juce::String> textFromFileBytes (const void* data, std::size_t size)
{
    const auto* bytes = static_cast<const char*> (data);
    const auto* u = static_cast<const unsigned char*> (data);

    if (size >= 2 && ((u[0] == 0xff && u[1] == 0xfe) || (u[0] == 0xfe && u[1] == 0xff)))
        return juce::String::createStringFromData (bytes, (int) size);

    if (size >= 3 && u[0] == 0xef && u[1] == 0xbb && u[2] == 0xbf)
    {
        bytes += 3;
        size -= 3;
    }

    if (! isWellFormedUtf8 (bytes, size))
        return std::nullopt;

    return juce::String::fromUTF8 (bytes, (int) size);
}
} // namespace tolvane
