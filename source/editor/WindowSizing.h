#pragma once

#include <juce_graphics/juce_graphics.h>

namespace tolvane
{
/** Initial size and host resize limits of the editor, as a pure function of the usable
        screen area so that it can be checked without a display. */
struct WindowSizing
{
    static constexpr float screenHeightFraction = 0.6f;
    static constexpr float aspectRatio = 1.58f;
    static constexpr float menuBarHeightRatio = 0.1f;
    static constexpr float minimumWidth = 720.0f;
    static constexpr float maximumWidth = 1650.0f;

    int width = 1;
    int height = 1;
    int minWidth = 1;
    int minHeight = 1;
    int maxWidth = 1;
    int maxHeight = 1;

    static WindowSizing compute (juce::Rectangle<int> userArea) noexcept;
    static double getAspect() noexcept;
    static int menuBarHeightFor (int editorHeight) noexcept;

    /** The largest size of the editor's shape within width x height (never below 1 x 1). */
    static juce::Rectangle<int> fitWithin (int width, int height) noexcept;
};
} // namespace tolvane
