#include "SoundFile.h"

#include "FileIo.h"
#include "OggPages.h"

#include <algorithm>
#include <optional>

#include <sndfile.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace tolvane::render
{
namespace
{
    const OutputFormatInfo formats[] = {
        { OutputFormat::floatWav, "float", "32-bit float WAV", ".wav", 32 },
        { OutputFormat::wav24, "wav24", "24-bit WAV", ".wav", 24 },
        { OutputFormat::wav16, "wav16", "16-bit WAV, dithered", ".wav", 16 },
        { OutputFormat::flac24, "flac24", "24-bit FLAC", ".flac", 24 },
        { OutputFormat::flac16, "flac16", "16-bit FLAC, dithered", ".flac", 16 },
        { OutputFormat::mp3, "mp3", "MP3", ".mp3", 0 },
        { OutputFormat::ogg, "ogg", "Ogg Vorbis", ".ogg", 0 },
        { OutputFormat::opus, "opus", "Opus", ".opus", 0 },
    };

    int sndfileFormat (OutputFormat format)
    {
        switch (format)
        {
            case OutputFormat::floatWav:
                return SF_FORMAT_WAV | SF_FORMAT_FLOAT;
            case OutputFormat::wav24:
                return SF_FORMAT_WAV | SF_FORMAT_PCM_24;
            case OutputFormat::wav16:
                return SF_FORMAT_WAV | SF_FORMAT_PCM_16;
            case OutputFormat::flac24:
                return SF_FORMAT_FLAC | SF_FORMAT_PCM_24;
            case OutputFormat::flac16:
                return SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
            case OutputFormat::mp3:
                return SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III;
            case OutputFormat::ogg:
                return SF_FORMAT_OGG | SF_FORMAT_VORBIS;
            case OutputFormat::opus:
                return SF_FORMAT_OGG | SF_FORMAT_OPUS;
        }

        return 0;
    }

    /** Readers scale n-bit integers by 2^(n-1); writing with the same scale makes a round
        trip exact wherever the value fits. */
    template <typename Int>
    Int quantise (double scaled, double low, double high)
    {
        return (Int) juce::jlimit (low, high, std::nearbyint (scaled));
    }

    /** Where an MP3's first frame begins: after an ID3v2 tag, which is 10 bytes and a size in
        four 7-bit bytes. */
    off_t firstMp3Frame (int fd)
    {
        juce::uint8 head[10] = {};

        if (readAt (fd, head, sizeof (head), 0) == sizeof (head) && std::memcmp (head, "ID3", 3) == 0)
            return 10 + ((off_t) (head[6] & 0x7f) << 21 | (head[7] & 0x7f) << 14 | (head[8] & 0x7f) << 7 | (head[9] & 0x7f));

        return 0;
    }

    /** Whether an MP3's first frame is a Xing, Info or VBRI frame, which gives the exact length;
        without one the length is estimated from the file's size. */
    bool hasMp3LengthFrame (int fd)
    {
        const auto start = firstMp3Frame (fd);
        char frame[256] = {}; // the tag sits at most 36 bytes into the frame
        const auto size = readAt (fd, frame, sizeof (frame), start);

        for (const char* tag : { "Xing", "Info", "VBRI" })
            for (size_t i = 0; i + 4 <= size; ++i)
                if (std::memcmp (frame + i, tag, 4) == 0)
                    return true;

        return false;
    }

    /** A pipe can be read only once, and several decoders need to seek: what comes through one
        is kept in a file of no name in the temporary folder, gone when closed. Returns its
        descriptor, or -1 with errno set. */
    int keepStream (int stream)
    {
        const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getFullPathName();
        int kept = ::open (folder.toRawUTF8(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);

        if (kept < 0)
        {
            // Where the folder takes no such file: a named one, unlinked at once.
            auto pattern = (folder + "/tolvane-input-XXXXXX").toStdString();
            kept = ::mkostemp (pattern.data(), O_CLOEXEC);

            if (kept < 0)
                return -1;

            ::unlink (pattern.c_str());
        }

        std::vector<char> buffer (1 << 16);

        for (off_t at = 0;;)
        {
            const auto got = ::read (stream, buffer.data(), buffer.size());

            if (got < 0 && errno == EINTR)
                continue;

            if (got == 0)
                break;

            errno = 0;

            if (got < 0 || ! writeAt (kept, buffer.data(), (size_t) got, at))
            {
                const auto error = errno != 0 ? errno : ENOSPC; // a write of nothing: the disk is full
                ::close (kept);
                errno = error;
                return -1;
            }

            at += (off_t) got;
        }

        return kept; // written at offsets, so the descriptor is still at the start
    }

    /** The frames a PCM file's header gives, where that can be told; none otherwise. libsndfile
        takes a data chunk that runs past the end of the file as ending there, and says so only
        in its log, where the header's own figure stands: "data : N" in WAV and W64 (W64's with
        its 24-byte chunk header), "SSND : N" in AIFF (with 8 bytes of offset and block size)
        and "Data size : N" in RF64's ds64 chunk. */
    std::optional<juce::int64> framesTheHeaderGives (SNDFILE* handle, const SF_INFO& info)
    {
        int sampleBytes = 0;

        switch (info.format & SF_FORMAT_SUBMASK)
        {
            case SF_FORMAT_PCM_S8:
            case SF_FORMAT_PCM_U8:
                sampleBytes = 1;
                break;
            case SF_FORMAT_PCM_16:
                sampleBytes = 2;
                break;
            case SF_FORMAT_PCM_24:
                sampleBytes = 3;
                break;
            case SF_FORMAT_PCM_32:
            case SF_FORMAT_FLOAT:
                sampleBytes = 4;
                break;
            case SF_FORMAT_DOUBLE:
                sampleBytes = 8;
                break;
            default:
                return std::nullopt;
        }

        juce::String key;
        juce::int64 headerBytes = 0;

        switch (info.format & SF_FORMAT_TYPEMASK)
        {
            case SF_FORMAT_WAV:
            case SF_FORMAT_WAVEX:
                key = "data :";
                break;
            case SF_FORMAT_W64:
                key = "data :";
                headerBytes = 24;
                break;
            case SF_FORMAT_AIFF:
                key = "SSND :";
                headerBytes = 8;
                break;
            case SF_FORMAT_RF64:
                key = "Data size :";
                break;
            default:
                return std::nullopt;
        }

        char log[16384] = {};
        sf_command (handle, SFC_GET_LOG_INFO, log, sizeof (log));

        for (const auto& line : juce::StringArray::fromLines (log))
        {
            const auto trimmed = line.trim();

            if (trimmed.startsWith (key))
            {
                const auto value = trimmed.fromFirstOccurrenceOf (key, false, false).trim().upToFirstOccurrenceOf (" ", false, false);

                // All ones: the size a writer leaves when it cannot come back to fill it in, as
                // when it writes into a pipe; the file then ends where the audio does.
                if (value.containsOnly ("0123456789") && value.isNotEmpty() && value.getLargeIntValue() != 0xffffffffLL)
                    return (value.getLargeIntValue() - headerBytes) / ((juce::int64) sampleBytes * info.channels);
            }
        }

        return std::nullopt;
    }
} // namespace

bool BitrateRule::allows (int kbps) const
{
    return standard.empty() ? kbps >= lowest && kbps <= highest : std::find (standard.begin(), standard.end(), kbps) != standard.end();
}

juce::String BitrateRule::describe() const
{
    if (standard.empty())
        return juce::String (lowest) + " to " + juce::String (highest) + " kbps";

    juce::StringArray rates;

    for (const auto r : standard)
        rates.add (juce::String (r));

    const auto last = rates[rates.size() - 1];
    rates.remove (rates.size() - 1);
    return rates.joinIntoString (", ") + " or " + last + " kbps";
}

BitrateRule bitrateRuleFor (OutputFormat format, double sampleRate, int numChannels)
{
    if (format == OutputFormat::opus)
        return { {}, opusLowestKbpsPerChannel * numChannels, opusHighestKbpsPerChannel * numChannels };

    if (format != OutputFormat::mp3)
        return {};

    if (sampleRate >= 32000.0)
        return { { 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320 }, 32, 320 };

    if (sampleRate >= 16000.0)
        return { { 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160 }, 8, 160 };

    return { { 8, 16, 24, 32, 40, 48, 56, 64 }, 8, 64 };
}

BitrateRule widestBitrateRuleFor (OutputFormat format)
{
    if (format == OutputFormat::opus)
        return { {}, opusLowestKbpsPerChannel, opusHighestKbpsPerChannel * 2 };

    auto rule = bitrateRuleFor (format, 48000.0, 2);

    for (const auto r : bitrateRuleFor (format, 22050.0, 2).standard)
        if (! rule.allows (r))
            rule.standard.push_back (r);

    std::sort (rule.standard.begin(), rule.standard.end());
    rule.lowest = rule.standard.empty() ? 0 : rule.standard.front();
    return rule;
}

int defaultBitrateFor (OutputFormat format, const BitrateRule& rule)
{
    const int wanted = format == OutputFormat::mp3 ? defaultMp3Kbps : defaultOpusKbps;

    if (rule.allows (wanted) || (rule.standard.empty() && rule.highest == 0))
        return wanted;

    return rule.standard.empty() ? juce::jlimit (rule.lowest, rule.highest, wanted) : rule.standard.back();
}

const OutputFormatInfo& infoFor (OutputFormat format)
{
    for (const auto& f : formats)
        if (f.format == format)
            return f;

    return formats[0];
}

std::optional<OutputFormat> outputFormatNamed (const juce::String& name)
{
    for (const auto& f : formats)
        if (name == f.name)
            return f.format;

    return std::nullopt;
}

std::optional<OutputFormat> outputFormatForName (const juce::File& file)
{
    if (file.hasFileExtension ("wav"))
        return OutputFormat::floatWav;

    if (file.hasFileExtension ("flac"))
        return OutputFormat::flac24;

    if (file.hasFileExtension ("mp3"))
        return OutputFormat::mp3;

    if (file.hasFileExtension ("ogg;oga"))
        return OutputFormat::ogg;

    if (file.hasFileExtension ("opus"))
        return OutputFormat::opus;

    return std::nullopt;
}

bool formatMatchesName (OutputFormat format, const juce::File& file)
{
    return format == OutputFormat::ogg ? file.hasFileExtension ("ogg;oga") : file.hasFileExtension (infoFor (format).extension);
}

std::optional<double> bitrateOfFile (const juce::File& file, OutputFormat format, double seconds)
{
    if (format != OutputFormat::mp3)
        return seconds > 0.0 ? std::optional<double> ((double) file.getSize() * 8.0 / seconds / 1000.0) : std::nullopt;

    const int fd = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC);

    if (fd < 0)
        return std::nullopt;

    juce::uint8 frame[4] = {};
    const bool read = readAt (fd, frame, sizeof (frame), firstMp3Frame (fd)) == sizeof (frame);
    ::close (fd);

    // Layer III's bit rate indexes: MPEG-1's, then MPEG-2's and 2.5's.
    static constexpr int mpeg1[16] = { 0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0 };
    static constexpr int mpeg2[16] = { 0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0 };

    if (! read || frame[0] != 0xff || (frame[1] & 0xe0) != 0xe0 || ((frame[1] >> 1) & 3) != 1)
        return std::nullopt;

    const int version = (frame[1] >> 3) & 3; // 3: MPEG-1, 2: MPEG-2, 0: MPEG-2.5
    const int kbps = (version == 3 ? mpeg1 : mpeg2)[frame[2] >> 4];
    return kbps > 0 && version != 1 ? std::optional<double> (kbps) : std::nullopt;
}

//==============================================================================
SoundFileReader::SoundFileReader (const juce::File& file)
{
    if (! file.existsAsFile())
    {
        openError = "cannot read " + file.getFullPathName() + (file.isDirectory() ? ": it is a folder" : ": no such file");
        return;
    }

    // Opened once, whatever it is: a pipe or a process substitution gives its audio only once.
    int fd = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC);
    struct stat status
    {
    };

    if (fd >= 0 && ::fstat (fd, &status) == 0 && ! S_ISREG (status.st_mode))
    {
        const int stream = fd;
        fd = keepStream (stream);
        const auto error = errno;
        ::close (stream);

        if (fd < 0)
        {
            openError = "cannot read " + file.getFullPathName() + ": " + juce::String (std::strerror (error));
            return;
        }
    }

    if (fd < 0)
    {
        openError = "cannot read " + file.getFullPathName() + ": " + juce::String (std::strerror (errno));
        return;
    }

    SF_INFO info {};
    handle = sf_open_fd (fd, SFM_READ, &info, SF_TRUE);

    if (handle == nullptr)
    {
        ::close (fd);
        openError = "cannot read " + file.getFullPathName() + ": not an audio file this tool can decode (" + juce::String (sf_strerror (nullptr)) + ")";
        return;
    }

    channels = info.channels;
    rate = (double) info.samplerate;
    frames = (juce::int64) info.frames;
    lengthIsExact = (info.format & SF_FORMAT_TYPEMASK) != SF_FORMAT_MPEG || hasMp3LengthFrame (fd);

    // An Ogg file has no length in its header; one cut short is told by its pages, whose last
    // must be whole and end the stream. Its length is then as far as its last whole page goes.
    if ((info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_OGG)
    {
        const auto ending = inspectOggEnding (fd);
        cutOgg = ! ending.whole;

        if (cutOgg && (frames <= 0 || frames == SF_COUNT_MAX) && ending.lastGranule >= 0)
            frames = ending.opusPreSkip >= 0 ? std::max<juce::int64> (0, ending.lastGranule - ending.opusPreSkip) * (juce::int64) rate / 48000 : ending.lastGranule;
    }

    // A file cut short is read to where it ends and then reported as damaged there, as a cut
    // FLAC or MP3 is, rather than ridden as if it were whole.
    if (channels > 0)
        if (const auto declared = framesTheHeaderGives (handle, info); declared && *declared > frames)
            frames = *declared;

    if (channels < 1 || channels > 2)
        openError = file.getFileName() + " has " + juce::String (channels) + " channels; Tolvane takes mono or stereo";
    else if (rate <= 0.0 || frames < 0 || frames == SF_COUNT_MAX)
        openError = "cannot read " + file.getFullPathName() + ": unsupported sample rate or length";
    else if (rate < lowestSampleRate)
        openError = "cannot ride " + file.getFullPathName() + ": its sample rate is " + juce::String (info.samplerate) + " Hz, and the loudness meters need at least "
                    + juce::String (juce::roundToInt (lowestSampleRate)) + " Hz";
}

std::vector<Tag> SoundFileReader::tags() const
{
    std::vector<Tag> found;

    if (handle == nullptr)
        return found;

    for (int kind = SF_STR_FIRST; kind <= SF_STR_LAST; ++kind)
        if (kind != SF_STR_SOFTWARE) // what wrote the input, not what writes the output
            if (const char* text = sf_get_string (handle, kind); text != nullptr && *text != 0)
                found.push_back ({ kind, juce::String::fromUTF8 (text) });

    return found;
}

SoundFileReader::~SoundFileReader()
{
    if (handle != nullptr)
        sf_close (handle);
}

bool SoundFileReader::seek (juce::int64 frame)
{
    if (damage.isNotEmpty())
        return false;

    if (sf_seek (handle, (sf_count_t) frame, SEEK_SET) < 0)
    {
        damage = "it cannot be read from frame " + juce::String (frame) + ": " + sf_strerror (handle);
        return false;
    }

    framesRead = frame;
    return true;
}

int SoundFileReader::read (float* interleaved, int numFrames)
{
    if (damage.isNotEmpty())
        return -1;

    int total = 0;

    // Compressed formats may hand back less than asked for before the end. The decoder's error
    // must be read at once: the next read clears it.
    while (total < numFrames)
    {
        const int wanted = numFrames - total;
        const auto got = sf_readf_float (handle, interleaved + (size_t) total * (size_t) channels, wanted);
        total += (int) std::max<sf_count_t> (got, 0);

        if (got < wanted && sf_error (handle) != SF_ERR_NO_ERROR)
        {
            damage = sf_strerror (handle);
            break;
        }

        if (got <= 0)
            break;
    }

    framesRead += total;

    if (damage.isEmpty() && total < numFrames && lengthIsExact && framesRead < frames)
        damage = "it ends before the " + juce::String (frames) + " frames its header gives";

    if (damage.isEmpty() && total < numFrames && cutOgg)
        damage = "it ends before the last page of its Ogg stream";

    if (total == 0 && damage.isNotEmpty())
        return -1;

    return total;
}

juce::String rateRefusal (OutputFormat format, double sampleRate)
{
    static const juce::Array<int> opusRates { 8000, 12000, 16000, 24000, 48000 };
    static const juce::Array<int> mp3Rates { 8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000 };
    const auto* rates = format == OutputFormat::opus ? &opusRates : format == OutputFormat::mp3 ? &mp3Rates
                                                                                                : nullptr;
    const auto hz = juce::roundToInt (sampleRate);

    if (rates == nullptr || rates->contains (hz))
        return {};

    // The nearest rate at or above the input's loses nothing of it; above them all, the highest.
    auto suggestion = rates->getLast();

    for (const auto r : *rates)
        if (r >= hz)
        {
            suggestion = r;
            break;
        }

    const auto kHz = [] (double r)
    { return juce::String (r / 1000.0, 3).trimCharactersAtEnd ("0").trimCharactersAtEnd ("."); };
    juce::StringArray names;

    for (const auto r : *rates)
        names.add (kHz (r));

    return juce::String (infoFor (format).description) + " takes " + names.joinIntoString (", ", 0, rates->size() - 1) + " or " + names[names.size() - 1]
           + " kHz, and this audio is at " + kHz (sampleRate) + " kHz; resample it with --rate " + juce::String (suggestion)
           + (format == OutputFormat::opus ? ", or write MP3 or Ogg Vorbis" : ", or write Ogg Vorbis or FLAC");
}

//==============================================================================
SoundFileWriter::SoundFileWriter (const juce::File& targetFile, OutputFormat outputFormat, int numChannels, double sampleRate, EncoderSettings encoder)
    : target (targetFile), format (outputFormat), channels (numChannels)
{
    if (failure = checkWritable (target); failure.isNotEmpty())
        return;

    if (const auto refusal = rateRefusal (format, sampleRate); refusal.isNotEmpty())
    {
        failure = cannotWrite (target, refusal);
        return;
    }

    temp = std::make_unique<PartFile> (target);
    open (temp->getFile(), sampleRate, encoder);
}

SoundFileWriter::SoundFileWriter (PartFile& into, const juce::File& targetFile, OutputFormat outputFormat, int numChannels, double sampleRate)
    : target (targetFile), format (outputFormat), channels (numChannels)
{
    open (into.getFile(), sampleRate, {});
}

void SoundFileWriter::open (const juce::File& path, double sampleRate, const EncoderSettings& encoder)
{
    written = path;
    SF_INFO info {};
    info.channels = channels;
    info.samplerate = juce::roundToInt (sampleRate);
    info.format = sndfileFormat (format);
    handle = sf_open (path.getFullPathName().toRawUTF8(), SFM_WRITE, &info);

    if (handle == nullptr)
        failure = cannotWrite (target, sf_strerror (nullptr));
    else if (infoFor (format).bits == 32) // the PEAK chunk carries the time of writing, so that two identical rides would differ
        sf_command (handle, SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);
    else if (infoFor (format).bits == 0)
        setUpEncoder (encoder, sampleRate);
}

SoundFileWriter::~SoundFileWriter()
{
    if (handle != nullptr)
        sf_close (handle);
}

void SoundFileWriter::setUpEncoder (const EncoderSettings& encoder, double sampleRate)
{
    // libsndfile takes a compression level from 0 to 1 and truncates the bit rate it maps it to:
    // for MP3 linearly onto the sample rate's range of rates, for Opus onto 256 to 6 kbps a
    // channel, for Vorbis onto the quality scale, from 10 down to 0. The level is aimed a quarter
    // of a unit above the rate asked for, so that the truncation lands on it.
    double level = 0.5;

    if (format == OutputFormat::ogg)
    {
        level = 1.0 - (encoder.quality >= 0.0 ? encoder.quality : defaultVorbisQuality) / 10.0;
    }
    else
    {
        const auto rule = bitrateRuleFor (format, sampleRate, channels);
        const int kbps = encoder.bitrateKbps > 0 ? encoder.bitrateKbps : defaultBitrateFor (format, rule);

        if (! rule.allows (kbps))
        {
            failure = cannotWrite (target, juce::String (infoFor (format).description) + (format == OutputFormat::mp3 ? " at " + juce::String (sampleRate / 1000.0, 2).trimCharactersAtEnd ("0").trimCharactersAtEnd (".") + " kHz takes " : (channels == 1 ? " in mono takes " : " in stereo takes ")) + rule.describe() + ", not " + juce::String (kbps));
            return;
        }

        if (format == OutputFormat::mp3)
            level = ((double) rule.highest - kbps - 0.25) / (double) (rule.highest - rule.lowest);
        else
            level = 1.0 - (kbps * 1000.0 / channels + 0.25 - opusLowestKbpsPerChannel * 1000.0) / ((opusHighestKbpsPerChannel - opusLowestKbpsPerChannel) * 1000.0);

        int mode = SF_BITRATE_MODE_CONSTANT;
        sf_command (handle, SFC_SET_BITRATE_MODE, &mode, sizeof (mode));
    }

    level = juce::jlimit (0.0, 1.0, level);

    if (sf_command (handle, SFC_SET_COMPRESSION_LEVEL, &level, sizeof (level)) != SF_TRUE && sf_error (handle) != SF_ERR_NO_ERROR)
        failure = cannotWrite (target, sf_strerror (handle));
}

void SoundFileWriter::setTags (const std::vector<Tag>& tags)
{
    if (handle == nullptr || failure.isNotEmpty())
        return;

    // A tag the format has no room for is left out rather than failing the ride.
    for (const auto& tag : tags)
        sf_set_string (handle, tag.kind, tag.text.toRawUTF8());
}

bool SoundFileWriter::write (float* interleaved, int numFrames)
{
    if (handle == nullptr || failure.isNotEmpty())
        return false;

    const auto samples = (size_t) numFrames * (size_t) channels;
    const auto bits = infoFor (format).bits;
    sf_count_t written = 0;

    if (bits == 32 || bits == 0)
    {
        written = sf_writef_float (handle, interleaved, numFrames);
    }
    else
    {
        if (scratchCapacity < (int) samples * 2)
        {
            scratch.realloc (samples * 2);
            scratchCapacity = (int) samples * 2;
        }

        if (bits == 16)
        {
            // Triangular dither of one step either way: the rounding error turns into a steady
            // hiss instead of distortion that follows the signal.
            auto* out = scratch.get();

            for (size_t i = 0; i < samples; ++i)
            {
                const auto next = [this]
                {
                    ditherState ^= ditherState << 13;
                    ditherState ^= ditherState >> 17;
                    ditherState ^= ditherState << 5;
                    return (double) ditherState * (1.0 / 4294967296.0);
                };
                const double tpdf = next() - next();
                out[i] = quantise<short> ((double) interleaved[i] * 32768.0 + tpdf, -32768.0, 32767.0);
                interleaved[i] = (float) out[i] * (1.0f / 32768.0f);
            }

            written = sf_writef_short (handle, out, numFrames);
        }
        else
        {
            // 24 bits go through libsndfile's 32-bit interface: the top 24 bits are kept.
            auto* out = reinterpret_cast<int*> (scratch.get());

            for (size_t i = 0; i < samples; ++i)
            {
                const auto value = quantise<int> ((double) interleaved[i] * 8388608.0, -8388608.0, 8388607.0);
                interleaved[i] = (float) value * (1.0f / 8388608.0f);
                out[i] = value * 256;
            }

            written = sf_writef_int (handle, out, numFrames);
        }
    }

    if (written != numFrames)
    {
        failure = cannotWrite (target, sf_strerror (handle));
        return false;
    }

    return true;
}

juce::String SoundFileWriter::commit()
{
    if (failure.isNotEmpty())
        return failure;

    const auto closed = sf_close (handle);
    handle = nullptr;

    if (closed != 0)
        return failure = cannotWrite (target, "write failed");

    if ((format == OutputFormat::ogg || format == OutputFormat::opus) && ! makeOggSerialFromContents (written))
        return failure = cannotWrite (target, "write failed");

    if (temp != nullptr && ! temp->moveIntoPlace())
        return failure = cannotWrite (target, "cannot move the result into place");

    return {};
}

//==============================================================================
LoadedAudio loadAudio (const juce::File& file)
{
    LoadedAudio result;
    SoundFileReader reader (file);

    if (result.error = reader.error(); result.error.isNotEmpty())
        return result;

    if (reader.lengthInFrames() > std::numeric_limits<int>::max())
    {
        result.error = "cannot read " + file.getFullPathName() + ": too long to hold in memory";
        return result;
    }

    const auto frames = (int) reader.lengthInFrames();
    const auto channels = reader.numChannels();
    std::vector<float> interleaved ((size_t) frames * (size_t) channels);

    if (reader.read (interleaved.data(), frames) != frames)
    {
        result.error = "cannot read " + file.getFullPathName() + ": the file is damaged";
        return result;
    }

    result.sampleRate = reader.sampleRate();
    result.buffer.setSize (channels, frames);
    deinterleave (interleaved.data(), result.buffer.getArrayOfWritePointers(), channels, frames);

    return result;
}

juce::String writeWav (const juce::File& file, const juce::AudioBuffer<float>& buffer, double sampleRate)
{
    const int channels = buffer.getNumChannels(), frames = buffer.getNumSamples();
    std::vector<float> interleaved ((size_t) frames * (size_t) channels);
    interleave (buffer.getArrayOfReadPointers(), interleaved.data(), channels, frames);

    SoundFileWriter writer (file, OutputFormat::floatWav, channels, sampleRate);
    writer.write (interleaved.data(), frames);
    return writer.commit();
}

juce::String cannotWrite (const juce::File& file, const juce::String& why)
{
    return "cannot write " + file.getFullPathName() + ": " + why;
}

juce::String checkWritable (const juce::File& file)
{
    if (file.isDirectory())
        return cannotWrite (file, "it is a folder");

    // Files ridden at once may share a folder, which another may create between the framework's
    // check and its mkdir; the folder being there is what counts.
    const auto folder = file.getParentDirectory();

    if (! folder.createDirectory() && ! folder.isDirectory())
        return cannotWrite (file, "cannot create its folder");

    return {};
}

juce::String writeAtomically (const juce::File& file, const std::function<bool (juce::OutputStream&)>& write)
{
    if (const auto error = checkWritable (file); error.isNotEmpty())
        return error;

    PartFile temp (file);

    {
        juce::FileOutputStream stream (temp.getFile(), 1 << 16);

        if (! stream.openedOk())
            return cannotWrite (file, stream.getStatus().getErrorMessage());

        if (! write (stream))
            return cannotWrite (file, "write failed");

        stream.flush();

        if (stream.getStatus().failed())
            return cannotWrite (file, stream.getStatus().getErrorMessage());
    }

    if (! temp.moveIntoPlace())
        return cannotWrite (file, "cannot move the result into place");

    return {};
}
} // namespace tolvane::render
