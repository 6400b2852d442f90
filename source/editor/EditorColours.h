#pragma once

#include <juce_graphics/juce_graphics.h>

// The slate outline that menus, text fields and buttons share.
constexpr juce::uint32 slateOutline = 0xff384452;

// Colours of the editor's pop-up menus, dialogs and strip buttons, as 0xAARRGGBB.
namespace MenuColours
{
constexpr juce::uint32 backgroundTop = 0xff101112;
constexpr juce::uint32 backgroundBottom = 0xff0f1011;
constexpr juce::uint32 outline = slateOutline;
constexpr juce::uint32 innerOutline = 0xb44e4f51;
constexpr juce::uint32 separator = 0xff2a333d;
constexpr juce::uint32 highlight = 0x28ffffff;
constexpr juce::uint32 textHighlighted = 0xffffffff;
constexpr juce::uint32 text = 0xf0e6eef2;
constexpr juce::uint32 header = 0xffffffff;
} // namespace MenuColours

namespace DialogColours
{
constexpr juce::uint32 background = 0xff12161b;
constexpr juce::uint32 text = 0xdcd2e1eb;
constexpr juce::uint32 editorBackground = 0xff161c22;
constexpr juce::uint32 editorText = 0xffeff5ff;
constexpr juce::uint32 editorHighlightedText = 0xffffffff;
constexpr juce::uint32 editorOutline = slateOutline;
constexpr juce::uint32 editorFocusedOutline = 0xff4eff24;
constexpr juce::uint32 button = 0xff1c232b;
constexpr juce::uint32 buttonOn = 0xff26303a;
constexpr juce::uint32 buttonText = 0xffeff5ff;
constexpr juce::uint32 placedButton = 0xff27374d;
constexpr juce::uint32 boxTop = 0xff131415;
constexpr juce::uint32 boxBottom = 0xff0e0f10;
constexpr juce::uint32 boxOutline = 0xffd2e1eb;
} // namespace DialogColours

// Shared by the dialog buttons and the strip's text buttons.
namespace ButtonColours
{
constexpr juce::uint32 down = 0xff3b4045;
constexpr juce::uint32 highlighted = 0xff30363b;
constexpr juce::uint32 normal = 0xff181e24;
constexpr juce::uint32 outline = slateOutline;
constexpr juce::uint32 text = 0xffdce6f0;
constexpr juce::uint32 haloDown = 0x3cffffff;
constexpr juce::uint32 halo = 0x28ffffff;
constexpr juce::uint32 ringDown = 0x788296af;
constexpr juce::uint32 ring = 0x528296af;
constexpr juce::uint32 focus = 0xffffb654; // the keyboard's focus ring: the panel's amber
constexpr juce::uint32 icon = 0xffdce6f0;
} // namespace ButtonColours

// The Standalone's notice that no audio device is open.
namespace NoticeColours
{
constexpr juce::uint32 background = 0xe6181e24;
constexpr juce::uint32 outline = 0xffffb654; // the panel's amber
constexpr juce::uint32 text = 0xffffd9a3;
} // namespace NoticeColours
