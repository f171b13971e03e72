/*
 * Checks how TFileStream opens, creates, locks, reads, writes and copies files, and which error a
 * failure raises. Each test of the fixture class gets a fresh directory, so it can compare the
 * whole listing afterwards. FailureOf turns an expected exception into path, errno and cause,
 * while Open serves tests that care only whether an open succeeds. Contents are read back with
 * ReadFile, outside the class under test. The full-disk test needs a mount and skips itself
 * without one.
 */
#include "Fixture.h"

#include "engine/FileStream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <numeric>
#include <fcntl.h>
#include <utility>
#include <vector>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace brixelon::test {
namespace {

class FileStreamTest : public ::testing::Test {
protected:
    TempDir tmp;
};

// The stream goes out of scope on return, so a lock taken by a successful open is released at
// once; callers see only whether the constructor threw.
void Open(const std::string& path, TFileMode mode)
{
    TFileStream stream(path, mode);
}

// Their sentences are checked with the other texts, in TextsTest; here what comes with them.
TEST(StreamErrors, KeepThePathAndTheReasonAsGiven)
{
    const std::string path = "/da ten/ARCHIV.000";
    EXPECT_EQ(EFOpenError(path).Path(), path);
    // A path can hold percent signs; they must come back untouched, not be read as conversions by
    // some formatting on the way.
    EXPECT_EQ(EFOpenError("/x/%s%d").Path(), "/x/%s%d");
    EXPECT_EQ(EFOpenError(path).Errno(), 0);
    EXPECT_EQ(EFOpenError(path).Cause(), TCause::System);
    EXPECT_EQ(EReadError(path, EIO).Errno(), EIO);
    EXPECT_EQ(EFCreateError(path, TCause::InUse).Errno(), 0);
    EXPECT_EQ(EFCreateError(path, TCause::InUse).Cause(), TCause::InUse);
}

// The system lets a directory be opened read-only, so EISDIR for SUB depends on a check beyond a
// plain open. A missing name and a missing parent both give ENOENT.
TEST_F(FileStreamTest, OpeningWhatIsNoFileFails)
{
    ASSERT_EQ(mkdir(tmp.Path("SUB").c_str(), 0777), 0);
    const struct {
        const char* name;
        int error;
    } cases[] = {{"FEHLT", ENOENT}, {"SUB", EISDIR}, {"FEHLT/ARCHIV.000", ENOENT}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = tmp.Path(c.name);
        const Failure error = FailureOf<EFOpenError>([&] { TFileStream stream(path, TFileMode::OpenRead); });
        EXPECT_EQ(error.path, path);
        EXPECT_EQ(error.error, c.error);
        EXPECT_EQ(error.cause, TCause::System);
    }
    EXPECT_EQ(tmp.List(), std::vector<std::string>{"SUB"});
}

// SUB tells the two modes apart: Create gives EISDIR, but CreateNew gives EEXIST, as the name is
// taken, whatever holds it. With a trailing slash both modes give EISDIR.
TEST_F(FileStreamTest, CreatingWhereNoFileCanBeFails)
{
    ASSERT_EQ(mkdir(tmp.Path("SUB").c_str(), 0777), 0);
    const struct {
        TFileMode mode;
        std::string path;
        int error;
    } cases[] = {{TFileMode::Create, tmp.Path("SUB"), EISDIR},
                 {TFileMode::Create, tmp.Path("FEHLT/ARCHIV.000"), ENOENT},
                 {TFileMode::Create, tmp.Dir(), EISDIR},
                 {TFileMode::CreateNew, tmp.Path("SUB"), EEXIST},
                 {TFileMode::CreateNew, tmp.Path("FEHLT/ARCHIV.000"), ENOENT},
                 {TFileMode::CreateNew, tmp.Dir(), EISDIR}}; // a name ending in "/" is a directory's
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.path << (c.mode == TFileMode::Create ? "" : ", new"));
        const Failure error = FailureOf<EFCreateError>([&] { TFileStream stream(c.path, c.mode); });
        EXPECT_EQ(error.path, c.path);
        EXPECT_EQ(error.error, c.error);
        EXPECT_EQ(error.cause, TCause::System);
    }
    EXPECT_EQ(tmp.List(), std::vector<std::string>{"SUB"});
}

// The lock is what keeps a split from writing into its own source and a join from emptying
// an entry; any second open of a held file must fail, whatever the two modes are.
TEST_F(FileStreamTest, ASecondOpenOfAHeldFileFailsUntilTheFirstIsReleased)
{
    const std::string path = tmp.Path("ARCHIV.000");
    for (const TFileMode first : {TFileMode::OpenRead, TFileMode::Create}) {
        for (const TFileMode second : {TFileMode::OpenRead, TFileMode::Create, TFileMode::CreateNew}) {
            SCOPED_TRACE(testing::Message() << "first " << int(first) << ", second " << int(second));
            // Written anew in each round, since a Create in the round before has emptied the file.
            const std::string old = tmp.WriteRandom("ARCHIV.000", 1000);
            {
                TFileStream holder(path, first);
                if (second == TFileMode::OpenRead)
                    EXPECT_THROW(Open(path, second), EFOpenError);
                else
                    EXPECT_THROW(Open(path, second), EFCreateError);
                // Only a reading holder leaves old contents to compare; a Create holder has
                // already discarded them. ReadFile asks for no lock, so it works while the holder
                // lives.
                if (first == TFileMode::OpenRead) {
                    EXPECT_EQ(ReadFile(path), old) << "the failed open touched the file";
                }
            }
            // The holder is gone here, so the same open must now succeed. CreateNew is left out
            // because the file still exists and would be refused for that reason.
            if (second != TFileMode::CreateNew) {
                EXPECT_NO_THROW(Open(path, second));
            }
        }
    }
}

TEST_F(FileStreamTest, AFileLockedByAnotherProcessCannotBeOpenedOrCreated)
{
    const std::string path = tmp.Path("ARCHIV.ZIP");
    const std::string old = tmp.WriteRandom("ARCHIV.ZIP", 5000);
    {
        LockHolder other(path);
        EXPECT_EQ(FailureOf<EFOpenError>([&] { Open(path, TFileMode::OpenRead); }).cause, TCause::InUse);
        // Create must meet the lock before it empties the file, or the 5000 bytes compared next
        // would be gone.
        EXPECT_EQ(FailureOf<EFCreateError>([&] { Open(path, TFileMode::Create); }).cause, TCause::InUse);
        EXPECT_EQ(ReadFile(path), old);
    }
    EXPECT_NO_THROW(Open(path, TFileMode::OpenRead));
}

TEST_F(FileStreamTest, CreateNewRefusesAnExistingFileAndLeavesIt)
{
    const std::string old = tmp.WriteRandom("ARCHIV.000", 100);
    EXPECT_THROW(Open(tmp.Path("ARCHIV.000"), TFileMode::CreateNew), EFCreateError);
    EXPECT_EQ(ReadFile(tmp.Path("ARCHIV.000")), old);

    {
        TFileStream fresh(tmp.Path("NEU"), TFileMode::CreateNew);
        fresh.Write("abc", 3);
        fresh.Close();
    }
    EXPECT_EQ(ReadFile(tmp.Path("NEU")), "abc");
}

TEST_F(FileStreamTest, CreateReplacesAnExistingFileByWhatIsWritten)
{
    const std::string path = tmp.Path("ARCHIV.000");
    // Old sizes below, at and above the 3 bytes written: a file of 100000 bytes that was
    // overwritten but not cut would keep 99997 old bytes after abc.
    for (const std::int64_t oldSize : {0, 2, 3, 100000}) {
        SCOPED_TRACE(oldSize);
        tmp.WriteRandom("ARCHIV.000", oldSize);
        TFileStream stream(path, TFileMode::Create);
        stream.Write("abc", 3);
        EXPECT_EQ(stream.Position(), 3);
        stream.Close();
        EXPECT_EQ(ReadFile(path), "abc");
    }
}

TEST_F(FileStreamTest, ReadDeliversFewerBytesOnlyAtTheEnd)
{
    const std::string contents = tmp.WriteRandom("ARCHIV.000", 100000);
    TFileStream stream(tmp.Path("ARCHIV.000"), TFileMode::OpenRead);
    EXPECT_EQ(stream.Size(), 100000);
    std::string buffer(32676, '\0');
    std::string got;
    // Three full reads take 3 * 32676 = 98028 bytes, the fourth the remaining 1972. The two zeros
    // show that reading at the end is no error and can be repeated.
    for (const std::int64_t expected : {32676, 32676, 32676, 1972, 0, 0}) {
        EXPECT_EQ(stream.Read(buffer.data(), 32676), expected);
        got.append(buffer, 0, static_cast<std::size_t>(expected));
        EXPECT_EQ(stream.Position(), static_cast<std::int64_t>(got.size()));
    }
    EXPECT_TRUE(SameBytes(got, contents));
}

// A fifo would block the open until a writer comes, a device would deliver without end:
// only regular files are opened, whether named directly or through a link.
TEST_F(FileStreamTest, WhatIsNoRegularFileIsRefusedWithoutWaiting)
{
    ASSERT_EQ(mkfifo(tmp.Path("ROHR").c_str(), 0666), 0);
    ASSERT_EQ(symlink(tmp.Path("ROHR").c_str(), tmp.Path("ZUM-ROHR").c_str()), 0);
    ASSERT_EQ(symlink("/dev/zero", tmp.Path("NULLEN").c_str()), 0);
    for (const std::string& path : {tmp.Path("ROHR"), tmp.Path("ZUM-ROHR"), tmp.Path("NULLEN"),
                                    std::string("/dev/urandom")}) {
        SCOPED_TRACE(path);
        const Failure error = FailureOf<EFOpenError>([&] { Open(path, TFileMode::OpenRead); });
        EXPECT_EQ(error.path, path);
        EXPECT_EQ(error.cause, TCause::NotAFile);
    }
    EXPECT_EQ(FailureOf<EFOpenError>([&] { Open(tmp.Dir(), TFileMode::OpenRead); }).error, EISDIR);
    // A fifo at a name to be created is no file to write into either.
    EXPECT_EQ(FailureOf<EFCreateError>([&] { Open(tmp.Path("ROHR"), TFileMode::Create); }).cause, TCause::NotAFile);
    // Create replaces a link but not a fifo: the refused call above must leave ROHR in place.
    EXPECT_EQ(tmp.List(), Sorted({"NULLEN", "ROHR", "ZUM-ROHR"}));
}

// A link at a name to be created is replaced by the new file; what it points to is never opened.
TEST_F(FileStreamTest, CreateReplacesALinkAtTheNameAndLeavesItsTarget)
{
    ASSERT_EQ(mkdir(tmp.Path("ANDERSWO").c_str(), 0777), 0);
    const std::string important = tmp.WriteRandom("ANDERSWO/WICHTIG", 1000);
    // One link leads to a file, the other to nothing. A create that followed the second would
    // bring FEHLT into being, which the Exists check would show.
    for (const std::string& link : {std::string("ANDERSWO/WICHTIG"), std::string("ANDERSWO/FEHLT")}) {
        SCOPED_TRACE(link);
        ASSERT_EQ(symlink(tmp.Path(link).c_str(), tmp.Path("ARCHIV.001").c_str()), 0);
        {
            TFileStream piece(tmp.Path("ARCHIV.001"), TFileMode::Create);
            piece.Write("abc", 3);
            piece.Close();
        }
        struct stat info {};
        // lstat looks at the name itself; stat would follow a link left in place and report the
        // regular file behind it.
        ASSERT_EQ(lstat(tmp.Path("ARCHIV.001").c_str(), &info), 0);
        EXPECT_TRUE(S_ISREG(info.st_mode));
        EXPECT_EQ(ReadFile(tmp.Path("ARCHIV.001")), "abc");
        EXPECT_EQ(ReadFile(tmp.Path("ANDERSWO/WICHTIG")), important);
        EXPECT_FALSE(Exists(tmp.Path("ANDERSWO/FEHLT")));
        ASSERT_EQ(unlink(tmp.Path("ARCHIV.001").c_str()), 0);
    }
}

TEST_F(FileStreamTest, ErrorsKeepTheSystemsReason)
{
    EXPECT_EQ(FailureOf<EFOpenError>([&] { Open(tmp.Path("FEHLT"), TFileMode::OpenRead); }).error, ENOENT);
    EXPECT_EQ(FailureOf<EFCreateError>([&] { Open(tmp.Path("FEHLT/X"), TFileMode::Create); }).error, ENOENT);
    tmp.Write("DA", "x");
    EXPECT_EQ(FailureOf<EFCreateError>([&] { Open(tmp.Path("DA"), TFileMode::CreateNew); }).error, EEXIST);
    EXPECT_EQ(EFOpenError("/x").Errno(), 0) << "no reason unless one is given";
}

TEST(FileStreamOnAFullDisk, WriteAndCopyRaiseWriteErrorForTheTarget)
{
    // The source lies on the ordinary disk: its 300000 bytes would not fit into the 128 KiB
    // (131072 bytes) of the small one.
    TempDir elsewhere;
    elsewhere.WriteRandom("QUELLE", 300000);
    SmallDisk disk(128 * 1024);
    if (!disk.Mounted())
        GTEST_SKIP() << "no file system of its own can be mounted here";
    const std::string path = disk.Files().Path("VOLL");
    std::vector<char> buffer(32676);
    {
        // Each stream on VOLL has a block of its own, so the first has let go of the file before
        // the second opens it; a held file would be refused.
        TFileStream target(path, TFileMode::Create);
        const std::string block(300000, 'x');
        const Failure error = FailureOf<EWriteError>([&] { target.Write(block.data(), 300000); });
        EXPECT_EQ(error.path, path);
        EXPECT_EQ(error.error, ENOSPC);
    }
    {
        TFileStream source(elsewhere.Path("QUELLE"), TFileMode::OpenRead);
        TFileStream target(path, TFileMode::Create);
        const Failure error = FailureOf<EWriteError>([&] { source.CopyTo(target, 300000, buffer.data(), 32676); });
        EXPECT_EQ(error.path, path);
        EXPECT_EQ(error.error, ENOSPC);
    }
}

TEST_F(FileStreamTest, CopyToCopiesUpToTheCountAndFewerOnlyAtTheEnd)
{
    const std::string contents = tmp.WriteRandom("QUELLE", 3000000);
    TFileStream source(tmp.Path("QUELLE"), TFileMode::OpenRead);
    std::string target;
    std::vector<char> buffer(32676);
    int step = 0;
    // The source is 3000000 bytes. The first four rows take 1405068 + 1 + 0 + 1405068 = 2810137,
    // so the fifth asks for 1405068 and gets the remaining 189863; the last finds nothing left and
    // returns 0.
    for (const auto& [count, expected] : std::vector<std::pair<std::int64_t, std::int64_t>>{
             {1405068, 1405068}, {1, 1}, {0, 0}, {1405068, 1405068}, {1405068, 189863}, {10, 0}}) {
        SCOPED_TRACE(count);
        const std::string name = "ZIEL" + std::to_string(step++);
        {
            TFileStream piece(tmp.Path(name), TFileMode::Create);
            EXPECT_EQ(source.CopyTo(piece, count, buffer.data(), 32676), expected);
            EXPECT_EQ(piece.Position(), expected);
            piece.Close();
        }
        const std::string copied = ReadFile(tmp.Path(name));
        // Before the append below, target.size() is the offset in the source at which this step
        // began.
        EXPECT_TRUE(SameBytes(copied, contents.substr(target.size(), static_cast<std::size_t>(expected))));
        target += copied;
        EXPECT_EQ(source.Position(), static_cast<std::int64_t>(target.size()));
    }
    EXPECT_TRUE(SameBytes(target, contents));
}

// A stop must take effect within a few MiB on a slow disk too, not only after a whole file.
TEST_F(FileStreamTest, CopyToReportsEveryStepAndNoMoreThanAStepAtATime)
{
    // Three reports of at most CopyStep bytes fall 5 bytes short of this size, so at least four
    // are needed; more are allowed, as smaller steps are no error.
    const std::int64_t size = 3 * TFileStream::CopyStep + 5;
    const std::string contents = tmp.WriteRandom("QUELLE", size);
    TFileStream source(tmp.Path("QUELLE"), TFileMode::OpenRead);
    std::vector<char> buffer(32676);
    std::vector<std::int64_t> steps;
    {
        TFileStream target(tmp.Path("ZIEL"), TFileMode::Create);
        EXPECT_EQ(source.CopyTo(target, size, buffer.data(), 32676, [&](std::int64_t bytes) { steps.push_back(bytes); }),
                  size);
        target.Close();
    }
    EXPECT_TRUE(SameBytes(ReadFile(tmp.Path("ZIEL")), contents));
    EXPECT_GE(steps.size(), 4u);
    EXPECT_LE(*std::max_element(steps.begin(), steps.end()), TFileStream::CopyStep);
    // The callback gets the bytes since the last report, not a running total, so the reports add
    // up to the size. The int64_t start value makes accumulate sum in 64 bits.
    EXPECT_EQ(std::accumulate(steps.begin(), steps.end(), std::int64_t{0}), size);
}

} // namespace
} // namespace brixelon::test
