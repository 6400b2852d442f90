#pragma once

#include <cerrno>
#include <cstddef>
#include <sys/types.h>
#include <unistd.h>

namespace tolvane::render
{
/** Reads up to size bytes at an offset, without moving the descriptor; returns how many. */
inline size_t readAt (int fd, void* into, size_t size, off_t offset)
{
    size_t total = 0;

    while (total < size)
    {
        const auto got = ::pread (fd, static_cast<char*> (into) + total, size - total, offset + (off_t) total);

        if (got < 0 && errno == EINTR)
            continue;

        if (got <= 0)
            break;

        total += (size_t) got;
    }

    return total;
}

/** Writes all of size bytes at an offset, without moving the descriptor. */
inline bool writeAt (int fd, const void* from, size_t size, off_t offset)
{
    for (size_t done = 0; done < size;)
    {
        const auto put = ::pwrite (fd, static_cast<const char*> (from) + done, size - done, offset + (off_t) done);

        if (put < 0 && errno == EINTR)
            continue;

        if (put <= 0)
            return false;

        done += (size_t) put;
    }

    return true;
}
} // namespace tolvane::render
