/*
 * Tests how the engine deals with a split killed while its new pieces were replacing an older set,
 * and with pieces that change after a check. A fixture lays out the disk as the kill would leave
 * it, with old pieces, new pieces, a work directory and a commit marker. The tests run a check,
 * join or split over it and compare the resulting bytes with the source. Others cover the work
 * directory itself, permissions, and changes made inside the join's callback, which runs between
 * check and copy.
 */
#include "Fixture.h"

#include "engine/Commit.h"
#include "engine/Join.h"
#include "engine/PieceSet.h"
#include "engine/Split.h"
#include "engine/Texts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace brixelon::test {
namespace {

constexpr int OldCount = 3;
constexpr int NewCount = 5;

// Starts from three full old pieces and a source that needs five, so 000 to 002 replace an old
// piece while 003 and 004 have none to replace.
class Interrupted : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (int number = 0; number < OldCount; ++number)
            old_.push_back(tmp.WriteRandom(Piece(number), Full));
        source_ = tmp.WriteRandom("ARCHIV.BIN", NewCount * Full - 7);
    }

    // Cuts the expected piece from the source. substr stops at the end of the string, so
    // NewPiece(4) has Full - 7 bytes; number must stay below NewCount, as 5 * Full lies past the
    // end and substr would throw.
    std::string NewPiece(int number) const { return source_.substr(static_cast<std::size_t>(number * Full), Full); }
    std::string Work() const { return tmp.Path(".ARCHIV.BIN.split.tmp"); }

    // Pieces are placed from the highest number down, and movedAside adds the half step where the
    // next old piece has left but its successor has not arrived. With placed 2 and movedAside
    // true, new 003 and 004 are in place, ARCHIV.002 has become 002.old, new 000 to 002 wait in
    // the work directory, and old 000 and 001 still stand.
    void LayKilledCommit(int placed, bool movedAside)
    {
        ASSERT_EQ(mkdir(Work().c_str(), 0700), 0);
        for (int number = 0; number < NewCount; ++number) {
            char name[8];
            std::snprintf(name, sizeof name, "%03d", number);
            const bool done = number >= NewCount - placed;
            const bool aside = done || (movedAside && number == NewCount - placed - 1);
            if (aside && number < OldCount) {
                // The old piece must go before the write below, which for a placed number uses the
                // same path and would overwrite it.
                ASSERT_EQ(rename(tmp.Path(Piece(number)).c_str(), (Work() + "/" + name + ".old").c_str()), 0);
            }
            tmp.Write(done ? Piece(number) : ".ARCHIV.BIN.split.tmp/" + std::string(name), NewPiece(number));
        }
        tmp.Write(".ARCHIV.BIN.split.tmp/commit", MarkerText({tmp.Path("ARCHIV.BIN"), "ARCHIV.", NewCount, false, {}}));
    }

    void ExpectNewSetWhole()
    {
        for (int number = 0; number < NewCount; ++number)
            EXPECT_TRUE(SameBytes(ReadFile(tmp.Path(Piece(number))), NewPiece(number))) << Piece(number);
        EXPECT_FALSE(Exists(Work())) << "the work directory is gone";
    }

    TempDir tmp;
    std::vector<std::string> old_;
    std::string source_;
};

// Whoever comes next finishes it, from wherever the kill stopped it: a check, a join, a split of
// another source of the stem, or a split of the same source.
struct Finisher {
    const char* what;
    std::function<void(TempDir&)> run;
};

class FinishedBy : public Interrupted, public ::testing::WithParamInterface<std::tuple<Finisher, int>> {};

TEST_P(FinishedBy, TheNextRunThatMeetsTheSetEndingWithTheNewSetWhole)
{
    const auto& [finisher, placed] = GetParam();
    LayKilledCommit(placed, placed < NewCount);
    finisher.run(tmp);
    ExpectNewSetWhole();
}

// Four finishers crossed with four kill points give 16 tests. Placed 0 leaves every old piece
// standing, 2 stops with 002 moved aside, 4 leaves no ARCHIV.000 on disk, and 5 lacks just the
// clearing of the work directory.
INSTANTIATE_TEST_SUITE_P(
    States, FinishedBy,
    ::testing::Combine(
        ::testing::Values(
            Finisher{"check", [](TempDir& tmp) {
                         std::vector<std::string> set;
                         // At placed 0 the pieces 003 and 004 are not in place yet, so a check
                         // without findings needs the commit finished first.
                         for (int number = 0; number < NewCount; ++number)
                             set.push_back(tmp.Path(Piece(number)));
                         const TSetCheck checked = CheckSet(set);
                         EXPECT_TRUE(checked.findings.empty());
                     }},
            Finisher{"whole set of 000", [](TempDir& tmp) { EXPECT_EQ(WholeSetOf(tmp.Path(Piece(0))).size(), 5u); }},
            Finisher{"join", [](TempDir& tmp) {
                         JoinFiles({tmp.Path(Piece(0)), tmp.Path(Piece(1))}, tmp.Path("ZIEL"), {},
                                   [](const TSetCheck&) { return true; });
                     }},
            Finisher{"split of the same source",
                     [](TempDir& tmp) { Aufteilen(tmp.Path("ARCHIV.BIN")); }}),
        ::testing::Values(0, 2, 4, 5)),
    [](const auto& test) {
        // gtest takes only letters, digits and underscores here: "whole set of 000" with 4 becomes
        // whole_set_of_000_placed4.
        std::string name = std::get<0>(test.param).what;
        std::replace(name.begin(), name.end(), ' ', '_');
        return name + "_placed" + std::to_string(std::get<1>(test.param));
    });

// The other source fills two pieces, so 002 to 004 remain as evidence. 002 is the telling one: it
// still lay in the work directory and gets into place only if the commit is finished, not
// discarded.
TEST_F(Interrupted, ASplitOfAnotherSourceOfTheStemFinishesItFirstAndThenPutsItsOwnWhole)
{
    LayKilledCommit(2, true);
    const std::string other = tmp.WriteRandom("ARCHIV.TXT", 2 * Full);
    Aufteilen(tmp.Path("ARCHIV.TXT"));
    EXPECT_TRUE(SameBytes(ReadFile(tmp.Path(Piece(0))) + ReadFile(tmp.Path(Piece(1))), other));
    for (int number = 2; number < NewCount; ++number)
        EXPECT_TRUE(SameBytes(ReadFile(tmp.Path(Piece(number))), NewPiece(number)))
            << "the interrupted set stood whole before the new one replaced its pieces";
    EXPECT_FALSE(Exists(Work()));
}

TEST_F(Interrupted, HeldByALiveRunItIsReportedAndNotTouched)
{
    LayKilledCommit(2, true);
    const auto before = Contents(tmp);
    {
        const LockHolder live(Work());
        const TSetCheck checked = CheckSet({tmp.Path(Piece(0))});
        ASSERT_FALSE(checked.findings.empty());
        EXPECT_EQ(checked.findings.front(), (TFinding{.kind = TFinding::Unfinished, .path = tmp.Path("ARCHIV.BIN")}));
        EXPECT_EQ(FindingText(checked.findings.front()),
                  "Ein abgebrochenes Aufteilen von " + tmp.Path("ARCHIV.BIN") + " ist noch nicht abgeschlossen");
        bool asked = false;
        // The callback declines because there is a finding, so no target may appear; asked proves
        // that the join got as far as consulting it.
        JoinFiles({tmp.Path(Piece(0))}, tmp.Path("ZIEL"), {}, [&](const TSetCheck& now) {
            asked = true;
            return now.findings.empty();
        });
        EXPECT_TRUE(asked);
    }
    EXPECT_EQ(Contents(tmp), before);
}

// The source gives three pieces, two full ones and a last one of a single byte.
class SplitWorkDirectory : public ::testing::Test {
protected:
    void SetUp() override { source_ = tmp.WriteRandom("ARCHIV.BIN", 2 * Full + 1); }
    std::string Work() const { return tmp.Path(".ARCHIV.BIN.split.tmp"); }

    TempDir tmp;
    std::string source_;
};

TEST_F(SplitWorkDirectory, ALinkOrAFileInItsPlaceIsRefusedAndNothingIsWrittenThrough)
{
    TempDir elsewhere;
    for (const bool link : {true, false}) {
        SCOPED_TRACE(link ? "a link" : "a file");
        if (link)
            ASSERT_EQ(symlink(elsewhere.Dir().c_str(), Work().c_str()), 0);
        else
            tmp.Write(".ARCHIV.BIN.split.tmp", "");
        try {
            Aufteilen(tmp.Path("ARCHIV.BIN"));
            ADD_FAILURE() << "split into it";
        } catch (const EFCreateError& error) {
            EXPECT_EQ(error.Path(), tmp.Path(Piece(0)));
            EXPECT_EQ(MessageOf(error).reason, link ? "Das Arbeitsverzeichnis .ARCHIV.BIN.split.tmp gehört nicht "
                                                      "diesem Benutzer"
                                                    : SystemReason(ENOTDIR));
        }
        EXPECT_TRUE(elsewhere.List().empty());
        EXPECT_FALSE(Exists(tmp.Path(Piece(0))));
        // Removes the link itself, not the directory behind it, and frees the name for the second
        // round.
        ASSERT_EQ(unlink(Work().c_str()), 0);
    }
}

TEST_F(SplitWorkDirectory, OneOfItsOwnThatOthersMayEnterIsClosedBeforeItIsUsed)
{
    ASSERT_EQ(mkdir(Work().c_str(), 0700), 0);
    // The umask trims the mode given to mkdir but not the one given to chmod, so this call is what
    // opens the directory to everyone.
    ASSERT_EQ(chmod(Work().c_str(), 0777), 0);
    tmp.Write(".ARCHIV.BIN.split.tmp/000", "left by a killed run");
    Aufteilen(tmp.Path("ARCHIV.BIN"));
    EXPECT_TRUE(SameBytes(ReadFile(tmp.Path(Piece(0))), source_.substr(0, Full)));
    EXPECT_FALSE(Exists(Work()));
}

TEST_F(SplitWorkDirectory, PiecesTakeTheSourcesPermissionsLessTheUmask)
{
    struct Row {
        mode_t source, umask, piece;
    };
    // The expected mode is source & ~umask: 0644 under 077 gives 0600, while 0640 under 022 loses
    // nothing. From the second row on, the split also replaces pieces that carry the mode of the
    // row before.
    for (const Row row : {Row{0600, 022, 0600}, Row{0640, 022, 0640}, Row{0644, 077, 0600}, Row{0755, 022, 0755}}) {
        SCOPED_TRACE(std::to_string(row.source));
        ASSERT_EQ(chmod(tmp.Path("ARCHIV.BIN").c_str(), row.source), 0);
        // The umask belongs to the whole process, so it is put back right after the split.
        const mode_t before = umask(row.umask);
        Aufteilen(tmp.Path("ARCHIV.BIN"));
        umask(before);
        for (int number = 0; number < 3; ++number) {
            struct stat info {};
            ASSERT_EQ(stat(tmp.Path(Piece(number)).c_str(), &info), 0);
            EXPECT_EQ(info.st_mode & 07777, row.piece) << Piece(number);
        }
    }
}

// The check saw one state of a piece; another is found when the join opens it.
TEST(JoinOfACheckedSet, APieceThatChangedSinceTheCheckIsNamedAndTheTargetStaysAsItWas)
{
    struct Change {
        const char* what;
        std::function<void(TempDir&)> make;
    };
    // The first change alters the length and puts another file under the name. The second keeps
    // both, leaving the timestamps and the content as the difference.
    for (const Change& change :
         {Change{"replaced by a shorter file", [](TempDir& tmp) {
                     tmp.WriteRandom(".neu", 1000000);
                     ASSERT_EQ(rename(tmp.Path(".neu").c_str(), tmp.Path(Piece(1)).c_str()), 0);
                 }},
          Change{"rewritten in place with as many bytes", [](TempDir& tmp) {
                     const int fd = open(tmp.Path(Piece(1)).c_str(), O_WRONLY);
                     ASSERT_GE(fd, 0);
                     ASSERT_EQ(pwrite(fd, "X", 1, 100), 1);
                     // Set after the write, which stamps the file itself; on a coarse clock that
                     // stamp could equal the one from the check. UTIME_OMIT leaves the access time
                     // alone.
                     const timespec later[2] = {{0, UTIME_OMIT}, {2000000000, 0}};
                     ASSERT_EQ(futimens(fd, later), 0);
                     close(fd);
                 }}}) {
        SCOPED_TRACE(change.what);
        TempDir tmp;
        tmp.WriteRandom(Piece(0), Full);
        tmp.WriteRandom(Piece(1), Full);
        tmp.WriteRandom(Piece(2), 5);
        tmp.Write("ZIEL", "alt");
        const std::vector<std::string> entries{tmp.Path(Piece(0)), tmp.Path(Piece(1)), tmp.Path(Piece(2))};
        const Failure error = FailureOf<EChangedSinceCheck>([&] {
            JoinFiles(entries, tmp.Path("ZIEL"), {}, [&](const TSetCheck& checked) {
                change.make(tmp); // between the check and the copy
                return checked.findings.empty();
            });
        });
        EXPECT_EQ(error.path, tmp.Path(Piece(1)));
        EXPECT_EQ(error.message, "Teil " + tmp.Path(Piece(1)) + " hat sich seit der Prüfung verändert");
        EXPECT_EQ(ReadFile(tmp.Path("ZIEL")), "alt");
        // A partly written output left in the directory would show up as an extra entry.
        EXPECT_EQ(tmp.List(), Sorted({Piece(0), Piece(1), Piece(2), "ZIEL"}));
    }
}

// The dialog asks about the set it checked, and joins that set alone.
TEST(JoinOfACheckedSet, OneThatChangedAfterTheUserSawItIsNotJoined)
{
    TempDir tmp;
    tmp.WriteRandom(Piece(0), Full);
    tmp.WriteRandom(Piece(1), 10);
    const TSetCheck approved = CheckSet({tmp.Path(Piece(0)), tmp.Path(Piece(1))});
    // Ten and eleven bytes are both valid for a last piece, so a fresh check alone would find
    // nothing wrong; the change shows only against approved.
    tmp.WriteRandom(Piece(1), 11);
    const Failure error = FailureOf<EChangedSinceCheck>(
        [&] { Zusammenfuegen(tmp.Path(Piece(0)), {Piece(0), Piece(1)}, "ZIEL", {}, approved); });
    EXPECT_EQ(error.path, tmp.Path(Piece(1)));
    EXPECT_FALSE(Exists(tmp.Path("ZIEL")));
}

} // namespace
} // namespace brixelon::test
