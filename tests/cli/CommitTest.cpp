#include "Fixture.h"
#include "Program.h"
#include "Trace.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <ostream>
#include <sstream>
#include <string>
#include <sys/vfs.h>
#include <tuple>
#include <unistd.h>
#include <vector>

// How a split and a join commit their work, seen from outside through the system calls of the
// real program: strace shows whether the data is on the disk before it takes its name, and
// kills the program at each call of its last phase to show what a crash there leaves.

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
    ASSERT_TRUE(SameFiles(Read(dir.Dir()),
                          PiecesOf("", contents) + Listed(PiecesOf("", contents)) + Files{{"ARCHIV.ZIP", contents}}));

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

// Calls that a kill comes at, the nth of them in a thread.
struct CallFamily {
    const char* name;
    const char* calls;
};

const CallFamily Renames{"Rename", "?rename,?renameat,renameat2"};
const CallFamily Removals{"Unlink", "?unlink,unlinkat,?rmdir"};
const CallFamily Links{"Link", "?link,linkat"};
const CallFamily Fsyncs{"Fsync", "fsync"};
const CallFamily Fdatasyncs{"Fdatasync", "fdatasync"};
const CallFamily Syncfses{"Syncfs", "syncfs"};

void PrintTo(const CallFamily& family, std::ostream* out)
{
    *out << family.calls;
}

constexpr int MostKills = 200;

// Runs `arguments` in a fresh directory laid out by `lay`, killed by SIGKILL as it enters
// the 1st, 2nd, … call of `family`, until a run goes through; `finish` is called after each
// run, the last one included, to finish and look at what it left.
void AtEveryCall(const CallFamily& family, const Files& lay, const std::vector<std::string>& arguments,
                 const std::function<void(TempDir&)>& finish)
{
    const std::string calls = family.calls;
    for (int n = 1; n <= MostKills; ++n) {
        TempDir dir;
        Lay(dir, lay);
        const std::string when = std::to_string(n);
        const Start start{.wrapper = {"strace", "-f", "-qq", "-o", "/dev/null", "-e", "trace=" + calls, "-e",
                                      "inject=" + calls + ":signal=SIGKILL:when=" + when, "--"}};
        const Outcome outcome = RunProgram(dir.Dir(), arguments, start);
        if (outcome.status != 0 && outcome.signal != SIGKILL) {
            ADD_FAILURE() << "with a kill at " << family.name << " call " << n << ", it ended with status "
                          << outcome.status << ": " << outcome.err;
            return;
        }
        SCOPED_TRACE(outcome.status == 0 ? "run through, with no " + calls + " call " + when
                                         : "killed at " + calls + " call " + when);
        finish(dir);
        if (outcome.status == 0)
            return;
    }
    ADD_FAILURE() << "still killed at " << family.name << " call " << MostKills;
}

// What the user sees: no hidden names.
Files Visible(const Files& files)
{
    Files visible;
    for (const auto& [name, contents] : files)
        if (!name.starts_with('.'))
            visible.emplace(name, contents);
    return visible;
}

// What each visible file is, by the first of `kinds` that holds it.
std::string Described(const Files& visible, const std::vector<std::pair<std::string, Files>>& kinds)
{
    std::string described = "visible:";
    for (const auto& [name, contents] : visible) {
        const auto kind = std::find_if(kinds.begin(), kinds.end(), [&](const auto& k) {
            const auto found = k.second.find(name);
            return found != k.second.end() && found->second == contents;
        });
        described += " " + name + " " +
                     (kind != kinds.end() ? kind->first : "of " + std::to_string(contents.size()) + " other bytes") + ",";
    }
    described.back() = '\n';
    return described;
}

// A split, and the set in its directory before.
struct Resplit {
    const char* name;
    int oldPieces;
    int newPieces;
};

void PrintTo(const Resplit& resplit, std::ostream* out)
{
    *out << resplit.newPieces << " pieces over " << resplit.oldPieces;
}

enum class Finish { Check, SplitAgain };

void PrintTo(Finish finish, std::ostream* out)
{
    *out << (finish == Finish::Check ? "then a check" : "then a split");
}

class KilledSplit : public ::testing::TestWithParam<std::tuple<Resplit, CallFamily, Finish>> {};

// Killed at any call of its last phase, a split leaves, once a check of its set or the next
// split has finished what it left, the old set whole or the new one whole: every new piece,
// and above them the old ones it had no new piece for. Never a mixed or short set, never a
// name besides the source and the pieces; after the next split, nothing hidden either.
TEST_P(KilledSplit, LeavesTheOldSetOrTheNewOneWholeOnceFinished)
{
    if (!HaveStrace())
        GTEST_SKIP() << "strace is missing";
    const auto& [resplit, family, finish] = GetParam();
    const std::string contents = SourceOf(resplit.newPieces);
    const Files source{{"ARCHIV.ZIP", contents}};
    const Files fresh = PiecesOf("", contents);
    const Files old = resplit.oldPieces > 0 ? PiecesOf("", Random(resplit.oldPieces * Full - 777)) : Files{};
    const Files before = old + source;
    const Files after = fresh + old + source + Listed(fresh); // the new pieces in place of old ones
    AtEveryCall(family, before, {"split", "ARCHIV.ZIP"}, [&](TempDir& dir) {
        if (finish == Finish::Check) {
            const Outcome checked = RunProgram(dir.Dir(), {"check", Piece(0)});
            const Files visible = Visible(Read(dir.Dir()));
            const bool whole = visible == before || visible == after;
            EXPECT_TRUE(whole) << "neither the old set nor the new one whole after the check, "
                               << Described(visible, {{"new", fresh}, {"old", old}, {"the source", source}})
                               << "the check said:\n" << checked.out << checked.err;
            // Old pieces above the new ones are findings of the check, as they would be after
            // a split that ran through.
            const bool aSet = (visible == before && !old.empty()) || (visible == after && after.size() == fresh.size() + 1);
            if (aSet) {
                EXPECT_EQ(checked.status, 0) << "the check said:\n" << checked.out << checked.err;
            }
        } else {
            const Outcome split = RunProgram(dir.Dir(), {"split", "ARCHIV.ZIP"});
            EXPECT_EQ(split.status, 0) << split.err;
            EXPECT_TRUE(SameFiles(Read(dir.Dir()), after));
        }
    });
}

std::string SplitName(const ::testing::TestParamInfo<KilledSplit::ParamType>& test)
{
    const auto& [resplit, family, finish] = test.param;
    return std::string(resplit.name) + "At" + family.name + (finish == Finish::Check ? "ThenCheck" : "ThenSplit");
}

INSTANTIATE_TEST_SUITE_P(Calls, KilledSplit,
                         ::testing::Combine(::testing::Values(Resplit{"Fresh", 0, 3}, Resplit{"OverFewer", 3, 6},
                                                              Resplit{"OverMore", 6, 3}),
                                            ::testing::Values(Renames, Removals, Fsyncs, Fdatasyncs, Syncfses),
                                            ::testing::Values(Finish::Check, Finish::SplitAgain)),
                         SplitName);

class KilledJoin : public ::testing::TestWithParam<std::tuple<bool, CallFamily>> {};

// Killed at any call of its last phase, a join leaves the old target (or none) or the whole
// joined one, and no other visible name; the next join into that target removes what the
// killed one left hidden, whether or not a target stood there.
TEST_P(KilledJoin, LeavesTheOldTargetOrTheWholeJoinAndTheNextJoinClearsUp)
{
    if (!HaveStrace())
        GTEST_SKIP() << "strace is missing";
    const auto& [targetExists, family] = GetParam();
    const std::string contents = SourceOf(3);
    const Files pieces = PiecesOf("", contents);
    const Files previous = targetExists ? Files{{"ARCHIV.ZIP", Random(5000)}} : Files{};
    const Files joined{{"ARCHIV.ZIP", contents}};
    const Files before = pieces + previous;
    const Files after = joined + pieces;
    const std::vector<std::string> join = {"join", "-o", "ARCHIV.ZIP", Piece(0)};
    AtEveryCall(family, before, join, [&](TempDir& dir) {
        const Files visible = Visible(Read(dir.Dir()));
        EXPECT_TRUE(visible == before || visible == after)
            << "neither the old target nor the whole join, "
            << Described(visible, {{"joined", joined}, {"old", previous}, {"piece", pieces}});
        const Outcome again = RunProgram(dir.Dir(), join);
        EXPECT_EQ(again.status, 0) << again.err;
        EXPECT_TRUE(SameFiles(Read(dir.Dir()), after)) << "after the next join";
    });
}

INSTANTIATE_TEST_SUITE_P(Calls, KilledJoin,
                         ::testing::Combine(::testing::Bool(),
                                            ::testing::Values(Links, Renames, Removals, Fsyncs, Fdatasyncs)),
                         [](const auto& test) {
                             return std::string(std::get<0>(test.param) ? "OverAnOldTarget" : "IntoANewTarget") +
                                    "At" + std::get<1>(test.param).name;
                         });

} // namespace
} // namespace brixelon::test
