/*
 * Turns a screen's usable area into the editor's first size and its resize limits, and gives the
 * strip's share of the height and the largest fitting size of the fixed shape.
 */
#include "WindowSizing.h"

#include "Rounding.h"

#include <cmath>

namespace tolvane
{
namespace
{
    // Every size is kept at 1 or more, so an empty screen area still yields 1 x 1.
    int atLeastOne (int v) noexcept { return juce::jmax (1, v); }
} // namespace

double WindowSizing::getAspect() noexcept
{
    return (double) juce::jmax (0.1f, aspectRatio);
}

WindowSizing WindowSizing::compute (juce::Rectangle<int> userArea) noexcept
{
    const int wa = userArea.getWidth();
    const int ha = userArea.getHeight();
    const float frac = juce::jlimit (0.1f, 1.0f, screenHeightFraction);
    const double aspect = getAspect();

    // A 1000-pixel-high area: height 600, width nearest(948.0) = 948, inside the limits, and
    // height back to 600.
    const int targetHeight = atLeastOne (nearest ((float) ha * frac));
    const int targetWidth = atLeastOne (nearest (targetHeight * aspect));

    WindowSizing s;
    s.maxWidth = atLeastOne (juce::jmin (wa, (int) maximumWidth));
    s.minWidth = atLeastOne (juce::jmin (s.maxWidth, (int) minimumWidth));

    s.width = targetWidth > s.maxWidth ? s.maxWidth : (targetWidth < s.minWidth ? s.minWidth : targetWidth);
    s.height = atLeastOne (nearest (s.width / aspect));

    // The minimum width can push the height past a short screen; then the height is the screen's
    // and the width follows the shape.
    if (s.height > ha)
    {
        s.height = ha;
        s.width = atLeastOne (juce::jmin (wa, nearest (ha * aspect)));
    }

    // The height limits follow from the width limits: 720 / 1.58 = 455.7, so the minimum height is
    // 456.
    s.minHeight = atLeastOne (nearest (s.minWidth / aspect));
    s.maxHeight = juce::jmax (s.minHeight, nearest (s.maxWidth / aspect));
    return s;
}

juce::Rectangle<int> WindowSizing::fitWithin (int width, int height) noexcept
{
    const double aspect = getAspect();
    // Floors, so the result never exceeds the area: 1000 x 500 gives 790 x 500.
    const int fittedWidth = atLeastOne (juce::jmin (width, (int) std::floor (height * aspect)));
    const int fittedHeight = atLeastOne (juce::jmin (height, (int) std::floor (fittedWidth / aspect)));
    return { fittedWidth, fittedHeight };
}

int WindowSizing::menuBarHeightFor (int editorHeight) noexcept
{
    // One tenth of the height, halves rounded up: 465 gives 47.
    return nearest ((float) editorHeight * menuBarHeightRatio);
}
} // namespace tolvane
