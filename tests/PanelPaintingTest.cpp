/*
 * Checks the panel's painting in two layers. First, the geometry helpers for the title, the Level
 * Adjust display, the meter section, the meter segments and the knob caption are computed from the
 * fixture's layout at 1200x683 and compared with fixed boxes and font heights. Then the editor is
 * rendered to an image, and single pixels are sampled at points those same helpers return. Each
 * power-off comparison renders once before and once after setting the power parameter to 0, so the
 * two images differ only in that switch.
 */
#include "GuiTestHelpers.h"
#include "panel/PanelColours.h"

using namespace tolvane;
using namespace tolvane::test;

namespace
{
// Exact equality against whole numbers, so this passes only when every edge of the computed box
// lands on a whole pixel; boxes with fractional edges go through expectRect instead.
void expectBox (juce::Rectangle<float> r, int x, int y, int w, int h)
{
    EXPECT_EQ (r, juce::Rectangle<float> ((float) x, (float) y, (float) w, (float) h));
}

// Rough hue tests that tolerate antialiased edges. Orange needs red to beat blue by more than 20
// and to be at least green: (230, 140, 60) passes because 230 > 80 and 230 >= 140.
bool isOrange (juce::Colour c) { return c.getRed() > c.getBlue() + 20 && c.getRed() >= c.getGreen(); }
bool isBlue (juce::Colour c) { return c.getBlue() > c.getRed() + 20; }
// Grey means red lies within 11 of both blue and green, so (120, 125, 118) counts as grey and a
// faintly tinted track still passes.
bool isGrey (juce::Colour c) { return std::abs (c.getRed() - c.getBlue()) < 12 && std::abs (c.getRed() - c.getGreen()) < 12; }

using PanelPainting = PanelFixture;
} // namespace

// Every number here follows from the layout at 1200x683, so changing any layout proportion changes
// these expectations.
TEST_F (PanelPainting, TitleAndLevelAdjustBoxesAt1200x683)
{
    const auto& l = gui->getLayout();

    const auto title = TitleGeometry::compute (l.headerArea);
    expectBox (title.titleBox, 94, 44, 834, 84);
    EXPECT_NEAR (title.titleFontHeight, 44.2584f, 1.0e-3f);
    expectBox (title.makerBox, 153, 105, 834, 27);
    EXPECT_NEAR (title.makerFontHeight, 23.2357f, 1.0e-3f);

    const auto d = AdjustDisplayGeometry::compute (l.adjustArea, 0.0f, 8.0f);
    expectBox (d.headerBox, 266, 179, 672, 43);
    expectBox (d.cutBox, 266, 222, 121, 17);
    expectBox (d.liftBox, 817, 222, 121, 17);
    expectRect (d.track, 265.902f, 246.432f, 671.964f, 42.408f);
    // centreX is the track's horizontal middle: 265.902 + 671.964 / 2 = 601.884.
    EXPECT_NEAR (d.centreX, 601.884f, 2.0e-3f);
    // The fill sits centred in the track with about 9.33 above and below it: 246.432 + 9.33 =
    // 255.762, and 255.762 + 23.7485 + 9.33 ≈ 288.84, the track's bottom.
    EXPECT_NEAR (d.fillArea.getY(), 255.762f, 2.0e-3f);
    EXPECT_NEAR (d.fillArea.getHeight(), 23.7485f, 2.0e-3f);
    // Target and range are stacked (297 + 46 = 343), and the number box starts where they end (266
    // + 349 = 615).
    expectBox (d.targetBox, 266, 297, 349, 46);
    expectBox (d.rangeBox, 266, 343, 349, 50);
    expectBox (d.numberBox, 615, 297, 323, 56);
    EXPECT_NEAR (d.numberFontHeight, 48.0537f, 1.0e-3f);
    expectBox (d.captionBox, 631, 341, 323, 40);
}

TEST_F (PanelPainting, GainBarSideAndLength)
{
    struct Case
    {
        float adj, range;
        bool lift;
        float shareOfFill; // bar length over the fill area's width
    };

    // The expected shares fit 0.48 × min(|adj| / max(range, 1), 1). For example, +4 of 8 gives
    // 0.48 × 0.5 = 0.24, and 0.5 with range 0 is divided by 1, giving the same 0.24. An adjustment
    // of exactly 0 counts as the lift side.
    const Case cases[] = {
        { 4.0f, 8.0f, true, 0.24f },
        { -8.0f, 8.0f, false, 0.48f },
        { -20.0f, 8.0f, false, 0.48f }, // clamped at full deflection
        { 0.0f, 8.0f, true, 0.0f },
        { 0.5f, 0.0f, true, 0.24f }, // a Range below 1 divides by 1
    };

    for (const auto& c : cases)
    {
        const auto d = AdjustDisplayGeometry::compute (gui->getLayout().adjustArea, c.adj, c.range);
        SCOPED_TRACE (c.adj);
        EXPECT_EQ (d.isLift, c.lift);
        EXPECT_NEAR (d.bar.getWidth(), c.shareOfFill * d.fillArea.getWidth(), 1.0e-3f);
        // A lift bar starts at the centre and grows to the right; a cut bar ends at the centre and
        // grows to the left.
        EXPECT_NEAR (c.lift ? d.bar.getX() : d.bar.getRight(), d.centreX, 1.0e-3f);
    }
}

TEST_F (PanelPainting, MeterSectionAndSegmentsAt1200x683)
{
    const auto m = MeterSectionGeometry::compute (gui->getLayout().inputMeterArea);
    expectBox (m.titleBox, 56, 167, 129, 34);
    // The two meters are equally wide, with a gap of 130.887 − (56.304 + 54.0086) ≈ 20.57 between
    // them. The letter boxes start at 360, just under the meters' bottom at 201.25 + 158.523 ≈
    // 359.77.
    expectRect (m.leftMeter, 56.304f, 201.25f, 54.0086f, 158.523f);
    expectRect (m.rightMeter, 130.887f, 201.25f, 54.0086f, 158.523f);
    expectBox (m.leftLetterBox, 56, 360, 64, 45);
    expectBox (m.rightLetterBox, 121, 360, 64, 45);

    // Segment 0 is the bottom one. The pitch is 12.484 + 2.33346 = 14.81746, and 340.948 − 9 ×
    // 14.81746 ≈ 207.591, which is the top segment's Y. The stack spans 0.92 × 158.523 ≈ 145.84,
    // centred with 6.34 spare at each end.
    const auto s = MeterSegments::compute (m.leftMeter);
    ASSERT_EQ (s.count, 10);
    EXPECT_NEAR (s.segments[0].getHeight(), 12.484f, 1.0e-3f);
    EXPECT_NEAR (s.segments[0].getY(), 340.948f, 2.0e-3f);
    EXPECT_NEAR (s.segments[9].getY(), 207.591f, 2.0e-3f);
    EXPECT_NEAR (s.segments[0].getY() - s.segments[1].getBottom(), 2.33346f, 1.0e-3f);
}

TEST (MeterSegmentsTest, CountFollowsTheInnerHeight)
{
    struct Case
    {
        float innerHeight;
        int count;
    };

    // Inner height is 0.92 of the meter's height.
    for (const auto c : { Case { 50.0f, 8 }, Case { 104.9f, 8 }, Case { 126.0f, 9 }, Case { 217.0f, 16 }, Case { 600.0f, 16 } })
        EXPECT_EQ (MeterSegments::compute ({ 0.0f, 0.0f, 40.0f, c.innerHeight / 0.92f }).count, c.count) << c.innerHeight;
}

TEST (MeterSegmentsTest, SegmentColoursForValues)
{
    const auto accent = juce::Colour (PanelColours::accent);
    const auto unlit = juce::Colour (PanelColours::segmentUnlit), warm = juce::Colour (PanelColours::segmentWarm), hot = juce::Colour (PanelColours::segmentHot);

    // With ten segments, a value of 0.5 lights the bottom five in the caller's accent. A value of
    // 1 lights all ten: six accent, then two warm, then two hot.
    const std::vector<juce::Colour> half { accent, accent, accent, accent, accent, unlit, unlit, unlit, unlit, unlit };
    const std::vector<juce::Colour> full { accent, accent, accent, accent, accent, accent, warm, warm, hot, hot };
    const std::vector<juce::Colour> none (10, unlit);

    struct Case
    {
        float value;
        bool on;
        const std::vector<juce::Colour>& expected;
    };

    // A value above 1 shows the same as 1. Zero, negative and NaN values, and any value with the
    // meter off, leave every segment unlit.
    const Case cases[] = { { 0.5f, true, half }, { 1.0f, true, full }, { 7.0f, true, full }, { 0.0f, true, none }, { -1.0f, true, none }, { 1.0f, false, none }, { std::numeric_limits<float>::quiet_NaN(), true, none } };

    for (const auto& c : cases)
        for (int i = 0; i < 10; ++i)
            EXPECT_EQ (MeterSegments::colourFor (i, 10, c.value, c.on, accent), c.expected[(size_t) i]) << c.value << " segment " << i;
}

TEST_F (PanelPainting, KnobCaptionBoxAt1200x683)
{
    const auto& area = gui->getLayout().knobAreas[0];
    expectBox (knobCaptionBox (area, gui->getKnob (0).getY()), 65, 444, 247, 22);
    EXPECT_NEAR (knobCaptionFontHeight (area), 17.9556f, 1.0e-3f);
}

//==============================================================================
TEST_F (PanelPainting, LitMeterSegmentsShowTheirColourBands)
{
    // The four values line up with the probes below: input left 0.5, input right 1, output left 0,
    // output right 1.
    setMeters (0.5f, 1.0f, 0.0f, 1.0f);
    const auto image = render (*gui);

    const auto input = MeterSectionGeometry::compute (gui->getLayout().inputMeterArea);
    const auto output = MeterSectionGeometry::compute (gui->getLayout().outputMeterArea);
    const auto accent = juce::Colour (PanelColours::accent), unlit = juce::Colour (PanelColours::segmentUnlit);

    struct Probe
    {
        juce::Rectangle<float> meter;
        float value;
    };

    for (const auto& probe : { Probe { input.leftMeter, 0.5f }, Probe { input.rightMeter, 1.0f }, Probe { output.leftMeter, 0.0f }, Probe { output.rightMeter, 1.0f } })
    {
        const auto segments = MeterSegments::compute (probe.meter);

        for (int i = 0; i < segments.count; ++i)
        {
            const auto centre = segments.segments[(size_t) i].getCentre();
            // This is an exact colour match, so each segment's centre pixel must carry colourFor's
            // colour with no blending over it.
            EXPECT_EQ (pixelAt (image, centre.x, centre.y), MeterSegments::colourFor (i, segments.count, probe.value, true, accent))
                << "value " << probe.value << " segment " << i;
        }
    }

    // The bands really are there: accent at the bottom, hot at the top of a full meter.
    const auto full = MeterSegments::compute (input.rightMeter);
    // The loop alone would pass even if colourFor returned one colour everywhere. These probes pin
    // the bands themselves: accent at the bottom, warm at segment 7, hot at the top, and unlit
    // above a half-full meter.
    EXPECT_EQ (pixelAt (image, full.segments[0].getCentreX(), full.segments[0].getCentreY()), accent);
    EXPECT_EQ (pixelAt (image, full.segments[9].getCentreX(), full.segments[9].getCentreY()), juce::Colour (PanelColours::segmentHot));
    EXPECT_EQ (pixelAt (image, full.segments[7].getCentreX(), full.segments[7].getCentreY()), juce::Colour (PanelColours::segmentWarm));
    const auto half = MeterSegments::compute (input.leftMeter);
    EXPECT_EQ (pixelAt (image, half.segments[5].getCentreX(), half.segments[5].getCentreY()), unlit);
}

TEST_F (PanelPainting, PowerOffGreysEveryMeterSegmentAndDimsTheTitle)
{
    // Full meters would light every segment with power on, so any lit pixel in the off image shows
    // that power-off greying failed.
    setMeters (1.0f, 1.0f, 1.0f, 1.0f);
    const auto onImage = render (*gui);
    processor.setParamValue (ParameterFacts::power.id, 0.0f);
    const auto offImage = render (*gui);

    for (const auto& area : { gui->getLayout().inputMeterArea, gui->getLayout().outputMeterArea })
    {
        const auto m = MeterSectionGeometry::compute (area);

        for (const auto& meter : { m.leftMeter, m.rightMeter })
        {
            const auto segments = MeterSegments::compute (meter);

            for (int i = 0; i < segments.count; ++i)
            {
                const auto centre = segments.segments[(size_t) i].getCentre();
                EXPECT_EQ (pixelAt (offImage, centre.x, centre.y), juce::Colour (PanelColours::segmentUnlit)) << i;
            }
        }
    }

    // The maker line is orange when on and grey when off; the title is dimmer when off.
    const auto title = TitleGeometry::compute (gui->getLayout().headerArea);
    int orangeOn = 0, orangeOff = 0;
    float brightestOn = 0.0f, brightestOff = 0.0f;

    // The integer casts truncate the box edges, so the scan covers whole pixels inside or touching
    // the maker box.
    for (int y = (int) title.makerBox.getY(); y < (int) title.makerBox.getBottom(); ++y)
        for (int x = (int) title.makerBox.getX(); x < (int) title.makerBox.getRight(); ++x)
        {
            orangeOn += isOrange (onImage.getPixelAt (x, y)) ? 1 : 0;
            orangeOff += isOrange (offImage.getPixelAt (x, y)) ? 1 : 0;
        }

    for (int y = (int) title.titleBox.getY(); y < (int) title.titleBox.getBottom(); ++y)
        for (int x = (int) title.titleBox.getX(); x < (int) title.titleBox.getRight(); ++x)
        {
            brightestOn = juce::jmax (brightestOn, onImage.getPixelAt (x, y).getBrightness());
            brightestOff = juce::jmax (brightestOff, offImage.getPixelAt (x, y).getBrightness());
        }

    // The thresholds allow for antialiasing: more than 100 orange pixels with power on and none
    // with it off, and the title's brightest pixel must drop by more than 0.1 in brightness.
    EXPECT_GT (orangeOn, 100);
    EXPECT_EQ (orangeOff, 0);
    EXPECT_GT (brightestOn, brightestOff + 0.1f);
}

TEST_F (PanelPainting, GainBarPixelsSitOnTheRightSideInTheRightColour)
{
    // This Range of 8 matches the 8 passed to compute below, so the probe geometry matches the bar
    // that is painted.
    processor.setParamValue (ParameterFacts::range.id, 8.0f);

    struct Case
    {
        float adj;
        bool lift;
    };

    for (const auto c : { Case { 4.0f, true }, Case { -8.0f, false } })
    {
        // The adjustment is written straight to the processor's current value rather than through
        // a parameter.
        processor.currentAdjustmentDb = c.adj;
        const auto image = render (*gui);
        const auto d = AdjustDisplayGeometry::compute (gui->getLayout().adjustArea, c.adj, 8.0f);
        const float y = d.fillArea.getCentreY();
        const float inside = d.bar.getCentreX();
        // For example, with the centre at 601.884 and the bar's middle at 650, the mirrored point
        // is 553.768.
        const float mirrored = 2.0f * d.centreX - inside; // the same distance on the other side

        SCOPED_TRACE (c.adj);
        const auto barPixel = pixelAt (image, inside, y);
        const auto otherSide = pixelAt (image, mirrored, y);
        EXPECT_TRUE (c.lift ? isOrange (barPixel) : isBlue (barPixel)) << barPixel.toDisplayString (true);
        // The opposite side must stay grey, so only the side chosen by the sign of the adjustment
        // is filled.
        EXPECT_TRUE (isGrey (otherSide)) << otherSide.toDisplayString (true);
    }

    // With power off the Level Adjust box stays empty.
    processor.currentAdjustmentDb = 4.0f;
    processor.setParamValue (ParameterFacts::power.id, 0.0f);
    const auto off = render (*gui);
    const auto d = AdjustDisplayGeometry::compute (gui->getLayout().adjustArea, 4.0f, 8.0f);
    // With power off, the point where the lift bar would sit still reads as grey track.
    EXPECT_TRUE (isGrey (pixelAt (off, d.bar.getCentreX(), d.fillArea.getCentreY())));
}

TEST_F (PanelPainting, KnobArcsAndPowerSymbolTurnGreyWithPowerOff)
{
    processor.setParamValue (ParameterFacts::target.id, -6.0f); // the Target arc runs its whole travel
    const auto& knob = gui->getKnob (0).getBounds().toFloat();
    // The arc's leftmost point, at 1.5 pi, sits on the body's horizontal centre line.
    const auto body = knob.reduced (0.08f * knob.getWidth());
    // The probe sits 0.47 of the body's width left of its centre. For a knob 100 wide, the body is
    // reduced by 8 on each side to 84, and the probe lies 39.48 left of centre.
    const juce::Point<float> onArc (body.getCentreX() - 0.47f * body.getWidth(), body.getCentreY());

    const auto powerButton = gui->getPowerButton().getBounds().toFloat();
    // This point lies 0.2 of the button's height above its centre.
    const auto symbolTop = juce::Point<float> (powerButton.getCentreX(), powerButton.getCentreY() - 0.2f * powerButton.getHeight());

    const auto onImage = render (*gui);
    EXPECT_EQ (pixelAt (onImage, onArc.x, onArc.y), juce::Colour (PanelColours::accent));
    EXPECT_EQ (pixelAt (onImage, symbolTop.x, symbolTop.y), juce::Colour (PanelColours::powerSymbolOn)); // inside the stem

    processor.setParamValue (ParameterFacts::power.id, 0.0f);
    const auto offImage = render (*gui);
    EXPECT_EQ (pixelAt (offImage, onArc.x, onArc.y), juce::Colour (PanelColours::arcOff));
    EXPECT_EQ (pixelAt (offImage, symbolTop.x, symbolTop.y), juce::Colour (PanelColours::powerSymbolOff));
}
