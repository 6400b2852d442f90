#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>

namespace tolvane
{
/** Where everything of the control panel goes, as pure functions of its size and areas, so
    that tests can check the numbers without painting. Sizes are fractions of the panel's own
    width and height, in single precision; text boxes are rounded to whole pixels last. */
struct PanelLayout
{
    static constexpr int numKnobs = 4; // Target, Speed, Range, Output

    juce::Rectangle<float> headerArea; // title strip without the power-button column
    juce::Rectangle<float> inputMeterArea, adjustArea, outputMeterArea;
    juce::Rectangle<float> knobRowArea; // the bottom row before it is cut into columns
    std::array<juce::Rectangle<float>, numKnobs> knobAreas;
    juce::Rectangle<int> powerButton;
    std::array<juce::Rectangle<int>, numKnobs> knobs;
    std::array<juce::Rectangle<int>, numKnobs> readouts;
    std::array<float, numKnobs> readoutFontHeights {};

    static PanelLayout compute (float width, float height);
};

/** A box for drawText: every coordinate rounded to the nearest pixel, halves away from zero. */
juce::Rectangle<float> textBox (double x, double y, double w, double h);

struct TitleGeometry
{
    juce::Rectangle<float> titleBox, makerBox;
    float titleFontHeight = 0, makerFontHeight = 0;

    static TitleGeometry compute (juce::Rectangle<float> headerArea);
};

struct MeterSectionGeometry
{
    juce::Rectangle<float> titleBox, leftMeter, rightMeter, leftLetterBox, rightLetterBox;
    float titleFontHeight = 0, letterFontHeight = 0;

    static MeterSectionGeometry compute (juce::Rectangle<float> area);
};

struct MeterSegments
{
    static constexpr int maxSegments = 16;

    int count = 0;
    std::array<juce::Rectangle<float>, maxSegments> segments; // from the bottom up

    static MeterSegments compute (juce::Rectangle<float> meterBounds);

    /** How many segments a 0..1 meter value lights: none below 0, all above 1. */
    static int litCount (int count, float value);

    /** The colour of segment i (from the bottom) of count. */
    static juce::Colour colourFor (int i, int count, float value, bool isOn, juce::Colour accent);
};

struct AdjustDisplayGeometry
{
    juce::Rectangle<float> headerBox, cutBox, liftBox, track, fillArea, bar;
    juce::Rectangle<float> targetBox, rangeBox, numberBox, captionBox;
    float centreX = 0;
    float headerFontHeight = 0, cutLiftFontHeight = 0, readoutFontHeight = 0, numberFontHeight = 0, captionFontHeight = 0;
    bool isLift = true; // the bar grows toward LIFT (accent) or CUT (blue)

    static AdjustDisplayGeometry compute (juce::Rectangle<float> adjustArea, float adjustmentDb, float range);
};

/** The caption box above a knob whose top edge is at knobTop. */
juce::Rectangle<float> knobCaptionBox (juce::Rectangle<float> knobArea, int knobTop);
float knobCaptionFontHeight (juce::Rectangle<float> knobArea);
} // namespace tolvane
