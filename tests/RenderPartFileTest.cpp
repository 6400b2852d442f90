// A result is written where no one sees it until it is complete, and nothing of it is left
// when the run fails, however it ends.

#include "PartFile.h"
#include "RenderTestHelpers.h"

#include <climits>

using namespace tolvane::render;
using namespace tolvane::test;

namespace
{
// Lists every entry directly in the folder, hidden ones too since ignoreHiddenFiles is not asked
// for, so a leftover dot-named part file shows up. Sorting lets the joined string be compared with
// a fixed expectation.
juce::StringArray namesIn (const juce::File& folder)
{
    juce::StringArray names;

    for (const auto& f : folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*"))
        names.add (f.getFileName());

    names.sort (false);
    return names;
}

bool writeText (const juce::File& file, const char* text)
{
    juce::FileOutputStream stream (file);
    // The comma operator flushes first and then reads the status, so a write that fails only on
    // flush still returns false.
    return stream.openedOk() && stream.writeText (text, false, false, nullptr) && (stream.flush(), ! stream.getStatus().failed());
}
} // namespace

TEST_F (RenderFixture, APartFileHasNoNameUntilItIsInPlace)
{
    const auto target = folder.getChildFile ("out.wav");

    // The first pass starts from an empty folder. The second puts an old file at the target, so
    // moveIntoPlace must replace it.
    for (const bool replacing : { false, true })
    {
        SCOPED_TRACE (replacing ? "over an old file" : "a new file");

        if (replacing)
        {
            ASSERT_TRUE (target.replaceWithText ("old"));
        }

        {
            PartFile part (target);
            ASSERT_TRUE (part.isNameless()) << "this filesystem takes O_TMPFILE";
            ASSERT_TRUE (writeText (part.getFile(), "new"));
            // While it is being written, the part adds no entry: the folder shows only the old
            // file, or nothing.
            EXPECT_EQ (namesIn (folder).joinIntoString (" "), replacing ? "out.wav" : "");
            EXPECT_EQ (part.getFile().loadFileAsString(), "new") << "read back through its path";
            ASSERT_TRUE (part.moveIntoPlace());
        }

        EXPECT_EQ (target.loadFileAsString(), "new");
        EXPECT_EQ (namesIn (folder).joinIntoString (" "), "out.wav");
    }

    // Dropped before it is in place, it leaves the old file as it was and nothing else.
    {
        PartFile part (target);
        ASSERT_TRUE (writeText (part.getFile(), "half"));
    }

    EXPECT_EQ (target.loadFileAsString(), "new");
    EXPECT_EQ (namesIn (folder).joinIntoString (" "), "out.wav");
}

TEST_F (RenderFixture, ANamedPartFileIsHiddenShortEnoughAndGoesWhenDropped)
{
    struct Case
    {
        juce::String targetName, partPrefix;
    };

    // With a NAME_MAX of 255, this is 251 x's plus ".wav", 255 characters. A part name built as
    // "." + target + "." would already pass the limit, so this case expects the prefix
    // ".tolvane.".
    const auto longest = juce::String::repeatedString ("x", NAME_MAX - 4) + ".wav";
    const Case cases[] = { { "out.wav", ".out.wav." }, { longest, ".tolvane." } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.targetName.length());
        const auto target = folder.getChildFile (c.targetName);

        {
            PartFile part (target, PartFile::Kind::named);
            EXPECT_FALSE (part.isNameless());
            ASSERT_TRUE (writeText (part.getFile(), "new"));
            EXPECT_TRUE (part.getFile().getFileName().startsWith (c.partPrefix)) << part.getFile().getFileName();
            EXPECT_TRUE (part.getFile().getFileName().endsWith (".part"));
            EXPECT_TRUE (part.moveIntoPlace());
        }

        EXPECT_EQ (target.loadFileAsString(), "new");

        {
            PartFile dropped (target, PartFile::Kind::named);
            ASSERT_TRUE (writeText (dropped.getFile(), "half"));
        }

        // Only the target may remain, so the dropped part, hidden by its leading dot, was removed.
        EXPECT_EQ (namesIn (folder).joinIntoString (" "), c.targetName);
        // Leaves the folder empty for the next case's listing check.
        target.deleteFile();
    }
}
