/*
 * Tests putting several finished files in place as one step: each Put moves a file to its final
 * name, and the end of the TReplacement object decides what stays. Without a Commit everything
 * returns to its old name; after one, the replaced files go.
 */
#include "Fixture.h"

#include "engine/Directory.h"
#include "engine/FileStream.h"
#include "engine/Replacement.h"

#include <gtest/gtest.h>

#include <map>
#include <sys/stat.h>

namespace brixelon::test {
namespace {

class ReplacementTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        tmp.Write("ALT", "alt");
        tmp.Write(".NEU1", "neu1");
        tmp.Write(".NEU2", "neu2");
        tmp.Write(".NEU3", "neu3");
        ASSERT_EQ(mkdir(tmp.Path("ORDNER").c_str(), 0777), 0);
    }
    // One name taken, one free.
    void PutTwo(TReplacement& replacement)
    {
        replacement.Put(tmp.Path(".NEU1"), tmp.Path("ALT"), "ALT");
        replacement.Put(tmp.Path(".NEU2"), tmp.Path("FREI"), "FREI");
    }

    TempDir tmp;
};

TEST_F(ReplacementTest, AFailureOrAnEndWithoutCommitPutsEverythingBack)
{
    const auto before = Contents(tmp);
    for (const bool fails : {true, false}) {
        SCOPED_TRACE(fails ? "a name that cannot be taken" : "no commit");
        {
            // The directory is declared first so that it outlives the replacement, whose end puts
            // the files back.
            const TDirectory directory(tmp.Dir());
            TReplacement replacement(directory);
            PutTwo(replacement);
            EXPECT_EQ(ReadFile(tmp.Path("ALT")), "neu1");
            // The two files have traded names, which is what makes the way back possible.
            EXPECT_EQ(ReadFile(tmp.Path(".NEU1")), "alt") << "the replaced file is kept";
            if (fails) {
                const Failure error = FailureOf<EFCreateError>(
                    [&] { replacement.Put(tmp.Path(".NEU3"), tmp.Path("ORDNER"), "ORDNER"); });
                EXPECT_EQ(error.path, "ORDNER");
                EXPECT_EQ(error.error, EISDIR);
            }
        }
        EXPECT_EQ(Contents(tmp), before);
    }
}

TEST_F(ReplacementTest, ACommitKeepsTheNewFilesAndRemovesTheReplacedOnes)
{
    {
        const TDirectory directory(tmp.Dir());
        TReplacement replacement(directory);
        PutTwo(replacement);
        replacement.Commit(4);
    }
    // .NEU1, which held the old content after the swap, is gone. .NEU3 was not put anywhere and
    // stays.
    EXPECT_EQ(Contents(tmp), (std::map<std::string, std::string>{
                                 {".NEU3", "neu3"}, {"ALT", "neu1"}, {"FREI", "neu2"}, {"ORDNER", "/"}}));
}

} // namespace
} // namespace brixelon::test
