#include "Progress.h"

#include <iostream>
#include <numeric>

namespace tolvane::render
{
Progress::Progress (bool enabled, std::vector<double> secondsPerFile, juce::String label)
    : shown (enabled), name (std::move (label)), seconds (std::move (secondsPerFile)), done (seconds.size(), 0.0)
{
    totalSeconds = std::accumulate (seconds.begin(), seconds.end(), 0.0);
}

Progress::~Progress()
{
    const std::lock_guard<std::recursive_mutex> guard (lock);
    erase();
}

void Progress::update (size_t file, double fraction)
{
    const std::lock_guard<std::recursive_mutex> guard (lock);

    if (file < done.size())
        done[file] = juce::jlimit (0.0, 1.0, fraction) * seconds[file];

    redrawIfChanged();
}

void Progress::finished (size_t file)
{
    const std::lock_guard<std::recursive_mutex> guard (lock);

    if (file < done.size())
        done[file] = seconds[file];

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
    const auto secondsDone = std::accumulate (done.begin(), done.end(), 0.0);

    // Files of unknown length count by number instead.
    const auto fraction = totalSeconds > 0.0 ? secondsDone / totalSeconds : (seconds.empty() ? 1.0 : (double) filesDone / (double) seconds.size());
    const int percent = juce::jlimit (0, 100, (int) (fraction * 100.0));
    const int filled = percent * 40 / 100;
    const auto label = seconds.size() > 1 ? juce::String (filesDone) + " of " + juce::String ((int) seconds.size()) + " files, " + juce::String (juce::roundToInt (secondsDone)) + " of " + juce::String (juce::roundToInt (totalSeconds)) + " s of audio"
                                          : name;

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
        std::cerr << "\r" << now << juce::String::repeatedString (" ", juce::jmax (0, drawn.length() - now.length())) << std::flush;
        drawn = now;
    }
}

void Progress::erase()
{
    if (shown && drawn.isNotEmpty())
        std::cerr << "\r" << juce::String::repeatedString (" ", drawn.length()) << "\r" << std::flush;

    drawn = {};
}
} // namespace tolvane::render
