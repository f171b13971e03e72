#include "Fixture.h"
#include "Program.h"
#include "Sentences.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace brixelon::test {
namespace {

// A source of three full pieces and a short one, split by the program itself.
const std::string& Source()
{
    static const std::string contents = Random(3 * Full + 4321);
    return contents;
}

std::string Damaged(const std::string& piece)
{
    return "brixelon: Teil " + piece + " ist beschädigt: seine Prüfsumme stimmt nicht mit SHA256SUMS überein.\n";
}

std::string Changed(std::string bytes, std::size_t at)
{
    bytes[at] = static_cast<char>(bytes[at] ^ 0x55);
    return bytes;
}

// How a set that the program split is found when it comes back.
struct Damage {
    const char* name;
    std::function<void(TempDir&)> make;
    std::vector<std::string> damaged;      // the pieces a join names
    std::string checkTable;                // what check lists of the pieces
};

void PrintTo(const Damage& c, std::ostream* out) { *out << c.name; }

class DamagedSet : public ::testing::TestWithParam<Damage> {
protected:
    void SetUp() override
    {
        Lay(dir, {{"ARCHIV.ZIP", Source()}, {"ZIEL.ZIP", "alt"}});
        ASSERT_EQ(RunProgram(dir.Dir(), {"split", "ARCHIV.ZIP"}).status, 0);
        GetParam().make(dir);
    }
    TempDir dir;
};

// A changed byte, with every size as it was: the join fails naming each damaged piece and
// leaves the target as it was, check says which, and --force joins all the same, telling.
TEST_P(DamagedSet, IsRefusedByTheJoinNamedByTheCheckAndJoinedOnlyByForce)
{
    const Damage& c = GetParam();
    std::string messages;
    for (const std::string& piece : c.damaged)
        messages += Damaged(piece);
    const Files before = Read(dir.Dir());

    const Outcome joined = RunProgram(dir.Dir(), {"join", "-o", "ZIEL.ZIP", "ARCHIV.000"});
    EXPECT_EQ(joined.status, 1);
    EXPECT_EQ(joined.err, messages);
    EXPECT_TRUE(SameFiles(Read(dir.Dir()), before)) << "the target as it was, nothing beside";

    const Outcome checked = RunProgram(dir.Dir(), {"check", "ARCHIV.000"});
    EXPECT_EQ(checked.status, 1);
    EXPECT_EQ(checked.out, c.checkTable);
    EXPECT_EQ(checked.err, "");

    const Outcome forced = RunProgram(dir.Dir(), {"join", "--force", "-o", "ZIEL.ZIP", "ARCHIV.000"});
    EXPECT_EQ(forced.status, 0);
    EXPECT_EQ(forced.err, messages);
    std::string pieces;
    for (const char* piece : {"ARCHIV.000", "ARCHIV.001", "ARCHIV.002", "ARCHIV.003"})
        pieces += ReadFile(dir.Path(piece));
    EXPECT_TRUE(SameBytes(ReadFile(dir.Path("ZIEL.ZIP")), pieces));
}

const std::string Sound = "  in Ordnung\n";
const std::string Broken = "  beschädigt\n";

INSTANTIATE_TEST_SUITE_P(
    Bytes, DamagedSet,
    ::testing::Values(
        Damage{"TheFirstPiece",
               [](TempDir& dir) { dir.Write("ARCHIV.000", Changed(ReadFile(dir.Path("ARCHIV.000")), 0)); },
               {"ARCHIV.000"},
               "ARCHIV.000  1.405.068 Bytes" + Broken + "ARCHIV.001  1.405.068 Bytes" + Sound +
                   "ARCHIV.002  1.405.068 Bytes" + Sound + "ARCHIV.003      4.321 Bytes" + Sound},
        Damage{"AMiddlePieceAndTheLast",
               [](TempDir& dir) {
                   dir.Write("ARCHIV.001", Changed(ReadFile(dir.Path("ARCHIV.001")), Full / 2));
                   dir.Write("ARCHIV.003", Changed(ReadFile(dir.Path("ARCHIV.003")), 4320));
               },
               {"ARCHIV.001", "ARCHIV.003"},
               "ARCHIV.000  1.405.068 Bytes" + Sound + "ARCHIV.001  1.405.068 Bytes" + Broken +
                   "ARCHIV.002  1.405.068 Bytes" + Sound + "ARCHIV.003      4.321 Bytes" + Broken},
        Damage{"AListOfAnotherSet",
               [](TempDir& dir) {
                   TempDir other;
                   Lay(other, {{"ARCHIV.ZIP", Random(3 * Full + 4321)}});
                   ASSERT_EQ(RunProgram(other.Dir(), {"split", "ARCHIV.ZIP"}).status, 0);
                   dir.Write("SHA256SUMS", ReadFile(other.Path("SHA256SUMS")));
               },
               {"ARCHIV.000", "ARCHIV.001", "ARCHIV.002", "ARCHIV.003"},
               "ARCHIV.000  1.405.068 Bytes" + Broken + "ARCHIV.001  1.405.068 Bytes" + Broken +
                   "ARCHIV.002  1.405.068 Bytes" + Broken + "ARCHIV.003      4.321 Bytes" + Broken}));

// What a split leaves beside the pieces is what sha256sum -c checks, and what check confirms.
TEST(ChecksumList, IsReadByTheStandardToolAndConfirmedByTheCheck)
{
    TempDir dir;
    Lay(dir, {{"ARCHIV.ZIP", Source()}, {"a\\b.ZIP", "backslash"}});
    ASSERT_EQ(RunProgram(dir.Dir(), {"split", "ARCHIV.ZIP", "a\\b.ZIP"}).status, 0);
    const Outcome standard = RunCommand(dir.Dir(), {"sha256sum", "-c", "SHA256SUMS"});
    EXPECT_EQ(standard.status, 0) << standard.out << standard.err;
    EXPECT_EQ(standard.out, "ARCHIV.000: OK\nARCHIV.001: OK\nARCHIV.002: OK\nARCHIV.003: OK\na\\b.000: OK\n");
    EXPECT_NE(ReadFile(dir.Path("SHA256SUMS")).find("\n\\"), std::string::npos) << "the name with a backslash escaped";
    const Outcome checked = RunProgram(dir.Dir(), {"check", "ARCHIV.000"});
    EXPECT_EQ(checked.status, 0);
    EXPECT_EQ(checked.out, "ARCHIV.000  1.405.068 Bytes" + Sound + "ARCHIV.001  1.405.068 Bytes" + Sound +
                               "ARCHIV.002  1.405.068 Bytes" + Sound + "ARCHIV.003      4.321 Bytes" + Sound +
                               "vollständig\n");
    EXPECT_EQ(RunProgram(dir.Dir(), {"check", "a\\b.000"}).status, 0) << "the escaped line found";
}

// A list as people write it by hand, or as sha256sum -b does: CRLF ends and the binary mark.
TEST(ChecksumList, InSha256sumsOtherFormsIsReadAsTheToolReadsIt)
{
    TempDir dir;
    Lay(dir, {{"ARCHIV.ZIP", Source()}});
    ASSERT_EQ(RunProgram(dir.Dir(), {"split", "--no-sums", "ARCHIV.ZIP"}).status, 0);
    const Outcome binary = RunCommand(dir.Dir(), {"sha256sum", "-b", "ARCHIV.000", "ARCHIV.001", "ARCHIV.002", "ARCHIV.003"});
    ASSERT_EQ(binary.status, 0);
    std::string crlf;
    for (const char c : binary.out)
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    dir.Write("SHA256SUMS", "# eine Bemerkung\r\n" + crlf);
    EXPECT_EQ(RunProgram(dir.Dir(), {"check", "ARCHIV.000"}).status, 0);
    const Outcome joined = RunProgram(dir.Dir(), {"join", "-o", "WIEDER.ZIP", "ARCHIV.000"});
    EXPECT_EQ(joined.status, 0) << joined.err;
    EXPECT_TRUE(SameBytes(ReadFile(dir.Path("WIEDER.ZIP")), Source()));
    dir.Write("ARCHIV.002", Changed(ReadFile(dir.Path("ARCHIV.002")), 7));
    EXPECT_EQ(RunProgram(dir.Dir(), {"join", "-o", "WIEDER.ZIP", "ARCHIV.000"}).err, Damaged("ARCHIV.002"));
}

// The list decides the set: a piece it names that is gone is missing, pieces it does not name
// are left out, and the list itself is never a piece.
struct ListCase {
    const char* name;
    std::function<void(TempDir&)> make;
    std::vector<std::string> arguments;
    int status;
    std::string err;
};

void PrintTo(const ListCase& c, std::ostream* out) { *out << c.name; }

class ListedSet : public ::testing::TestWithParam<ListCase> {};

TEST_P(ListedSet, IsTheSetThatItsListNames)
{
    const ListCase& c = GetParam();
    TempDir dir;
    Lay(dir, {{"ARCHIV.ZIP", Source()}});
    ASSERT_EQ(RunProgram(dir.Dir(), {"split", "ARCHIV.ZIP"}).status, 0);
    c.make(dir);
    const Outcome outcome = RunProgram(dir.Dir(), c.arguments);
    EXPECT_EQ(outcome.status, c.status);
    EXPECT_EQ(outcome.err, c.err);
    if (c.status == 0)
        EXPECT_TRUE(SameBytes(ReadFile(dir.Path("WIEDER.ZIP")), Source()));
    else
        EXPECT_FALSE(Exists(dir.Path("WIEDER.ZIP")));
}

INSTANTIATE_TEST_SUITE_P(
    Sets, ListedSet,
    ::testing::Values(
        ListCase{"AListedPieceMissing", [](TempDir& dir) { std::remove(dir.Path("ARCHIV.002").c_str()); },
               {"join", "-o", "WIEDER.ZIP", "ARCHIV.000"}, 1, Line(said::PieceMissing("ARCHIV.002"))},
        ListCase{"StalePiecesThatItDoesNotNameLeftOut",
               [](TempDir& dir) {
                   dir.Write("ARCHIV.004", "alt");
                   dir.Write("ARCHIV.005", "alt");
               },
               {"join", "-o", "WIEDER.ZIP", "ARCHIV.000"}, 0,
               Line("Teile ARCHIV.004 bis ARCHIV.005 stehen nicht in SHA256SUMS und bleiben außen vor")},
        ListCase{"TheListAmongThePieces", [](TempDir&) {},
               {"join", "-o", "WIEDER.ZIP", "ARCHIV.000", "ARCHIV.001", "ARCHIV.002", "ARCHIV.003", "SHA256SUMS"}, 1,
               Line("Datei SHA256SUMS ist die Prüfsummenliste des Satzes, kein Teil von ihm")}));

// A split replaces its own set's lines and keeps every other line; the old set's higher pieces
// that the list named go with it, and pieces that no list named stay, told.
TEST(ChecksumList, AResplitKeepsOtherLinesAndTakesTheOldSetAwayWhole)
{
    TempDir dir;
    const std::string others = "nicht zu lesen\r\n"
                               "0000000000000000000000000000000000000000000000000000000000000000  NOTIZ.TXT\n";
    Lay(dir, {{"ARCHIV.ZIP", Source()}, {"SHA256SUMS", others}});
    ASSERT_EQ(RunProgram(dir.Dir(), {"split", "ARCHIV.ZIP"}).status, 0);
    dir.Write("ARCHIV.007", "von niemandem genannt");
    const std::string smaller = Random(Full + 10);
    dir.Write("ARCHIV.ZIP", smaller);
    const Outcome resplit = RunProgram(dir.Dir(), {"split", "ARCHIV.ZIP"});
    EXPECT_EQ(resplit.status, 0);
    EXPECT_EQ(resplit.err, Line("Teil ARCHIV.007 eines früheren Satzes liegt daneben"));
    const Files pieces = PiecesOf("", smaller);
    EXPECT_TRUE(SameFiles(Read(dir.Dir()), pieces + Files{{"ARCHIV.ZIP", smaller},
                                                          {"ARCHIV.007", "von niemandem genannt"},
                                                          {"SHA256SUMS", others + Listed(pieces).at("SHA256SUMS")}}));

    // Without the list, the split leaves the one that stands as it is.
    const std::string list = ReadFile(dir.Path("SHA256SUMS"));
    dir.Write("ARCHIV.ZIP", Source());
    EXPECT_EQ(RunProgram(dir.Dir(), {"split", "--no-sums", "ARCHIV.ZIP"}).status, 0);
    EXPECT_EQ(ReadFile(dir.Path("SHA256SUMS")), list);
}

} // namespace
} // namespace brixelon::test
