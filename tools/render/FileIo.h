#pragma once

#include <cerrno>
#include <cstddef>
#include <fcntl.h>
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

/** Copies a whole file to a descriptor that may be a pipe; false on any failure. */
inline bool copyFileTo (const char* path, int to)
{
    const int from = ::open (path, O_RDONLY | O_CLOEXEC);

    if (from < 0)
        return false;

    char buffer[1 << 16];
    bool ok = true;

    for (off_t offset = 0;;)
    {
        const auto got = readAt (from, buffer, sizeof (buffer), offset);

        if (got == 0)
            break;

        for (size_t done = 0; ok && done < got;)
        {
            const auto put = ::write (to, buffer + done, got - done);

            if (put < 0 && errno == EINTR)
                continue;

            ok = put > 0;
            done += ok ? (size_t) put : 0;
        }

        if (! ok || got < sizeof (buffer))
            break;

        offset += (off_t) got;
    }

    ::close (from);
    return ok;
}
} // namespace tolvane::render
