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

        if (size - i <= extra)
            return false;

        for (std::size_t k = 1; k <= extra; ++k)
        {
            if ((p[i + k] & 0xc0u) != 0x80u)
                return false;

            value = (value << 6) | (p[i + k] & 0x3fu);
        }

        const bool overlong = (extra == 2 && value < 0x800) || (extra == 3 && value < 0x10000);

        if (overlong || (value >= 0xd800 && value <= 0xdfff) || value > 0x10ffff)
            return false;

        i += extra + 1;
    }

    return true;
}
} // namespace tolvane
