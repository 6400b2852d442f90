/*
 * Reports a ride in four forms: a PNG plot, a per-block CSV table, a text summary and JSON
 * summaries. drawPlot lays out a level panel over a gain panel, each mapped by Panel. It fills the
 * target band first, then draws the grid, the target steps and the mean input, output and gain
 * series from the Timeline's columns. A static mutex serialises every plot in the process.
 * TraceWriter must be constructed, fed one line per block by add, then committed: rows go to a
 * temporary file that reaches the target only through commit, and the first failure sticks.
 * summaryText and summaryJson build the same facts from SummaryFacts and a RenderResult.
 */
#include "Report.h"

#include "SoundFile.h"
#include "editor/JuceCompat.h"
#include "panel/PanelColours.h"

#include <cmath>
#include <cstdio>
#include <mutex>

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
        // The plug-in's own blue and amber, so the plot reads like its editor.
        constexpr juce::uint32 inputLevel = PanelColours::cutBar;
        constexpr juce::uint32 outputLevel = PanelColours::accent;
        constexpr juce::uint32 gain = 0xff7ee08a;
        constexpr juce::uint32 target = 0xffff6b6b;
        constexpr juce::uint32 band = 0x26ff6b6b;
    } // namespace PlotColours

    // The level panel spans 0 to -70 dBFS and the gain panel +18 to -18 dB; values outside a
    // panel's span are drawn at its edge.
    constexpr float levelTopDb = 0.0f, levelBottomDb = -70.0f;
    constexpr float gainLimitDb = 18.0f;
    // These are the margins left and right of both panels; plotColumns subtracts them.
    constexpr float plotLeft = 80.0f, plotRight = 20.0f;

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

        // y clamps before mapping: with top 0, bottom -70 and a height of 350, -35 dB lands 175 px
        // below the top and -90 dB at the bottom edge.
        float x (double t) const { return area.getX() + (float) (t / seconds) * area.getWidth(); }
        float y (float db) const { return area.getY() + (topDb - juce::jlimit (bottomDb, topDb, db)) / (topDb - bottomDb) * area.getHeight(); }
    };

    void drawAxes (juce::Graphics& g, const Panel& p, float stepDb, const juce::String& unit, bool withTimeLabels)
    {
        g.setFont (font (13.0f));

        // The 0.01 slack keeps the top line despite float accumulation: -70..0 in steps of 10
        // gives 8 lines, and -18..18 in steps of 6 gives 7, positive ones labelled with "+".
        for (float db = p.bottomDb; db <= p.topDb + 0.01f; db += stepDb)
        {
            g.setColour (juce::Colour (PlotColours::grid));
            g.drawHorizontalLine ((int) p.y (db), p.area.getX(), p.area.getRight());
            g.setColour (juce::Colour (PlotColours::text));
            g.drawText ((db > 0.0f ? "+" : "") + juce::String ((int) db), juce::Rectangle<float> (p.area.getX() - 50.0f, p.y (db) - 8.0f, 44.0f, 16.0f), juce::Justification::centredRight);
        }

        // About ten time ticks, at round numbers of seconds.
        const double rawStep = p.seconds / 10.0;
        // The step is the next of 2, 5 or 10 times a power of ten: 37 s gives a raw 3.7 and a step
        // of 5; 0.5 s gives 0.05 and a step of 0.1. The 1e-3 floor keeps the logarithm finite for
        // a zero length.
        const double magnitude = std::pow (10.0, std::floor (std::log10 (std::max (rawStep, 1.0e-3))));
        const double step = rawStep / magnitude < 2.0 ? 2.0 * magnitude : (rawStep / magnitude < 5.0 ? 5.0 * magnitude : 10.0 * magnitude);

        for (double t = 0.0; t <= p.seconds + 1.0e-9; t += step)
        {
            g.setColour (juce::Colour (PlotColours::grid));
            g.drawVerticalLine ((int) p.x (t), p.area.getY(), p.area.getBottom());

            if (withTimeLabels)
            {
                g.setColour (juce::Colour (PlotColours::text));
                // Steps under a second get one decimal, so 0.1 s ticks do not all read 0.
                g.drawText (juce::String (t, step < 1.0 ? 1 : 0), juce::Rectangle<float> (p.x (t) - 30.0f, p.area.getBottom() + 4.0f, 60.0f, 16.0f), juce::Justification::centred);
            }
        }

        g.setColour (juce::Colour (PlotColours::frame));
        g.drawRect (p.area, 1.0f);

        // The unit, written along the left edge.
        g.setColour (juce::Colour (PlotColours::text));
        g.setFont (font (14.0f, true));
        // The rotation about the point left of the panel is undone by the opposite rotation about
        // the same point, so later drawing is upright again.
        g.addTransform (juce::AffineTransform::rotation (-juce::MathConstants<float>::halfPi, p.area.getX() - 62.0f, p.area.getCentreY()));
        g.drawText (unit, juce::Rectangle<float> (p.area.getX() - 62.0f - 100.0f, p.area.getCentreY() - 9.0f, 200.0f, 18.0f), juce::Justification::centred);
        g.addTransform (juce::AffineTransform::rotation (juce::MathConstants<float>::halfPi, p.area.getX() - 62.0f, p.area.getCentreY()));
    }

    void strokeSeries (juce::Graphics& g, const Panel& p, const std::vector<std::pair<double, float>>& points, juce::uint32 colour, float thickness)
    {
        // A single point cannot form a line, so it draws nothing.
        if (points.size() < 2)
            return;

        juce::Path path;
        path.startNewSubPath (p.x (points[0].first), p.y (points[0].second));

        for (size_t i = 1; i < points.size(); ++i)
            path.lineTo (p.x (points[i].first), p.y (points[i].second));

        g.setColour (juce::Colour (colour));
        g.strokePath (path, juce::PathStrokeType (thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }

    using Series = std::vector<std::pair<double, float>>;

    /** The mean of one of the timeline's sums in every column that has any, at its centre. */
    Series meanSeries (const Timeline& timeline, double Timeline::Column::*sum, int Timeline::Column::*count)
    {
        Series points;

        // Columns with a zero count are skipped, which keeps division by zero out and lets the
        // line bridge the gap.
        for (int i = 0; i < timeline.numColumns(); ++i)
            if (const auto& c = timeline.column (i); c.*count > 0)
                points.emplace_back (timeline.columnCentre (i), (float) (c.*sum / c.*count));

        return points;
    }

    /** A band between two values of the last block in each column, held over columns that
        no block started in. */
    void fillBand (juce::Graphics& g, const Panel& p, const Timeline& timeline, float (*upper) (const Timeline::Column&), float (*lower) (const Timeline::Column&))
    {
        g.setColour (juce::Colour (PlotColours::band));
        const Timeline::Column* held = nullptr;
        // This is the width of one column in seconds; each band rectangle spans exactly one
        // column.
        const double width = timeline.lengthSeconds() / timeline.numColumns();

        for (int i = 0; i < timeline.numColumns(); ++i)
        {
            // Columns before the first one with a block get no band at all.
            if (timeline.column (i).blocks > 0)
                held = &timeline.column (i);

            if (held != nullptr)
                g.fillRect (juce::Rectangle<float>::leftTopRightBottom (p.x (i * width), p.y (upper (*held)), p.x ((i + 1) * width), p.y (lower (*held))));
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

// Gives one column per pixel of plot width, and at least one.
int plotColumns (int width)
{
    return std::max (1, width - (int) (plotLeft + plotRight));
}

juce::Image drawPlot (const Timeline& timeline, const juce::String& title, int width, int height)
{
    // The framework's typefaces and glyph caches are shared by the whole process and not safe
    // to use from two threads at once, and a batch draws its plots on several.
    static std::mutex drawing;
    // The lock is held for the whole drawing, so concurrent callers wait their turn.
    const std::scoped_lock lock (drawing);

    juce::Image image (juce::Image::RGB, width, height, true);
    juce::Graphics g (image);
    g.fillAll (juce::Colour (PlotColours::background));

    const auto w = (float) width, h = (float) height;
    const float left = plotLeft, right = plotRight, top = 56.0f;
    // A height of 600 gives a level panel 0.52 × 484 ≈ 251.7 px tall; the gain panel takes the
    // rest after the 34 px gap and 36 px for the time caption, about 222.3 px.
    const float levelHeight = 0.52f * (h - top - 60.0f), gap = 34.0f;
    const double seconds = timeline.lengthSeconds();

    const Panel levels { { left, top, w - left - right, levelHeight }, seconds, levelTopDb, levelBottomDb };
    const Panel gains { { left, top + levelHeight + gap, w - left - right, h - top - levelHeight - gap - 36.0f }, seconds, gainLimitDb, -gainLimitDb };

    g.setColour (juce::Colour (PlotColours::text));
    g.setFont (font (17.0f, true));
    g.drawText (title, juce::Rectangle<float> (left, 6.0f, w - left - right, 22.0f), juce::Justification::centredLeft);
    drawLegend (g, { left, 30.0f, w - left - right, 20.0f });

    // Bands are filled before the grid and lines, so everything else is drawn over them.
    fillBand (
        g, levels, timeline, [] (const Timeline::Column& c)
        { return c.target + c.range; },
        [] (const Timeline::Column& c)
        { return c.target - c.range; });
    fillBand (
        g, gains, timeline, [] (const Timeline::Column& c)
        { return c.range; },
        [] (const Timeline::Column& c)
        { return -c.range; });
    drawAxes (g, levels, 10.0f, "level (dBFS)", false);
    drawAxes (g, gains, 6.0f, "gain (dB)", true);

    // The target as steps, held over columns that no block started in.
    Series target;
    const double columnSeconds = seconds / timeline.numColumns();

    // A change adds a point holding the old value at the column's start, then the new one, which
    // draws a vertical step: -20 until column 3 and -16 after gives (0, -20), (3c, -20), (3c,
    // -16), and finally (seconds, -16).
    for (int i = 0; i < timeline.numColumns(); ++i)
    {
        if (const auto& c = timeline.column (i); c.blocks > 0)
        {
            if (! target.empty())
                target.emplace_back (i * columnSeconds, target.back().second);

            target.emplace_back (i * columnSeconds, c.target);
        }
    }

    if (! target.empty())
        target.emplace_back (seconds, target.back().second);

    using Column = Timeline::Column;
    strokeSeries (g, levels, target, PlotColours::target, 1.5f);
    // The levels are averaged over their windows and the gain over the blocks that started in each
    // column.
    strokeSeries (g, levels, meanSeries (timeline, &Column::inputDb, &Column::inputWindows), PlotColours::inputLevel, 1.6f);
    strokeSeries (g, levels, meanSeries (timeline, &Column::outputDb, &Column::outputWindows), PlotColours::outputLevel, 1.6f);
    strokeSeries (g, gains, meanSeries (timeline, &Column::gainDb, &Column::blocks), PlotColours::gain, 1.8f);

    g.setColour (juce::Colour (PlotColours::text));
    g.setFont (font (14.0f, true));
    g.drawText ("time (s)", juce::Rectangle<float> (left, h - 18.0f, w - left - right, 16.0f), juce::Justification::centred);
    return image;
}

//==============================================================================
TraceWriter::TraceWriter (const juce::File& targetFile)
    : target (targetFile)
{
    // A failure here is stored and returned by every later add and commit, so no stream exists in
    // that case.
    if (failure = checkWritable (target); failure.isNotEmpty())
        return;

    // Writing goes to the temporary's file; the target only changes through moveIntoPlace in
    // commit.
    temp.emplace (target);
    stream = std::make_unique<juce::FileOutputStream> (temp->getFile(), 1 << 16);

    if (! stream->openedOk())
        failure = cannotWrite (target, stream->getStatus().getErrorMessage());
    else
        stream->writeText ("time_s,current_adjustment_db,input_meter_left,input_meter_right,output_meter_left,output_meter_right\n", false, false, nullptr);
}

bool TraceWriter::add (const BlockTrace& t)
{
    if (failure.isNotEmpty())
        return false;

    char line[256];
    const int length = std::snprintf (line, sizeof (line), "%.6f,%.6f,%.6f,%.6f,%.6f,%.6f\n", t.seconds, (double) t.gainDb, (double) t.inputMeterLeft, (double) t.inputMeterRight, (double) t.outputMeterLeft, (double) t.outputMeterRight);

    // A result at or over the buffer size means snprintf truncated the line, which counts as a
    // failure like a short write; renderStream then stops the ride.
    if (length <= 0 || length >= (int) sizeof (line) || ! stream->write (line, (size_t) length))
    {
        failure = cannotWrite (target, "write failed");
        return false;
    }

    return true;
}

juce::String TraceWriter::commit()
{
    if (failure.isNotEmpty())
        return failure;

    // The status is checked after flushing, since buffered writes only fail there, and the stream
    // is closed before the move.
    stream->flush();
    const bool failed = stream->getStatus().failed();
    stream.reset();

    if (failed)
        return failure = cannotWrite (target, "write failed");

    // Storing the failure makes a repeated commit return the same message.
    if (! temp->moveIntoPlace())
        return failure = cannotWrite (target, "cannot move the result into place");

    return {};
}

//==============================================================================
juce::String summaryText (const SummaryFacts& facts, const RenderResult& r)
{
    // Non-finite values print as "-inf" instead of a number.
    const auto db = [] (double v, int decimals)
    { return std::isfinite (v) ? juce::String (v, decimals) : juce::String ("-inf"); };

    const auto figures = [&db] (const LoudnessFigures& f)
    {
        juce::String line;

        if (f.integratedLufs)
        {
            line << db (*f.integratedLufs, 1) << " LUFS, ";

            // The range is printed only when finite, and only together with an integrated
            // loudness.
            if (std::isfinite (f.rangeLu.value_or (0.0)))
                line << "loudness range " << juce::String (f.rangeLu.value_or (0.0), 1) << " LU, ";
        }

        line << "sample peak " << db (f.samplePeakDb, 2) << " dBFS";

        if (f.truePeakDb)
            line << ", true peak " << db (*f.truePeakDb, 2) << " dBTP";

        return line;
    };

    const auto& format = infoFor (facts.format);
    juce::String text;
    juce::String description (format.description);

    // The bit rate the file has, not the one asked for: an MP3's is its frames', constant; an Ogg
    // file's varies from page to page.
    if (facts.format == OutputFormat::ogg)
        description << ", quality " << juce::String (facts.encoder.quality >= 0.0 ? facts.encoder.quality : defaultVorbisQuality);

    if (facts.fileKbps)
        description << ", " << juce::roundToInt (*facts.fileKbps) << (facts.format == OutputFormat::mp3 ? " kbps" : " kbps on average");

    // An empty output file marks an --analyze run.
    const bool analysed = facts.output == juce::File(); // --analyze: nothing written

    if (analysed)
        text << "Analysed " << facts.source << " (no audio written)\n";
    else
        text << "Rode " << facts.source << " -> " << (facts.output == juce::File ("/dev/stdout") ? juce::String ("standard output") : facts.output.getFullPathName()) << " (" << description << ")\n";

    text << "  input:  " << figures (r.input) << "\n"
         << (analysed ? "  output of the ride: " : format.bits == 0 ? "  output, as decoded: "
                                                                    : "  output: ")
         << figures (r.output) << "\n"
         << "  rider gain: " << (r.powerWasOn ? juce::String (r.minGainDb, 2) + " dB to " + juce::String (r.maxGainDb, 2) + " dB" : juce::String ("none, Power was off: the audio passed through untouched")) << "\n"
         << "  speed: " << juce::String (juce::roundToInt (facts.wallSeconds > 0.0 ? r.seconds / facts.wallSeconds : 0.0)) << "x real time";

    if (const auto& t = facts.target)
    {
        // Only non-negative gains need the "+"; negative ones carry their own minus.
        const auto gain = (facts.targetGain.gainDb >= 0.0 ? "+" : "") + juce::String (facts.targetGain.gainDb, 2) + " dB";
        const auto reached = r.output.integratedLufs.value_or (LoudnessFigures::silence);
        text << "\n  loudness target " << juce::String (t->lufs, 1) << " LUFS: ";

        // The cases are tested in order: silence first, then the ceiling, then the tolerance; -14
        // asked and -16.2 reached outside the tolerance reads "2.2 LU short".
        if (facts.targetGain.silent)
            text << "not reached: the ride is silent, so no gain was applied";
        else if (facts.targetGain.stoppedByCeiling)
            text << "stopped by the true-peak ceiling of " << juce::String (t->ceilingDbtp, 1) << " dBTP at " << db (reached, 1) << " LUFS, "
                 << juce::String (t->lufs - reached, 1) << " LU short, with " << gain;
        else if (std::abs (reached - t->lufs) <= targetToleranceLu)
            text << "reached with " << gain;
        else
            text << "missed: the file measures " << db (reached, 1) << " LUFS, " << juce::String (std::abs (t->lufs - reached), 1)
                 << (reached < t->lufs ? " LU short" : " LU over") << ", with " << gain;
    }

    if (const auto& l = facts.limiter)
    {
        text << "\n  limiter: ";

        // A share of 0.0005 prints "0.05 %" with two decimals, and 0.02 prints "2.0 %".
        if (l->largestReductionDb <= 0.0)
            text << "nothing reached the " << juce::String (l->ceilingDbtp, 1) << " dBTP ceiling, so the audio is untouched";
        else
            text << "held the true peak at " << juce::String (l->ceilingDbtp, 1) << " dBTP, reducing by " << juce::String (l->largestReductionDb, 1) << " dB at most, and by more than 1 dB on "
                 << juce::String (100.0 * l->shareOver1Db, l->shareOver1Db < 0.001 ? 2 : 1) << " % of the file";
    }

    if (r.nonFiniteSamples > 0)
        text << "\n  warning: " << juce::String (r.nonFiniteSamples) << " input sample" << (r.nonFiniteSamples == 1 ? " was" : "s were")
             << " not a number (NaN or infinite), the first at " << juce::String ((double) r.firstNonFiniteFrame / facts.sampleRate, 3) << " s (frame "
             << juce::String (r.firstNonFiniteFrame) << "); ridden and written as silence";

    // A float file keeps what goes over full scale; a fixed-point one clips it, so its own
    // figures above cannot show by how much.
    const bool keepsOverFullScale = format.bits == 32 || format.bits == 0;
    // Float and zero-bit formats report the written peak, true peak when measured; fixed-point
    // ones use the peak before writing, since their own peak stops at full scale.
    const auto peak = keepsOverFullScale ? r.output.truePeakDb.value_or (r.output.samplePeakDb) : r.peakBeforeWritingDb;

    if (peak > 0.0)
    {
        // The advice rounds up to a tenth, so a peak of +0.23 dB advises lowering by 0.3 dB.
        const auto lower = juce::String (std::ceil (peak * 10.0) / 10.0, 1);

        // Output acts only while Power is on.
        const auto advice = r.powerWasOn ? "lower Output by " + lower + " dB" : "Power was off, so lower the input's level by " + lower + " dB";

        if (keepsOverFullScale)
            text << "\n  warning: the output peaks at +" << juce::String (peak, 2) << " dBFS and would clip once converted to fixed point; " << advice << " to avoid that";
        else
            text << "\n  warning: the output clipped: it would have peaked at +" << juce::String (peak, 2) << " dBFS, over what a " << format.bits << "-bit file holds; " << advice;
    }

    return text;
}

namespace
{
    /** A figure in dB, LUFS or LU; JSON has no infinity, so silence is null. */
    juce::var number (double value)
    {
        return std::isfinite (value) ? juce::var (value) : juce::var();
    }

    juce::var number (const std::optional<double>& value)
    {
        return value ? number (*value) : juce::var();
    }

    juce::var figuresJson (const LoudnessFigures& f)
    {
        // The object is handed to a var, which holds it by reference count.
        auto* o = new juce::DynamicObject();
        o->setProperty ("integrated_lufs", number (f.integratedLufs));
        o->setProperty ("loudness_range_lu", number (f.rangeLu));
        o->setProperty ("sample_peak_dbfs", number (f.samplePeakDb));
        o->setProperty ("true_peak_dbtp", number (f.truePeakDb));
        return juce::var (o);
    }
} // namespace

juce::String summaryJson (const SummaryFacts& facts, const RenderResult& r)
{
    const auto& format = infoFor (facts.format);
    auto* o = new juce::DynamicObject();
    o->setProperty ("ok", true);
    // When no input path is given, the source's display name is used.
    o->setProperty ("input", facts.inputPath.isNotEmpty() ? facts.inputPath : facts.source);
    const bool analysed = facts.output == juce::File();
    // Standard output is written as "-"; an analysis has null output and format.
    o->setProperty ("output", analysed ? juce::var() : juce::var (facts.output == juce::File ("/dev/stdout") ? juce::String ("-") : facts.output.getFullPathName()));
    o->setProperty ("format", analysed ? juce::var() : juce::var (format.name));
    o->setProperty ("bitrate_kbps", facts.fileKbps ? juce::var (juce::roundToInt (*facts.fileKbps)) : juce::var());
    o->setProperty ("seconds", r.seconds);
    o->setProperty ("input_figures", figuresJson (r.input));
    o->setProperty ("output_figures", figuresJson (r.output));

    if (r.powerWasOn)
    {
        auto* gain = new juce::DynamicObject();
        gain->setProperty ("min_db", (double) r.minGainDb);
        gain->setProperty ("max_db", (double) r.maxGainDb);
        o->setProperty ("rider_gain", juce::var (gain));
    }
    else
    {
        // A null value keeps the key present, so readers can tell that Power was off.
        o->setProperty ("rider_gain", juce::var()); // Power was off
    }

    if (const auto& t = facts.target)
    {
        const auto reached = r.output.integratedLufs.value_or (LoudnessFigures::silence);
        auto* target = new juce::DynamicObject();
        target->setProperty ("lufs", t->lufs);
        target->setProperty ("ceiling_dbtp", t->ceilingDbtp);
        target->setProperty ("gain_db", facts.targetGain.gainDb);
        // This uses the same test as the text summary: not silent and within the tolerance.
        target->setProperty ("reached", ! facts.targetGain.silent && std::abs (reached - t->lufs) <= targetToleranceLu);
        // number() makes this null when the reached loudness is not finite.
        target->setProperty ("off_by_lu", number (reached - t->lufs)); // negative: short of the target
        target->setProperty ("stopped_by_ceiling", facts.targetGain.stoppedByCeiling);
        o->setProperty ("loudness_target", juce::var (target));
    }

    if (const auto& l = facts.limiter)
    {
        auto* limiter = new juce::DynamicObject();
        limiter->setProperty ("ceiling_dbtp", l->ceilingDbtp);
        limiter->setProperty ("largest_reduction_db", l->largestReductionDb);
        limiter->setProperty ("share_reduced_over_1db", l->shareOver1Db);
        o->setProperty ("limiter", juce::var (limiter));
    }

    o->setProperty ("nonfinite_input_samples", (juce::int64) r.nonFiniteSamples);
    // The true argument puts the whole object on one line, as --json promises for each file.
    return juce::JSON::toString (juce::var (o), true);
}

juce::String failureJson (const juce::String& source, const juce::StringArray& errors)
{
    auto* o = new juce::DynamicObject();
    o->setProperty ("ok", false);
    o->setProperty ("input", source);
    juce::Array<juce::var> list;

    for (const auto& e : errors)
        list.add (e);

    o->setProperty ("errors", list);
    // A failure is one line too, with ok false and every error message in order.
    return juce::JSON::toString (juce::var (o), true);
}

juce::String writePng (const juce::File& file, const juce::Image& image)
{
    // The file is written through writeAtomically, and the PNG writer's success decides its
    // result.
    return writeAtomically (file, [&image] (juce::OutputStream& stream)
                            {
        juce::PNGImageFormat png;
        return png.writeImageToStream (image, stream); });
}
} // namespace tolvane::render
