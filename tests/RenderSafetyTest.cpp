// The renderer never loses audio: it refuses to write where a run would destroy a file, fails a
// damaged input instead of riding what it got, and leaves no half-written file behind.

#include "RenderTestHelpers.h"

#include <climits>
#include <csignal>
#include <map>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <tuple>
#include <unistd.h>

extern char** environ;

using namespace tolvane::test;

namespace
{
/** Every file under the folder, by relative path, with its contents, hidden ones included. */
std::map<juce::String, juce::MemoryBlock> snapshot (const juce::File& folder)
{
    std::map<juce::String, juce::MemoryBlock> files;

    for (const auto& f : folder.findChildFiles (juce::File::findFiles, true, "*"))
    {
        juce::MemoryBlock data;
        f.loadFileAsData (data);
        files[f.getRelativePathFrom (folder)] = data;
    }

    return files;
}

juce::StringArray partFiles (const juce::File& folder)
{
    juce::StringArray names;

    for (const auto& f : folder.findChildFiles (juce::File::findFiles, true, "*.part"))
        names.add (f.getFileName());

    return names;
}

class RenderSafety : public RenderFixture
{
protected:
    juce::File take (const juce::String& relativePath, int samples = 5000)
    {
        const auto f = folder.getChildFile (relativePath);
        f.getParentDirectory().createDirectory();
        writeAudio (f, makeTestSignal (1, samples, 44100.0), 44100.0, 16);
        return f;
    }

    juce::String path (const juce::String& relativePath) const { return folder.getChildFile (relativePath).getFullPathName(); }
};
} // namespace

TEST_F (RenderSafety, WhereTheResultsGoIsCheckedBeforeAnythingIsWritten)
{
    take ("take1.wav");
    take ("take2.wav");
    take ("a/take.wav");
    take ("b/take.wav");
    writeSoundFile (folder.getChildFile ("b/take.flac"), makeTestSignal (1, 5000, 44100.0), 44100.0, SF_FORMAT_FLAC | SF_FORMAT_PCM_16);
    ASSERT_EQ (::symlink (path ("take1.wav").toRawUTF8(), path ("alias.wav").toRawUTF8()), 0);
    ASSERT_EQ (::link (path ("take1.wav").toRawUTF8(), path ("hardlink.wav").toRawUTF8()), 0);

    struct Case
    {
        const char* what;
        juce::StringArray args;
        juce::StringArray messages; // each must be in the output
    };

    const Case cases[] = {
        { "table over the input", { path ("take1.wav"), path ("new.wav"), "--csv", path ("take1.wav") }, { "its table " + path ("take1.wav") + " would replace the input " + path ("take1.wav") } },
        { "plot over the input", { path ("take1.wav"), path ("new.wav"), "--plot", path ("take1.wav") }, { "would replace the input" } },
        { "output over the input through a link", { path ("take1.wav"), path ("alias.wav") }, { "would replace the input " + path ("take1.wav") } },
        { "output over the input through a hard link", { path ("take1.wav"), path ("hardlink.wav"), "-y" }, { "would replace the input " + path ("take1.wav") } },
        { "output over the input by another spelling", { path ("take1.wav"), folder.getFullPathName() + "/a/../take1.wav", "-y" }, { "would replace the input" } },
        { "table over the output", { path ("take1.wav"), path ("new.wav"), "--csv", path ("new.wav") }, { "its output and table are both " + path ("new.wav") } },
        { "two takes, as *.wav gives them", { path ("take1.wav"), path ("take2.wav") }, { path ("take2.wav") + " exists; not replacing it (-y replaces it); a second file name is where the result goes: to ride several files, give a folder with -o" } },
        { "one name from three inputs", { path ("a/take.wav"), path ("b/take.wav"), path ("b/take.flac"), "-o", path ("r") }, { "not riding " + path ("a/take.wav") + ", " + path ("b/take.wav") + " and " + path ("b/take.flac") + ": each would write " + path ("r/take.wav") } },
        { "an existing table", { path ("take1.wav"), path ("new.wav"), "--csv", path ("take2.wav") }, { path ("take2.wav") + " exists" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto before = snapshot (folder);
        const auto run = runRenderer (c.args);
        EXPECT_EQ (run.exitCode, 1) << run.output;

        for (const auto& message : c.messages)
            EXPECT_TRUE (run.output.contains (message)) << run.output;

        EXPECT_FALSE (run.output.contains ("Rode ")) << run.output;
        EXPECT_TRUE (snapshot (folder) == before) << "a refused run changed the folder";
    }

    // Asked to, it replaces an output, and only that.
    const auto replaced = runRenderer ({ path ("take1.wav"), path ("take2.wav"), "-y", "--quiet" });
    EXPECT_EQ (replaced.exitCode, 0) << replaced.output;
    expectIdentical (readAudio (folder.getChildFile ("take2.wav")), expectedOutput (readAudio (folder.getChildFile ("take1.wav")), 44100.0, 512, [] (auto&) {}));
}

TEST_F (RenderSafety, DotDotAfterALinkedFolderGoesWhereTheKernelTakesIt)
{
    // lnk -> a/b: lnk/.. is a, as the shell and the kernel take it; as text it would be here.
    ASSERT_TRUE (folder.getChildFile ("a/b").createDirectory());
    ASSERT_TRUE (folder.getChildFile ("a/b").createSymbolicLink (folder.getChildFile ("lnk"), true));
    take ("a/take.wav");
    const auto bystander = take ("x.wav");
    const auto before = snapshot (folder);
    const auto viaLink = [this] (const char* name)
    { return folder.getFullPathName() + "/lnk/../" + name; }; // as typed: the framework would fold it

    const auto run = runRenderer ({ viaLink ("take.wav"), viaLink ("x.wav"), "--plot", viaLink ("x.png"), "-y", "--quiet" });
    ASSERT_EQ (run.exitCode, 0) << run.output;
    EXPECT_TRUE (folder.getChildFile ("a/x.wav").existsAsFile());
    EXPECT_TRUE (folder.getChildFile ("a/x.png").existsAsFile());
    EXPECT_FALSE (folder.getChildFile ("x.png").exists());

    juce::MemoryBlock now;
    ASSERT_TRUE (bystander.loadFileAsData (now));
    EXPECT_TRUE (now == before.at ("x.wav")) << "-y replaced the file the path's text names";

    // An input of the same name beside the link is not the one read.
    const auto wrong = runRenderer ({ viaLink ("nothing.wav"), path ("y.wav"), "--quiet" });
    EXPECT_NE (wrong.exitCode, 0);
    EXPECT_TRUE (wrong.output.contains (path ("a/nothing.wav"))) << wrong.output;
}

TEST_F (RenderSafety, ADamagedOrCutInputFailsAtItsPositionAndLeavesNothingBehind)
{
    const auto signal = makeTestSignal (2, 5 * 44100, 44100.0);
    const auto flac = folder.getChildFile ("whole.flac");
    const auto mp3 = folder.getChildFile ("whole.mp3");
    writeSoundFile (flac, signal, 44100.0, SF_FORMAT_FLAC | SF_FORMAT_PCM_16);
    writeSoundFile (mp3, signal, 44100.0, SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III);

    juce::MemoryBlock flacBytes, mp3Bytes;
    ASSERT_TRUE (flac.loadFileAsData (flacBytes));
    ASSERT_TRUE (mp3.loadFileAsData (mp3Bytes));

    // Cut in the middle, and damaged in the middle: what a failed copy or a bad disk leaves.
    folder.getChildFile ("cut.flac").replaceWithData (flacBytes.getData(), flacBytes.getSize() / 2);
    folder.getChildFile ("cut.mp3").replaceWithData (mp3Bytes.getData(), mp3Bytes.getSize() / 2);
    auto damagedBytes = flacBytes;
    std::memset (static_cast<char*> (damagedBytes.getData()) + damagedBytes.getSize() / 3, 0xff, 64);
    folder.getChildFile ("damaged.flac").replaceWithData (damagedBytes.getData(), damagedBytes.getSize());
    auto damagedMp3 = mp3Bytes;
    std::memset (static_cast<char*> (damagedMp3.getData()) + damagedMp3.getSize() * 4 / 10, 0, damagedMp3.getSize() / 5);
    folder.getChildFile ("damaged.mp3").replaceWithData (damagedMp3.getData(), damagedMp3.getSize());

    // Uncompressed containers, whose reader takes a data chunk that runs past the end of the
    // file as ending there.
    const std::pair<const char*, int> uncompressed[] = { { "wav24.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24 },
                                                         { "float.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT },
                                                         { "aiff.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16 },
                                                         { "w64.w64", SF_FORMAT_W64 | SF_FORMAT_PCM_24 },
                                                         { "rf64.wav", SF_FORMAT_RF64 | SF_FORMAT_PCM_16 } };
    juce::StringArray cut { "cut.flac", "cut.mp3", "damaged.flac", "damaged.mp3" };

    // Ogg files, which give no length in a header: their pages tell.
    const std::tuple<const char*, int, double> ogg[] = { { "vorbis.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 44100.0 }, { "opus.opus", SF_FORMAT_OGG | SF_FORMAT_OPUS, 48000.0 } };

    for (const auto& [name, format, rate] : ogg)
    {
        const auto whole = folder.getChildFile (juce::String ("whole-") + name);
        writeSoundFile (whole, makeTestSignal (2, 5 * (int) rate, rate), rate, format);
        juce::MemoryBlock bytes;
        ASSERT_TRUE (whole.loadFileAsData (bytes));
        folder.getChildFile (juce::String ("cut-") + name).replaceWithData (bytes.getData(), bytes.getSize() * 6 / 10);
        cut.add (juce::String ("cut-") + name);
    }

    for (const auto& [name, format] : uncompressed)
    {
        const auto whole = folder.getChildFile (juce::String ("whole-") + name);
        writeSoundFile (whole, signal, 44100.0, format);
        juce::MemoryBlock bytes;
        ASSERT_TRUE (whole.loadFileAsData (bytes));
        folder.getChildFile (juce::String ("cut-") + name).replaceWithData (bytes.getData(), bytes.getSize() * 6 / 10);
        cut.add (juce::String ("cut-") + name);
    }

    for (const char* name : { "whole.flac", "whole.mp3", "whole-wav24.wav", "whole-aiff.aiff", "whole-w64.w64", "whole-rf64.wav", "whole-vorbis.ogg", "whole-opus.opus" })
    {
        SCOPED_TRACE (name);
        const auto run = runRenderer ({ path (name), path ("out.wav"), "-y", "--quiet" });
        EXPECT_EQ (run.exitCode, 0) << run.output;
    }

    folder.getChildFile ("out.wav").deleteFile();

    for (const auto& name : cut)
    {
        SCOPED_TRACE (name);
        // Into folders of its own making, which go again with the failure.
        const auto run = runRenderer ({ path (name), path ("new/deeper/out.wav"), "--quiet" });
        EXPECT_NE (run.exitCode, 0) << run.output;
        EXPECT_TRUE (run.output.contains ("cannot ride " + name + ": the input is damaged after ")) << run.output;
        EXPECT_TRUE (run.output.contains (" s (frame ")) << run.output;
        EXPECT_EQ (juce::StringArray::fromLines (run.output.trim()).size(), 1) << "the tool's line, not the decoder's: " << run.output;
        EXPECT_FALSE (folder.getChildFile ("new").exists());
        EXPECT_EQ (partFiles (folder).joinIntoString (" "), "");
    }
}

TEST_F (RenderSafety, AnInputFromAPipeRidesAsTheSameFileDoes)
{
    // Every format, through a process substitution, which can be read once only: the progress
    // bar's look at the header once took the first bytes, and some decoders must seek.
    const auto signal = makeTestSignal (2, 3 * 48000, 48000.0);
    const std::pair<const char*, int> inputs[] = { { "take.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24 },
                                                   { "take.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16 },
                                                   { "take.mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III },
                                                   { "take.opus", SF_FORMAT_OGG | SF_FORMAT_OPUS } };

    for (const auto& [name, format] : inputs)
    {
        SCOPED_TRACE (name);
        writeSoundFile (folder.getChildFile (name), signal, 48000.0, format);
        ASSERT_EQ (runRenderer ({ path (name), path ("from-file.wav"), "-y" }).exitCode, 0);

        const auto piped = runCommand ({ "bash", "-c", renderToolPath().quoted() + " <(cat " + path (name).quoted() + ") " + path ("from-pipe.wav").quoted() + " -y" });
        ASSERT_EQ (piped.exitCode, 0) << piped.output;
        expectIdentical (readAudio (folder.getChildFile ("from-pipe.wav")), readAudio (folder.getChildFile ("from-file.wav")));
    }

    // A WAV written into a pipe carries sizes of all ones, as its writer could not come back to
    // fill them in: its audio ends where the stream does, and is not taken as cut.
    juce::MemoryBlock bytes;
    ASSERT_TRUE (folder.getChildFile ("take.wav").loadFileAsData (bytes));
    auto* data = static_cast<char*> (bytes.getData());
    std::memset (data + 4, 0xff, 4);

    for (size_t i = 12; i + 8 <= bytes.getSize(); ++i)
        if (std::memcmp (data + i, "data", 4) == 0)
        {
            std::memset (data + i + 4, 0xff, 4);
            break;
        }

    folder.getChildFile ("streamed.wav").replaceWithData (bytes.getData(), bytes.getSize());
    ASSERT_EQ (runRenderer ({ path ("take.wav"), path ("from-file.wav"), "-y" }).exitCode, 0);
    const auto streamed = runCommand ({ "bash", "-c", "cat " + path ("streamed.wav").quoted() + " | " + renderToolPath().quoted() + " - " + path ("from-pipe.wav").quoted() + " -y" });
    ASSERT_EQ (streamed.exitCode, 0) << streamed.output;
    expectIdentical (readAudio (folder.getChildFile ("from-pipe.wav")), readAudio (folder.getChildFile ("from-file.wav")));

    // Standard input is read once.
    const auto refused = runRenderer ({ "-", "-", "-o", path ("r") });
    EXPECT_EQ (refused.exitCode, 2);
    EXPECT_TRUE (refused.output.contains ("- (standard input) can be read only once")) << refused.output;
}

TEST_F (RenderSafety, StandardOutputCarriesTheFileAnOutputFileWouldHold)
{
    writeAudio (inputFile(), makeTestSignal (2, 3 * 44100, 44100.0), 44100.0, 24);
    const auto scratch = folder.getChildFile ("tmp");
    ASSERT_TRUE (scratch.createDirectory());
    const auto tool = renderToolPath().quoted();
    const auto env = "TMPDIR=" + scratch.getFullPathName().quoted() + " ";

    // From a pipe to a pipe, as in `ffmpeg ... | tolvane-render - - | ...`: the bytes are those
    // of the same ride into a file, with a loudness target and the limiter too; the summary
    // goes to standard error, out of the audio's way.
    const std::pair<const char*, juce::StringArray> cases[] = { { "float.wav", {} },
                                                                { "target.flac", { "--format", "flac16", "--loudness", "-16" } },
                                                                { "podcast.mp3", { "--format", "mp3", "--loudness", "-16" } } };

    for (const auto& [name, options] : cases)
    {
        SCOPED_TRACE (name);
        juce::StringArray toFile { inputFile().getFullPathName(), path (name), "-y" };
        toFile.addArray (options);
        ASSERT_EQ (runRenderer (toFile).exitCode, 0);

        const auto piped = runCommand ({ "bash", "-c", "cat " + inputFile().getFullPathName().quoted() + " | " + env + tool + " - - " + options.joinIntoString (" ") + " > " + path ("piped").quoted() + " 2> " + path ("said.txt").quoted() });
        ASSERT_EQ (piped.exitCode, 0) << folder.getChildFile ("said.txt").loadFileAsString();

        juce::MemoryBlock fromFile, fromPipe;
        ASSERT_TRUE (folder.getChildFile (name).loadFileAsData (fromFile));
        ASSERT_TRUE (folder.getChildFile ("piped").loadFileAsData (fromPipe));
        EXPECT_TRUE (fromFile == fromPipe) << fromFile.getSize() << " bytes in the file, " << fromPipe.getSize() << " on standard output";
        EXPECT_TRUE (folder.getChildFile ("said.txt").loadFileAsString().contains ("-> standard output")) << folder.getChildFile ("said.txt").loadFileAsString();
    }

    // A reader that stops early ends the run without leaving its temporary file behind, as does
    // a ride that fails.
    const auto cut = runCommand ({ "bash", "-c", "set -o pipefail; " + env + tool + " " + inputFile().getFullPathName().quoted() + " - | head -c 100 > /dev/null" });
    EXPECT_NE (cut.exitCode, 0);
    const auto failed = runCommand ({ "bash", "-c", env + tool + " " + path ("missing.wav").quoted() + " - > " + path ("piped").quoted() });
    EXPECT_EQ (failed.exitCode, 1) << failed.output;
    EXPECT_EQ (scratch.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
}

TEST_F (RenderSafety, AnInterruptionOrAKillLeavesNothing)
{
    // Long enough, at one sample per block, to be stopped in the middle.
    writeAudio (inputFile(), makeTestSignal (1, 60 * 44100, 44100.0), 44100.0, 32);
    const auto before = snapshot (folder);

    struct Case
    {
        int signalNumber;
        std::vector<const char*> options;
    };

    // With --loudness the ride goes to a second file first; --csv and --plot write beside it.
    const Case cases[] = { { SIGINT, {} }, { SIGTERM, {} }, { SIGKILL, {} }, { SIGKILL, { "--loudness", "-16", "--csv", "t.csv" } } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.signalNumber);
        const std::string renderer (TOLVANE_RENDER_PATH);
        const std::string in = inputFile().getFullPathName().toStdString(), out = outputFile().getFullPathName().toStdString();
        std::vector<char*> argv { const_cast<char*> (renderer.c_str()), const_cast<char*> (in.c_str()), const_cast<char*> (out.c_str()), const_cast<char*> ("--block"), const_cast<char*> ("1"), const_cast<char*> ("--quiet") };

        for (const auto* option : c.options)
            argv.push_back (const_cast<char*> (option));

        argv.push_back (nullptr);
        pid_t pid = 0;
        ASSERT_EQ (::posix_spawn (&pid, renderer.c_str(), nullptr, nullptr, argv.data(), environ), 0);

        // The output is open once the ride has begun: a file of no name in the folder.
        const auto openInFolder = [pid, this]
        {
            int found = 0;

            for (const auto& fd : juce::File ("/proc/" + juce::String (pid) + "/fd").findChildFiles (juce::File::findFiles, false, "*"))
                if (fd.getLinkedTarget().getFullPathName().startsWith (folder.getFullPathName() + "/#"))
                    ++found;

            return found;
        };

        for (int wait = 0; openInFolder() == 0 && wait < 1000; ++wait)
            std::this_thread::sleep_for (std::chrono::milliseconds (10));

        EXPECT_GT (openInFolder(), 0);
        EXPECT_TRUE (snapshot (folder) == before) << "nothing shows in the folder while it is written";

        ::kill (pid, c.signalNumber);
        int status = 0;
        ASSERT_EQ (::waitpid (pid, &status, 0), pid);
        EXPECT_TRUE (WIFSIGNALED (status) && WTERMSIG (status) == c.signalNumber) << "ended as the signal ends a process";
        EXPECT_TRUE (snapshot (folder) == before) << partFiles (folder).joinIntoString (" ");
    }
}

TEST_F (RenderSafety, AnOutputNameAsLongAsTheFolderTakes)
{
    take ("take.wav");
    const auto name = juce::String::repeatedString ("x", NAME_MAX - 5) + ".flac";

    // Written new, then replaced, and with the second file that --loudness writes first.
    for (const bool replace : { false, true })
    {
        SCOPED_TRACE (replace);
        juce::StringArray args { path ("take.wav"), path (name), "--loudness", "-16", "--quiet" };

        if (replace)
            args.add ("-y");

        const auto run = runRenderer (args);
        EXPECT_EQ (run.exitCode, 0) << run.output;
        EXPECT_EQ (readAudio (folder.getChildFile (name)).getNumSamples(), 5000);
        EXPECT_EQ (partFiles (folder).joinIntoString (" "), "");
    }
}

TEST_F (RenderSafety, TwoIdenticalRidesAreTheSameBytes)
{
    writeAudio (inputFile(), makeTestSignal (2, 44100, 48000.0), 48000.0, 32);

    // Nothing that stamps the time of writing, and no random Ogg stream serial.
    for (const char* extension : { ".wav", ".flac", ".mp3", ".ogg", ".opus" })
    {
        SCOPED_TRACE (extension);
        const auto first = folder.getChildFile (juce::String ("first") + extension), second = folder.getChildFile (juce::String ("second") + extension);
        ASSERT_EQ (runRenderer ({ inputFile().getFullPathName(), first.getFullPathName(), "--quiet" }).exitCode, 0);
        std::this_thread::sleep_for (std::chrono::milliseconds (1100)); // a second apart, so that a time stamp shows
        ASSERT_EQ (runRenderer ({ inputFile().getFullPathName(), second.getFullPathName(), "--quiet" }).exitCode, 0);

        juce::MemoryBlock a, b;
        ASSERT_TRUE (first.loadFileAsData (a));
        ASSERT_TRUE (second.loadFileAsData (b));
        EXPECT_TRUE (a == b);
        EXPECT_GT (readAudio (second).getNumSamples(), 0) << "still reads, its pages' checksums right";
    }
}
