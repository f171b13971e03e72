/*
 * Checks the size option of the split on two levels: PieceSizeOf by itself on single texts, and
 * the whole program through RunProgram in a fresh temporary directory. The expected pieces are cut
 * by PiecesAt in the test itself, and the complete directory is compared with them, so a leftover
 * file fails a test as much as a wrong piece does. Expected messages are in German, the language
 * RunProgram sets by default. The last tests carry the pieces on into join and check.
 */
#include "Fixture.h"
#include "Program.h"
#include "Sentences.h"
#include "cli/PieceSizes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace brixelon::test {
namespace {

// One text and the size it stands for, or nullopt where the text has to be refused.
struct SizeText {
    const char* text;
    std::optional<std::int64_t> bytes;
};

// GoogleTest finds this by the argument's namespace and shows the text in its reports instead of
// the raw bytes of the struct.
void PrintTo(const SizeText& c, std::ostream* out) { *out << c.text; }

class PieceSizeText : public ::testing::TestWithParam<SizeText> {};

TEST_P(PieceSizeText, IsReadAsGnuSplitReadsIt)
{
    EXPECT_EQ(PieceSizeOf(GetParam().text), GetParam().bytes);
}

// A bare letter or KiB-style ending multiplies by powers of 1024, a KB-style ending by powers of
// 1000: 10K is 10,240 and 10KB is 10,000. The names count only in lower case, so "dvd" is read and
// "DVD" refused. The last number still fits into 64 bits by itself, but not after the
// multiplication by 1024, and must be refused rather than wrap round. Values from 2 GiB up are
// shifted as int64_t because they would overflow an int.
INSTANTIATE_TEST_SUITE_P(
    Sizes, PieceSizeText,
    ::testing::Values(SizeText{"1", 1}, SizeText{"1405068", 1'405'068}, SizeText{"10K", 10'240},
                      SizeText{"10KiB", 10'240}, SizeText{"10KB", 10'000}, SizeText{"3M", 3 << 20},
                      SizeText{"3MiB", 3 << 20}, SizeText{"3MB", 3'000'000}, SizeText{"2G", std::int64_t{2} << 30},
                      SizeText{"2GB", 2'000'000'000}, SizeText{"1T", std::int64_t{1} << 40},
                      SizeText{"1TB", 1'000'000'000'000}, SizeText{"floppy", 1'405'068},
                      SizeText{"cd650", std::int64_t{650} << 20}, SizeText{"cd700", std::int64_t{700} << 20},
                      SizeText{"dvd", 4'700'000'000}, SizeText{"fat32", (std::int64_t{4} << 30) - 1},
                      SizeText{"0", std::nullopt}, SizeText{"-5", std::nullopt}, SizeText{"", std::nullopt},
                      SizeText{"1x", std::nullopt}, SizeText{"K", std::nullopt}, SizeText{"1.5M", std::nullopt},
                      SizeText{" 1", std::nullopt}, SizeText{"1 K", std::nullopt}, SizeText{"DVD", std::nullopt},
                      SizeText{"9223372036854775807K", std::nullopt}));

// The pieces of `contents` at `size` bytes each, named as the split names them.
Files PiecesAt(const std::string& folder, const std::string& stem, const std::string& contents, std::size_t size)
{
    // `size` must be above 0, or the loop never moves on. Empty contents give one empty piece.
    // Numbers have at least three digits and grow beyond that: 5000 bytes at size 1 run from 000
    // to 4999.
    Files pieces;
    char number[16];
    int n = 0;
    for (std::size_t at = 0; at == 0 || at < contents.size(); at += size) {
        std::snprintf(number, sizeof number, "%03d", n++);
        pieces[folder + stem + number] = contents.substr(at, size);
    }
    return pieces;
}

// `arguments` holds just the words that give the size, and `pieceSize` the number of bytes they
// must come to.
struct Sized {
    const char* name;
    std::vector<std::string> arguments;
    std::size_t pieceSize;
};

void PrintTo(const Sized& c, std::ostream* out) { *out << c.name; }

class SplitSize : public ::testing::TestWithParam<Sized> {};

TEST_P(SplitSize, CutsPiecesOfThatSize)
{
    const Sized& c = GetParam();
    TempDir dir;
    // 5000 bytes reach several edges: size 1024 leaves a last piece of 904 bytes, 1000 divides
    // evenly into five pieces with no empty sixth, 700 gives eight with 100 bytes in the last, and
    // the sizes above 5000 give a single piece.
    const std::string contents = Random(5000);
    Lay(dir, {{"DATEN.BIN", contents}});
    std::vector<std::string> arguments{"split"};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    arguments.push_back("DATEN.BIN");
    const Outcome outcome = RunProgram(dir.Dir(), arguments);
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    const Files pieces = PiecesAt("", "DATEN.", contents, c.pieceSize);
    // Read lists hidden files too, so this also shows that no working files stay behind and that
    // the source is unchanged.
    EXPECT_TRUE(SameFiles(Read(dir.Dir()), pieces + Listed(pieces) + Files{{"DATEN.BIN", contents}}));
}

INSTANTIATE_TEST_SUITE_P(
    Forms, SplitSize,
    ::testing::Values(Sized{"ShortOptionAndWord", {"-b", "1K"}, 1024}, Sized{"ShortOptionJoined", {"-b1KB"}, 1000},
                      Sized{"LongOptionAndWord", {"--size", "1KiB"}, 1024},
                      Sized{"LongOptionWithEquals", {"--size=700"}, 700}, Sized{"OneByte", {"-b", "1"}, 1},
                      Sized{"LargerThanTheFile", {"--size", "1M"}, 1 << 20},
                      Sized{"NamedFloppy", {"--size", "floppy"}, 1'405'068},
                      Sized{"NamedCd", {"--size", "cd700"}, std::size_t{700} << 20},
                      Sized{"NamedDvd", {"--size", "dvd"}, 4'700'000'000},
                      Sized{"NamedFat32", {"--size", "fat32"}, (std::size_t{4} << 30) - 1}));

// `err` is the whole of standard error, compared exactly, not a part to be found in it.
struct Refused {
    const char* name;
    std::vector<std::string> arguments;
    int status;
    std::string err;
};

void PrintTo(const Refused& c, std::ostream* out) { *out << c.name; }

class SplitRefused : public ::testing::TestWithParam<Refused> {};

const std::string Hint = "„brixelon --help“ zeigt die Bedienung.\n";
// The explanation is passed as part of the sentence, and Line adds the program's name in front and
// the full stop and line end behind. Hint then follows as a line of its own, without that prefix.
std::string BadSize(const std::string& size)
{
    return Line("ungültige GRÖSSE „" + size + "“: eine ganze Zahl über 0, auch mit K, M, G, T (mal 1024) oder KB, MB, "
                "GB, TB (mal 1000), oder floppy, cd650, cd700, dvd, fat32") +
           Hint;
}

TEST_P(SplitRefused, SaysWhyAndMakesNothing)
{
    const Refused& c = GetParam();
    TempDir dir;
    // NOTIZ.TXT is there for the case that names a regular file as the directory. The same map
    // serves as the expected state afterwards.
    const Files before{{"DATEN.BIN", "daten"}, {"NOTIZ.TXT", "kein Verzeichnis"}};
    Lay(dir, before);
    const Outcome outcome = RunProgram(dir.Dir(), c.arguments);
    EXPECT_EQ(outcome.status, c.status);
    EXPECT_EQ(outcome.err, c.err);
    EXPECT_TRUE(SameFiles(Read(dir.Dir()), before));
}

// Mistakes in the command line end with status 2 and the hint; a directory that cannot be opened
// ends with status 1 and the reason alone. In SizeWithoutValue the option stands last, since a
// word after it would be taken as its value.
INSTANTIATE_TEST_SUITE_P(
    Usage, SplitRefused,
    ::testing::Values(
        Refused{"SizeZero", {"split", "-b", "0", "DATEN.BIN"}, 2, BadSize("0")},
        Refused{"SizeNegative", {"split", "--size=-3", "DATEN.BIN"}, 2, BadSize("-3")},
        Refused{"SizeUnreadable", {"split", "--size", "zwei", "DATEN.BIN"}, 2, BadSize("zwei")},
        Refused{"SizeWithoutValue", {"split", "DATEN.BIN", "--size"}, 2, Line("--size braucht eine GRÖSSE") + Hint},
        Refused{"SizeTwice", {"split", "-b", "1", "-b", "2", "DATEN.BIN"}, 2,
                Line("--size ist mehr als einmal angegeben") + Hint},
        Refused{"SizeForAJoin", {"join", "-o", "ZIEL", "-b", "1", "DATEN.BIN"}, 2,
                Line("unbekannte Option „-b“") + Hint},
        Refused{"DirectoryMissing", {"split", "-C", "fehlt", "DATEN.BIN"}, 1,
                Line("Verzeichnis fehlt kann nicht geöffnet werden", said::NotFound)},
        Refused{"DirectoryThatIsAFile", {"split", "--directory=NOTIZ.TXT", "DATEN.BIN"}, 1,
                Line("Verzeichnis NOTIZ.TXT kann nicht geöffnet werden", "Ist kein Verzeichnis")}));

// The pieces, their hidden work and their list go into the directory chosen, the source's
// stays as it was; the join takes them from there.
TEST(SplitIntoADirectory, PutsThePiecesAndTheirListThereAndJoinsFromThere)
{
    TempDir dir;
    // Three full pieces and a fourth of 5 bytes.
    const std::string contents = Random(3 * Full + 5);
    Lay(dir, {{"DATEN.BIN", contents}, {"stick/", ""}});
    const Outcome split = RunProgram(dir.Dir(), {"split", "-C", "stick", "DATEN.BIN"});
    EXPECT_EQ(split.status, 0) << split.err;
    const Files pieces = PiecesAt("stick/", "DATEN.", contents, Full);
    EXPECT_TRUE(SameFiles(Read(dir.Dir()), Files{{"DATEN.BIN", contents}, {"stick/", ""}} + pieces + Listed(pieces)));
    // Only the first piece is named, and the join has to find the others beside it in stick, while
    // its target goes into the working directory.
    const Outcome joined = RunProgram(dir.Dir(), {"join", "-o", "WIEDER.BIN", "stick/DATEN.000"});
    EXPECT_EQ(joined.status, 0) << joined.err;
    EXPECT_TRUE(SameBytes(ReadFile(dir.Path("WIEDER.BIN")), contents));
}

// A set of another size is whole by its list, or by the size most of its pieces share; two
// pieces of another size without a list are a finding that --force overrides.
TEST(SetOfAnotherSize, IsWholeByItsListOrByItsPiecesAndElseAFinding)
{
    TempDir dir;
    // At 1 MiB this makes two pieces, 1,048,576 and 451,424 bytes, the sizes that the check prints
    // below.
    const std::string contents = Random(1'500'000);
    Lay(dir, {{"DATEN.BIN", contents}});
    ASSERT_EQ(RunProgram(dir.Dir(), {"split", "-b", "1M", "DATEN.BIN"}).status, 0);
    const Outcome listed = RunProgram(dir.Dir(), {"check", "DATEN.000"});
    EXPECT_EQ(listed.status, 0) << listed.out;
    EXPECT_EQ(listed.out, "DATEN.000  1.048.576 Bytes  in Ordnung\nDATEN.001    451.424 Bytes  in Ordnung\nvollständig\n");

    // With the list gone only the sizes of the pieces are left to go by, and two different ones
    // have no majority.
    std::remove(dir.Path("SHA256SUMS").c_str());
    const Outcome unlisted = RunProgram(dir.Dir(), {"join", "-o", "WIEDER.BIN", "DATEN.000"});
    EXPECT_EQ(unlisted.status, 1);
    EXPECT_EQ(unlisted.err, Line(said::PieceSized("DATEN.000", "1.048.576 Bytes")));
    EXPECT_EQ(RunProgram(dir.Dir(), {"join", "--force", "-o", "WIEDER.BIN", "DATEN.000"}).status, 0);
    EXPECT_TRUE(SameBytes(ReadFile(dir.Path("WIEDER.BIN")), contents));

    // Gives three pieces of 1 MiB and one of 7 bytes, and --no-sums keeps a new list from settling
    // the matter. Once DATEN.001 is cut to 1,000,000 bytes, DATEN.000 and DATEN.002 still share a
    // size, so the check can name the odd one in the middle.
    const std::string longer = Random(3 * (1 << 20) + 7);
    dir.Write("DATEN.BIN", longer);
    ASSERT_EQ(RunProgram(dir.Dir(), {"split", "--no-sums", "--size", "1M", "DATEN.BIN"}).status, 0);
    dir.Write("DATEN.001", Random(1'000'000));
    const Outcome shortMiddle = RunProgram(dir.Dir(), {"check", "DATEN.000"});
    EXPECT_EQ(shortMiddle.status, 1);
    // Looks for the sentence anywhere in the output, because the check prints more than this line.
    EXPECT_NE(shortMiddle.out.find("Teil DATEN.001 hat 1.000.000 Bytes, die übrigen Teile 1.048.576 Bytes.\n"),
              std::string::npos)
        << shortMiddle.out;
}

} // namespace
} // namespace brixelon::test
