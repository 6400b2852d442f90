#pragma once

#include "RenderOptions.h"

namespace tolvane::render
{
/** Everything wrong with where a run would write, found before anything is ridden: an output
    (audio, table or plot) that is one of the inputs or another output of the run, by real path,
    or a file that exists and may not be replaced. One line each; empty when all is well. */
juce::StringArray checkOutputs (const std::vector<Job>& jobs, bool overwrite);
} // namespace tolvane::render
