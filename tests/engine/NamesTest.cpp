/*
 * Checks the functions that build and read piece names, as pure text: no file is created or opened
 * here. Erweiterung turns a source path and a number into a piece path, and PieceNumber turns such
 * a name back into its number, so the two must agree on one spelling per number. Verzeichnis gives
 * the directory part of a path, and Quellenschlange puts that part before the name chosen by an
 * index. Tables of rows drive the tests, and a last loop feeds Erweiterung's result to
 * PieceNumber.
 */
#include "engine/Join.h"
#include "engine/Split.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace brixelon {
namespace {

struct PieceName {
    const char* source;
    int number;
    const char* piece;
};

// googletest calls this by argument-dependent lookup to show a failing row; without it the struct
// would appear as raw bytes.
void PrintTo(const PieceName& c, std::ostream* out) { *out << c.source << ", " << c.number; }

class ErweiterungTest : public ::testing::TestWithParam<PieceName> {};

TEST_P(ErweiterungTest, ReplacesTheExtensionByTheNumber)
{
    EXPECT_EQ(Erweiterung(GetParam().source, GetParam().number), GetParam().piece);
}

// Numbers are padded to three digits and grow beyond that: 7 gives 007, 1000 gives 1000. Just the
// last extension goes, so BACKUP.TAR.GZ keeps .TAR. A dot in a directory name does not count:
// /da.ten/ARCHIV has no extension and gains .000 at its end. In .profil the whole name is
// extension, which leaves .001.
INSTANTIATE_TEST_SUITE_P(
    Names, ErweiterungTest,
    ::testing::Values(PieceName{"/daten/ARCHIV.ZIP", 0, "/daten/ARCHIV.000"},
                      PieceName{"/daten/ARCHIV.ZIP", 7, "/daten/ARCHIV.007"},
                      PieceName{"/daten/ARCHIV.ZIP", 9, "/daten/ARCHIV.009"},
                      PieceName{"/daten/ARCHIV.ZIP", 10, "/daten/ARCHIV.010"},
                      PieceName{"/daten/ARCHIV.ZIP", 42, "/daten/ARCHIV.042"},
                      PieceName{"/daten/ARCHIV.ZIP", 99, "/daten/ARCHIV.099"},
                      PieceName{"/daten/ARCHIV.ZIP", 100, "/daten/ARCHIV.100"},
                      PieceName{"/daten/ARCHIV.ZIP", 999, "/daten/ARCHIV.999"},
                      PieceName{"/daten/ARCHIV.ZIP", 1000, "/daten/ARCHIV.1000"},
                      PieceName{"/daten/ARCHIV.ZIP", 1528, "/daten/ARCHIV.1528"},
                      PieceName{"/daten/ARCHIV.ZIP", 12345, "/daten/ARCHIV.12345"},
                      PieceName{"/daten/BACKUP.TAR.GZ", 3, "/daten/BACKUP.TAR.003"},
                      PieceName{"/BRIEF.TXT", 12, "/BRIEF.012"},
                      PieceName{"/daten/.profil", 1, "/daten/.001"},
                      PieceName{"/daten/ARCHIV.", 2, "/daten/ARCHIV.002"},
                      PieceName{"/daten/ARCHIV", 5, "/daten/ARCHIV.005"},
                      PieceName{"/da.ten/ARCHIV", 0, "/da.ten/ARCHIV.000"},
                      PieceName{"/da.ten/ARCHIV.ZIP", 1, "/da.ten/ARCHIV.001"},
                      PieceName{"/a.b/c.d/ARCHIV", 4, "/a.b/c.d/ARCHIV.004"}));

TEST(Verzeichnis, IsThePathUpToItsLastSlash)
{
    // The slash stays in the result, so a file name can be appended directly. A path that already
    // ends in a slash comes back unchanged.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"/daten/ARCHIV.001", "/daten/"},
        {"/ARCHIV.000", "/"},
        {"/da.ten/sub/ARCHIV", "/da.ten/sub/"},
        {"/daten/", "/daten/"},
        {"/daten/sub/", "/daten/sub/"},
    };
    for (const auto& [path, directory] : cases)
        EXPECT_EQ(Verzeichnis(path), directory) << path;
}

TEST(Quellenschlange, IsTheDirectoryFollowedByTheNthNameOrNothing)
{
    // The index starts at 0, so 2 is the last valid one here; 3 and 100 lie past the end and give
    // the bare directory.
    const std::vector<std::string> three = {"ARCHIV.000", "ARCHIV.001", "ARCHIV.002"};
    struct Case {
        std::string path;
        std::vector<std::string> names;
        int n;
        std::string result;
    };
    // The file name in the path plays no part: ANDERES is not among its names, and index 1 still
    // gives a.txt, in the order of the list, unsorted.
    const std::vector<Case> cases = {
        {"/daten/ARCHIV.001", three, 0, "/daten/ARCHIV.000"},
        {"/daten/ARCHIV.001", three, 1, "/daten/ARCHIV.001"},
        {"/daten/ARCHIV.001", three, 2, "/daten/ARCHIV.002"},
        {"/daten/ARCHIV.001", three, 3, "/daten/"},
        {"/daten/ARCHIV.001", three, 100, "/daten/"},
        {"/ARCHIV.000", {"ARCHIV.000"}, 0, "/ARCHIV.000"},
        {"/da.ten/ANDERES", {"b.txt", "a.txt"}, 1, "/da.ten/a.txt"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Quellenschlange(c.path, c.n, c.names), c.result) << c.path << " " << c.n;
}

TEST(PieceNumber, ReadsOnlyTheNamesThatErweiterungWrites)
{
    struct Case {
        const char* name;
        // Includes the dot before the digits.
        const char* stem;
        bool ignoreCase;
        // Empty when the name is not a piece of this stem.
        std::optional<int> number;
    };
    // A number has exactly one accepted spelling: 7 is 007, so 7, 07 and 0007 are all refused, as
    // is 01000 beside 1000. Signs, trailing characters and a directory before the name are refused
    // too. 99999999999 has digits alone but does not fit an int, and must give no number instead
    // of a wrapped one.
    const std::vector<Case> cases = {
        {"ARCHIV.000", "ARCHIV.", false, 0},
        {"ARCHIV.042", "ARCHIV.", false, 42},
        {"ARCHIV.999", "ARCHIV.", false, 999},
        {"ARCHIV.1000", "ARCHIV.", false, 1000},
        {"ARCHIV.12345", "ARCHIV.", false, 12345},
        {"BACKUP.TAR.003", "BACKUP.TAR.", false, 3},
        {".001", ".", false, 1},
        {"ARCHIV.ZIP", "ARCHIV.", false, std::nullopt},
        {"ARCHIV.7", "ARCHIV.", false, std::nullopt},
        {"ARCHIV.07", "ARCHIV.", false, std::nullopt},
        {"ARCHIV.0007", "ARCHIV.", false, std::nullopt},
        {"ARCHIV.01000", "ARCHIV.", false, std::nullopt},
        {"ARCHIV.00a", "ARCHIV.", false, std::nullopt},
        {"ARCHIV.-01", "ARCHIV.", false, std::nullopt},
        {"ARCHIV.+01", "ARCHIV.", false, std::nullopt},
        {"ARCHIV.000 ", "ARCHIV.", false, std::nullopt},
        {"ARCHIV.99999999999", "ARCHIV.", false, std::nullopt},
        {"ARCHIVX.000", "ARCHIV.", false, std::nullopt},
        {"ARCHIV.000", "ARCHIVX.", false, std::nullopt},
        {"ARCHIV.000.gz", "ARCHIV.", false, std::nullopt},
        {"sub/ARCHIV.000", "ARCHIV.", false, std::nullopt},
        {"archiv.001", "ARCHIV.", false, std::nullopt},
        {"archiv.001", "ARCHIV.", true, 1},
        {"ArChIv.1001", "aRcHiV.", true, 1001},
        {"\xc3\x84RGER.002", "\xc3\xa4RGER.", true, std::nullopt}, // ASCII letters only
    };
    for (const Case& c : cases)
        EXPECT_EQ(PieceNumber(c.name, c.stem, c.ignoreCase), c.number) << c.name << " " << c.stem;
    // The round trip crosses both changes of width, 99 to 100 and 999 to 1000.
    for (const int number : {0, 1, 99, 100, 999, 1000, 1528, 123456})
        EXPECT_EQ(PieceNumber(Erweiterung("ARCHIV.ZIP", number), "ARCHIV.", false), number);
}

} // namespace
} // namespace brixelon
