#pragma once

#include "Loudness.h"

#include <juce_core/juce_core.h>

#include <optional>

namespace tolvane::render
{
/** The integrated loudness of a ride once a static gain and the true-peak limiter are applied,
    found without going through the whole ride again.

    Where the limiter hands out a sample untouched, the gained audio's loudness energy is the
    ride's times the gain squared, and the outline holds the ride's. So only the runs around
    pieces loud enough for the limiter to act are read back and limited, and only the steps
    where it touched a sample are measured, from the ride's K-weighting state times the gain.
    A run starts early enough for the limiter to act as it would over the whole ride, and ends
    once its release is over, so the figure is the one a pass over the whole ride measures, to
    far below what a file's rounding moves it by. The file written with the gain found is
    measured all the same.

    The file is read back by as many threads as there are cores, up to four. Empty, with a
    reason in error, when it cannot be read back. */
std::optional<double> limitedLoudness (const juce::File& ridden, const RideOutline& outline, int numChannels, double sampleRate, double gainDb, double ceilingDbtp, juce::String& error);
} // namespace tolvane::render
