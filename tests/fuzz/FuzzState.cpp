// Arbitrary bytes as the host's saved state.

#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto& p = tolvane::fuzz::processor();
    p.setStateInformation (data, (int) std::min (size, (size_t) std::numeric_limits<int>::max()));
    tolvane::fuzz::checkInvariants (p);
    return 0;
}
