/*
 * Counts heap allocations and releases made on the current thread. Every global operator new and
 * delete is replaced by a version that calls malloc, aligned_alloc or free, and each such call
 * bumps a thread_local counter while counting is switched on. Both the counter and its switch are
 * per thread, so allocations on other threads are never counted. A ScopedAllocationCount zeroes
 * the count when it is made and stops counting when it is destroyed, so scopes on one thread
 * should not nest: an inner one zeroes the outer count, and its destructor ends counting for both.
 */
#include "AllocationCounter.h"

#include <cstdlib>
#include <new>

namespace
{
thread_local bool countingHere = false;
thread_local long countHere = 0;

void note() noexcept
{
    if (countingHere)
        ++countHere;
}

void* allocate (std::size_t size)
{
    note();

    // A zero-byte request still needs a unique, non-null pointer, so it asks malloc for 1 byte.
    if (void* p = std::malloc (size == 0 ? 1 : size))
        return p;

    throw std::bad_alloc();
}

void* allocateAligned (std::size_t size, std::align_val_t alignment)
{
    note();
    const auto a = (std::size_t) alignment;

    // aligned_alloc wants a size that is a multiple of the alignment, so the size is rounded up:
    // size 10 at alignment 16 gives (10 + 15) / 16 * 16 = 16, and size 0 becomes 1 and then 16.
    if (void* p = std::aligned_alloc (a, ((size == 0 ? 1 : size) + a - 1) / a * a))
        return p;

    throw std::bad_alloc();
}

void release (void* p) noexcept
{
    // Deleting a null pointer is not counted, so only releases of real blocks add to the count.
    if (p != nullptr)
        note();

    std::free (p);
}
} // namespace

namespace tolvane::test
{
ScopedAllocationCount::ScopedAllocationCount()
{
    countHere = 0;
    countingHere = true;
}

ScopedAllocationCount::~ScopedAllocationCount()
{
    countingHere = false;
}

long ScopedAllocationCount::allocations() const noexcept
{
    return countHere;
}
} // namespace tolvane::test

// Replacements of the global allocation functions for this test binary.
void* operator new (std::size_t size) { return allocate (size); }
void* operator new[] (std::size_t size) { return allocate (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    try
    {
        return allocate (size);
    }
    catch (...)
    {
        return nullptr;
    }
}
void* operator new[] (std::size_t size, const std::nothrow_t& tag) noexcept { return operator new (size, tag); }
void* operator new (std::size_t size, std::align_val_t a) { return allocateAligned (size, a); }
void* operator new[] (std::size_t size, std::align_val_t a) { return allocateAligned (size, a); }
void operator delete (void* p) noexcept { release (p); }
void operator delete[] (void* p) noexcept { release (p); }
void operator delete (void* p, std::size_t) noexcept { release (p); }
void operator delete[] (void* p, std::size_t) noexcept { release (p); }
void operator delete (void* p, std::align_val_t) noexcept { release (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { release (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { release (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { release (p); }
