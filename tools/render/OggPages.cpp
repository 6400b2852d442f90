/*
 * Reads and rewrites Ogg files page by page through positioned reads and writes. forEachPage walks
 * the pages from offset 0. It checks each capture pattern and that each page fits inside the file,
 * then hands the page's header, and its body if wanted, to a callback that can stop the walk.
 * inspectOggEnding reads the Opus pre-skip from the first page and keeps the last non-negative
 * granule position and the final page's end-of-stream flag. makeOggSerialFromContents walks twice:
 * first hashing the bodies into a serial, then writing each header back with that serial and a new
 * checksum.
 */
#include "OggPages.h"

#include "FileIo.h"

#include <array>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace tolvane::render
{
namespace
{
    // Offsets into the fixed 27-byte page header; the lacing values follow it, one per segment.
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

    /** Walks the pages: page (header, headerSize, body, bodySize, offset) for each. withBodies
        false: the body is not read, and passed as null. */
    template <typename Page>
    bool forEachPage (int fd, off_t fileSize, Page&& page, bool withBodies = true)
    {
        // A header holds at most 255 lacing values of at most 255 each, so these buffers fit the
        // largest page.
        std::vector<juce::uint8> header (headerBytes + 255), body (255 * 255);

        for (off_t at = 0; at < fileSize;)
        {
            if (readAt (fd, header.data(), headerBytes, at) != headerBytes || std::memcmp (header.data(), "OggS", 4) != 0)
                return false;

            const size_t segments = header[segmentCountAt];

            if (readAt (fd, header.data() + headerBytes, segments, at + (off_t) headerBytes) != segments)
                return false;

            size_t bodySize = 0;

            for (size_t i = 0; i < segments; ++i)
                bodySize += header[headerBytes + i];

            const auto headerSize = headerBytes + segments;

            // A page running past the end fails the walk before its body is read.
            if (at + (off_t) (headerSize + bodySize) > fileSize)
                return false;

            if (withBodies && readAt (fd, body.data(), bodySize, at + (off_t) headerSize) != bodySize)
                return false;

            if (! page (header.data(), headerSize, withBodies ? body.data() : nullptr, bodySize, at))
                return false;

            at += (off_t) (headerSize + bodySize);
        }

        return true;
    }
    constexpr size_t granuleAt = 6;
    constexpr juce::uint8 endOfStream = 0x04;
} // namespace

OggEnding inspectOggEnding (int fd)
{
    OggEnding ending;
    struct stat status
    {
    };

    // The size from fstat: the descriptor's position may be its reader's.
    if (::fstat (fd, &status) != 0)
        return ending;

    const auto fileSize = (off_t) status.st_size;
    bool ended = false;

    // An Opus stream's first packet, "OpusHead", holds the pre-skip at bytes 10 and 11.
    juce::uint8 first[headerBytes + 1 + 12] = {};

    // Opus is recognised only from a first page of exactly one segment whose packet starts with
    // the magic; the pre-skip is little-endian, so bytes 0x38 0x01 give 312.
    if (readAt (fd, first, sizeof (first), 0) == sizeof (first) && first[segmentCountAt] == 1 && std::memcmp (first + headerBytes + 1, "OpusHead", 8) == 0)
        ending.opusPreSkip = first[headerBytes + 1 + 10] | first[headerBytes + 1 + 11] << 8;

    // Bodies are skipped because only headers matter here; whole also needs the last page to carry
    // the end-of-stream flag.
    ending.whole = forEachPage (
                       fd, fileSize, [&] (const juce::uint8* header, size_t, const juce::uint8*, size_t, off_t)
                       {
                           juce::int64 granule = 0;

                           // Little-endian 64 bits read into a signed value, so all-ones comes out
                           // as -1.
                           for (size_t i = 0; i < 8; ++i)
                               granule |= (juce::int64) header[granuleAt + i] << (8 * i);

                           if (granule >= 0) // -1: no packet ends on this page
                               ending.lastGranule = granule;

                           // Overwritten on every page, so only the final page's flag counts.
                           ended = (header[5] & endOfStream) != 0;
                           return true; },
                       false)
                   && ended;

    return ending;
}

bool makeOggSerialFromContents (const juce::File& file)
{
    const int fd = ::open (file.getFullPathName().toRawUTF8(), O_RDWR | O_CLOEXEC);

    if (fd < 0)
        return false;

    const auto fileSize = ::lseek (fd, 0, SEEK_END);

    // FNV-1a over every page's body: the same audio and settings give the same serial.
    juce::uint32 serial = 2166136261u;
    bool ok = forEachPage (fd, fileSize, [&serial] (const juce::uint8*, size_t, const juce::uint8* body, size_t bodySize, off_t)
                           {
        for (size_t i = 0; i < bodySize; ++i)
            serial = (serial ^ body[i]) * 16777619u;

        return true; });

    // The serial is captured by value only after the hashing walk has finished, so every page gets
    // the same one.
    ok = ok && forEachPage (fd, fileSize, [fd, serial] (const juce::uint8* header, size_t headerSize, const juce::uint8* body, size_t bodySize, off_t at)
                            {
        std::vector<juce::uint8> rewritten (header, header + headerSize);
        for (size_t i = 0; i < 4; ++i)
        {
            rewritten[serialAt + i] = (juce::uint8) (serial >> (8 * i));
            rewritten[checksumAt + i] = 0;
        }

        // One CRC runs over the header, with its checksum field zeroed, and then carries on over
        // the body.
        const auto crc = oggCrc (body, bodySize, oggCrc (rewritten.data(), headerSize, 0));

        for (size_t i = 0; i < 4; ++i)
            rewritten[checksumAt + i] = (juce::uint8) (crc >> (8 * i));

        return writeAt (fd, rewritten.data(), headerSize, at); });

    // A failed close also counts as failure.
    return ::close (fd) == 0 && ok;
}
} // namespace tolvane::render
