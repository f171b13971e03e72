#include "Fixture.h"

#include "engine/FileStream.h"
#include "engine/Join.h"
#include "engine/Split.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <strings.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/types.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace brixelon::test {
namespace {

// The file list's order: as text, without regard to case.
std::vector<std::string> InListOrder(std::vector<std::string> names)
{
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        return strcasecmp(a.c_str(), b.c_str()) < 0;
    });
    return names;
}

class JoinTest : public ::testing::Test {
protected:
    // Writes entries of the given sizes as ARCHIV.000, ARCHIV.001, ... and returns their names.
    std::vector<std::string> WriteEntries(const std::vector<std::int64_t>& sizes)
    {
        std::vector<std::string> names;
        for (std::size_t k = 0; k < sizes.size(); ++k) {
            names.push_back(Piece(static_cast<int>(k)));
            contents.push_back(tmp.WriteRandom(names.back(), sizes[k]));
        }
        return names;
    }
    std::string Concatenated(const std::vector<int>& which) const
    {
        std::string all;
        for (int k : which)
            all += contents[static_cast<std::size_t>(k)];
        return all;
    }
    // The path that the join dialog hands over: the current item of the file list.
    std::string Current(const std::vector<std::string>& names) const { return tmp.Path(names.back()); }
    void ExpectEntriesUnchanged() const
    {
        for (std::size_t k = 0; k < contents.size(); ++k) {
            const std::string path = tmp.Path(Piece(static_cast<int>(k)));
            if (Exists(path) && !std::filesystem::is_directory(path)) {
                EXPECT_TRUE(SameBytes(ReadFile(path), contents[k])) << path;
            }
        }
    }

    TempDir tmp;
    std::vector<std::string> contents;
};

struct SizesCase {
    std::vector<std::int64_t> entries;
};

void PrintTo(const SizesCase& c, std::ostream* out)
{
    for (std::int64_t size : c.entries)
        *out << size << ";";
}

class JoinSizes : public JoinTest, public ::testing::WithParamInterface<SizesCase> {};

// Every entry is copied whole, however large, so no byte of a selected file is dropped.
TEST_P(JoinSizes, TheTargetIsAllEntriesWholeOneAfterTheOther)
{
    const auto names = WriteEntries(GetParam().entries);
    std::vector<int> all(names.size());
    for (std::size_t k = 0; k < all.size(); ++k)
        all[k] = static_cast<int>(k);

    Zusammenfuegen(Current(names), names, "ARCHIV.ZIP");

    EXPECT_TRUE(SameBytes(ReadFile(tmp.Path("ARCHIV.ZIP")), Concatenated(all)));
    auto expected = names;
    expected.push_back("ARCHIV.ZIP");
    EXPECT_EQ(tmp.List(), Sorted(expected));
    ExpectEntriesUnchanged();
    for (const auto& name : expected)
        EXPECT_TRUE(IsReleased(tmp.Path(name))) << name;
}

INSTANTIATE_TEST_SUITE_P(
    Table, JoinSizes,
    ::testing::Values(SizesCase{{5}}, SizesCase{{0}}, SizesCase{{Full}}, SizesCase{{Full + 1}},
                      SizesCase{{Full, Full, 5}}, SizesCase{{Full, 100, 5}}, SizesCase{{100, 100}},
                      SizesCase{{2 * Full, 10}}, SizesCase{{Full, 1437744}},
                      SizesCase{{0, 7, 0}}));

class JoinRoundTrip : public JoinTest, public ::testing::WithParamInterface<std::int64_t> {};

TEST_P(JoinRoundTrip, JoiningAllPiecesOfASplitGivesTheSource)
{
    const std::string source = tmp.WriteRandom("ARCHIV.ZIP", GetParam());
    Aufteilen(tmp.Path("ARCHIV.ZIP"));
    std::vector<std::string> pieces;
    for (const auto& name : tmp.List())
        if (name != "ARCHIV.ZIP" && name != "SHA256SUMS")
            pieces.push_back(name);
    pieces = InListOrder(pieces);

    Zusammenfuegen(tmp.Path(pieces.front()), pieces, "WIEDER.ZIP");

    EXPECT_TRUE(SameBytes(ReadFile(tmp.Path("WIEDER.ZIP")), source));
}

// Sets of one entry for each thread and of many more entries than threads.
INSTANTIATE_TEST_SUITE_P(Sources, JoinRoundTrip,
                         ::testing::Values(0, 1, Full - 1, Full, 2 * Full, 4227549, 4 * Full - 1, 30 * Full + 7));

TEST_F(JoinTest, LeavingOutAMiddlePieceJoinsTheOthers)
{
    const auto names = WriteEntries({Full, Full, Full, 12345});
    const std::vector<std::string> chosen = {names[0], names[1], names[3]};

    Zusammenfuegen(Current(chosen), chosen, "ARCHIV.ZIP");

    EXPECT_TRUE(SameBytes(ReadFile(tmp.Path("ARCHIV.ZIP")), Concatenated({0, 1, 3})));
}

// Writing into an entry would lose it before its turn, whatever name leads to it.
TEST_F(JoinTest, ATargetThatIsOneOfTheEntriesIsRefusedBeforeAnythingIsWritten)
{
    const auto names = WriteEntries({Full, 1000, 500});
    ASSERT_EQ(link(tmp.Path(names[2]).c_str(), tmp.Path("VERWEIS").c_str()), 0);
    const auto before = tmp.List();
    for (const std::string target : {"ARCHIV.000", "ARCHIV.001", "ARCHIV.002", "./ARCHIV.001",
                                     "./ARCHIV.000", "VERWEIS"}) {
        SCOPED_TRACE(target);
        const Failure error = FailureOf<EFCreateError>([&] { Zusammenfuegen(Current(names), names, target); });
        EXPECT_EQ(error.path, tmp.Path(target));
        EXPECT_EQ(error.cause, TCause::TargetIsEntry);
        EXPECT_EQ(error.error, 0);
        EXPECT_EQ(tmp.List(), before);
        ExpectEntriesUnchanged();
        for (const auto& name : names)
            EXPECT_TRUE(IsReleased(tmp.Path(name))) << name;
    }
}

TEST_F(JoinTest, ATargetNameThatNamesNoFileToBeMadeIsRefused)
{
    const auto names = WriteEntries({1000, 10});
    ASSERT_EQ(mkdir(tmp.Path("SUB").c_str(), 0777), 0);
    const auto before = tmp.List();
    const struct {
        std::string target;
        int error;
    } cases[] = {{"", EISDIR}, {"SUB", EISDIR}, {"SUB/", EISDIR}, {"FEHLT/ARCHIV.ZIP", ENOENT}, {".", EISDIR}};
    for (const auto& [target, expected] : cases) {
        SCOPED_TRACE("\"" + target + "\"");
        const Failure error = FailureOf<EFCreateError>([&] { Zusammenfuegen(Current(names), names, target); });
        EXPECT_EQ(error.path, tmp.Path(target));
        EXPECT_EQ(error.error, expected);
        EXPECT_EQ(error.cause, TCause::System);
        EXPECT_EQ(tmp.List(), before);
        EXPECT_TRUE(std::filesystem::is_empty(tmp.Path("SUB")));
        for (const auto& name : names)
            EXPECT_TRUE(IsReleased(tmp.Path(name))) << name;
    }
    ExpectEntriesUnchanged();
}

TEST_F(JoinTest, ATargetInAnExistingSubdirectoryIsWrittenThere)
{
    const auto names = WriteEntries({Full, 77});
    ASSERT_EQ(mkdir(tmp.Path("SUB").c_str(), 0777), 0);
    const auto before = tmp.List();

    Zusammenfuegen(Current(names), names, "SUB/ARCHIV.ZIP");

    EXPECT_TRUE(SameBytes(ReadFile(tmp.Path("SUB/ARCHIV.ZIP")), Concatenated({0, 1})));
    EXPECT_EQ(tmp.List(), before);
    EXPECT_EQ(List(tmp.Path("SUB")), std::vector<std::string>{"ARCHIV.ZIP"});
}

TEST_F(JoinTest, AnExistingFileThatIsNoEntryIsReplaced)
{
    const auto names = WriteEntries({Full, 300});
    tmp.WriteRandom("ARCHIV.ZIP", 3 * Full); // longer than the result

    Zusammenfuegen(Current(names), names, "ARCHIV.ZIP");

    EXPECT_TRUE(SameBytes(ReadFile(tmp.Path("ARCHIV.ZIP")), Concatenated({0, 1})));
    EXPECT_EQ(tmp.List(), Sorted({"ARCHIV.000", "ARCHIV.001", "ARCHIV.ZIP"}));
}

TEST_F(JoinTest, ATargetHeldByAnotherOpenIsRefusedAndKept)
{
    const auto names = WriteEntries({Full, 300});
    const std::string old = tmp.WriteRandom("ARCHIV.ZIP", 4000);
    const auto before = tmp.List();
    for (const bool otherProcess : {true, false}) {
        SCOPED_TRACE(otherProcess ? "another process" : "this process");
        std::shared_ptr<void> holder;
        if (otherProcess)
            holder = std::make_shared<LockHolder>(tmp.Path("ARCHIV.ZIP"));
        else
            holder = std::make_shared<TFileStream>(tmp.Path("ARCHIV.ZIP"), TFileMode::OpenRead);
        const Failure error = FailureOf<EFCreateError>([&] { Zusammenfuegen(Current(names), names, "ARCHIV.ZIP"); });
        EXPECT_EQ(error.path, tmp.Path("ARCHIV.ZIP"));
        EXPECT_EQ(ReadFile(tmp.Path("ARCHIV.ZIP")), old);
        EXPECT_EQ(tmp.List(), before);
    }
}

// An entry that cannot be opened when its turn comes ends the join; the target's name keeps
// what it held before (or stays free), and no half-written file is left anywhere.
TEST_F(JoinTest, AnEntryThatCannotBeOpenedLeavesNoTraceOfTheJoin)
{
    enum How { Deleted, Directory, HeldElsewhere };
    for (const int failing : {0, 1, 2}) {
        for (const How how : {Deleted, Directory, HeldElsewhere}) {
            for (const bool targetExists : {false, true}) {
                SCOPED_TRACE(testing::Message() << "entry " << failing << ", way " << how
                                                << (targetExists ? ", old target" : ""));
                TempDir own;
                std::vector<std::string> names;
                for (int k = 0; k < 3; ++k) {
                    names.push_back(Piece(k));
                    own.WriteRandom(Piece(k), k == 0 ? Full : 20000);
                }
                const std::string entry = own.Path(Piece(failing));
                std::unique_ptr<LockHolder> holder;
                if (how == Deleted)
                    std::filesystem::remove(entry);
                if (how == Directory) {
                    std::filesystem::remove(entry);
                    ASSERT_EQ(mkdir(entry.c_str(), 0777), 0);
                }
                if (how == HeldElsewhere)
                    holder = std::make_unique<LockHolder>(entry);
                const std::string old = targetExists ? own.WriteRandom("ARCHIV.ZIP", 999) : "";
                const auto before = own.List();

                const Failure error = FailureOf<EFOpenError>([&] { Zusammenfuegen(own.Path(names.back()), names, "ARCHIV.ZIP"); });
                EXPECT_EQ(error.path, entry);
                EXPECT_EQ(error.error, how == Deleted ? ENOENT : how == Directory ? EISDIR : 0);
                EXPECT_EQ(error.cause, how == HeldElsewhere ? TCause::InUse : TCause::System);
                EXPECT_EQ(own.List(), before);
                if (targetExists) {
                    EXPECT_EQ(ReadFile(own.Path("ARCHIV.ZIP")), old);
                    EXPECT_TRUE(IsReleased(own.Path("ARCHIV.ZIP")));
                }
                holder.reset();
                for (const auto& name : names) {
                    if (how == HeldElsewhere || name != Piece(failing)) {
                        EXPECT_TRUE(IsReleased(own.Path(name))) << name;
                    }
                }
            }
        }
    }
}

// Sorted as text, piece 1000 lands right after piece 100; the join still takes the number's
// order, as the pieces were written.
TEST_F(JoinTest, PiecesFrom1000OnAreJoinedInNumberOrder)
{
    std::vector<std::string> names;
    std::string expected;
    for (int k = 0; k <= 1001; ++k) {
        names.push_back(Piece(k));
        const std::string text = std::to_string(k) + ";";
        tmp.Write(names.back(), text);
        expected += text;
    }
    names = InListOrder(names);
    ASSERT_EQ(names[101], "ARCHIV.1000"); // the list's order really differs

    Zusammenfuegen(Current(names), names, "ARCHIV.ZIP");

    EXPECT_EQ(ReadFile(tmp.Path("ARCHIV.ZIP")), expected);
}

TEST_F(JoinTest, OnlyOneSetsNumberedPiecesAreReordered)
{
    struct Case {
        std::vector<std::string> given;
        std::vector<std::string> joined;
    };
    const std::vector<Case> cases = {
        {{"b.txt", "a.txt"}, {"b.txt", "a.txt"}},
        {{"ARCHIV.002", "ARCHIV.000", "ARCHIV.001"}, {"ARCHIV.000", "ARCHIV.001", "ARCHIV.002"}},
        {{"A.B.010", "A.B.9"}, {"A.B.9", "A.B.010"}},
        {{"ARCHIV.001", "BACKUP.000"}, {"ARCHIV.001", "BACKUP.000"}},
        {{"ARCHIV.001", "ARCHIV.000", "ARCHIV.ZIP"}, {"ARCHIV.001", "ARCHIV.000", "ARCHIV.ZIP"}},
        {{"ARCHIV.001", "ARCHIV.000", "ARCHIV.0x1"}, {"ARCHIV.001", "ARCHIV.000", "ARCHIV.0x1"}},
        {{"ARCHIV.001", "ARCHIV.000", "ARCHIV."}, {"ARCHIV.001", "ARCHIV.000", "ARCHIV."}},
        {{"X.ARCHIV.001", "ARCHIV.000"}, {"X.ARCHIV.001", "ARCHIV.000"}},
        {{"ARCHIV.001", "ARCHIV.000.001"}, {"ARCHIV.001", "ARCHIV.000.001"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given.front() + ", " + c.given.back());
        TempDir own;
        for (const auto& name : c.given)
            own.Write(name, name + ";");
        std::string expected;
        for (const auto& name : c.joined)
            expected += name + ";";

        Zusammenfuegen(own.Path(c.given.front()), c.given, "ZIEL");

        EXPECT_EQ(ReadFile(own.Path("ZIEL")), expected);
    }
}

// Entries of every size around the steps that copy them, many more than threads, as plain
// files: each lands at its place.
TEST_F(JoinTest, ManyEntriesOfAnySizeLandEachAtItsPlace)
{
    std::vector<std::int64_t> sizes;
    for (const std::int64_t size : {std::int64_t{0}, std::int64_t{1}, std::int64_t{4095}, std::int64_t{4097},
                                    std::int64_t{1} << 20, (std::int64_t{1} << 20) + 1, Full, 3 * Full + 3})
        sizes.insert(sizes.end(), 3, size);
    const auto names = WriteEntries(sizes);
    std::vector<std::string> paths;
    std::vector<int> all;
    for (const std::string& name : names) {
        all.push_back(static_cast<int>(paths.size()));
        paths.push_back(tmp.Path(name));
    }

    JoinFiles(paths, tmp.Path("ZIEL"), Progress());

    EXPECT_TRUE(SameBytes(ReadFile(tmp.Path("ZIEL")), Concatenated(all)));
}

// A disk that fills up while many entries are copied at once: no target and no temporary.
TEST(JoinOnAFullDisk, LeavesTheTargetAsItWas)
{
    SmallDisk disk(40 * Full);
    if (!disk.Mounted())
        GTEST_SKIP() << "no file system of its own can be mounted here";
    TempDir& tmp = disk.Files();
    std::vector<std::string> pieces;
    for (int k = 0; k < 24; ++k) {
        tmp.WriteRandom(Piece(k), Full);
        pieces.push_back(tmp.Path(Piece(k)));
    }
    const std::string old = tmp.WriteRandom("ARCHIV.ZIP", 1000);
    const auto before = Contents(tmp);

    std::int64_t copied = 0;
    const Failure error = FailureOf<EWriteError>([&] {
        JoinFiles(pieces, tmp.Path("ARCHIV.ZIP"), [&](std::int64_t done, std::int64_t) {
            copied = std::max(copied, done);
            return true;
        });
    });

    EXPECT_EQ(error.path, tmp.Path("ARCHIV.ZIP"));
    EXPECT_EQ(error.error, ENOSPC);
    EXPECT_EQ(copied, 0) << "the target is allocated whole before a byte is copied";
    EXPECT_TRUE(SameFiles(Contents(tmp), before));
}

// Joined into a target allocated whole, from every core, in stretches of entries: every byte
// in its place, across stretches of 24 entries and of 32 MiB, and with a short entry among them.
TEST(JoinIntoAnAllocatedTarget, PutsEveryEntryInItsPlace)
{
    for (const std::vector<std::int64_t>& sizes :
         {std::vector<std::int64_t>(50, 1000), std::vector<std::int64_t>(30, Full), {std::int64_t{40} << 20, 7, Full, 0, 3}}) {
        SCOPED_TRACE(sizes.size());
        TempDir tmp;
        std::vector<std::string> entries;
        std::string whole;
        for (std::size_t k = 0; k < sizes.size(); ++k) {
            const std::string name = "E" + std::to_string(k);
            whole += tmp.WriteRandom(name, sizes[k]);
            entries.push_back(tmp.Path(name));
        }
        JoinFiles(entries, tmp.Path("ZIEL"), {});
        EXPECT_TRUE(SameBytes(ReadFile(tmp.Path("ZIEL")), whole));
    }
}

// A full disk, made by a limit on file sizes in a child process: the target grows past it.
TEST_F(JoinTest, AFailingWriteLeavesTheTargetsNameAsItWas)
{
    const auto names = WriteEntries({Full, Full, Full, 12345});
    for (const bool targetExists : {false, true}) {
        SCOPED_TRACE(targetExists ? "old target" : "no target");
        const std::string old = targetExists ? tmp.WriteRandom("ARCHIV.ZIP", 5000) : "";
        const auto before = tmp.List();

        const ChildOutcome outcome = RunWithFileSizeLimit(
            2000000, [&] { Zusammenfuegen(Current(names), names, "ARCHIV.ZIP"); });

        EXPECT_EQ(outcome.kind, ChildOutcome::WriteError) << outcome.message;
        EXPECT_EQ(tmp.List(), before) << "a partial target or temporary file is left";
        if (targetExists) {
            EXPECT_EQ(ReadFile(tmp.Path("ARCHIV.ZIP")), old);
        }
        ExpectEntriesUnchanged();
    }
}

// The user asked for the target, not for whatever the join writes into first.
TEST_F(JoinTest, AFailingWriteIsReportedForTheTarget)
{
    const auto names = WriteEntries({Full, Full});
    const ChildOutcome outcome = RunWithFileSizeLimit(
        2000000, [&] { Zusammenfuegen(Current(names), names, "ARCHIV.ZIP"); });
    ASSERT_EQ(outcome.kind, ChildOutcome::WriteError) << outcome.message;
    EXPECT_EQ(outcome.path, tmp.Path("ARCHIV.ZIP"));
    EXPECT_EQ(outcome.error, EFBIG);
}

// Reports rise to the entries' sizes together; a stop at any report leaves the target's
// name as it was and no temporary file.
TEST_F(JoinTest, ProgressRisesToTheWholeAndAStopLeavesTheTargetAsItWas)
{
    const auto names = WriteEntries({Full, Full, Full, 12345});
    const std::int64_t whole = 3 * Full + 12345;
    std::vector<std::int64_t> reports;
    Zusammenfuegen(Current(names), names, "ARCHIV.ZIP", [&](std::int64_t done, std::int64_t total) {
        EXPECT_EQ(total, whole);
        reports.push_back(done);
        return true;
    });
    ASSERT_FALSE(reports.empty());
    EXPECT_TRUE(std::is_sorted(reports.begin(), reports.end()));
    EXPECT_EQ(reports.back(), whole);

    const std::string old = tmp.WriteRandom("ARCHIV.ZIP", 77);
    const auto before = tmp.List();
    // At the first report, half-way, and at the last, once every byte is copied.
    for (const double stopAt : {0.0, 0.5, 1.0}) {
        SCOPED_TRACE(stopAt);
        EXPECT_THROW(Zusammenfuegen(Current(names), names, "ARCHIV.ZIP",
                                    [&](std::int64_t done, std::int64_t total) {
                                        return static_cast<double>(done) < stopAt * static_cast<double>(total);
                                    }),
                     EStopped);
        EXPECT_EQ(tmp.List(), before);
        EXPECT_EQ(ReadFile(tmp.Path("ARCHIV.ZIP")), old);
        ExpectEntriesUnchanged();
    }
}

// An entry appended to or cut short while it is copied (here at the first report, while
// entry 0 is open): the target holds the entries as they were when each was opened, or the
// join fails for that entry and leaves no target.
TEST_F(JoinTest, AnEntryThatChangesMeanwhileIsJoinedAsItWasOrFails)
{
    for (const bool grows : {true, false}) {
        SCOPED_TRACE(grows ? "grows" : "is cut short");
        contents.clear();
        // Long enough that the change comes while the first entry is still being read.
        const auto names = WriteEntries({20 * Full, 100});
        const std::string first = tmp.Path(names[0]);
        const std::string joined = Concatenated({0, 1});
        bool changed = false;
        const Progress change = [&](std::int64_t, std::int64_t) {
            if (!changed) {
                changed = true;
                if (grows)
                    std::ofstream(first, std::ios::binary | std::ios::app) << std::string(Full, 'x');
                else
                    EXPECT_EQ(truncate(first.c_str(), Full), 0);
            }
            return true;
        };
        if (grows) {
            Zusammenfuegen(Current(names), names, "ARCHIV.ZIP", change);
            EXPECT_TRUE(SameBytes(ReadFile(tmp.Path("ARCHIV.ZIP")), joined));
        } else {
            const Failure error = FailureOf<EReadError>([&] { Zusammenfuegen(Current(names), names, "ARCHIV.ZIP", change); });
            EXPECT_EQ(error.path, first);
            EXPECT_EQ(error.cause, TCause::Changed);
            EXPECT_EQ(tmp.List(), Sorted(names));
        }
        EXPECT_TRUE(changed);
        std::filesystem::remove(tmp.Path("ARCHIV.ZIP"));
    }
}

// A fifo would block the join, a device would never end it: refused when its turn comes,
// with no temporary file left and the target as it was.
TEST_F(JoinTest, AnEntryThatIsNoRegularFileIsRefused)
{
    const auto names = WriteEntries({Full, 100});
    ASSERT_EQ(mkfifo(tmp.Path("ARCHIV.002").c_str(), 0666), 0);
    ASSERT_EQ(symlink("/dev/zero", tmp.Path("ARCHIV.003").c_str()), 0);
    const std::string old = tmp.WriteRandom("ARCHIV.ZIP", 10);
    const auto before = tmp.List();
    for (const std::string odd : {"ARCHIV.002", "ARCHIV.003"}) {
        SCOPED_TRACE(odd);
        std::vector<std::string> selected = names;
        selected.push_back(odd);
        const Failure error = FailureOf<EFOpenError>([&] { Zusammenfuegen(Current(names), selected, "ARCHIV.ZIP"); });
        EXPECT_EQ(error.path, tmp.Path(odd));
        EXPECT_EQ(tmp.List(), before);
        EXPECT_EQ(ReadFile(tmp.Path("ARCHIV.ZIP")), old);
    }
}

// The file system takes names up to 255 bytes; the hidden temporary name must fit too.
TEST_F(JoinTest, TargetNamesUpToTheFileSystemsLimitAreTaken)
{
    const auto names = WriteEntries({Full, 100});
    for (const std::size_t length : {200u, 240u, 255u}) {
        SCOPED_TRACE(length);
        const std::string target(length, 'z');
        Zusammenfuegen(Current(names), names, target);
        EXPECT_TRUE(SameBytes(ReadFile(tmp.Path(target)), Concatenated({0, 1})));
        Zusammenfuegen(Current(names), names, target); // replacing it too
        EXPECT_EQ(tmp.List(), Sorted({names[0], names[1], target}));
        std::filesystem::remove(tmp.Path(target));
    }
}

// The joined file takes the place of the one it replaces with its mode, and with its owner
// and group where the program may give them. A link at the name is written through, as the
// join dialog's user would expect of any program: the file it names, in another directory, is
// replaced there and lends its mode; the link stays.
TEST_F(JoinTest, AReplacedTargetKeepsItsModeAndOwnerAndALinkIsWrittenThrough)
{
    const auto names = WriteEntries({Full, 100});
    tmp.WriteRandom("ARCHIV.ZIP", 10);
    ASSERT_EQ(chmod(tmp.Path("ARCHIV.ZIP").c_str(), 0640), 0);
    const bool root = geteuid() == 0;
    if (root) {
        ASSERT_EQ(chown(tmp.Path("ARCHIV.ZIP").c_str(), 4321, 4322), 0);
    }
    Zusammenfuegen(Current(names), names, "ARCHIV.ZIP");
    struct stat info {};
    ASSERT_EQ(stat(tmp.Path("ARCHIV.ZIP").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    EXPECT_EQ(info.st_uid, root ? 4321u : geteuid());
    EXPECT_EQ(info.st_gid, root ? 4322u : getegid());

    TempDir other;
    other.WriteRandom("ALT", 10);
    ASSERT_EQ(chmod(other.Path("ALT").c_str(), 0604), 0);
    ASSERT_EQ(symlink(other.Path("ALT").c_str(), tmp.Path("VERWEIS").c_str()), 0);
    Zusammenfuegen(Current(names), names, "VERWEIS");
    ASSERT_EQ(lstat(tmp.Path("VERWEIS").c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode));
    ASSERT_EQ(stat(other.Path("ALT").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0604u);
    EXPECT_TRUE(SameBytes(ReadFile(other.Path("ALT")), Concatenated({0, 1})));
    EXPECT_EQ(other.List(), std::vector<std::string>{"ALT"}) << "a temporary file is left";
    EXPECT_EQ(tmp.List(), Sorted({names[0], names[1], "ARCHIV.ZIP", "VERWEIS"}));
}

// Set-user-ID and set-group-ID survive the change of owner, which clears them, and extended
// attributes come along where the file system keeps them.
TEST_F(JoinTest, AReplacedTargetKeepsItsSetIdBitsAndExtendedAttributes)
{
    const auto names = WriteEntries({Full, 100});
    tmp.WriteRandom("PROGRAMM", 10);
    ASSERT_EQ(chmod(tmp.Path("PROGRAMM").c_str(), 06755), 0);
    const std::string note = "behalten";
    const bool attributes = setxattr(tmp.Path("PROGRAMM").c_str(), "user.brixelon", note.data(), note.size(), 0) == 0;

    Zusammenfuegen(Current(names), names, "PROGRAMM");

    struct stat info {};
    ASSERT_EQ(stat(tmp.Path("PROGRAMM").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 06755u);
    if (attributes) {
        char value[32] = {};
        EXPECT_EQ(getxattr(tmp.Path("PROGRAMM").c_str(), "user.brixelon", value, sizeof value),
                  static_cast<ssize_t>(note.size()));
        EXPECT_EQ(std::string(value), note);
    }
    EXPECT_TRUE(SameBytes(ReadFile(tmp.Path("PROGRAMM")), Concatenated({0, 1})));
}

// FAT and exFAT keep no owners or modes and cannot swap two names: a re-split and a join over
// an existing target still end whole, with nothing beside.
class OnCaseBlindDisk : public ::testing::TestWithParam<CaseBlindDisk::Kind> {};

TEST_P(OnCaseBlindDisk, AResplitAndAJoinOverAnExistingTargetEndWhole)
{
    CaseBlindDisk disk(GetParam());
    if (!disk.Mounted())
        GTEST_SKIP() << "no FAT or exFAT file system can be mounted here";
    TempDir& tmp = disk.Files();
    tmp.WriteRandom("ARCHIV.ZIP", 2 * Full + 10);
    Aufteilen(tmp.Path("ARCHIV.ZIP"));
    const std::string contents = tmp.WriteRandom("ARCHIV.DOC", 2 * Full + 20); // the same piece names
    tmp.WriteRandom("WIEDER.DOC", 5);
    Aufteilen(tmp.Path("ARCHIV.DOC"));
    const std::vector<std::string> pieces = {Piece(0), Piece(1), Piece(2)};

    Zusammenfuegen(tmp.Path(Piece(0)), pieces, "WIEDER.DOC");

    EXPECT_TRUE(SameBytes(ReadFile(tmp.Path("WIEDER.DOC")), contents));
    EXPECT_EQ(tmp.List(), Sorted({"ARCHIV.DOC", "ARCHIV.ZIP", "WIEDER.DOC", Piece(0), Piece(1), Piece(2), "SHA256SUMS"}));
}

// The main case of a split into a directory of the user's choice: from the disk onto a stick,
// with pieces of another size, which a join then takes whole from there.
TEST_P(OnCaseBlindDisk, ASplitOntoItFromAnotherDiskIsWholeThere)
{
    CaseBlindDisk disk(GetParam());
    if (!disk.Mounted())
        GTEST_SKIP() << "no FAT or exFAT file system can be mounted here";
    TempDir source;
    const std::string contents = source.WriteRandom("ARCHIV.ZIP", 5 * 1000 * 1000 + 3);
    Aufteilen(source.Path("ARCHIV.ZIP"), {}, TSplitOptions{.pieceSize = 1000 * 1000, .directory = disk.Files().Dir()});
    EXPECT_EQ(source.List(), std::vector<std::string>{"ARCHIV.ZIP"});
    EXPECT_EQ(disk.Files().List(), Sorted({Piece(0), Piece(1), Piece(2), Piece(3), Piece(4), Piece(5), "SHA256SUMS"}));
    JoinFiles(WholeSetOf(disk.Files().Path(Piece(0))), source.Path("WIEDER.ZIP"), {},
              [](const TSetCheck& checked) { return checked.findings.empty() && checked.listed; });
    EXPECT_TRUE(SameBytes(ReadFile(source.Path("WIEDER.ZIP")), contents));
}

INSTANTIATE_TEST_SUITE_P(FileSystems, OnCaseBlindDisk, ::testing::Values(CaseBlindDisk::Fat, CaseBlindDisk::ExFat),
                         CaseBlindDisk::Name);

// Standard output that the shell has opened on an entry's file: streaming into it would lose
// that entry, as writing any other target into it would.
TEST_F(JoinTest, StandardOutputOnAnEntryIsRefused)
{
    const auto names = WriteEntries({Full, 100});
    const int status = InChild([&] {
        const int entry = open(tmp.Path(names[1]).c_str(), O_WRONLY | O_APPEND);
        if (entry < 0 || dup2(entry, STDOUT_FILENO) < 0)
            _exit(1);
        const Failure error = FailureOf<EFCreateError>([&] { JoinFiles({tmp.Path(names[0]), tmp.Path(names[1])}, "-", {}); });
        _exit(error.path == "-" && error.cause == TCause::TargetIsEntry ? 0 : 2);
    });
    EXPECT_EQ(status, 0);
    ExpectEntriesUnchanged();
}

// Several directories and a target path of its own, as a command line gives them.
TEST_F(JoinTest, EntriesMayLieAnywhereAndGoInTheirSetsNumberOrder)
{
    TempDir other;
    const std::string a = tmp.WriteRandom("A", 1000);
    const std::string b = other.WriteRandom("B", Full + 1);
    JoinFiles({other.Path("B"), tmp.Path("A")}, other.Path("ZIEL"), Progress());
    EXPECT_TRUE(SameBytes(ReadFile(other.Path("ZIEL")), b + a));

    const Failure error = FailureOf<EFCreateError>([&] { JoinFiles({tmp.Path("A"), other.Path("B")}, other.Path("B"), Progress()); });
    EXPECT_EQ(error.path, other.Path("B"));
    EXPECT_EQ(NumberOrder({"/x/a.b/SET.10", "/x/a.b/SET.9"}), (std::vector<std::string>{"/x/a.b/SET.9", "/x/a.b/SET.10"}));
    EXPECT_EQ(NumberOrder({"/x/a.b/SET.10", "/y/a.b/SET.9"}), (std::vector<std::string>{"/x/a.b/SET.10", "/y/a.b/SET.9"}));
}

} // namespace
} // namespace brixelon::test
