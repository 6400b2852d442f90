#pragma once

#include "RiderCore.h"

namespace tolvane
{
/** The level-riding engine written literally, sample by sample, with a log10 and a pow per
    sample and four meter conversions per frame. Not used by the plug-in: it is the yardstick
    that the fast engine is tested and benchmarked against. */
class ReferenceRider final : public RiderForm<ReferenceRider>
{
public:
    void process (float* const* channels, int numChannels, int numSamples, const RiderParams& params) noexcept;
};
} // namespace tolvane
