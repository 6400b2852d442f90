#include "Report.h"

#include "AudioFiles.h"
#include "editor/JuceCompat.h"

namespace tolvane::render
{
namespace
{
    namespace PlotColours
    {
        constexpr juce::uint32 background = 0xff101214;
        constexpr juce::uint32 frame = 0xff3a4048;
        constexpr juce::uint32 grid = 0xff23272c;
        constexpr juce::uint32 text = 0xffd8dee4;
        constexpr juce::uint32 inputLevel = 0xff70b1ff;
        constexpr juce::uint32 outputLevel = 0xffffb654;
        constexpr juce::uint32 gain = 0xff7ee08a;
        constexpr juce::uint32 target = 0xffff6b6b;
        constexpr juce::uint32 band = 0x26ff6b6b;
    } // namespace PlotColours

    constexpr float levelTopDb = 0.0f, levelBottomDb = -70.0f;
    constexpr float gainLimitDb = 18.0f;

    juce::Font font (float height, bool bold = false)
    {
        return juce::Font (juce::FontOptions (height, bold ? juce::Font::bold : juce::Font::plain));
    }

    /** Maps seconds and dB into one panel of the plot. */
    struct Panel
    {
        juce::Rectangle<float> area;
        double seconds;
        float topDb, bottomDb;

        float x (double t) const { return area.getX() + (float) (t / seconds) * area.getWidth(); }
        float y (float db) const { return area.getY() + (topDb - juce::jlimit (bottomDb, topDb, db)) / (topDb - bottomDb) * area.getHeight(); }
    };

    void drawAxes (juce::Graphics& g, const Panel& p, float stepDb, const juce::String& unit, bool withTimeLabels)
    {
        g.setFont (font (13.0f));

        for (float db = p.bottomDb; db <= p.topDb + 0.01f; db += stepDb)
        {
            g.setColour (juce::Colour (PlotColours::grid));
            g.drawHorizontalLine ((int) p.y (db), p.area.getX(), p.area.getRight());
            g.setColour (juce::Colour (PlotColours::text));
            g.drawText ((db > 0.0f ? "+" : "") + juce::String ((int) db), juce::Rectangle<float> (p.area.getX() - 50.0f, p.y (db) - 8.0f, 44.0f, 16.0f), juce::Justification::centredRight);
        }

        // About ten time ticks, at round numbers of seconds.
        const double rawStep = p.seconds / 10.0;
        const double magnitude = std::pow (10.0, std::floor (std::log10 (std::max (rawStep, 1.0e-3))));
        const double step = rawStep / magnitude < 2.0 ? 2.0 * magnitude : (rawStep / magnitude < 5.0 ? 5.0 * magnitude : 10.0 * magnitude);

        for (double t = 0.0; t <= p.seconds + 1.0e-9; t += step)
        {
            g.setColour (juce::Colour (PlotColours::grid));
            g.drawVerticalLine ((int) p.x (t), p.area.getY(), p.area.getBottom());

            if (withTimeLabels)
            {
                g.setColour (juce::Colour (PlotColours::text));
                g.drawText (juce::String (t, step < 1.0 ? 1 : 0), juce::Rectangle<float> (p.x (t) - 30.0f, p.area.getBottom() + 4.0f, 60.0f, 16.0f), juce::Justification::centred);
            }
        }

        g.setColour (juce::Colour (PlotColours::frame));
        g.drawRect (p.area, 1.0f);

        // The unit, written along the left edge.
        g.setColour (juce::Colour (PlotColours::text));
        g.setFont (font (14.0f, true));
        g.addTransform (juce::AffineTransform::rotation (-juce::MathConstants<float>::halfPi, p.area.getX() - 62.0f, p.area.getCentreY()));
        g.drawText (unit, juce::Rectangle<float> (p.area.getX() - 62.0f - 100.0f, p.area.getCentreY() - 9.0f, 200.0f, 18.0f), juce::Justification::centred);
        g.addTransform (juce::AffineTransform::rotation (juce::MathConstants<float>::halfPi, p.area.getX() - 62.0f, p.area.getCentreY()));
    }

    void strokeSeries (juce::Graphics& g, const Panel& p, const std::vector<std::pair<double, float>>& points, juce::uint32 colour, float thickness)
    {
        if (points.size() < 2)
            return;

        juce::Path path;
        path.startNewSubPath (p.x (points[0].first), p.y (points[0].second));

        for (size_t i = 1; i < points.size(); ++i)
            path.lineTo (p.x (points[i].first), p.y (points[i].second));

        g.setColour (juce::Colour (colour));
        g.strokePath (path, juce::PathStrokeType (thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }

    std::vector<std::pair<double, float>> levelSeries (const ShortTermLevel& level)
    {
        std::vector<std::pair<double, float>> points;

        for (size_t k = 0; k < level.levelsDb.size(); ++k)
            points.emplace_back ((double) k * level.hopSeconds + 0.5 * ShortTermLevel::windowSeconds, level.levelsDb[k]);

        return points;
    }

    /** A band between two per-block values, drawn as steps. */
    void fillBand (juce::Graphics& g, const Panel& p, const std::vector<BlockTrace>& trace, double end, float (*upper) (const BlockTrace&), float (*lower) (const BlockTrace&))
    {
        g.setColour (juce::Colour (PlotColours::band));

        for (size_t i = 0; i < trace.size(); ++i)
        {
            const double t1 = i + 1 < trace.size() ? trace[i + 1].seconds : end;
            const float top = p.y (upper (trace[i])), bottom = p.y (lower (trace[i]));
            g.fillRect (juce::Rectangle<float>::leftTopRightBottom (p.x (trace[i].seconds), top, p.x (t1), bottom));
        }
    }

    void drawLegend (juce::Graphics& g, juce::Rectangle<float> area)
    {
        const std::pair<juce::uint32, const char*> entries[] = {
            { PlotColours::inputLevel, "input level (400 ms RMS)" },
            { PlotColours::outputLevel, "output level (400 ms RMS)" },
            { PlotColours::gain, "rider gain" },
            { PlotColours::target, "target, and the band target \xc2\xb1 range" },
        };

        g.setFont (font (13.0f));
        float x = area.getX();

        for (const auto& [colour, label] : entries)
        {
            g.setColour (juce::Colour (colour));
            g.fillRect (juce::Rectangle<float> (x, area.getCentreY() - 2.0f, 22.0f, 4.0f));
            g.setColour (juce::Colour (PlotColours::text));
            const auto text = juce::String::fromUTF8 (label);
            const float w = font (13.0f).getStringWidthFloat (text) + 8.0f;
            g.drawText (text, juce::Rectangle<float> (x + 28.0f, area.getY(), w, area.getHeight()), juce::Justification::centredLeft);
            x += 28.0f + w + 18.0f;
        }
    }
} // namespace

juce::Image drawPlot (const RenderResult& result, const juce::String& title, int width, int height)
{
    juce::Image image (juce::Image::RGB, width, height, true);
    juce::Graphics g (image);
    g.fillAll (juce::Colour (PlotColours::background));

    const auto w = (float) width, h = (float) height;
    const float left = 80.0f, right = 20.0f, top = 56.0f;
    const float levelHeight = 0.52f * (h - top - 60.0f), gap = 34.0f;
    const double seconds = std::max (result.seconds, 1.0e-3);

    const Panel levels { { left, top, w - left - right, levelHeight }, seconds, levelTopDb, levelBottomDb };
    const Panel gains { { left, top + levelHeight + gap, w - left - right, h - top - levelHeight - gap - 36.0f }, seconds, gainLimitDb, -gainLimitDb };

    g.setColour (juce::Colour (PlotColours::text));
    g.setFont (font (17.0f, true));
    g.drawText (title, juce::Rectangle<float> (left, 6.0f, w - left - right, 22.0f), juce::Justification::centredLeft);
    drawLegend (g, { left, 30.0f, w - left - right, 20.0f });

    fillBand (
        g, levels, result.trace, seconds, [] (const BlockTrace& t)
        { return t.target + t.range; },
        [] (const BlockTrace& t)
        { return t.target - t.range; });
    fillBand (
        g, gains, result.trace, seconds, [] (const BlockTrace& t)
        { return t.range; },
        [] (const BlockTrace& t)
        { return -t.range; });
    drawAxes (g, levels, 10.0f, "level (dBFS)", false);
    drawAxes (g, gains, 6.0f, "gain (dB)", true);

    std::vector<std::pair<double, float>> target, gain;

    for (size_t i = 0; i < result.trace.size(); ++i)
    {
        const auto& t = result.trace[i];
        target.emplace_back (t.seconds, t.target);
        target.emplace_back (i + 1 < result.trace.size() ? result.trace[i + 1].seconds : seconds, t.target);
        gain.emplace_back (t.seconds, t.gainDb);
    }

    strokeSeries (g, levels, target, PlotColours::target, 1.5f);
    strokeSeries (g, levels, levelSeries (result.inputLevel), PlotColours::inputLevel, 1.6f);
    strokeSeries (g, levels, levelSeries (result.outputLevel), PlotColours::outputLevel, 1.6f);
    strokeSeries (g, gains, gain, PlotColours::gain, 1.8f);

    g.setColour (juce::Colour (PlotColours::text));
    g.setFont (font (14.0f, true));
    g.drawText ("time (s)", juce::Rectangle<float> (left, h - 18.0f, w - left - right, 16.0f), juce::Justification::centred);
    return image;
}

juce::String traceAsCsv (const std::vector<BlockTrace>& trace)
{
    juce::String csv ("time_s,current_adjustment_db,input_meter_left,input_meter_right,output_meter_left,output_meter_right\n");

    for (const auto& t : trace)
        csv << juce::String (t.seconds, 6) << "," << juce::String (t.gainDb, 6) << "," << juce::String (t.inputMeterLeft, 6) << ","
            << juce::String (t.inputMeterRight, 6) << "," << juce::String (t.outputMeterLeft, 6) << "," << juce::String (t.outputMeterRight, 6) << "\n";

    return csv;
}

juce::String summaryText (const juce::String& source, const juce::File& output, const RenderResult& r)
{
    const auto db = [] (float v)
    { return v <= LevelStats::silenceDb + 1.0f ? juce::String ("-inf") : juce::String (v, 2); };
    const auto spread = [] (const ShortTermLevel& s)
    {
        const auto value = s.spreadDb();
        return value ? juce::String (*value, 1) + " dB" : juce::String ("n/a (silent)");
    };

    juce::String text;
    text << "Rode " << source << " -> " << output.getFullPathName() << "\n"
         << "  input:  peak " << db (r.input.peakDb) << " dBFS, RMS " << db (r.input.rmsDb) << " dBFS, loudness spread " << spread (r.inputLevel) << "\n"
         << "  output: peak " << db (r.output.peakDb) << " dBFS, RMS " << db (r.output.rmsDb) << " dBFS, loudness spread " << spread (r.outputLevel) << "\n"
         << "  rider gain: " << juce::String (r.minGainDb, 2) << " dB to " << juce::String (r.maxGainDb, 2) << " dB\n"
         << "  speed: " << juce::String (juce::roundToInt (r.realTimeFactor)) << "x real time";
    return text;
}

juce::String writePng (const juce::File& file, const juce::Image& image)
{
    return writeAtomically (file, [&image] (juce::OutputStream& stream)
                            {
        juce::PNGImageFormat png;
        return png.writeImageToStream (image, stream); });
}

juce::String writeCsv (const juce::File& file, const std::vector<BlockTrace>& trace)
{
    return writeAtomically (file, [&trace] (juce::OutputStream& stream)
                            { return stream.writeText (traceAsCsv (trace), false, false, "\n"); });
}
} // namespace tolvane::render
