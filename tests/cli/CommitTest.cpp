#include "Fixture.h"
#include "Program.h"
#include "Trace.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ostream>
#include <sstream>
#include <string>
#include <sys/vfs.h>
#include <unistd.h>
#include <vector>

// How a split and a join commit their work, seen from outside through the system calls of the
// real program: strace shows whether the data is on the disk before it takes its name.

namespace brixelon::test {
namespace {

bool HaveStrace()
{
    const char* path = std::getenv("PATH");
    std::istringstream directories(path ? path : "/usr/bin:/bin");
    for (std::string directory; std::getline(directories, directory, ':');)
        if (access((directory + "/strace").c_str(), X_OK) == 0)
            return true;
    return false;
}

// The file system the work is done on: what syncs what differs by it.
std::string FileSystemOf(const std::string& path)
{
    struct statfs info {};
    if (statfs(path.c_str(), &info) != 0)
        return "unknown";
    switch (static_cast<unsigned long>(info.f_type)) {
    case 0xEF53: return "ext2/3/4";
    case 0x01021994: return "tmpfs";
    case 0x58465342: return "xfs";
    case 0x9123683E: return "btrfs";
    default: {
        std::ostringstream magic;
        magic << "of type 0x" << std::hex << info.f_type;
        return magic.str();
    }
    }
}

std::string WithoutSlash(std::string path)
{
    if (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

// A source of `count` pieces, the last one short.
std::string SourceOf(int count)
{
    return Random(count * Full - 1000);
}

// What the order of a commit shows in: the calls that make, write, sync, name and remove files.
const std::string Watched = "trace=?open,openat,?openat2,?creat,?rename,?renameat,renameat2,?link,linkat,"
                            "?unlink,unlinkat,?rmdir,fsync,fdatasync,syncfs,sync,write,pwrite64,writev,"
                            "pwritev,?pwritev2,copy_file_range,?sendfile,?sendfile64,splice,ftruncate,fallocate";

struct Traced {
    Outcome outcome;
    std::vector<TracedCall> calls;
};

Traced RunTraced(const TempDir& dir, const std::vector<std::string>& arguments)
{
    TempDir logs;
    const std::string log = logs.Path("trace");
    const Start start{.wrapper = {"strace", "-f", "-qq", "-y", "-s", "0", "-e", Watched, "-o", log, "--"}};
    Traced traced{RunProgram(dir.Dir(), arguments, start, std::chrono::seconds(60)), {}};
    traced.calls = ParseTrace(ReadFile(log));
    return traced;
}

struct SplitDurability {
    const char* name;
    int pieces;
};

void PrintTo(const SplitDurability& split, std::ostream* out)
{
    *out << split.pieces << " pieces";
}

class DurableSplit : public ::testing::TestWithParam<SplitDurability> {};

// Every piece is on the disk before the first takes its name; they take their names from the
// highest down to 000, so that a new 000 stands for a new set; and the names are on the disk
// after the last of them. Each piece synced alone, or all at once by a sync of the file system.
TEST_P(DurableSplit, PutsThePiecesOnTheDiskThenNamesThemDownTo000ThenPutsTheNamesOnTheDisk)
{
    if (!HaveStrace())
        GTEST_SKIP() << "strace is missing";
    TempDir dir;
    const std::string where = WithoutSlash(dir.Dir());
    RecordProperty("file_system", FileSystemOf(where));
    SCOPED_TRACE("pieces in " + where + ", on " + FileSystemOf(where));
    const std::string contents = SourceOf(GetParam().pieces);
    Lay(dir, {{"ARCHIV.ZIP", contents}});
    const Traced run = RunTraced(dir, {"split", "ARCHIV.ZIP"});
    ASSERT_EQ(run.outcome.status, 0) << run.outcome.err;
    ASSERT_TRUE(SameFiles(Read(dir.Dir()), PiecesOf("", contents) + Files{{"ARCHIV.ZIP", contents}}));

    const FileHistory history(run.calls, where);
    std::vector<std::pair<const FileHistory::Naming*, int>> namings; // and the piece's number
    for (int number = 0; number < GetParam().pieces; ++number) {
        const std::string piece = dir.Path(Piece(number));
        const FileHistory::Naming* naming = history.LastNaming(history.FileAt(piece), piece);
        ASSERT_NE(naming, nullptr) << Piece(number) << " took its name by no rename or link\n"
                                   << Listing(run.calls, where);
        namings.emplace_back(naming, number);
    }
    std::sort(namings.begin(), namings.end(), [](const auto& a, const auto& b) { return a.first->entered < b.first->entered; });
    const std::size_t first = namings.front().first->entered;
    std::size_t last = 0;
    std::vector<int> order, expected;
    for (const auto& [naming, number] : namings) {
        EXPECT_TRUE(history.SyncedBefore(naming->file, first))
            << Piece(number) << " was not on the disk before the first piece took its name";
        last = std::max(last, naming->returned);
        order.push_back(number);
        expected.insert(expected.begin(), static_cast<int>(expected.size()));
    }
    EXPECT_EQ(order, expected) << "the order in which the pieces took their names";
    EXPECT_TRUE(history.SyncedAfter(history.FileAt(where), last))
        << "the directory was not put on the disk after the last piece took its name";
    if (HasFailure())
        ADD_FAILURE() << "the calls:\n" << Listing(run.calls, where);
}

INSTANTIATE_TEST_SUITE_P(Pieces, DurableSplit,
                         ::testing::Values(SplitDurability{"FewSyncedEach", 3},
                                           SplitDurability{"ManySyncedAtOnce", 8}),
                         [](const auto& test) { return std::string(test.param.name); });

class DurableJoin : public ::testing::TestWithParam<bool> {};

// The joined target is on the disk before it takes its name, new or over an old file, and its
// name is on the disk after.
TEST_P(DurableJoin, PutsTheTargetOnTheDiskThenNamesItThenPutsTheNameOnTheDisk)
{
    if (!HaveStrace())
        GTEST_SKIP() << "strace is missing";
    TempDir dir;
    const std::string where = WithoutSlash(dir.Dir());
    RecordProperty("file_system", FileSystemOf(where));
    SCOPED_TRACE("target in " + where + ", on " + FileSystemOf(where));
    const std::string contents = SourceOf(3);
    const Files pieces = PiecesOf("", contents);
    Lay(dir, pieces + (GetParam() ? Files{{"ARCHIV.ZIP", Random(5000)}} : Files{}));
    const Traced run = RunTraced(dir, {"join", "-o", "ARCHIV.ZIP", Piece(0)});
    ASSERT_EQ(run.outcome.status, 0) << run.outcome.err;
    ASSERT_TRUE(SameFiles(Read(dir.Dir()), pieces + Files{{"ARCHIV.ZIP", contents}}));

    const FileHistory history(run.calls, where);
    const std::string target = dir.Path("ARCHIV.ZIP");
    const FileHistory::Naming* naming = history.LastNaming(history.FileAt(target), target);
    ASSERT_NE(naming, nullptr) << "the target took its name by no rename or link\n" << Listing(run.calls, where);
    EXPECT_TRUE(history.SyncedBefore(naming->file, naming->entered))
        << "the target was not on the disk before it took its name";
    EXPECT_TRUE(history.SyncedAfter(history.FileAt(where), naming->returned))
        << "the directory was not put on the disk after the target took its name";
    if (HasFailure())
        ADD_FAILURE() << "the calls:\n" << Listing(run.calls, where);
}

INSTANTIATE_TEST_SUITE_P(Targets, DurableJoin, ::testing::Bool(),
                         [](const auto& test) { return std::string(test.param ? "OverAnOldOne" : "New"); });

} // namespace
} // namespace brixelon::test
