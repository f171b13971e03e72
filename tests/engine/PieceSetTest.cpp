/*
 * Checks how a set of pieces is recognised, collected and judged before it is joined. IsFirstPiece
 * decides by name, WholeSetOf gathers the pieces that lie beside a first piece, and CheckSet takes
 * a list of entries and returns the ordered parts together with its findings. The tests lay out
 * real files in a temporary directory, mostly with a size but no data, and compare the findings in
 * order. The last test repeats the search on file systems that ignore case and also tries to join
 * onto a piece of the set.
 */
#include "Fixture.h"

#include "engine/Join.h"
#include "engine/Names.h"
#include "engine/PieceSet.h"
#include "engine/Texts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace brixelon {

// googletest looks for PrintTo in the namespace of the printed type, so this stands in brixelon
// and not in the test namespace below.
void PrintTo(const TFinding& finding, std::ostream* out) { *out << FindingText(finding); }

namespace test {
namespace {

struct FirstPiece {
    const char* path;
    bool first;
};

void PrintTo(const FirstPiece& c, std::ostream* out) { *out << c.path; }

class IsFirstPieceTest : public ::testing::TestWithParam<FirstPiece> {};

TEST_P(IsFirstPieceTest, OnlyTheNameThatTheSplitGivesNumberZero)
{
    EXPECT_EQ(IsFirstPiece(GetParam().path), GetParam().first);
}

// None of these files exist, so the answer comes from the name alone. Exactly three zeros must end
// the file name: 00 and 0000 fail, and so does dir.000/ARCHIV, where the digits belong to the
// directory.
INSTANTIATE_TEST_SUITE_P(
    Names, IsFirstPieceTest,
    ::testing::Values(FirstPiece{"ARCHIV.000", true}, FirstPiece{"/daten/ARCHIV.000", true},
                      FirstPiece{"sub.d/BACKUP.TAR.000", true}, FirstPiece{"ARCHIV.001", false},
                      FirstPiece{"ARCHIV.0000", false}, FirstPiece{"ARCHIV.00", false},
                      FirstPiece{"ARCHIV000", false}, FirstPiece{"dir.000/ARCHIV", false},
                      FirstPiece{"ARCHIV.000.gz", false}));

TEST(WholeSetOf, GoesPastPiece999InNumberOrderAndIgnoresOtherNames)
{
    TempDir dir;
    std::vector<std::string> expected;
    // Counting builds the expected order by number. Sorted as text, ARCHIV.1000 would come before
    // ARCHIV.101, so a plain sort of the names in WholeSetOf would fail here.
    for (int number = 0; number <= 1001; ++number) {
        dir.Write(Piece(number), "");
        expected.push_back(dir.Path(Piece(number)));
    }
    // Each of these is near to a piece name but must not join the set: a needless leading zero, a
    // trailing letter, a number too large for an int, no number, and another stem.
    for (const char* other : {"ARCHIV.01003", "ARCHIV.1003x", "ARCHIV.99999999999", "ARCHIV.ZIP", "ARCHIVE.1004"})
        dir.Write(other, "");
    EXPECT_EQ(WholeSetOf(dir.Path("ARCHIV.000")), expected);
}

TEST(WholeSetOf, ALonePieceIsItsWholeSet)
{
    TempDir dir;
    dir.Write("ARCHIV.000", "");
    EXPECT_EQ(WholeSetOf(dir.Path("ARCHIV.000")), std::vector<std::string>{dir.Path("ARCHIV.000")});
}

TEST(WholeSetOf, LeavesAMissingPieceToTheCheck)
{
    TempDir dir;
    // The search must not stop at the first gap: 004 and 1000 are still found although 002 and 003
    // are absent.
    for (const char* name : {"ARCHIV.000", "ARCHIV.001", "ARCHIV.004", "ARCHIV.1000"})
        dir.Write(name, "");
    const std::vector<std::string> set = WholeSetOf(dir.Path("ARCHIV.000"));
    EXPECT_EQ(set, (std::vector<std::string>{dir.Path("ARCHIV.000"), dir.Path("ARCHIV.001"), dir.Path("ARCHIV.004"),
                                              dir.Path("ARCHIV.1000")}));
    const std::vector<TFinding> findings = CheckSet(set).findings;
    // The pieces are empty, which gives findings of its own, so the gap is picked out by kind
    // instead of comparing the whole list.
    const auto gap = std::find_if(findings.begin(), findings.end(),
                                  [](const TFinding& finding) { return finding.kind == TFinding::Missing; });
    ASSERT_NE(gap, findings.end());
    EXPECT_EQ(gap->path, dir.Path("ARCHIV.002"));
    // One finding covers all gaps: its path is the first missing piece and more holds the others.
    // That is 1 for 003 and 995 for 005 to 999, so 996, and 997 with 002.
    ASSERT_EQ(gap->more.size(), 996u) << "003, and 005 to 999";
    EXPECT_EQ(gap->more.front(), dir.Path("ARCHIV.003"));
    EXPECT_EQ(gap->more.back(), dir.Path("ARCHIV.999"));
    // The sentence folds neighbouring numbers into ranges, and 004, which exists, splits them in
    // two.
    EXPECT_EQ(FindingText(*gap), "Teile " + dir.Path("ARCHIV.002") + " bis " + dir.Path("ARCHIV.003") + ", " +
                                     dir.Path("ARCHIV.005") + " bis " + dir.Path("ARCHIV.999") + " fehlen (997 Teile)");
}

TEST(WholeSetOf, ADirectoryThatIsGoneIsAnOpenError)
{
    TempDir dir;
    // Caught by hand because the path and errno are compared as well as the type.
    try {
        WholeSetOf(dir.Path("fehlt/ARCHIV.000"));
        FAIL() << "no error";
    } catch (const EFOpenError& error) {
        // The error names the directory that could not be read, with its closing slash, and not
        // the piece asked for.
        EXPECT_EQ(error.Path(), dir.Path("fehlt/"));
        EXPECT_EQ(error.Errno(), ENOENT);
    }
}


// A file of `size` bytes, all holes: the check looks at sizes, not at bytes.
void Sized(const std::string& path, std::int64_t size)
{
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // ASSERT_GE leaves only this function, which must return void for it; the failure is recorded
    // and the calling test runs on.
    ASSERT_GE(fd, 0) << path;
    EXPECT_EQ(ftruncate(fd, size), 0);
    close(fd);
}

// Runs in `directory` while it lives, so that entries and findings read as bare names.
class InDirectory {
public:
    // The old directory is stored in the initializer list, before the body changes it.
    explicit InDirectory(const std::string& directory) : before_(std::filesystem::current_path())
    {
        std::filesystem::current_path(directory);
    }
    // The working directory belongs to the whole process, so it has to be put back before another
    // test runs.
    ~InDirectory() { std::filesystem::current_path(before_); }

private:
    std::filesystem::path before_;
};

// Negative, so it cannot be confused with a real size, 0 included.
constexpr std::int64_t Link = -1; // a hard link to the file named before it

// One row: the files to create, the entries handed to CheckSet and what it must answer. Files
// missing from the entries are there to be noticed as neighbours or ignored.
struct SetCase {
    const char* name;
    std::vector<std::pair<std::string, std::int64_t>> files; // name and size
    std::vector<std::string> entries;
    // Whether the names form one set at all. It stays true with gaps, repeats or wrong sizes,
    // which are findings instead.
    bool isSet;
    std::vector<TFinding> findings;
};

// The findings by what they are; their sentences are checked in TextsTest.
TFinding Missing(const std::string& path, std::vector<std::string> more = {})
{
    // The first missing piece goes into path, any further ones into more.
    return {.kind = TFinding::Missing, .path = path, .more = std::move(more)};
}
TFinding Twice(const std::string& path) { return {.kind = TFinding::Twice, .path = path}; }
TFinding SameFile(const std::string& path, const std::string& other)
{
    // The path is the later piece and other the earlier one that leads to the same file.
    return {.kind = TFinding::SameFile, .path = path, .other = other};
}
// The size is what the file has, pieceSize what it was measured against: Full, unless the set
// itself shows another size.
TFinding WrongSize(const std::string& path, std::int64_t size, std::int64_t pieceSize = Full)
{
    return {.kind = TFinding::WrongSize, .path = path, .size = size, .pieceSize = pieceSize};
}
TFinding Empty(const std::string& path) { return {.kind = TFinding::Empty, .path = path}; }
TFinding Beside(const std::string& path) { return {.kind = TFinding::Beside, .path = path}; }

void PrintTo(const SetCase& c, std::ostream* out) { *out << c.name; }

class CheckSetTest : public ::testing::TestWithParam<SetCase> {};

TEST_P(CheckSetTest, FindsWhatKeepsTheEntriesFromBeingAWholeSet)
{
    const SetCase& c = GetParam();
    TempDir dir;
    // Declared after dir and so destroyed before it: the process has left the directory by the
    // time dir goes.
    const InDirectory here(dir.Dir());
    std::string before;
    for (const auto& [name, size] : c.files) {
        if (size == Link)
            ASSERT_EQ(link(before.c_str(), name.c_str()), 0);
        else
            Sized(name, size);
        // Set after a link as well, so several links in a row would all lead to the same file.
        before = name;
    }
    const TSetCheck checked = CheckSet(c.entries);
    EXPECT_EQ(checked.isSet, c.isSet);
    // Compares the order too: findings come by piece number, whatever the order of the entries.
    EXPECT_EQ(checked.findings, c.findings);
}

// The last piece may be shorter than the others, but not longer, nor empty unless it is the only
// one. The expected size needs two pieces before the last to agree: with 000, 001 and 003 at
// 1048576 bytes, 002 at 1000000 is the wrong one. In a set of two just one piece comes before the
// last, so Full is expected and 1048576 is reported. Where the names form no set, the files are
// not looked at: FEHLT.000 does not exist and still gives no error.
INSTANTIATE_TEST_SUITE_P(
    Sets, CheckSetTest,
    ::testing::Values(
        SetCase{"Whole", {{"ARCHIV.000", Full}, {"ARCHIV.001", Full}, {"ARCHIV.002", 10}, {"ARCHIV.ZIP", 5}},
                {"ARCHIV.000", "ARCHIV.001", "ARCHIV.002"}, true, {}},
        SetCase{"ExactlyFull", {{"ARCHIV.000", Full}, {"ARCHIV.001", Full}}, {"ARCHIV.000", "ARCHIV.001"}, true, {}},
        SetCase{"TheEmptyPieceOfAnEmptySource", {{"ARCHIV.000", 0}}, {"ARCHIV.000"}, true, {}},
        SetCase{"AGap", {{"ARCHIV.000", Full}, {"ARCHIV.002", 10}}, {"ARCHIV.000", "ARCHIV.002"}, true,
                {Missing("ARCHIV.001")}},
        SetCase{"EveryGapInOneFinding", {{"ARCHIV.000", Full}, {"ARCHIV.003", 10}}, {"ARCHIV.000", "ARCHIV.003"}, true,
                {Missing("ARCHIV.001", {"ARCHIV.002"})}},
        SetCase{"AGapAtTheStart", {{"ARCHIV.001", Full}, {"ARCHIV.002", 10}}, {"ARCHIV.001", "ARCHIV.002"}, true,
                {Missing("ARCHIV.000")}},
        SetCase{"APieceLeftOutOfTheMiddle", {{"ARCHIV.000", Full}, {"ARCHIV.001", Full}, {"ARCHIV.002", 10}},
                {"ARCHIV.000", "ARCHIV.002"}, true, {Missing("ARCHIV.001")}},
        SetCase{"APieceGivenTwice", {{"ARCHIV.000", Full}, {"ARCHIV.001", 10}},
                {"ARCHIV.000", "ARCHIV.000", "ARCHIV.000", "ARCHIV.001"}, true,
                {Twice("ARCHIV.000")}},
        SetCase{"TheSameFileUnderTwoNumbers", {{"ARCHIV.000", Full}, {"ARCHIV.001", Link}, {"ARCHIV.002", 10}},
                {"ARCHIV.000", "ARCHIV.001", "ARCHIV.002"}, true,
                {SameFile("ARCHIV.001", "ARCHIV.000")}},
        SetCase{"AShortPiece", {{"ARCHIV.000", Full}, {"ARCHIV.001", 1'000'000}, {"ARCHIV.002", 10}},
                {"ARCHIV.000", "ARCHIV.001", "ARCHIV.002"}, true,
                {WrongSize("ARCHIV.001", 1'000'000)}},
        SetCase{"ALongPiece", {{"ARCHIV.000", Full + 1}, {"ARCHIV.001", 10}}, {"ARCHIV.000", "ARCHIV.001"}, true,
                {WrongSize("ARCHIV.000", Full + 1)}},
        SetCase{"APieceOneByteShort", {{"ARCHIV.000", Full - 1}, {"ARCHIV.001", 10}}, {"ARCHIV.000", "ARCHIV.001"},
                true, {WrongSize("ARCHIV.000", Full - 1)}},
        // Cut with another size: the size most of the pieces but the last share, where two do.
        SetCase{"OfAnotherSizeThatMostShare",
                {{"ARCHIV.000", 1 << 20}, {"ARCHIV.001", 1 << 20}, {"ARCHIV.002", 1 << 20}, {"ARCHIV.003", 5}},
                {"ARCHIV.000", "ARCHIV.001", "ARCHIV.002", "ARCHIV.003"}, true, {}},
        SetCase{"OfAnotherSizeWithAShortMiddlePiece",
                {{"ARCHIV.000", 1 << 20}, {"ARCHIV.001", 1 << 20}, {"ARCHIV.002", 1'000'000}, {"ARCHIV.003", 1 << 20},
                 {"ARCHIV.004", 5}},
                {"ARCHIV.000", "ARCHIV.001", "ARCHIV.002", "ARCHIV.003", "ARCHIV.004"}, true,
                {WrongSize("ARCHIV.002", 1'000'000, 1 << 20)}},
        SetCase{"OfAnotherSizeWithALastPieceLongerThanTheOthers",
                {{"ARCHIV.000", 1 << 20}, {"ARCHIV.001", 1 << 20}, {"ARCHIV.002", (1 << 20) + 1}},
                {"ARCHIV.000", "ARCHIV.001", "ARCHIV.002"}, true, {WrongSize("ARCHIV.002", (1 << 20) + 1, 1 << 20)}},
        SetCase{"OfTwoPiecesOfAnotherSizeWithoutAList", {{"ARCHIV.000", 1 << 20}, {"ARCHIV.001", 5}},
                {"ARCHIV.000", "ARCHIV.001"}, true, {WrongSize("ARCHIV.000", 1 << 20)}},
        SetCase{"AMiddlePieceOneByteShort", {{"ARCHIV.000", Full}, {"ARCHIV.001", Full - 1}, {"ARCHIV.002", 10}},
                {"ARCHIV.000", "ARCHIV.001", "ARCHIV.002"}, true, {WrongSize("ARCHIV.001", Full - 1)}},
        SetCase{"AMiddlePieceOneByteLong", {{"ARCHIV.000", Full}, {"ARCHIV.001", Full + 1}, {"ARCHIV.002", 10}},
                {"ARCHIV.000", "ARCHIV.001", "ARCHIV.002"}, true, {WrongSize("ARCHIV.001", Full + 1)}},
        SetCase{"ALastPieceLongerThanAnyPiece", {{"ARCHIV.000", Full}, {"ARCHIV.001", Full + 1}},
                {"ARCHIV.000", "ARCHIV.001"}, true,
                {WrongSize("ARCHIV.001", Full + 1)}},
        SetCase{"AnEmptyLastPiece", {{"ARCHIV.000", Full}, {"ARCHIV.001", 0}}, {"ARCHIV.000", "ARCHIV.001"}, true,
                {Empty("ARCHIV.001")}},
        // A 14 MB source split, then a 4 MB one of the same name: the older set's pieces stay.
        SetCase{"StaleNeighbours",
                {{"ARCHIV.000", Full}, {"ARCHIV.001", Full}, {"ARCHIV.002", 500}, {"ARCHIV.003", Full},
                 {"ARCHIV.1000", 10}},
                {"ARCHIV.000", "ARCHIV.001", "ARCHIV.002"}, true,
                {Beside("ARCHIV.003"), Beside("ARCHIV.1000")}},
        SetCase{"AllInNumberOrder",
                {{"ARCHIV.000", 1}, {"ARCHIV.002", Full}, {"ARCHIV.003", 0}, {"ARCHIV.004", 3}},
                {"ARCHIV.003", "ARCHIV.002", "ARCHIV.000", "ARCHIV.002"}, true,
                {WrongSize("ARCHIV.000", 1), Missing("ARCHIV.001"), Twice("ARCHIV.002"), Empty("ARCHIV.003"),
                 Beside("ARCHIV.004")}},
        SetCase{"OtherNamesBesideAreNoPieces",
                {{"ARCHIV.000", 10}, {"ARCHIV.0001", 1}, {"ARCHIV.7", 1}, {"ARCHIV.001x", 1}, {"ARCHIVE.001", 1},
                 {"archiv.001", 1}},
                {"ARCHIV.000"}, true, {}},
        SetCase{"NoSetPlainFiles", {{"EINS.TXT", 4}, {"ZWEI.TXT", 4}}, {"ZWEI.TXT", "EINS.TXT"}, false, {}},
        SetCase{"NoSetNotEvenLookedAt", {}, {"FEHLT.000", "FEHLT.001", "WEG.TXT"}, false, {}},
        SetCase{"NoSetTwoStems", {{"A.000", Full}, {"B.001", 1}}, {"A.000", "B.001"}, false, {}},
        SetCase{"NoSetOtherDigits", {{"ARCHIV.0", Full}, {"ARCHIV.0001", 1}}, {"ARCHIV.0", "ARCHIV.0001"}, false, {}},
        SetCase{"NoSetOtherCaseWhereCaseCounts", {{"ARCHIV.000", Full}, {"archiv.001", 1}},
                {"ARCHIV.000", "archiv.001"}, false, {}},
        SetCase{"NoSetAcrossDirectories", {{"ARCHIV.000", Full}, {"ARCHIV.001", 1}},
                {"ARCHIV.000", "./ARCHIV.001"}, false, {}}));

TEST(CheckSet, GivesThePiecesInNumberOrderWithTheirSizes)
{
    TempDir dir;
    Sized(dir.Path("ARCHIV.000"), Full);
    Sized(dir.Path("ARCHIV.001"), 7);
    // The entries are given in reverse, so the order of the parts has to come from their numbers.
    const TSetCheck checked = CheckSet({dir.Path("ARCHIV.001"), dir.Path("ARCHIV.000")});
    EXPECT_EQ(checked.parts, (std::vector<TPart>{{dir.Path("ARCHIV.000"), 0, Full}, {dir.Path("ARCHIV.001"), 1, 7}}));
    EXPECT_TRUE(checked.findings.empty());
}

// What the join would fail at, the check fails at first: nothing is asked about a set that
// cannot be joined anyway.
TEST(CheckSet, APieceThatCannotBeOpenedIsTheJoinsError)
{
    TempDir dir;
    Sized(dir.Path("ARCHIV.000"), Full);
    ASSERT_EQ(mkdir(dir.Path("ARCHIV.001").c_str(), 0755), 0);
    // Nothing ever writes to this fifo, so a check that opened it for reading in the usual
    // blocking way would hang here.
    ASSERT_EQ(mkfifo(dir.Path("ARCHIV.002").c_str(), 0644), 0);
    struct Row {
        const char* entry;
        int error;
        TCause cause;
    };
    // 003 is never created. The fifo carries errno 0 because no system call failed: it is refused
    // for what it is, and the cause alone tells that.
    for (const Row row : {Row{"ARCHIV.003", ENOENT, TCause::System}, Row{"ARCHIV.001", EISDIR, TCause::System},
                          Row{"ARCHIV.002", 0, TCause::NotAFile}}) {
        SCOPED_TRACE(row.entry);
        // The first entry is sound and both names fit one set, so the error can come only from the
        // second. It is thrown even where a gap, such as 001 before 002, would otherwise be a
        // finding.
        const Failure error = FailureOf<EFOpenError>([&] { CheckSet({dir.Path("ARCHIV.000"), dir.Path(row.entry)}); });
        EXPECT_EQ(error.path, dir.Path(row.entry));
        EXPECT_EQ(error.error, row.error);
        EXPECT_EQ(error.cause, row.cause);
    }
}

// On FAT and exFAT a name leads to its file in any case, and a driver in user space may give
// each case an inode of its own: the set is found, and refused as a target, by its names.
class CaseBlind : public ::testing::TestWithParam<CaseBlindDisk::Kind> {};

TEST_P(CaseBlind, TheSetIsFoundWhateverTheCaseAndACaseVariantIsNoTarget)
{
    CaseBlindDisk disk(GetParam());
    // Mounting depends on the machine and its rights, so a failure to mount skips the test.
    if (!disk.Mounted())
        GTEST_SKIP() << "no such file system can be mounted here";
    TempDir& dir = disk.Files();
    const std::string pieces[] = {dir.WriteRandom("archiv.000", Full), dir.WriteRandom("archiv.001", Full),
                                  dir.WriteRandom("archiv.002", 10)};
    // Read back from the directory, because the file system decides in which case it lists a name.
    std::vector<std::string> listed;
    for (const std::string& name : dir.List())
        listed.push_back(dir.Path(name));
    // Guards the indexes 0 to 2 used below.
    ASSERT_EQ(listed.size(), 3u);

    // Asked for in capitals, the set comes back with the names the directory lists.
    EXPECT_EQ(WholeSetOf(dir.Path("ARCHIV.000")), listed);
    // Two entries in different cases still count as one stem here, while CheckSetTest expects
    // ARCHIV.000 and archiv.001 to form no set where case counts. The piece left out is reported
    // under its listed name.
    const TSetCheck chosen = CheckSet({dir.Path("ARCHIV.000"), dir.Path("Archiv.001")});
    EXPECT_TRUE(chosen.isSet);
    EXPECT_EQ(chosen.findings, (std::vector<TFinding>{{.kind = TFinding::Beside, .path = listed[2]}}));
    // The same piece in two spellings is a repeat, not two files, and the finding carries the
    // later spelling.
    EXPECT_EQ(CheckSet({listed[0], dir.Path("ARCHIV.000"), listed[1], listed[2]}).findings,
              (std::vector<TFinding>{{.kind = TFinding::Twice, .path = dir.Path("ARCHIV.000")}}));

    for (const char* target : {"ARCHIV.000", "Archiv.002"}) {
        SCOPED_TRACE(target);
        // The target would open an existing piece under another spelling, and creating it would
        // destroy input that the join has yet to read.
        const Failure error = FailureOf<EFCreateError>([&] { JoinFiles(listed, dir.Path(target), {}); });
        EXPECT_EQ(error.cause, TCause::TargetIsEntry);
        // The refusal must come before anything is written, so the bytes of the first and last
        // piece are compared with what was put there.
        EXPECT_TRUE(SameBytes(ReadFile(listed[0]), pieces[0]));
        EXPECT_TRUE(SameBytes(ReadFile(listed[2]), pieces[2]));
    }
    // The refused joins leave no extra file behind either.
    EXPECT_EQ(dir.List().size(), 3u);
}

INSTANTIATE_TEST_SUITE_P(FileSystems, CaseBlind, ::testing::Values(CaseBlindDisk::Fat, CaseBlindDisk::ExFat),
                         CaseBlindDisk::Name);

} // namespace
} // namespace test
} // namespace brixelon
