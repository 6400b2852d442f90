/*
 * Checks where a run would write before anything is ridden. Each job's input, and each of its
 * output, table and plot files that is set, gets an Identity: its resolved path and, if it exists,
 * its device and inode. Outputs naming one file are grouped in first-seen order. A group is
 * refused if it matches an input or has several members; otherwise it is checked for being a
 * folder or, without overwrite, for already existing. Messages name files through the group's
 * first output.
 */
#include "OutputCheck.h"
#include "Paths.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <sys/stat.h>

namespace tolvane::render
{
namespace
{
    /** An existing audio file as the one output of one input: likely a second take the user
        meant to ride too, as a shell's *.wav gives two. */
    template <typename OutputEntry>
    bool isSecondInputLike (const OutputEntry& out)
    {
        // True only for the audio output of a job with an input, in that input's folder and with
        // the same extension ignoring case, as when a.wav is ridden to b.wav beside it.
        return juce::String (out.kind) == "output" && out.job->input != juce::File() && out.job->input.getParentDirectory() == out.file.getParentDirectory()
               && out.job->input.getFileExtension().equalsIgnoreCase (out.file.getFileExtension());
    }

    /** The path with every link and "..", resolved as far as it exists: the file itself, or
        its folder and then its name. */
    juce::String realPath (const juce::File& file)
    {
        const auto resolve = [] (const juce::File& f)
        { return realPathOf (f.getFullPathName()); };

        // A file not yet made still gets a resolved folder, so two spellings of one new path
        // compare equal.
        if (const auto whole = resolve (file))
            return *whole;

        if (const auto folder = resolve (file.getParentDirectory()))
            return juce::File (*folder).getChildFile (file.getFileName()).getFullPathName();

        return file.getFullPathName();
    }

    /** Two names of one file: the same real path, or hard links to one inode. */
    struct Identity
    {
        juce::String path;
        dev_t device = 0;
        ino_t inode = 0;
        bool exists = false;

        explicit Identity (const juce::File& file)
            : path (realPath (file))
        {
            struct stat info
            {
            };

            if (::stat (path.toRawUTF8(), &info) == 0)
            {
                device = info.st_dev;
                inode = info.st_ino;
                exists = true;
            }
        }

        bool sameFileAs (const Identity& other) const
        {
            // Equal paths match even when the file does not exist; matching by inode needs both
            // files to exist.
            return path == other.path || (exists && other.exists && device == other.device && inode == other.inode);
        }
    };

    juce::String nameOf (const Job& job)
    {
        return job.input == juce::File() ? juce::String ("the demo clip") : job.input.getFullPathName();
    }

    struct Output
    {
        const char* kind;
        juce::File file;
        const Job* job;
        Identity identity;
    };
} // namespace

juce::StringArray checkOutputs (const std::vector<Job>& jobs, bool overwrite)
{
    juce::StringArray problems;
    std::vector<std::pair<const Job*, Identity>> inputs;
    std::vector<Output> outputs;

    for (const auto& job : jobs)
    {
        if (job.input != juce::File())
            inputs.emplace_back (&job, Identity (job.input));

        for (const auto& [kind, file] : { std::pair { "output", job.output }, std::pair { "table", job.csv }, std::pair { "plot", job.plot } })
            if (file != juce::File())
                outputs.push_back ({ kind, file, &job, Identity (file) });
    }

    // Outputs that name one file, gathered in command-line order.
    std::vector<std::vector<const Output*>> groups;

    for (const auto& out : outputs)
    {
        // Each output is compared with every group's first member only.
        auto group = std::find_if (groups.begin(), groups.end(), [&out] (const auto& g)
                                   { return g.front()->identity.sameFileAs (out.identity); });

        if (group == groups.end())
            groups.push_back ({ &out });
        else
            group->push_back (&out);
    }

    for (const auto& group : groups)
    {
        const auto& first = *group.front();
        bool refused = false;

        // Each matching input adds its own message, while the group is marked refused just once.
        for (const auto& [job, identity] : inputs)
        {
            if (first.identity.sameFileAs (identity))
            {
                problems.add ("not riding " + nameOf (*first.job) + ": its " + first.kind + " " + first.file.getFullPathName() + " would replace the input " + job->input.getFullPathName());
                refused = true;
            }
        }

        if (group.size() > 1)
        {
            juce::StringArray riders, kinds;

            for (const auto* out : group)
            {
                riders.addIfNotAlreadyThere (nameOf (*out->job));
                kinds.add (out->kind);
            }

            // Joins with commas and a final "and": a, b, c gives "a, b and c", and two items give
            // "a and b".
            const auto list = [] (juce::StringArray items)
            {
                const auto last = items.strings.removeAndReturn (items.size() - 1);
                return items.joinIntoString (", ") + " and " + last;
            };

            // Several jobs writing one file are named by rider; one job whose own outputs collide
            // is named by kinds, so output and table give "its output and table are both" followed
            // by the path.
            problems.add (riders.size() > 1 ? "not riding " + list (riders) + ": each would write " + first.file.getFullPathName()
                                            : "not riding " + riders[0] + ": its " + list (kinds) + (kinds.size() == 2 ? " are both " : " are all ") + first.file.getFullPathName());
            refused = true;
        }

        // The folder and existence checks run only for groups not already refused, and at most one
        // of the two applies.
        if (! refused && first.file.isDirectory())
            problems.add (cannotWrite (first.file, "it is a folder"));
        else if (! refused && ! overwrite && first.file.exists())
            problems.add (first.file.getFullPathName() + " exists; not replacing it (-y replaces it)"
                          + (isSecondInputLike (first) ? "; a second file name is where the result goes: to ride several files, give a folder with -o, as in tolvane-render *.wav -o ridden/" : ""));
    }

    return problems;
}
} // namespace tolvane::render
