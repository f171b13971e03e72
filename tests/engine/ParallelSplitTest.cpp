#include "Fixture.h"

#include "engine/FileStream.h"
#include "engine/Join.h"
#include "engine/Split.h"
#include "engine/SplitThreads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <sched.h>
#include <filesystem>
#include <thread>
#include <unistd.h>

namespace brixelon::test {
namespace {

// Pieces 0 to count - 1 beside the source hold its bytes as one piece after the other cuts them.
void ExpectPiecesOf(const TempDir& dir, const std::string& contents, int count)
{
    for (int k = 0; k < count; ++k) {
        const std::string piece = dir.Path(Piece(k));
        EXPECT_TRUE(SameBytes(ReadFile(piece), contents.substr(static_cast<std::size_t>(k * Full), Full)))
            << piece;
        EXPECT_TRUE(IsReleased(piece)) << piece;
    }
}

// With the checksum list the split writes beside them.
std::vector<std::string> SourceAndPieces(const std::string& source, int count)
{
    std::vector<std::string> names = {source, "SHA256SUMS"};
    for (int k = 0; k < count; ++k)
        names.push_back(Piece(k));
    return Sorted(names);
}

int PiecesOf(std::int64_t size)
{
    return size == 0 ? 1 : static_cast<int>((size + Full - 1) / Full);
}

struct ParallelCase {
    std::int64_t size;
    int threads; // ThreadsByMachine: as the split chooses for the size
};

void PrintTo(const ParallelCase& c, std::ostream* out)
{
    *out << c.size << " bytes, " << (c.threads == ThreadsByMachine ? "threads by machine" : "threads ")
         << (c.threads == ThreadsByMachine ? "" : std::to_string(c.threads));
}

class ParallelSplitSizes : public ::testing::TestWithParam<ParallelCase> {
protected:
    TempDir tmp;
};

TEST_P(ParallelSplitSizes, GivesThePiecesThatOneAfterTheOtherGives)
{
    const ParallelCase& c = GetParam();
    const std::string source = tmp.Path("ARCHIV.ZIP");
    const std::string contents = tmp.WriteRandom("ARCHIV.ZIP", c.size);

    Aufteilen(source, {}, c.threads);

    const int count = PiecesOf(c.size);
    EXPECT_EQ(tmp.List(), SourceAndPieces("ARCHIV.ZIP", count)) << "no piece more and none less";
    ExpectPiecesOf(tmp, contents, count);
    EXPECT_EQ(FileSize(tmp.Path(Piece(count - 1))), c.size - (count - 1) * Full);
    EXPECT_TRUE(SameBytes(ReadFile(source), contents)) << "the source was changed";
    EXPECT_TRUE(IsReleased(source));
}

constexpr std::int64_t Threshold = ParallelFromPieces * Full;

INSTANTIATE_TEST_SUITE_P(
    AroundTheThreshold, ParallelSplitSizes,
    ::testing::Values(ParallelCase{Threshold - Full, ThreadsByMachine},
                      ParallelCase{Threshold - Full + 1, ThreadsByMachine},
                      ParallelCase{Threshold - 1, ThreadsByMachine},
                      ParallelCase{Threshold, ThreadsByMachine},
                      ParallelCase{Threshold + 1, ThreadsByMachine}));

// More threads than pieces, a thread count that does not divide the pieces, one piece.
INSTANTIATE_TEST_SUITE_P(
    ThreadsAsked, ParallelSplitSizes,
    ::testing::Values(ParallelCase{0, 8}, ParallelCase{Full, 8}, ParallelCase{2 * Full + 1, 16},
                      ParallelCase{7 * Full - 1, 3}, ParallelCase{7 * Full, 2},
                      ParallelCase{9 * Full + 32676, 4}));

// The cores that this process may use count, not the machine's: narrowed to two, two threads.
TEST(ParallelSplitThreads, AtMostOnePerCoreThisProcessMayUse)
{
    cpu_set_t before;
    ASSERT_EQ(sched_getaffinity(0, sizeof before, &before), 0);
    if (CPU_COUNT(&before) < 3)
        GTEST_SKIP() << "fewer than three cores to narrow";
    cpu_set_t two;
    CPU_ZERO(&two);
    for (std::size_t cpu = 0, chosen = 0; chosen < 2; ++cpu)
        if (CPU_ISSET(cpu, &before)) {
            CPU_SET(cpu, &two);
            ++chosen;
        }
    ASSERT_EQ(sched_setaffinity(0, sizeof two, &two), 0);
    const int threads = SplitThreads(765);
    ASSERT_EQ(sched_setaffinity(0, sizeof before, &before), 0);
    EXPECT_EQ(threads, 2);
}

TEST(ParallelSplitThreads, FromTheThresholdOnAtMostOnePerCore)
{
    const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    EXPECT_EQ(SplitThreads(1), 1);
    EXPECT_EQ(SplitThreads(ParallelFromPieces - 1), 1);
    for (const int count : {ParallelFromPieces, 765, 1528}) {
        EXPECT_GE(SplitThreads(count), std::min(2, cores)) << count << " pieces";
        EXPECT_LE(SplitThreads(count), std::min(cores, MostSplitThreads)) << count << " pieces";
    }
}

class ParallelSplitTest : public ::testing::Test {
protected:
    TempDir tmp;
    const std::string source = tmp.Path("ARCHIV.ZIP");
};

// However many threads write, the Progress is told from the calling thread alone, one call at
// a time, of the bytes done by all of them together.
TEST_F(ParallelSplitTest, ProgressIsToldFromTheCallingThreadOfAllBytesRising)
{
    const std::int64_t size = 30 * Full + 5;
    tmp.WriteRandom("ARCHIV.ZIP", size);
    const auto caller = std::this_thread::get_id();
    std::atomic<int> inside{0};
    std::vector<std::int64_t> seen;
    int otherThread = 0, atOnce = 0, wrongTotal = 0;
    Aufteilen(source, [&](std::int64_t done, std::int64_t total) {
        atOnce += inside++ > 0;
        otherThread += std::this_thread::get_id() != caller;
        wrongTotal += total != size;
        seen.push_back(done);
        --inside;
        return true;
    }, 8);
    EXPECT_EQ(otherThread, 0);
    EXPECT_EQ(atOnce, 0);
    EXPECT_EQ(wrongTotal, 0);
    ASSERT_FALSE(seen.empty());
    // Asked again with nothing new once all is copied, while the pieces go to the disk.
    const auto copying = std::find(seen.begin(), seen.end(), size);
    EXPECT_TRUE(std::is_sorted(seen.begin(), copying) && std::adjacent_find(seen.begin(), copying) == copying &&
                std::all_of(copying, seen.end(), [&](std::int64_t done) { return done == size; }))
        << "done does not rise";
    EXPECT_EQ(seen.back(), size);
}

// A stop leaves no piece of the run, wherever it comes; nothing is told after it.
TEST_F(ParallelSplitTest, AStopEndsEveryThreadAndLeavesNoPiece)
{
    const std::int64_t size = 40 * Full;
    for (const std::int64_t stopAt : {std::int64_t{1}, size / 3, size - 1}) {
        SCOPED_TRACE("stop once " + std::to_string(stopAt) + " bytes are done");
        TempDir own;
        const std::string contents = own.WriteRandom("ARCHIV.ZIP", size);
        int toldAfterStop = 0;
        bool stopped = false;
        EXPECT_THROW(Aufteilen(own.Path("ARCHIV.ZIP"), [&](std::int64_t done, std::int64_t) {
            toldAfterStop += stopped;
            stopped = stopped || done >= stopAt;
            return !stopped;
        }, 8), EStopped);
        EXPECT_TRUE(stopped);
        EXPECT_EQ(toldAfterStop, 0);
        EXPECT_EQ(own.List(), std::vector<std::string>{"ARCHIV.ZIP"}) << "a piece of the run is left";
        EXPECT_TRUE(SameBytes(ReadFile(own.Path("ARCHIV.ZIP")), contents));
        EXPECT_TRUE(IsReleased(own.Path("ARCHIV.ZIP")));
    }
}

// A directory at a piece name is found before anything is written: the old pieces around it
// stay as they were.
TEST_F(ParallelSplitTest, ATakenPieceNameIsRefusedBeforeAnythingIsWritten)
{
    const int count = 30;
    const std::string contents = tmp.WriteRandom("ARCHIV.ZIP", count * Full - 7);
    ASSERT_EQ(mkdir(tmp.Path(Piece(10)).c_str(), 0777), 0);
    const std::string old5 = tmp.WriteRandom(Piece(5), 3000000);
    const std::string old40 = tmp.WriteRandom(Piece(40), 100);
    const auto before = tmp.List();

    const Failure error = FailureOf<EFCreateError>([&] { Aufteilen(source, {}, 8); });

    EXPECT_EQ(error.path, tmp.Path(Piece(10)));
    EXPECT_EQ(error.error, EISDIR);
    EXPECT_EQ(tmp.List(), before);
    EXPECT_TRUE(SameBytes(ReadFile(tmp.Path(Piece(5))), old5)) << "an old piece was written over";
    EXPECT_EQ(ReadFile(tmp.Path(Piece(40))), old40);
    EXPECT_TRUE(IsReleased(source));
}

TEST_F(ParallelSplitTest, AResplitReplacesTheOldPiecesAndLeavesHigherOnes)
{
    const int count = 30;
    const std::string contents = tmp.WriteRandom("ARCHIV.ZIP", count * Full - 7);
    Aufteilen(source, {}, 8);
    tmp.WriteRandom(Piece(0), 2000000); // longer than the new piece: must be cut
    const std::string old35 = tmp.WriteRandom(Piece(35), Full);
    const std::string newer = tmp.WriteRandom("ARCHIV.ZIP", count * Full - 7);

    Aufteilen(source, {}, 8);

    ExpectPiecesOf(tmp, newer, count);
    EXPECT_TRUE(SameBytes(ReadFile(tmp.Path(Piece(35))), old35));
    std::vector<std::string> names = SourceAndPieces("ARCHIV.ZIP", count);
    names.push_back(Piece(35));
    EXPECT_EQ(tmp.List(), Sorted(names));
}

TEST_F(ParallelSplitTest, ASourceAmongItsOwnPiecesIsRefusedBeforeAnythingIsWritten)
{
    const std::string contents = tmp.WriteRandom("ARCHIV.ZIP", 30 * Full);
    ASSERT_EQ(link(source.c_str(), tmp.Path(Piece(25)).c_str()), 0);
    const auto before = tmp.List();
    const Failure error = FailureOf<EFCreateError>([&] { Aufteilen(source, {}, 8); });
    EXPECT_EQ(error.path, tmp.Path(Piece(25)));
    EXPECT_EQ(error.cause, TCause::SourceIsPiece);
    EXPECT_EQ(tmp.List(), before);
    EXPECT_TRUE(SameBytes(ReadFile(source), contents));
}

// Asked for a stop once it has seen the end of its work twice: when it waits after that.
Progress StopOnceWaiting(int& seen)
{
    return [&seen](std::int64_t done, std::int64_t total) { return !(done == total && seen++ > 0); };
}

// A split does not put its set in place while a join reads in the directory: it waits (here,
// within the join itself, until it is stopped), so the join never reads pieces of two sets.
// ARCHIV.DOC's pieces take the names of ARCHIV.ZIP's.
TEST_F(ParallelSplitTest, ASplitWaitsWithItsSetWhileAJoinReads)
{
    const int count = 6;
    const std::string zip = tmp.WriteRandom("ARCHIV.ZIP", count * Full);
    tmp.WriteRandom("ARCHIV.DOC", count * Full);
    Aufteilen(source, {}, 4);
    const auto set = Contents(tmp);
    std::vector<std::string> pieces;
    for (int k = 0; k < count; ++k)
        pieces.push_back(tmp.Path(Piece(k)));

    int joinSeen = 0, splitSeen = 0;
    bool waited = false;
    JoinFiles(pieces, tmp.Path("ZIEL"), [&](std::int64_t done, std::int64_t total) {
        if (!StopOnceWaiting(joinSeen)(done, total)) // all read, and the entries closed
            try {
                Aufteilen(tmp.Path("ARCHIV.DOC"), StopOnceWaiting(splitSeen), 4);
            } catch (const EStopped&) {
                waited = true;
            }
        return true;
    });

    EXPECT_TRUE(waited) << "the split put its set in place under the join";
    EXPECT_TRUE(SameBytes(ReadFile(tmp.Path("ZIEL")), zip));
    auto after = set;
    after["ZIEL"] = zip;
    EXPECT_TRUE(SameFiles(Contents(tmp), after));
}

// Every full piece fails under the limit while the short last one fits: the error is the
// first piece's, and the last piece, written by this run at the same time, is removed.
TEST_F(ParallelSplitTest, WhenEveryPieceButTheLastFailsTheFirstIsReportedAndNoneIsLeft)
{
    const std::string contents = tmp.WriteRandom("ARCHIV.ZIP", 3 * Full + 1000);

    const ChildOutcome outcome = RunWithFileSizeLimit(1000000, [&] { Aufteilen(source, {}, 8); });

    ASSERT_EQ(outcome.kind, ChildOutcome::WriteError) << outcome.message;
    EXPECT_EQ(outcome.path, tmp.Path(Piece(0)));
    EXPECT_EQ(outcome.error, EFBIG);
    EXPECT_EQ(tmp.List(), std::vector<std::string>{"ARCHIV.ZIP"});
    EXPECT_TRUE(SameBytes(ReadFile(source), contents));
}

// A disk that fills up part-way: the error is that of a piece that did not fit, and no piece
// of the run is left.
TEST(ParallelSplitOnAFullDisk, LeavesNoPieceOfTheRun)
{
    const std::int64_t size = 30 * Full + 12345;
    SmallDisk disk(size + 8 * Full);
    if (!disk.Mounted())
        GTEST_SKIP() << "no file system of its own can be mounted here";
    TempDir& tmp = disk.Files();
    const std::string source = tmp.Path("ARCHIV.ZIP");
    const std::string contents = tmp.WriteRandom("ARCHIV.ZIP", size);

    const Failure error = FailureOf<EWriteError>([&] { Aufteilen(source, {}, 8); });

    EXPECT_EQ(error.error, ENOSPC);
    const std::string failed = error.path.substr(tmp.Dir().size());
    EXPECT_TRUE(failed >= Piece(0) && failed <= Piece(29)) << error.path;
    EXPECT_EQ(tmp.List(), std::vector<std::string>{"ARCHIV.ZIP"});
    EXPECT_TRUE(SameBytes(ReadFile(source), contents));
    EXPECT_TRUE(IsReleased(source));
}

// With the kernel's copy, by reading and writing, and across two file systems, where the
// kernel's copy falls back to reading and writing.
TEST(CopyRangeTo, CopiesFromTheOffsetWithoutMovingThePosition)
{
    TempDir here;
    SmallDisk other(8 << 20);
    const std::int64_t size = 3 * TFileStream::CopyStep + 17;
    const std::string contents = here.WriteRandom("QUELLE", size);
    struct Case {
        std::int64_t offset, count, expected;
    };
    const std::vector<Case> cases = {
        {0, size, size},
        {1, TFileStream::CopyStep, TFileStream::CopyStep},
        {size - 10, 100, 10},
        {size, 5, 0},
    };
    std::vector<TempDir*> targets = {&here};
    if (other.Mounted())
        targets.push_back(&other.Files());
    for (TempDir* target : targets) {
        for (const TCopyWay way : {TCopyWay::Kernel, TCopyWay::Reading}) {
            for (const Case& c : cases) {
                SCOPED_TRACE(target->Dir() + (way == TCopyWay::Kernel ? " by the kernel" : " by reading") + " from " +
                             std::to_string(c.offset));
                TFileStream from(here.Path("QUELLE"), TFileMode::OpenRead);
                std::vector<char> buffer(32676);
                std::int64_t steps = 0;
                {
                    TFileStream to(target->Path("ZIEL"), TFileMode::Create);
                    EXPECT_EQ(from.CopyRangeTo(to, c.offset, c.count, buffer.data(), 32676,
                                               [&](std::int64_t bytes) { steps += bytes; }, way),
                              c.expected);
                    to.Close();
                }
                EXPECT_EQ(steps, c.expected);
                EXPECT_EQ(from.Position(), 0);
                EXPECT_TRUE(SameBytes(ReadFile(target->Path("ZIEL")),
                                      contents.substr(static_cast<std::size_t>(c.offset),
                                                      static_cast<std::size_t>(c.expected))));
            }
        }
    }
}

} // namespace
} // namespace brixelon::test
