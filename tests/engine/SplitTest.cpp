#include "Fixture.h"

#include "engine/FileStream.h"
#include "engine/Split.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <fstream>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace brixelon::test {
namespace {

struct SizeCase {
    std::int64_t source;
    std::vector<std::int64_t> pieces;
};

void PrintTo(const SizeCase& c, std::ostream* out) { *out << c.source << " bytes"; }

class SplitSizes : public ::testing::TestWithParam<SizeCase> {
protected:
    TempDir tmp;
};

TEST_P(SplitSizes, PiecesHaveTheirSizesAndTogetherGiveTheSource)
{
    const SizeCase& c = GetParam();
    const std::string source = tmp.Path("ARCHIV.ZIP");
    const std::string contents = tmp.WriteRandom("ARCHIV.ZIP", c.source);

    Aufteilen(source);

    std::vector<std::string> names = {"ARCHIV.ZIP", "SHA256SUMS"};
    for (std::size_t k = 0; k < c.pieces.size(); ++k)
        names.push_back(Piece(static_cast<int>(k)));
    EXPECT_EQ(tmp.List(), Sorted(names)) << "no piece more and none less";

    std::string joined;
    for (std::size_t k = 0; k < c.pieces.size(); ++k) {
        const std::string piece = tmp.Path(Piece(static_cast<int>(k)));
        EXPECT_EQ(FileSize(piece), c.pieces[k]) << piece;
        EXPECT_TRUE(IsReleased(piece)) << piece;
        joined += ReadFile(piece);
    }
    EXPECT_TRUE(SameBytes(joined, contents));
    EXPECT_TRUE(SameBytes(ReadFile(source), contents)) << "the source was changed";
    EXPECT_TRUE(IsReleased(source));
}

INSTANTIATE_TEST_SUITE_P(
    Table, SplitSizes,
    ::testing::Values(SizeCase{0, {0}}, SizeCase{1, {1}}, SizeCase{32676, {32676}},
                      SizeCase{32677, {32677}}, SizeCase{1405067, {1405067}},
                      SizeCase{1405068, {Full}}, SizeCase{1405069, {Full, 1}},
                      SizeCase{2810136, {Full, Full}}, SizeCase{2810137, {Full, Full, 1}},
                      SizeCase{4227549, {Full, Full, Full, 12345}}));

class SplitTest : public ::testing::Test {
protected:
    TempDir tmp;
};

TEST_F(SplitTest, PiecesAreNamedAfterTheFileNameOnly)
{
    struct Case {
        std::string directory; // below the test's directory
        std::string name;
        std::vector<std::string> pieces;
    };
    const std::vector<Case> cases = {
        {"", "BACKUP.TAR.GZ", {"BACKUP.TAR.000", "BACKUP.TAR.001"}},
        {"", "ARCHIV", {"ARCHIV.000", "ARCHIV.001"}},
        {"da.ten/", "ARCHIV", {"ARCHIV.000", "ARCHIV.001"}},
        {"da.ten/", "ARCHIV.ZIP", {"ARCHIV.000", "ARCHIV.001"}},
        {"", ".profil", {".000", ".001"}},
        // The longest name there is: the hidden names of the pieces while they are written
        // must be cut to fit.
        {"", std::string(251, 'L') + ".ZIP", {std::string(251, 'L') + ".000", std::string(251, 'L') + ".001"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.directory + c.name);
        TempDir own;
        if (!c.directory.empty()) {
            ASSERT_EQ(mkdir(own.Path(c.directory).c_str(), 0777), 0);
        }
        const std::string contents = own.WriteRandom(c.directory + c.name, Full + 1);
        Aufteilen(own.Path(c.directory + c.name));

        std::vector<std::string> names = c.pieces;
        names.push_back(c.name);
        names.push_back("SHA256SUMS");
        EXPECT_EQ(List(own.Path(c.directory)), Sorted(names));
        EXPECT_TRUE(SameBytes(ReadFile(own.Path(c.directory + c.pieces[0])) +
                                  ReadFile(own.Path(c.directory + c.pieces[1])),
                              contents));
    }
}

TEST_F(SplitTest, ReplacesOldPiecesOfItsNumbersAndLeavesHigherOnes)
{
    tmp.WriteRandom(Piece(0), 2000000); // longer than the new piece: must be cut
    tmp.WriteRandom(Piece(1), 10);
    const std::string old2 = tmp.WriteRandom(Piece(2), 500);
    const std::string old5 = tmp.WriteRandom(Piece(5), Full);
    const std::string contents = tmp.WriteRandom("ARCHIV.ZIP", Full + 1);

    Aufteilen(tmp.Path("ARCHIV.ZIP"));

    EXPECT_TRUE(SameBytes(ReadFile(tmp.Path(Piece(0))), contents.substr(0, Full)));
    EXPECT_EQ(ReadFile(tmp.Path(Piece(1))), contents.substr(Full));
    EXPECT_EQ(ReadFile(tmp.Path(Piece(2))), old2);
    EXPECT_TRUE(SameBytes(ReadFile(tmp.Path(Piece(5))), old5));
    EXPECT_EQ(tmp.List(), Sorted({"ARCHIV.ZIP", Piece(0), Piece(1), Piece(2), Piece(5), "SHA256SUMS"}));
}

// The source is held while its pieces are created, so it can never be written over.
TEST_F(SplitTest, ASourceNamedLikeItsOwnFirstPieceIsRefused)
{
    const std::string source = tmp.Path(Piece(0));
    const std::string contents = tmp.WriteRandom(Piece(0), Full + 1);
    const Failure error = FailureOf<EFCreateError>([&] { Aufteilen(source); });
    EXPECT_EQ(error.path, source);
    EXPECT_EQ(error.cause, TCause::SourceIsPiece);
    EXPECT_EQ(error.error, 0);
    EXPECT_TRUE(SameBytes(ReadFile(source), contents));
    EXPECT_EQ(tmp.List(), std::vector<std::string>{Piece(0)});
    EXPECT_TRUE(IsReleased(source));
}

// x.003 among its set is one of its own pieces: refused before the pieces before it are
// replaced, and so is a piece name that is the source under another name.
TEST_F(SplitTest, ASourceThatIsOneOfItsOwnPiecesIsRefusedBeforeAnythingIsWritten)
{
    struct Case {
        const char* what;
        std::string source;
        std::string collision; // the piece name that is the source
    };
    const std::vector<Case> cases = {
        {"named like a later piece", Piece(3), Piece(3)},
        {"a hard link at a piece name", "ARCHIV.ZIP", Piece(2)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir own;
        const std::string old0 = own.WriteRandom(Piece(0), Full);
        const std::string old1 = own.WriteRandom(Piece(1), Full);
        const std::string contents = own.WriteRandom(c.source, 5 * Full);
        if (c.collision != c.source) {
            ASSERT_EQ(link(own.Path(c.source).c_str(), own.Path(c.collision).c_str()), 0);
        }
        const auto before = own.List();
        const Failure error = FailureOf<EFCreateError>([&] { Aufteilen(own.Path(c.source)); });
        EXPECT_EQ(error.path, own.Path(c.collision));
        EXPECT_EQ(own.List(), before);
        EXPECT_TRUE(SameBytes(ReadFile(own.Path(Piece(0))), old0));
        EXPECT_TRUE(SameBytes(ReadFile(own.Path(Piece(1))), old1));
        EXPECT_TRUE(SameBytes(ReadFile(own.Path(c.source)), contents));
        EXPECT_TRUE(IsReleased(own.Path(c.source)));
    }
}

// A link at a piece name is replaced by the piece; what it points to is never written.
TEST_F(SplitTest, ALinkAtAPieceNameIsReplacedByThePiece)
{
    TempDir elsewhere;
    const std::string important = elsewhere.WriteRandom("WICHTIG", 777);
    ASSERT_EQ(symlink(elsewhere.Path("WICHTIG").c_str(), tmp.Path(Piece(1)).c_str()), 0);
    const std::string contents = tmp.WriteRandom("ARCHIV.ZIP", Full + 10);

    Aufteilen(tmp.Path("ARCHIV.ZIP"));

    struct stat info {};
    ASSERT_EQ(lstat(tmp.Path(Piece(1)).c_str(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode)) << "the link is still there";
    EXPECT_EQ(ReadFile(tmp.Path(Piece(1))), contents.substr(Full));
    EXPECT_EQ(ReadFile(elsewhere.Path("WICHTIG")), important);
}

// A directory made at a piece name while the pieces are written: the split finds it before it
// puts anything in place, and leaves the old set and everything else as it was.
TEST_F(SplitTest, ANameTakenWhileThePiecesAreWrittenLeavesTheDirectoryAsItWas)
{
    const std::string old0 = tmp.WriteRandom(Piece(0), Full);
    const std::string contents = tmp.WriteRandom("ARCHIV.ZIP", 3 * Full);
    const std::string source = tmp.Path("ARCHIV.ZIP");
    const Failure error = FailureOf<EFCreateError>([&] {
        Aufteilen(source, [&](std::int64_t done, std::int64_t total) {
            if (done == total)
                mkdir(tmp.Path(Piece(2)).c_str(), 0777);
            return true;
        });
    });
    EXPECT_EQ(error.path, tmp.Path(Piece(2)));
    EXPECT_EQ(error.error, EISDIR);
    EXPECT_EQ(tmp.List(), Sorted({"ARCHIV.ZIP", Piece(0), Piece(2)}));
    EXPECT_TRUE(SameBytes(ReadFile(tmp.Path(Piece(0))), old0));
    EXPECT_TRUE(IsReleased(source));
}

// What keeps a piece from its name: a directory there, which nobody can write over, whoever
// runs the test, or an old piece of the set that another program holds locked.
struct Blocked {
    const char* name;
    bool locked; // an old set laid, and one piece of it locked; a directory otherwise
    int piece;   // the number blocked
    int count;   // pieces of the source: from ParallelFromPieces on, the split looks for them by listing
    int error;
    TCause cause;
};

void PrintTo(const Blocked& c, std::ostream* out) { *out << c.name; }

class SplitBlockedPiece : public ::testing::TestWithParam<Blocked> {
protected:
    TempDir tmp;
};

// The split finds it out before it writes anything, and names that piece: the directory stays
// as it was, an old set byte for byte.
TEST_P(SplitBlockedPiece, EndsWithCreateErrorBeforeWritingAnything)
{
    const Blocked& c = GetParam();
    const std::string source = tmp.Path("ARCHIV.ZIP");
    tmp.WriteRandom("ARCHIV.ZIP", (c.count - 1) * Full + 1);
    const std::string blocked = tmp.Path(Piece(c.piece));
    std::optional<LockHolder> holder;
    if (c.locked) {
        for (int k = 0; k < c.count; ++k)
            tmp.WriteRandom(Piece(k), Full);
        holder.emplace(blocked);
    } else {
        ASSERT_EQ(mkdir(blocked.c_str(), 0777), 0);
    }
    const auto before = Contents(tmp);
    const Failure error = FailureOf<EFCreateError>([&] { Aufteilen(source); });
    EXPECT_EQ(error.path, blocked);
    EXPECT_EQ(error.error, c.error);
    EXPECT_EQ(error.cause, c.cause);
    EXPECT_TRUE(SameFiles(Contents(tmp), before));
    if (!c.locked) {
        EXPECT_TRUE(std::filesystem::is_empty(blocked));
    }
    EXPECT_TRUE(IsReleased(source)) << "the source is still held";
}

INSTANTIATE_TEST_SUITE_P(
    Pieces, SplitBlockedPiece,
    ::testing::Values(Blocked{"ADirectoryAtTheFirst", false, 0, 3, EISDIR, TCause::System},
                      Blocked{"ADirectoryAtTheSecond", false, 1, 3, EISDIR, TCause::System},
                      Blocked{"ADirectoryAtTheLast", false, 2, 3, EISDIR, TCause::System},
                      Blocked{"TheFirstOldPieceLocked", true, 0, 3, 0, TCause::InUse},
                      Blocked{"TheLastOldPieceLocked", true, 2, 3, 0, TCause::InUse},
                      Blocked{"AnOldPieceOfManyLocked", true, 10, 20, 0, TCause::InUse}),
    [](const ::testing::TestParamInfo<Blocked>& row) { return std::string(row.param.name); });

TEST_F(SplitTest, ASourceThatCannotBeOpenedCreatesNothing)
{
    struct Case {
        const char* what;
        // Prepares the source and returns whatever must stay alive while splitting.
        std::function<std::shared_ptr<void>(TempDir&, const std::string&)> prepare;
        int error = 0;
        TCause cause = TCause::System;
    };
    const std::vector<Case> cases = {
        {"missing", [](TempDir&, const std::string&) { return std::shared_ptr<void>(); }, ENOENT},
        {"a directory",
         [](TempDir&, const std::string& path) {
             mkdir(path.c_str(), 0777);
             return std::shared_ptr<void>();
         },
         EISDIR},
        {"held by this process",
         [](TempDir& dir, const std::string& path) {
             dir.WriteRandom("ARCHIV.ZIP", 1000);
             return std::shared_ptr<void>(std::make_shared<TFileStream>(path, TFileMode::OpenRead));
         },
         0, TCause::InUse},
        {"held by another process",
         [](TempDir& dir, const std::string& path) {
             dir.WriteRandom("ARCHIV.ZIP", 1000);
             return std::shared_ptr<void>(std::make_shared<LockHolder>(path));
         },
         0, TCause::InUse},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir own;
        const std::string source = own.Path("ARCHIV.ZIP");
        const auto held = c.prepare(own, source);
        const auto before = own.List();
        const Failure error = FailureOf<EFOpenError>([&] { Aufteilen(source); });
        EXPECT_EQ(error.path, source);
        EXPECT_EQ(error.error, c.error);
        EXPECT_EQ(error.cause, c.cause);
        EXPECT_EQ(own.List(), before) << "a piece was created";
    }
}

// A full disk, made by a limit on file sizes in a child process. The limit lies below one
// full piece, so the first piece already fails.
TEST_F(SplitTest, AFailingWriteRemovesThePieceAndReportsIt)
{
    const std::string source = tmp.Path("ARCHIV.ZIP");
    const std::string contents = tmp.WriteRandom("ARCHIV.ZIP", 4227549);

    const ChildOutcome outcome = RunWithFileSizeLimit(1000000, [&] { Aufteilen(source); });

    ASSERT_EQ(outcome.kind, ChildOutcome::WriteError) << outcome.message;
    EXPECT_EQ(outcome.path, tmp.Path(Piece(0)));
    EXPECT_EQ(outcome.error, EFBIG);
    EXPECT_EQ(tmp.List(), std::vector<std::string>{"ARCHIV.ZIP"}) << "a short piece is left";
    EXPECT_TRUE(SameBytes(ReadFile(source), contents));
}

// A disk that fills up at the second piece of a re-split: the old set stays whole, and no
// piece of the run is left, neither under its name nor hidden.
TEST(SplitOnAFullDisk, AFailingWriteLeavesTheDirectoryAsItWas)
{
    SmallDisk disk(4227549 + 2 * Full + Full + Full / 2);
    if (!disk.Mounted())
        GTEST_SKIP() << "no file system of its own can be mounted here";
    TempDir& tmp = disk.Files();
    const std::string source = tmp.Path("ARCHIV.ZIP");
    const std::string old0 = tmp.WriteRandom(Piece(0), Full);
    const std::string old1 = tmp.WriteRandom(Piece(1), Full);
    const std::string contents = tmp.WriteRandom("ARCHIV.ZIP", 4227549);
    const auto before = tmp.List();
    const Failure error = FailureOf<EWriteError>([&] { Aufteilen(source); });
    EXPECT_EQ(error.path, tmp.Path(Piece(1)));
    EXPECT_EQ(error.error, ENOSPC);
    EXPECT_EQ(tmp.List(), before);
    EXPECT_TRUE(SameBytes(ReadFile(tmp.Path(Piece(0))), old0));
    EXPECT_TRUE(SameBytes(ReadFile(tmp.Path(Piece(1))), old1));
    EXPECT_TRUE(SameBytes(ReadFile(source), contents));
    EXPECT_TRUE(IsReleased(source));
}

// Appended to or cut short while it is split (here from inside the split, at its first
// report): the set is that of the size the source had when it was opened, or a read error.
TEST_F(SplitTest, ASourceThatChangesMeanwhileIsSplitAsItWasOrFails)
{
    for (const bool grows : {true, false}) {
        SCOPED_TRACE(grows ? "grows" : "is cut short");
        TempDir own;
        const std::string source = own.Path("ARCHIV.ZIP");
        const std::string contents = own.WriteRandom("ARCHIV.ZIP", 3 * Full + 5);
        bool changed = false;
        const Progress change = [&](std::int64_t, std::int64_t) {
            if (!changed) {
                changed = true;
                if (grows) {
                    const std::string more(5 * Full, 'x');
                    std::ofstream(source, std::ios::binary | std::ios::app).write(more.data(), static_cast<std::streamsize>(more.size()));
                } else {
                    EXPECT_EQ(truncate(source.c_str(), Full + Full / 2), 0);
                }
            }
            return true;
        };
        if (grows) {
            Aufteilen(source, change);
            EXPECT_EQ(own.List(), Sorted({"ARCHIV.ZIP", Piece(0), Piece(1), Piece(2), Piece(3), "SHA256SUMS"}));
            EXPECT_EQ(ReadFile(own.Path(Piece(3))), contents.substr(3 * Full));
        } else {
            const Failure error = FailureOf<EReadError>([&] { Aufteilen(source, change); });
            EXPECT_EQ(error.path, source);
            EXPECT_EQ(error.cause, TCause::Changed);
            EXPECT_EQ(own.List(), std::vector<std::string>{"ARCHIV.ZIP"}) << "a piece of the run is left";
        }
        EXPECT_TRUE(changed);
    }
}

// Reports rise to the source's size, and a stop at any report leaves no piece of the run;
// the source is untouched.
TEST_F(SplitTest, ProgressRisesToTheSizeAndAStopLeavesNoPiece)
{
    const std::int64_t size = 5 * Full + 3;
    const std::string contents = tmp.WriteRandom("ARCHIV.ZIP", size);
    std::vector<std::int64_t> reports;
    Aufteilen(tmp.Path("ARCHIV.ZIP"), [&](std::int64_t done, std::int64_t total) {
        EXPECT_EQ(total, size);
        reports.push_back(done);
        return true;
    });
    ASSERT_FALSE(reports.empty());
    EXPECT_TRUE(std::is_sorted(reports.begin(), reports.end()));
    EXPECT_EQ(reports.back(), size);

    // At the first report, half-way, and at the last, once every piece is written.
    for (const double stopAt : {0.0, 0.5, 1.0}) {
        SCOPED_TRACE(stopAt);
        for (int k = 0; k < 6; ++k)
            std::filesystem::remove(tmp.Path(Piece(k)));
        std::filesystem::remove(tmp.Path("SHA256SUMS"));
        try {
            Aufteilen(tmp.Path("ARCHIV.ZIP"), [&](std::int64_t done, std::int64_t total) {
                return static_cast<double>(done) < stopAt * static_cast<double>(total);
            });
            ADD_FAILURE() << "not stopped";
        } catch (const EStopped&) {
        }
        EXPECT_EQ(tmp.List(), std::vector<std::string>{"ARCHIV.ZIP"});
        EXPECT_TRUE(SameBytes(ReadFile(tmp.Path("ARCHIV.ZIP")), contents));
        EXPECT_TRUE(IsReleased(tmp.Path("ARCHIV.ZIP")));
    }
}

} // namespace
} // namespace brixelon::test
