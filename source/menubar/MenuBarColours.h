/*
 * The menu strip's background: one fully opaque colour in 0xAARRGGBB form.
 */
#pragma once

#include <juce_graphics/juce_graphics.h>

namespace MenuBarColours
{
constexpr juce::uint32 background = 0xff0a0b0c;
} // namespace MenuBarColours
