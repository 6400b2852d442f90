/*
 * Keeps one progress line on stderr: the per-file lengths and fractions set through setLength,
 * update and finished feed line(), and redrawIfChanged writes the line only when its text differs
 * from what was drawn last. printAbove and the destructor erase the line first, so other output is
 * not mixed into it. The mutex is recursive because printAbove and the setters lock and then call
 * redrawIfChanged, which calls line(), and line() locks again.
 */
#include "Progress.h"

#include <algorithm>
#include <iostream>
#include <numeric>

namespace tolvane::render
{
Progress::Progress (bool enabled, std::vector<double> secondsPerFile, juce::String label)
    : shown (enabled), name (std::move (label)), seconds (std::move (secondsPerFile)), fractions (seconds.size(), 0.0)
{
}

Progress::~Progress()
{
    // Erasing before destruction keeps the terminal from being left with a half-drawn bar.
    const std::lock_guard<std::recursive_mutex> guard (lock);
    erase();
}

void Progress::setLength (size_t file, double length)
{
    const std::lock_guard<std::recursive_mutex> guard (lock);

    if (file < seconds.size())
        seconds[file] = std::max (0.0, length);

    redrawIfChanged();
}

void Progress::update (size_t file, double fraction)
{
    const std::lock_guard<std::recursive_mutex> guard (lock);

    if (file < fractions.size())
        fractions[file] = juce::jlimit (0.0, 1.0, fraction);

    redrawIfChanged();
}

void Progress::finished (size_t file)
{
    const std::lock_guard<std::recursive_mutex> guard (lock);

    if (file < fractions.size())
    {
        fractions[file] = 1.0;
        // A length still negative, meaning unknown, becomes 0 here, so a file that never opened no
        // longer keeps allKnown false.
        seconds[file] = std::max (0.0, seconds[file]); // one that never opened adds no audio
    }

    ++filesDone;
    redrawIfChanged();
}

void Progress::printAbove (const std::function<void()>& print)
{
    const std::lock_guard<std::recursive_mutex> guard (lock);
    erase();
    print();
    redrawIfChanged();
}

juce::String Progress::line() const
{
    const std::lock_guard<std::recursive_mutex> guard (lock);
    const bool allKnown = std::none_of (seconds.begin(), seconds.end(), [] (double s)
                                        { return s < 0.0; });
    double totalSeconds = 0.0, secondsDone = 0.0;

    for (size_t i = 0; i < seconds.size(); ++i)
    {
        totalSeconds += std::max (0.0, seconds[i]);
        secondsDone += std::max (0.0, seconds[i]) * fractions[i];
    }

    // Until every file's length is known, and for files with none, files count by number.
    const auto byNumber = std::accumulate (fractions.begin(), fractions.end(), 0.0);
    // With 60 s and 20 s files, the first half done and the second finished, this gives (30 + 20)
    // / 80 = 0.625. If the second length were unknown, it would give (0.5 + 1) / 2 = 0.75 by file
    // count. With no files at all, the bar is full.
    const auto fraction = allKnown && totalSeconds > 0.0 ? secondsDone / totalSeconds : (seconds.empty() ? 1.0 : byNumber / (double) seconds.size());
    const int percent = juce::jlimit (0, 100, (int) (fraction * 100.0));
    // The bar is 40 characters wide, so 62% gives 24 "#" and 16 ".".
    const int filled = percent * 40 / 100;
    auto label = name;

    if (seconds.size() > 1)
    {
        label = juce::String (filesDone) + " of " + juce::String ((int) seconds.size()) + " files";

        if (allKnown)
            label << ", " << juce::roundToInt (secondsDone) << " of " << juce::roundToInt (totalSeconds) << " s of audio";
    }

    return "  [" + juce::String::repeatedString ("#", filled) + juce::String::repeatedString (".", 40 - filled) + "] "
           + juce::String (percent).paddedLeft (' ', 3) + "%  " + label;
}

void Progress::redrawIfChanged()
{
    if (! shown)
        return;

    const auto now = line();

    if (now != drawn)
    {
        // The carriage return goes back to the start of the line, and the spaces cover any
        // characters left over from a longer line drawn before.
        std::cerr << "\r" << now << juce::String::repeatedString (" ", juce::jmax (0, drawn.length() - now.length())) << std::flush;
        drawn = now;
    }
}

void Progress::erase()
{
    if (shown && drawn.isNotEmpty())
        std::cerr << "\r" << juce::String::repeatedString (" ", drawn.length()) << "\r" << std::flush;

    // drawn is cleared even when nothing is shown, so the next redrawIfChanged always draws the
    // line again rather than taking it as unchanged.
    drawn = {};
}
} // namespace tolvane::render
