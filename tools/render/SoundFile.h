#pragma once

#include "Frames.h"
#include "PartFile.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <memory>
#include <optional>
#include <vector>

struct sf_private_tag;

namespace tolvane::render
{
/** What the renderer can write: a float WAV, fixed-point WAV or FLAC, MP3, Ogg Vorbis or Opus. */
enum class OutputFormat
{
    floatWav,
    wav24,
    wav16,
    flac24,
    flac16,
    mp3,
    ogg,
    opus
};

struct OutputFormatInfo
{
    OutputFormat format;
    const char* name; // as given to --format
    const char* description; // as the summary shows it
    const char* extension;
    int bits; // 32 means float, 0 a lossy encoding of float
};

/** How hard a lossy encoder works: a constant bit rate (MP3, Opus) or a quality (Vorbis). */
struct EncoderSettings
{
    int bitrateKbps = 0; // 0: the format's default
    double quality = -1.0; // 0 to 10; below 0: the default
};

inline constexpr int defaultMp3Kbps = 128, defaultOpusKbps = 96;
inline constexpr int opusLowestKbpsPerChannel = 6, opusHighestKbpsPerChannel = 256;
inline constexpr double defaultVorbisQuality = 5.0;

const OutputFormatInfo& infoFor (OutputFormat format);

/** The bit rates an encoder writes as asked: MP3 takes its standard rates, which depend on the
    sample rate (MPEG-1 from 32 kHz, MPEG-2 from 16 kHz, MPEG-2.5 below); Opus any whole number
    from 6 to 256 kbps a channel. Whatever else an encoder would round or clamp is refused. */
struct BitrateRule
{
    std::vector<int> standard; // MP3: the only rates; empty for Opus
    int lowest = 0, highest = 0;

    bool allows (int kbps) const;
    juce::String describe() const; // "32, 40, ... or 320 kbps", "6 to 256 kbps"
};

/** For a known sample rate and channel count. */
BitrateRule bitrateRuleFor (OutputFormat format, double sampleRate, int numChannels);

/** Any rate a format takes at some sample rate and channel count, for checking --bitrate before
    the inputs are opened. */
BitrateRule widestBitrateRuleFor (OutputFormat format);

/** The bit rate written when none is asked for: the format's default where the rule allows it,
    else the nearest it allows. */
int defaultBitrateFor (OutputFormat format, const BitrateRule& rule);

/** The bit rate of a lossy file as written, in kbps: an MP3's from its first frame header, as
    a constant-rate file has one; any other's averaged over its length. None if unreadable. */
std::optional<double> bitrateOfFile (const juce::File& file, OutputFormat format, double seconds);

/** The format named by --format ("float", "wav24", ...), if any. */
std::optional<OutputFormat> outputFormatNamed (const juce::String& name);

/** The format a file name asks for (.wav: float, .flac: 24 bits, .mp3, .ogg, .oga, .opus). */
std::optional<OutputFormat> outputFormatForName (const juce::File& file);

/** Whether a format writes files with this name's extension. */
bool formatMatchesName (OutputFormat format, const juce::File& file);

/** A file's text tags, as libsndfile names them (SF_STR_TITLE, SF_STR_ARTIST, ...). */
struct Tag
{
    int kind;
    juce::String text;
};

/** Interleaved frames from a file: WAV (also extensible, RF64 and W64), AIFF, FLAC, Ogg
    Vorbis, Opus or MP3. */
/** The lowest rate ridden: BS.1770's weighting filters are defined up to 1.7 kHz, and the
    telephone's 8 kHz is the lowest rate audio is kept at. */
inline constexpr double lowestSampleRate = 8000.0;
inline constexpr double highestOutputRate = 384000.0;

/** Why the format cannot be written at this rate, with the --rate that would do; empty if it
    can. */
juce::String rateRefusal (OutputFormat format, double sampleRate);

class SoundFileReader final : public FrameSource
{
public:
    explicit SoundFileReader (const juce::File& file);
    ~SoundFileReader() override;

    /** Empty when the file opened; otherwise a line saying why not. */
    const juce::String& error() const { return openError; }

    int numChannels() const override { return channels; }
    double sampleRate() const override { return rate; }
    juce::int64 lengthInFrames() const override { return frames; }
    int read (float* interleaved, int numFrames) override;
    juce::String readError() const override { return damage; }

    /** Reads on from this frame; false, with a reason in readError(), where it cannot. */
    bool seek (juce::int64 frame);

    /** Its title, artist, album, date, comment and the other tags libsndfile reads. */
    std::vector<Tag> tags() const;

private:
    sf_private_tag* handle = nullptr;
    juce::String openError, damage;
    int channels = 0;
    double rate = 0.0;
    juce::int64 frames = 0, framesRead = 0;
    bool lengthIsExact = true; // false: the header's length is an estimate (MP3 without a Xing or Info frame)
    bool cutOgg = false; // an Ogg stream that stops inside a page or before its last one

    JUCE_DECLARE_NON_COPYABLE (SoundFileReader)
};

/** Writes interleaved float frames into a temporary file beside the target, which commit()
    moves into place, so that a failure never leaves half a file where a good one was. Going
    to 16 bits adds TPDF dither; other fixed-point formats round and clip. */
class SoundFileWriter final : public FrameSink
{
public:
    SoundFileWriter (const juce::File& target, OutputFormat format, int numChannels, double sampleRate, EncoderSettings encoder = {});

    /** Writes into a part file its owner keeps, for reading back; commit() only closes it. */
    SoundFileWriter (PartFile& into, const juce::File& target, OutputFormat format, int numChannels, double sampleRate);
    ~SoundFileWriter() override;

    const juce::String& error() const { return failure; }

    bool write (float* interleaved, int numFrames) override;

    /** Tags for the file, before any audio is written: every format but a float WAV's part
        files holds them (WAV in its INFO list, FLAC and Ogg as comments, MP3 as ID3). The
        encoder's own name is left out, so that a ride's bytes do not depend on it. */
    void setTags (const std::vector<Tag>& tags);

    /** Closes the file and moves it into place. Returns an error or "". */
    juce::String commit();

private:
    void open (const juce::File& path, double sampleRate, const EncoderSettings& encoder);
    void setUpEncoder (const EncoderSettings& encoder, double sampleRate);

    juce::File target, written; // written: where the bytes go, the part or a file the caller keeps
    std::unique_ptr<PartFile> temp;
    sf_private_tag* handle = nullptr;
    OutputFormat format;
    int channels;
    juce::String failure;
    juce::HeapBlock<short> scratch; // fixed-point samples on their way out
    int scratchCapacity = 0;
    juce::uint32 ditherState = 0x9e3779b9u;

    JUCE_DECLARE_NON_COPYABLE (SoundFileWriter)
};

/** A whole file in memory, for tools that need it so (the JACK loop). */
struct LoadedAudio
{
    juce::AudioBuffer<float> buffer;
    double sampleRate = 0.0;
    juce::String error; // non-empty: nothing usable was read
};

/** Reads a whole mono or stereo file. */
LoadedAudio loadAudio (const juce::File& file);

/** A whole buffer as a 32-bit float WAV, written atomically. */
juce::String writeWav (const juce::File& file, const juce::AudioBuffer<float>& buffer, double sampleRate);

/** Any other file written through a temporary one beside it, moved into place only when
    complete. Returns an error or "". */
juce::String writeAtomically (const juce::File& file, const std::function<bool (juce::OutputStream&)>& write);

/** The usual wording of a write failure. */
juce::String cannotWrite (const juce::File& file, const juce::String& why);

/** Refuses outputs that cannot be a file, before any work is done. Returns an error or "". */
juce::String checkWritable (const juce::File& file);
} // namespace tolvane::render
