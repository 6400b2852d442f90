#pragma once

#include <atomic>
#include <cstddef>

namespace tolvane::test
{
/** Counts every allocation and release made by the calling thread while one of these lives.
    The test binary replaces the global operator new and delete to do so. */
class ScopedAllocationCount
{
public:
    ScopedAllocationCount();
    ~ScopedAllocationCount();

    long allocations() const noexcept;

    ScopedAllocationCount (const ScopedAllocationCount&) = delete;
    ScopedAllocationCount& operator= (const ScopedAllocationCount&) = delete;
};
} // namespace tolvane::test
