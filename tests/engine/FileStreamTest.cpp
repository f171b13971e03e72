#include "Fixture.h"

#include "engine/FileStream.h"

#include <gtest/gtest.h>

#include <csignal>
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

void Open(const std::string& path, TFileMode mode)
{
    TFileStream stream(path, mode);
}

// The messages reach the user as they are, so every byte counts (UTF-8 "ö").
TEST(StreamErrorMessages, AreGermanWithThePathAsGiven)
{
    const std::string path = "/da ten/ARCHIV.000";
    EXPECT_STREQ(EFOpenError(path).what(), "Datei /da ten/ARCHIV.000 kann nicht ge\xc3\xb6" "ffnet werden");
    EXPECT_STREQ(EFCreateError(path).what(), "Datei /da ten/ARCHIV.000 kann nicht erstellt werden");
    EXPECT_STREQ(EReadError(path).what(), "Datei /da ten/ARCHIV.000 kann nicht gelesen werden");
    EXPECT_STREQ(EWriteError(path).what(), "Datei /da ten/ARCHIV.000 kann nicht geschrieben werden");
    EXPECT_EQ(EFOpenError(path).Path(), path);
    // A "%" in a path must not be taken for a format.
    EXPECT_STREQ(EFOpenError("/x/%s%d").what(), "Datei /x/%s%d kann nicht ge\xc3\xb6" "ffnet werden");
}

TEST_F(FileStreamTest, OpeningWhatIsNoFileFails)
{
    ASSERT_EQ(mkdir(tmp.Path("SUB").c_str(), 0777), 0);
    for (const std::string name : {"FEHLT", "SUB", "FEHLT/ARCHIV.000"}) {
        SCOPED_TRACE(name);
        const std::string path = tmp.Path(name);
        const Failure error = FailureOf<EFOpenError>([&] { TFileStream stream(path, TFileMode::OpenRead); });
        EXPECT_EQ(error.message, "Datei " + path + " kann nicht ge\xc3\xb6" "ffnet werden");
        EXPECT_EQ(error.path, path);
    }
    EXPECT_EQ(tmp.List(), std::vector<std::string>{"SUB"});
}

TEST_F(FileStreamTest, CreatingWhereNoFileCanBeFails)
{
    ASSERT_EQ(mkdir(tmp.Path("SUB").c_str(), 0777), 0);
    for (const TFileMode mode : {TFileMode::Create, TFileMode::CreateNew}) {
        for (const std::string& path : {tmp.Path("SUB"), tmp.Path("FEHLT/ARCHIV.000"), tmp.Dir()}) {
            SCOPED_TRACE(path);
            const Failure error = FailureOf<EFCreateError>([&] { TFileStream stream(path, mode); });
            EXPECT_EQ(error.message, "Datei " + path + " kann nicht erstellt werden");
            EXPECT_EQ(error.path, path);
        }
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
            const std::string old = tmp.WriteRandom("ARCHIV.000", 1000);
            {
                TFileStream holder(path, first);
                if (second == TFileMode::OpenRead)
                    EXPECT_THROW(Open(path, second), EFOpenError);
                else
                    EXPECT_THROW(Open(path, second), EFCreateError);
                if (first == TFileMode::OpenRead) {
                    EXPECT_EQ(ReadFile(path), old) << "the failed open touched the file";
                }
            }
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
        EXPECT_THROW(Open(path, TFileMode::OpenRead), EFOpenError);
        EXPECT_THROW(Open(path, TFileMode::Create), EFCreateError);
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
    for (const std::int64_t expected : {32676, 32676, 32676, 1972, 0, 0}) {
        EXPECT_EQ(stream.Read(buffer.data(), 32676), expected);
        got.append(buffer, 0, static_cast<std::size_t>(expected));
        EXPECT_EQ(stream.Position(), static_cast<std::int64_t>(got.size()));
    }
    EXPECT_EQ(got, contents);
}

// A pipe hands its data over in the portions it was written in; the stream must gather them.
TEST_F(FileStreamTest, ReadGathersShortDeliveriesUntilTheEnd)
{
    const std::string path = tmp.Path("ROHR");
    ASSERT_EQ(mkfifo(path.c_str(), 0666), 0);
    const pid_t writer = fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
        const int fd = open(path.c_str(), O_WRONLY);
        for (int i = 0; i < 5; ++i) {
            char portion[700];
            for (char& c : portion)
                c = static_cast<char>('a' + i);
            (void)!write(fd, portion, sizeof portion);
            usleep(5000);
        }
        _exit(0);
    }
    std::string expected;
    for (int i = 0; i < 5; ++i)
        expected.append(700, static_cast<char>('a' + i));
    std::string buffer(10000, '\0');
    try {
        TFileStream stream(path, TFileMode::OpenRead);
        EXPECT_EQ(stream.Read(buffer.data(), 3000), 3000);
        EXPECT_EQ(stream.Read(buffer.data() + 3000, 7000), 500);
        EXPECT_EQ(stream.Read(buffer.data(), 10), 0);
    } catch (const std::exception& error) {
        ADD_FAILURE() << error.what();
        kill(writer, SIGKILL);
    }
    int status = 0;
    waitpid(writer, &status, 0);
    buffer.resize(3500);
    EXPECT_EQ(buffer, expected);
}

TEST_F(FileStreamTest, WriteOnAFullDeviceRaisesWriteError)
{
    // /dev/full refuses every byte as a full disk does.
    const std::string path = tmp.Path("VOLL");
    ASSERT_EQ(symlink("/dev/full", path.c_str()), 0);
    TFileStream stream(path, TFileMode::Create);
    const Failure error = FailureOf<EWriteError>([&] { stream.Write("abc", 3); });
    EXPECT_EQ(error.message, "Datei " + path + " kann nicht geschrieben werden");
}

TEST_F(FileStreamTest, CopyToCopiesUpToTheCountAndFewerOnlyAtTheEnd)
{
    const std::string contents = tmp.WriteRandom("QUELLE", 3000000);
    TFileStream source(tmp.Path("QUELLE"), TFileMode::OpenRead);
    std::string target;
    std::vector<char> buffer(32676);
    int step = 0;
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
        EXPECT_EQ(copied, contents.substr(target.size(), static_cast<std::size_t>(expected)));
        target += copied;
        EXPECT_EQ(source.Position(), static_cast<std::int64_t>(target.size()));
    }
    EXPECT_EQ(target, contents);
}

TEST_F(FileStreamTest, CopyToAFullDeviceRaisesWriteErrorForTheTarget)
{
    tmp.WriteRandom("QUELLE", 100000);
    const std::string path = tmp.Path("VOLL");
    ASSERT_EQ(symlink("/dev/full", path.c_str()), 0);
    TFileStream source(tmp.Path("QUELLE"), TFileMode::OpenRead);
    TFileStream target(path, TFileMode::Create);
    std::vector<char> buffer(32676);
    const Failure error = FailureOf<EWriteError>([&] { source.CopyTo(target, 100000, buffer.data(), 32676); });
    EXPECT_EQ(error.path, path);
}

} // namespace
} // namespace brixelon::test
