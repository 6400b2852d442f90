/*
 * Rewrites an Ogg file's stream serial in place, setting it to a hash of the page bodies.
 * readFully and writeFully repeat positioned reads and writes until the whole range is done, and
 * fail on an error or on end of file. forEachPage uses them to walk the pages from offset 0,
 * handing each header and body to a callback that can stop the walk. makeOggSerialFromContents
 * walks the file twice: first hashing every body into the serial, then rewriting each header with
 * that serial and a recomputed checksum.
 */
#include "OggSerial.h"

#include <array>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace tolvane::render
{
namespace
{
    constexpr size_t headerBytes = 27, serialAt = 14, checksumAt = 22, segmentCountAt = 26;

    /** Ogg's CRC-32: polynomial 0x04c11db7, not reflected, starting from 0. */
    juce::uint32 oggCrc (const juce::uint8* data, size_t size, juce::uint32 crc)
    {
        static const auto table = []
        {
            std::array<juce::uint32, 256> t {};

            for (juce::uint32 i = 0; i < 256; ++i)
            {
                auto r = i << 24;

                for (int bit = 0; bit < 8; ++bit)
                    r = (r & 0x80000000u) != 0 ? (r << 1) ^ 0x04c11db7u : r << 1;

                t[i] = r;
            }

            return t;
        }();

        for (size_t i = 0; i < size; ++i)
            crc = (crc << 8) ^ table[((crc >> 24) ^ data[i]) & 0xff];

        return crc;
    }

    bool readFully (int fd, void* into, size_t size, off_t at)
    {
        for (size_t done = 0; done < size;)
        {
            const auto got = ::pread (fd, static_cast<char*> (into) + done, size - done, at + (off_t) done);

            // A zero return means end of file, so a short file fails here instead of looping
            // without progress.
            if (got <= 0)
                return false;

            done += (size_t) got;
        }

        return true;
    }

    bool writeFully (int fd, const void* from, size_t size, off_t at)
    {
        for (size_t done = 0; done < size;)
        {
            const auto put = ::pwrite (fd, static_cast<const char*> (from) + done, size - done, at + (off_t) done);

            // A zero return counts as failure too, so the loop cannot spin without progress.
            if (put <= 0)
                return false;

            done += (size_t) put;
        }

        return true;
    }

    /** Walks the pages: page (header, headerSize, body, bodySize, offset) for each. */
    template <typename Page>
    bool forEachPage (int fd, off_t fileSize, Page&& page)
    {
        // A header holds at most 255 lacing values of at most 255 each, so these buffers fit the
        // largest page.
        std::vector<juce::uint8> header (headerBytes + 255), body (255 * 255);

        for (off_t at = 0; at < fileSize;)
        {
            if (! readFully (fd, header.data(), headerBytes, at) || std::memcmp (header.data(), "OggS", 4) != 0)
                return false;

            const size_t segments = header[segmentCountAt];

            if (! readFully (fd, header.data() + headerBytes, segments, at + (off_t) headerBytes))
                return false;

            size_t bodySize = 0;

            for (size_t i = 0; i < segments; ++i)
                bodySize += header[headerBytes + i];

            const auto headerSize = headerBytes + segments;

            // A page cut off by the end of the file fails in readFully and stops the walk.
            if (! readFully (fd, body.data(), bodySize, at + (off_t) headerSize) || ! page (header.data(), headerSize, body.data(), bodySize, at))
                return false;

            at += (off_t) (headerSize + bodySize);
        }

        return true;
    }
} // namespace

bool makeOggSerialFromContents (const juce::File& file)
{
    const int fd = ::open (file.getFullPathName().toRawUTF8(), O_RDWR | O_CLOEXEC);

    if (fd < 0)
        return false;

    // The size is read once and the pages are walked up to it; rewriting headers in place keeps
    // the size unchanged.
    const auto fileSize = ::lseek (fd, 0, SEEK_END);

    // FNV-1a over every page's body: the same audio and settings give the same serial.
    juce::uint32 serial = 2166136261u;
    bool ok = forEachPage (fd, fileSize, [&serial] (const juce::uint8*, size_t, const juce::uint8* body, size_t bodySize, off_t)
                           {
        for (size_t i = 0; i < bodySize; ++i)
            serial = (serial ^ body[i]) * 16777619u;

        return true; });

    // Runs only if the hashing walk succeeded, so no page is rewritten with a partial hash.
    ok = ok && forEachPage (fd, fileSize, [fd, serial] (const juce::uint8* header, size_t headerSize, const juce::uint8* body, size_t bodySize, off_t at)
                            {
        std::vector<juce::uint8> rewritten (header, header + headerSize);
        for (size_t i = 0; i < 4; ++i)
        {
            rewritten[serialAt + i] = (juce::uint8) (serial >> (8 * i));
            // The checksum field is zeroed while the CRC is computed, then filled in below.
            rewritten[checksumAt + i] = 0;
        }

        // The CRC runs over the rewritten header and then carries on over the body.
        const auto crc = oggCrc (body, bodySize, oggCrc (rewritten.data(), headerSize, 0));

        for (size_t i = 0; i < 4; ++i)
            rewritten[checksumAt + i] = (juce::uint8) (crc >> (8 * i));

        return writeFully (fd, rewritten.data(), headerSize, at); });

    return ::close (fd) == 0 && ok;
}
} // namespace tolvane::render
