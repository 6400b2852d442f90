/*
 * Checks WindowSizing::compute, which turns a usable screen area into an initial editor size with
 * minimum and maximum bounds, and menuBarHeightFor, against a table of screens, then against a
 * zero-sized area.
 */
#include "editor/WindowSizing.h"

#include <gtest/gtest.h>

using tolvane::WindowSizing;

TEST (WindowSizing, InitialSizeAndLimitsFollowTheUsableScreenArea)
{
    struct Case
    {
        int screenW, screenH;
        int w, h;
        int minW, minH, maxW, maxH;
        int menuBar;
    };

    // The menu bar takes about a tenth of the editor height, rounded: 633 gives 63 and 405 gives
    // 41.
    const Case cases[] = {
        { 1920, 1055, 1000, 633, 720, 456, 1650, 1044, 63 },
        { 1280, 775, 735, 465, 720, 456, 1280, 810, 47 },
        { 1024, 743, 720, 456, 720, 456, 1024, 648, 46 }, // width raised to the minimum
        { 3840, 2135, 1650, 1044, 720, 456, 1650, 1044, 104 }, // width capped at the maximum
        { 800, 400, 632, 400, 720, 456, 800, 506, 40 }, // height capped at the screen
        { 640, 480, 640, 405, 640, 405, 640, 405, 41 }, // narrow: not resizable at all
    };

    for (const auto& c : cases)
    {
        const auto s = WindowSizing::compute ({ 0, 0, c.screenW, c.screenH });
        SCOPED_TRACE (juce::String (c.screenW) + "x" + juce::String (c.screenH));
        EXPECT_EQ (s.width, c.w);
        EXPECT_EQ (s.height, c.h);
        EXPECT_EQ (s.minWidth, c.minW);
        EXPECT_EQ (s.minHeight, c.minH);
        EXPECT_EQ (s.maxWidth, c.maxW);
        EXPECT_EQ (s.maxHeight, c.maxH);
        EXPECT_EQ (WindowSizing::menuBarHeightFor (s.height), c.menuBar);
    }
}

TEST (WindowSizing, DegenerateScreensStillGiveAtLeastOnePixel)
{
    // A default, empty rectangle gives a screen with no usable area; every size must still be
    // positive and the maximum height no smaller than the minimum.
    const auto s = WindowSizing::compute ({});
    EXPECT_GE (s.width, 1);
    EXPECT_GE (s.minWidth, 1);
    EXPECT_GE (s.maxWidth, 1);
    EXPECT_GE (s.minHeight, 1);
    EXPECT_GE (s.maxHeight, s.minHeight);
}
