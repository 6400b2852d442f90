/*
 * Named constants grouped by the part of the panel they paint; the juce::uint8 entries are single
 * alpha bytes rather than whole colours, and several colours reuse another's channels.
 */
#pragma once

#include <juce_graphics/juce_graphics.h>

// Every colour the control panel draws with, as 0xAARRGGBB.
namespace PanelColours
{
constexpr juce::uint32 accent = 0xffffb654;

// Panel body
constexpr juce::uint32 background = 0xff000000;
constexpr juce::uint32 panelFill = 0xff191a1b;
constexpr juce::uint32 panelSheenTop = 0x37ffffff;
constexpr juce::uint32 panelSheenBottom = 0x19ffffff;
// Its alpha byte is zero, so on its own it paints nothing.
constexpr juce::uint32 panelShadeTop = 0x00000000;
constexpr juce::uint32 panelShadeBottom = 0x24000000;
constexpr juce::uint32 panelOutline = 0x1effffff;
constexpr juce::uint32 boxOutline = 0x3cffffff;
// Same red, green and blue as MenuBarColours::background and meterBoxFill, at a different alpha.
constexpr juce::uint32 adjustFillStart = 0xc80a0b0c;
constexpr juce::uint32 adjustFillEndOn = 0xc8080d12;
constexpr juce::uint32 adjustFillEndOff = 0xc80a0c10;
constexpr juce::uint32 meterBoxFill = 0x960a0b0c;

// Title strip
constexpr juce::uint32 titleOn = 0xc8f3f7fa;
// Shares titleOn's alpha of 0xc8; only the colour channels differ.
constexpr juce::uint32 titleOff = 0xc89ca2aa;
// The accent's red, green and blue, with alpha lowered from 0xff to 0xf2.
constexpr juce::uint32 makerOn = 0xf2ffb654;
constexpr juce::uint32 makerOff = 0xb8888e96;

// Level Adjust display
constexpr juce::uint32 adjustHeader = 0xc8dce8f2;
constexpr juce::uint32 cutLiftLabel = 0xff7e8894;
constexpr juce::uint32 track = 0x14ffffff;
constexpr juce::uint32 centreLine = 0x2dffffff;
constexpr juce::uint32 cutBar = 0xff70b1ff;
// An opacity byte only: 0x33 of 0xff, exactly a fifth.
constexpr juce::uint8 barFillAlpha = 0x33;
constexpr juce::uint32 readoutText = 0xc8e4ecf3;
constexpr juce::uint32 adjustmentCaption = 0xff94a0ab;

// Meters
constexpr juce::uint32 meterTitleOn = 0xffe4e9ee;
// Every colour in this meter group is fully opaque, with alpha 0xff.
constexpr juce::uint32 meterTitleOff = 0xff8a9096;
constexpr juce::uint32 channelLetterOn = 0xffa2aab0;
constexpr juce::uint32 channelLetterOff = 0xff7a8086;
constexpr juce::uint32 meterWell = 0xff14171b;
constexpr juce::uint32 segmentUnlit = 0xff383e44;
constexpr juce::uint32 segmentHot = 0xffff805c;
constexpr juce::uint32 segmentWarm = 0xfff8ca68;

// Knob captions
constexpr juce::uint32 captionOn = 0xc8e8eef3;
constexpr juce::uint32 captionOff = 0xc892989e;

// Value readouts
constexpr juce::uint32 labelEditingBackground = 0xe112181f;
// An opacity byte, not a colour, unlike its neighbours.
constexpr juce::uint8 labelEditingOutlineAlpha = 0x59;
constexpr juce::uint32 labelEditingText = 0xffe6f0f8;
constexpr juce::uint32 labelText = 0xdce6f0f8;

// Knob
constexpr juce::uint32 arcOff = 0xff828a91;
constexpr juce::uint32 knobShadow = 0x29000000;
constexpr juce::uint32 knobBodyStart = 0xc8bcc4cc;
constexpr juce::uint32 knobBodyEnd = 0xc848525e;
// Start and end share the alpha 0xd2, so the pair differs only in red, green and blue.
constexpr juce::uint32 knobCapStart = 0xd20d0e10;
constexpr juce::uint32 knobCapEnd = 0xd2080a0d;
// Same value as powerHover below.
constexpr juce::uint32 knobHighlight = 0x0affffff;
constexpr juce::uint32 knobTrack = 0x6e0a0c10;
// An opacity byte only: 0x38 of 0xff.
constexpr juce::uint8 arcGlowAlpha = 0x38;
constexpr juce::uint32 knobPointer = 0xfff8f4ec;

// Power button
constexpr juce::uint32 powerFillStart = 0xc8303c3e;
constexpr juce::uint32 powerFillEnd = 0xc8202226;
constexpr juce::uint32 powerHover = 0x0affffff;
// Same value as boxOutline.
constexpr juce::uint32 powerOutline = 0x3cffffff;
constexpr juce::uint32 powerSymbolOn = 0xfff4f7fa;
constexpr juce::uint32 powerSymbolOff = 0xff949ba4;
// An opacity byte only: 0x2e of 0xff.
constexpr juce::uint8 powerGlowAlpha = 0x2e;
} // namespace PanelColours
