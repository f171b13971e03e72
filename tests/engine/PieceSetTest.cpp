#include "Fixture.h"

#include "engine/PieceSet.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace brixelon::test {
namespace {

struct FirstPiece {
    const char* path;
    bool first;
};

void PrintTo(const FirstPiece& c, std::ostream* out) { *out << c.path; }

class IstErstesTeilTest : public ::testing::TestWithParam<FirstPiece> {};

TEST_P(IstErstesTeilTest, OnlyTheNameThatTheSplitGivesNumberZero)
{
    EXPECT_EQ(IstErstesTeil(GetParam().path), GetParam().first);
}

INSTANTIATE_TEST_SUITE_P(
    Names, IstErstesTeilTest,
    ::testing::Values(FirstPiece{"ARCHIV.000", true}, FirstPiece{"/daten/ARCHIV.000", true},
                      FirstPiece{"sub.d/BACKUP.TAR.000", true}, FirstPiece{"ARCHIV.001", false},
                      FirstPiece{"ARCHIV.0000", false}, FirstPiece{"ARCHIV.00", false},
                      FirstPiece{"ARCHIV000", false}, FirstPiece{"dir.000/ARCHIV", false},
                      FirstPiece{"ARCHIV.000.gz", false}));

TEST(GanzerSatz, GoesPastPiece999InNumberOrderAndIgnoresOtherNames)
{
    TempDir dir;
    std::vector<std::string> expected;
    for (int number = 0; number <= 1001; ++number) {
        dir.Write(Piece(number), "");
        expected.push_back(dir.Path(Piece(number)));
    }
    for (const char* other : {"ARCHIV.01003", "ARCHIV.1003x", "ARCHIV.99999999999", "ARCHIV.ZIP", "ARCHIVE.1004"})
        dir.Write(other, "");
    EXPECT_EQ(GanzerSatz(dir.Path("ARCHIV.000")), expected);
}

TEST(GanzerSatz, ALonePieceIsItsWholeSet)
{
    TempDir dir;
    dir.Write("ARCHIV.000", "");
    EXPECT_EQ(GanzerSatz(dir.Path("ARCHIV.000")), std::vector<std::string>{dir.Path("ARCHIV.000")});
}

TEST(GanzerSatz, NamesTheFirstMissingPiece)
{
    TempDir dir;
    for (const char* name : {"ARCHIV.000", "ARCHIV.001", "ARCHIV.004", "ARCHIV.1000"})
        dir.Write(name, "");
    try {
        GanzerSatz(dir.Path("ARCHIV.000"));
        FAIL() << "no error";
    } catch (const ETeilFehlt& error) {
        EXPECT_EQ(error.Path(), dir.Path("ARCHIV.002"));
        EXPECT_EQ(std::string(error.what()), "Teil " + dir.Path("ARCHIV.002") + " fehlt");
    }
}

TEST(GanzerSatz, ADirectoryThatIsGoneIsAnOpenError)
{
    TempDir dir;
    try {
        GanzerSatz(dir.Path("fehlt/ARCHIV.000"));
        FAIL() << "no error";
    } catch (const EFOpenError& error) {
        EXPECT_EQ(error.Path(), dir.Path("fehlt/"));
        EXPECT_EQ(error.Errno(), ENOENT);
    }
}

} // namespace
} // namespace brixelon::test
