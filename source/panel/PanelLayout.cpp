/*
 * Places every part of the control panel from the panel's size alone. PanelLayout::compute cuts
 * the panel into a header with a power-button column, an input meter column, an adjust display, an
 * output meter column and a bottom row of four knobs with readouts under them. The other compute
 * functions each take one of those areas and place text boxes, meter bars, segments or the adjust
 * bar inside it. MeterSegments also decides how many segments light and in which colour. Every
 * function returns a plain struct and keeps no state, so the editor can store PanelLayout on
 * resize and recompute the others on every paint.
 */
#include "PanelLayout.h"

#include "../editor/Rounding.h"
#include "PanelColours.h"

namespace tolvane
{
PanelLayout PanelLayout::compute (float width, float height)
{
    PanelLayout l;
    // Margins are 3% of the width and 5% of the height on each side: an 800 x 400 panel leaves
    // content at (24, 20), 752 x 360.
    auto content = juce::Rectangle<float> (0.0f, 0.0f, width, height).reduced (0.03f * width, 0.05f * height);
    const float cw = content.getWidth();
    const float ch = content.getHeight();

    // The header takes 18% of the content height (64.8 of 360), and the middle takes 56% of what
    // is left after it (165.3 of 295.2), not of the whole content; the remaining 129.9 become the
    // knob row.
    auto header = content.removeFromTop (0.18f * ch);
    const float hh = header.getHeight();
    auto middle = content.removeFromTop (0.56f * content.getHeight());
    // The knob row is inset by 1.4% of the content width across and by 4% of its own height down.
    l.knobRowArea = content.reduced (0.014f * cw, 0.04f * content.getHeight());

    // Meter columns are 15% of the full content width (112.8 of 752), not of the middle strip.
    // Each gap is 2% of the middle's width at the moment it is cut, so the second gap is slightly
    // narrower than the first.
    l.inputMeterArea = middle.removeFromLeft (0.15f * cw);
    middle.removeFromLeft (0.02f * middle.getWidth());
    l.outputMeterArea = middle.removeFromRight (0.15f * cw);
    middle.removeFromRight (0.02f * middle.getWidth());
    l.adjustArea = middle;

    // The power button is a square, 72% of the header height on a side, centred in a column that
    // is 14% of the content width.
    const auto powerColumn = header.removeFromRight (0.14f * cw);
    l.headerArea = header;
    const float side = 0.72f * hh;
    l.powerButton = { nearest (powerColumn.getX() + (powerColumn.getWidth() - side) * 0.5f),
                      nearest (powerColumn.getY() + (hh - side) * 0.5f),
                      nearest (side),
                      nearest (side) };

    auto row = l.knobRowArea;
    // The column width is taken from the whole row before any cut, so the first three columns are
    // equal quarters. The fourth takes whatever is left of the row, which is also a quarter.
    const float columnWidth = 0.25f * row.getWidth();
    const float columnInset = 0.05f * columnWidth;

    for (int k = 0; k < numKnobs; ++k)
    {
        const auto column = k < numKnobs - 1 ? row.removeFromLeft (columnWidth) : row;
        const auto area = column.reduced (columnInset, 0.0f);
        l.knobAreas[(size_t) k] = area;

        // The knob side is the smaller of 80% of the column width and 70% of its height. The knob
        // is centred in the column, then pushed down by 3% of the column height to make room for
        // the caption above it.
        const float s = juce::jmin (0.8f * area.getWidth(), 0.7f * area.getHeight());
        const juce::Rectangle<int> knob { nearest (area.getX() + (area.getWidth() - s) * 0.5f),
                                          nearest (area.getY() + (area.getHeight() - s) * 0.5f + 0.03f * area.getHeight()),
                                          nearest (s),
                                          nearest (s) };
        l.knobs[(size_t) k] = knob;

        // Readouts truncate toward zero, unlike everything else.
        const auto sw = (float) knob.getWidth(), sh = (float) knob.getHeight();
        // The readout is 94% of the knob's width and centred under it, and never shorter than 24
        // px. A 100 px knob gives lw 94, lh max(24, 18) = 24, and x = knob x + 3. Its top lies 2%
        // of the knob height above the knob's bottom edge, so the two overlap slightly.
        const int lw = (int) (0.94f * sw);
        const int lh = juce::jmax (24, (int) (0.18f * sh));
        l.readouts[(size_t) k] = { (int) ((float) knob.getX() + 0.5f * sw - 0.5f * (float) lw),
                                   (int) ((float) knob.getY() + sh - 0.02f * sh),
                                   lw,
                                   lh };
        // The readout font fills 88% of the readout's height.
        l.readoutFontHeights[(size_t) k] = 0.88f * (float) lh;
    }

    return l;
}

juce::Rectangle<float> textBox (double x, double y, double w, double h)
{
    // Each double is narrowed to float first, so the rounding is the same as for every other box
    // on the panel.
    return { (float) nearest ((float) x), (float) nearest ((float) y), (float) nearest ((float) w), (float) nearest ((float) h) };
}

TitleGeometry TitleGeometry::compute (juce::Rectangle<float> header)
{
    // The text is 86% of the header width, floored at 0. The maker line is 24% of the header
    // height.
    const float tx = header.getX(), ty = header.getY(), tw = header.getWidth(), th = header.getHeight();
    const float makerHeight = 0.24f * th;
    const float textWidth = juce::jmax (tw - 0.14f * tw, 0.0f);

    TitleGeometry t;
    t.titleFontHeight = 0.4f * th;
    // The title box starts 7% of the text width in from the left. Its top is one maker height
    // down, then raised by 20% of the rest: with th = 64.8 the box is 49.2 high and its top lands
    // 5.7 below ty.
    t.titleBox = textBox ((float) (tx + 0.07 * textWidth), (float) (ty + makerHeight - 0.2 * (th - makerHeight)), textWidth, th - makerHeight);
    t.makerFontHeight = 0.21f * th;
    // The maker box sits below the title, 4% of the header height plus 2.5 maker heights down, and
    // is indented twice as far as the title.
    t.makerBox = textBox ((float) (tx + 0.14 * textWidth), (float) (ty + 0.04 * th + 2.5 * makerHeight), textWidth, makerHeight);
    return t;
}

MeterSectionGeometry MeterSectionGeometry::compute (juce::Rectangle<float> area)
{
    const float aw = area.getWidth(), ah = area.getHeight();
    // Meters are inset by 12% of the section width and 8% of its height. The title strip is 12% of
    // the section height, capped at the inner height.
    const auto inner = area.reduced (0.12f * aw, 0.08f * ah);
    const float ix = inner.getX(), iy = inner.getY(), iw = inner.getWidth(), ih = inner.getHeight();

    MeterSectionGeometry m;
    m.titleFontHeight = 0.08f * ah;
    const float t = juce::jmin (ih, 0.12f * ah);
    m.titleBox = textBox (ix, iy, iw, t);

    const float h1 = ih - t;
    const float gap = 0.16f * iw;
    // Each meter is half of what is left once a gap of 16% of the inner width is taken out, so
    // each meter is 0.42 of the inner width. The right meter fills the rest after the gap, which
    // makes it the same width.
    const float mw = juce::jmin (0.5f * (iw - gap), iw);
    // Meters take 78% of the height below the title. The L and R letters share the other 22%, each
    // centred under its own half of the inner width.
    const float mh = 0.78f * h1;
    const float usedGap = juce::jmin (iw - mw, gap);
    m.leftMeter = { ix, iy + t, mw, mh };
    m.rightMeter = { ix + mw + usedGap, iy + t, iw - mw - usedGap, mh };

    m.letterFontHeight = 0.065f * ah;
    const float y2 = iy + t + mh;
    const float h2 = h1 - mh;
    m.leftLetterBox = textBox (ix, y2, 0.5f * iw, h2);
    m.rightLetterBox = textBox (ix + 0.5f * iw, y2, iw - 0.5f * iw, h2);
    return m;
}

MeterSegments MeterSegments::compute (juce::Rectangle<float> bounds)
{
    // Segments are inset by 16% of the meter's width and 4% of its height.
    const auto inner = bounds.reduced (0.16f * bounds.getWidth(), 0.04f * bounds.getHeight());
    const float sx = inner.getX(), sy = inner.getY(), sw = inner.getWidth(), sh = inner.getHeight();

    MeterSegments m;
    // There is about one segment per 14 px of height, held to 8..16. A 200 px meter gives 14
    // segments and a gap of 3.2 px, so each segment is (200 - 13 * 3.2) / 14 = 11.3 px.
    m.count = juce::jlimit (8, maxSegments, nearest (sh / 14.0f));
    const float g = juce::jmax (1.0f, 0.016f * sh);
    const float s = (sh - g * (float) (m.count - 1)) / (float) m.count;

    for (int i = 0; i < m.count; ++i)
        m.segments[(size_t) i] = { sx, sy + sh - (float) (i + 1) * s - (float) i * g, sw, s };

    return m;
}

int MeterSegments::litCount (int count, float value)
{
    // Written as !(value > 0) so that zero, negatives and NaN all light nothing.
    if (! (value > 0.0f))
        return 0;

    // The value is capped at 1 and scaled to the count: 14 segments at 0.5 light 7, and at 1.3
    // light 14.
    return nearest ((float) count * juce::jmin (value, 1.0f));
}

juce::Colour MeterSegments::colourFor (int i, int count, float value, bool isOn, juce::Colour accent)
{
    // With power off, every segment is unlit whatever the value.
    if (! isOn || i >= litCount (count, value))
        return juce::Colour (PanelColours::segmentUnlit);

    // r is the segment's height on the meter, from 0 at the bottom to 1 at the top. With 14
    // segments, i = 11..13 are hot (r from 0.846), i = 8..10 are warm (r from 0.615) and i = 0..7
    // take the accent.
    const float r = (float) i / (float) (count - 1);

    if (r > 0.82f)
        return juce::Colour (PanelColours::segmentHot);

    if (r > 0.58f)
        return juce::Colour (PanelColours::segmentWarm);

    return accent;
}

AdjustDisplayGeometry AdjustDisplayGeometry::compute (juce::Rectangle<float> area, float adj, float range)
{
    const float w = area.getWidth(), h = area.getHeight();
    // The display is inset by 5.5% of its width and 12% of its height. The header takes 20% of the
    // inner height; of the rest, 44% is the bar section and 56% the readouts.
    const auto inner = area.reduced (0.055f * w, 0.12f * h);
    const float ix = inner.getX(), iy = inner.getY(), iw = inner.getWidth(), ih = inner.getHeight();

    AdjustDisplayGeometry d;
    const float headerHeight = 0.2f * ih;
    d.headerFontHeight = 0.11f * ih;
    d.headerBox = textBox (ix, iy, iw, headerHeight);

    const float belowHeader = ih - headerHeight;
    const float barSectionHeight = 0.44f * belowHeader;
    const float labelHeight = 0.22f * barSectionHeight;
    const float barSectionTop = iy + headerHeight;
    d.cutLiftFontHeight = 0.9f * labelHeight;
    d.cutBox = textBox (ix, barSectionTop, 0.18f * iw, labelHeight);
    // CUT takes 18% of the inner width at the left, and LIFT takes 22% of the remaining width,
    // right-aligned. Both are 22% of the bar section's height.
    const float cutLabelWidth = 0.18f * iw;
    const float liftLabelWidth = 0.22f * (iw - cutLabelWidth);
    d.liftBox = textBox (ix + iw - liftLabelWidth, barSectionTop, liftLabelWidth, labelHeight);

    // The track begins 14% of the way into the bar section below the labels and fills 72% of it,
    // so the same margin is left above and below.
    d.track = { ix, barSectionTop + labelHeight + 0.14f * (barSectionHeight - labelHeight), iw, juce::jmax ((barSectionHeight - labelHeight) - 0.28f * (barSectionHeight - labelHeight), 0.0f) };
    d.fillArea = d.track.reduced (0.03f * iw, 0.22f * d.track.getHeight());
    const float fx = d.fillArea.getX(), fy = d.fillArea.getY(), fw = d.fillArea.getWidth(), fh = d.fillArea.getHeight();
    d.centreX = fx + 0.5f * fw;

    // The adjustment is divided by the range, with the range floored at 1 dB, and clamped to ±1.
    // Full travel reaches 48% of the fill width from the centre, which keeps the bar inside the
    // fill area. For example, -3 dB at a 6 dB range gives v = -0.5: a bar 0.24 fw long, left of
    // centre, with isLift false. Zero gives an empty bar counted as lift.
    const float v = juce::jlimit (-1.0f, 1.0f, adj / juce::jmax (range, 1.0f));
    const float length = std::abs (v) * 0.48f * fw;
    d.isLift = v >= 0.0f;
    d.bar = d.isLift ? juce::Rectangle<float> (d.centreX, fy, length, fh) : juce::Rectangle<float> (d.centreX - length, fy, length, fh);

    // The left 52% of the readout section holds the target line (top 48%) and the range line
    // (bottom 52%). The right side holds the number in its top 58% and the caption below it.
    const float readoutHeight = belowHeader - barSectionHeight;
    const float readoutTop = barSectionTop + barSectionHeight;
    d.readoutFontHeight = 0.36f * readoutHeight;
    d.targetBox = textBox (ix, readoutTop, 0.52f * iw, 0.48f * readoutHeight);
    d.rangeBox = textBox (ix, readoutTop + 0.48f * readoutHeight, 0.52f * iw, readoutHeight - 0.48f * readoutHeight);

    d.numberFontHeight = 0.5f * readoutHeight;
    d.numberBox = textBox (ix + 0.52f * iw, readoutTop, iw - 0.52f * iw, 0.58f * readoutHeight);

    const float captionHeight = readoutHeight - 0.58f * readoutHeight;
    const float numberBottom = readoutTop + 0.58f * readoutHeight;
    const float numberWidth = iw - 0.52f * iw;
    d.captionFontHeight = 0.38f * captionHeight;
    // The caption is raised by 30% of its own height so it tucks under the number, and it is
    // shifted right by 5% of the number's width.
    d.captionBox = textBox ((float) (ix + 0.52 * iw + 0.05 * numberWidth), (float) (numberBottom - 0.3 * captionHeight), numberWidth, captionHeight);
    return d;
}

juce::Rectangle<float> knobCaptionBox (juce::Rectangle<float> area, int knobTop)
{
    // The caption is 11% of the knob column's height and ends 3% of that height above the knob's
    // top edge.
    const float c = 0.11f * area.getHeight();
    return textBox (area.getX(), (float) knobTop - c - 0.03f * area.getHeight(), area.getWidth(), c);
}

float knobCaptionFontHeight (juce::Rectangle<float> area)
{
    // The font is 8.8% of the column height, that is, 80% of the caption box's height.
    return 0.088f * area.getHeight();
}
} // namespace tolvane
