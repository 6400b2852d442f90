#pragma once

#include <cmath>

namespace tolvane
{
/** Nearest integer with halves away from zero. The framework's roundToInt rounds halves
        to even, which would make a 465-pixel editor's 46.5-pixel strip 46 instead of 47. */
inline int nearest (double x) noexcept
{
    return (int) std::lround (x);
}
} // namespace tolvane
