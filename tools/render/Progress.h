#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <mutex>
#include <vector>

namespace tolvane::render
{
/** One line on stderr for the whole run, redrawn at each whole percent: a bar over the audio of
    every file, weighted by length, and for a batch how many files are done. Lines printed
    through printAbove() go above it. Safe to use from several threads. */
class Progress final
{
public:
    /** secondsPerFile: the length of each file, or a negative number until setLength() says;
        name: what a one-file run shows beside the bar. Shows nothing when not enabled. */
    Progress (bool enabled, std::vector<double> secondsPerFile, juce::String name);
    ~Progress();

    /** One file's length, learnt once the file is open: each input is opened only once, by its
        ride, since a pipe cannot be read twice. */
    void setLength (size_t file, double seconds);

    /** How far the ride of one file has come, from 0 to 1. */
    void update (size_t file, double fraction);

    /** One file is done, well or not. */
    void finished (size_t file);

    /** Prints whatever print() prints above the line, which then comes back. */
    void printAbove (const std::function<void()>& print);

    /** The line as it would be drawn now, without the carriage return. */
    juce::String line() const;

private:
    void redrawIfChanged();
    void erase();

    const bool shown;
    const juce::String name;
    std::vector<double> seconds, fractions;
    size_t filesDone = 0;
    juce::String drawn;
    mutable std::recursive_mutex lock;
};
} // namespace tolvane::render
