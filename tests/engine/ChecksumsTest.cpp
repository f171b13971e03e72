/*
 * Checks SHA-256 hashing, the hex and escaped text forms, and the reading and rewriting of
 * checksum lists, using fixed tables as well as the sha256sum program itself. Small numbers are
 * turned into digests, so a table can say which file a line belongs to and the expected result can
 * be built from the same numbers. The list tests parse a text, look at its entries or replace the
 * lines of one split file, and compare the serialized bytes. Tests that consult sha256sum write
 * real files and a list into a temporary directory, run the command through a shell and judge its
 * exit code and output. They need a POSIX shell and sha256sum on the path.
 */
#include "Fixture.h"

#include "engine/Checksums.h"
#include "engine/Split.h"
#include "engine/Texts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <optional>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace brixelon {

// GoogleTest finds this overload by argument-dependent lookup, so it belongs in the namespace of
// the entry type and not in the unnamed one below. A failed comparison then shows an entry much as
// a list line, with the binary marker visible.
void PrintTo(const TChecksumEntry& entry, std::ostream* out)
{
    *out << Hex(entry.digest) << (entry.binary ? " *" : "  ") << Printable(entry.name);
}

namespace test {
namespace {

// Hashes the whole input with a single Update, which makes it the reference for the test that
// feeds the same bytes in parts.
TDigest DigestOf(std::string_view bytes)
{
    TSha256 hasher;
    hasher.Update(bytes.data(), bytes.size());
    return hasher.Digest();
}

// A digest for each small number: what stands in a list for piece or file `n`.
TDigest D(int n)
{
    return DigestOf("inhalt " + std::to_string(n));
}

std::string H(int n)
{
    return Hex(D(n));
}

// Shifts only the ASCII letters a to z and takes no notice of the locale. In a hex digest the
// digits stay and a to f become A to F, so the value it stands for is the same.
std::string Upper(std::string text)
{
    for (char& c : text)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return text;
}

TDigest DigestOfFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    TSha256 hasher;
    std::vector<char> chunk(1 << 16);
    // The last read usually comes up short and sets the stream's fail state, so gcount decides
    // whether there are still bytes to hash. For a piece of 1003 bytes the first read fails with a
    // count of 1003, which is hashed, and the second gives 0 and ends the loop.
    while (in.read(chunk.data(), static_cast<std::streamsize>(chunk.size())) || in.gcount() > 0)
        hasher.Update(chunk.data(), static_cast<std::size_t>(in.gcount()));
    if (in.bad())
        ADD_FAILURE() << "cannot read " << path;
    return hasher.Digest();
}

struct Ran {
    int status = -1; // the exit code; -1 when it did not exit
    std::string output; // standard output and error
};

// A shell command, its standard error in its output.
Ran Shell(const std::string& command)
{
    Ran ran;
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe) {
        ADD_FAILURE() << "cannot run " << command;
        return ran;
    }
    char chunk[4096];
    // The pipe is drained to its end before pclose, so that the command can't block on a full pipe
    // or be cut off while writing. Appending with the length keeps zero bytes in the output.
    for (std::size_t got; (got = fread(chunk, 1, sizeof chunk, pipe)) > 0;)
        ran.output.append(chunk, got);
    const int status = pclose(pipe);
    // WEXITSTATUS means something only after a normal exit. A command killed by a signal gives -1,
    // which no test can mistake for success.
    ran.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return ran;
}

// `sha256sum -c SHA256SUMS` in `dir`, as a user checks the pieces.
Ran CheckedBySha256sum(const TempDir& dir)
{
    // The names in the list are relative, so the command has to run inside the directory. With &&
    // a failed cd gives a nonzero status instead of a check of some other directory's list.
    return Shell("cd '" + dir.Dir() + "' && sha256sum -c " + ChecksumListName);
}

// Counts matches that don't overlap: "aa" is found once in "aaa", because the search goes on
// behind the match. `part` must not be empty, or the position would never advance and the loop
// would not end.
std::size_t Count(const std::string& text, const std::string& part)
{
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

TEST(Sha256, GivesTheKnownDigests)
{
    // The inputs meet the padding in different ways: the empty one is padding alone, "abc" shares
    // its single block with it, and 1000000 bytes are exactly 15625 blocks of 64, so the padding
    // needs a block of its own.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const auto& [bytes, hex] : cases)
        EXPECT_EQ(Hex(DigestOf(bytes)), hex) << bytes.size() << " bytes";
}

TEST(Sha256, PartsOfAnySizeGiveTheDigestOfTheWholeAndADigestOnTheWayChangesNothing)
{
    const std::string bytes(1000000, 'a');
    TSha256 hasher;
    std::size_t done = 0;
    // The sizes run 0, 1, 4, 13, 40, 121 and so on, so the parts start and end at changing places
    // within a block, and the first Update gets no bytes at all. The min cuts the last part: after
    // 398574 bytes the next size would be 797161, but 601426 are left.
    for (std::size_t size = 0; done < bytes.size(); size = size * 3 + 1) {
        const std::size_t part = std::min(size, bytes.size() - done);
        hasher.Update(bytes.data() + done, part);
        done += part;
        // Digest is taken in the middle and hashing goes on with the same object. If it left its
        // padding in the state, the next round would differ from the reference.
        EXPECT_EQ(hasher.Digest(), DigestOf(std::string_view(bytes).substr(0, done))) << done;
    }
    EXPECT_EQ(Hex(hasher.Digest()), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

TEST(Sha256, AgreesWithSha256sumOnALargeFile)
{
    TempDir dir;
    const std::string bytes = dir.WriteRandom("GROSS.BIN", 3 * Full + 12345);
    const Ran ran = Shell("sha256sum '" + dir.Path("GROSS.BIN") + "'");
    ASSERT_EQ(ran.status, 0) << ran.output;
    TSha256 hasher;
    for (std::size_t done = 0; done < bytes.size(); done += 65521) // parts unlike SHA-256's blocks
        hasher.Update(bytes.data() + done, std::min<std::size_t>(65521, bytes.size() - done));
    // sha256sum prints the 64 hex digits first and the path after them. That holds for a path that
    // needs no escaping; with a backslash or newline in it, the line would begin with a backslash
    // and the digits would be shifted by one.
    EXPECT_EQ(Hex(hasher.Digest()), ran.output.substr(0, 64));
}

TEST(Hex, IsReadBackInEitherCaseAndOnlyAsExactly64Digits)
{
    const TDigest digest = D(1);
    EXPECT_EQ(DigestOfHex(Hex(digest)), digest);
    EXPECT_EQ(DigestOfHex(Upper(Hex(digest))), digest);
    EXPECT_EQ(DigestOfHex(Hex(digest) + "0"), std::nullopt);
    EXPECT_EQ(DigestOfHex(Hex(digest).substr(1)), std::nullopt);
    // A wrong digit at the first and at the last place shows that both ends of the text are
    // examined.
    for (const std::size_t at : {std::size_t{0}, std::size_t{63}}) {
        std::string notHex = Hex(digest);
        notHex[at] = 'g';
        EXPECT_EQ(DigestOfHex(notHex), std::nullopt) << at;
    }
}

TEST(Escaped, WritesBackslashNewlineAndCarriageReturnAsSha256sumDoesAndIsReadBack)
{
    // The last case joins all three escapes with a tab and a space, which stay as they are: five
    // characters become eight.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"ARCHIV.000", "ARCHIV.000"},
        {"back\\slash", "back\\\\slash"},
        {"neue\nZeile", "neue\\nZeile"},
        {"wagen\rruecklauf", "wagen\\rruecklauf"},
        {"\\\n\r\t ", "\\\\\\n\\r\t "},
    };
    for (const auto& [name, escaped] : cases) {
        EXPECT_EQ(Escaped(name), escaped) << Printable(name);
        EXPECT_EQ(Unescaped(escaped), name) << Printable(name);
    }
    // What can't be read back is a lone backslash at the end, an escape other than the three, and
    // a zero byte, which no file name can hold. The explicit length 4 keeps that zero byte in the
    // string; without it the case would be the valid name "nul".
    for (const std::string& bad : std::vector<std::string>{"ende\\", "\\t", "a\\x", std::string("nul\0", 4)})
        EXPECT_EQ(Unescaped(bad), std::nullopt) << Printable(bad);
}

// One line alone, and what sha256sum -c reads from it: `name` for the file whose contents
// are "abc", or nothing.
struct ParseCase {
    std::string line;
    std::optional<std::string> name;
    // True for the marker " *" between digest and name, false for the other forms.
    bool binary = false;
};

void PrintTo(const ParseCase& c, std::ostream* out) { *out << Printable(c.line); }

// Exactly one line end is taken off, with its carriage return if there is one, so "a b\r\r\n"
// leaves the name "a b\r". Of "  " or " *" two characters belong to the separator, and what
// follows is the name: three spaces give " a b", and " **a b" gives "*a b". After two tabs the
// second isn't a separator, so the line is read in the reversed form and the tab begins the name.
// Backslashes are escapes only if the line itself starts with one; then "\s" makes it invalid,
// while without it "back\slash" is taken literally.
std::vector<ParseCase> ParseCases()
{
    // Each digest in the table is that of "abc", or a damaged copy of it, so one file with these
    // contents is enough to let sha256sum confirm an accepted line.
    const std::string h = Hex(DigestOf("abc"));
    return {
        {h + "  a b\n", "a b"},
        {h + "  a b\r\n", "a b"},
        {h + "  a b", "a b"},
        {h + "  a b\r", "a b"},
        {h + "  a b\r\r\n", "a b\r"},
        {h + " *a b\n", "a b", true},
        {h + " **a b\n", "*a b", true},
        {h + "   a b\n", " a b"},
        {Upper(h) + "  a b\n", "a b"},
        {" \t" + h + "  a b\n", "a b"},
        {h + "\t a b\n", "a b"},
        {h + "  back\\slash\n", "back\\slash"},
        {"\\" + h + "  back\\\\slash\n", "back\\slash"},
        {"\\" + h + "  neue\\nZeile\n", "neue\nZeile"},
        {"\\" + h + "  wagen\\rruecklauf\r\n", "wagen\rruecklauf"},
        {"\\" + h + "  a b\n", "a b"},
        {"SHA256 (a b) = " + h + "\n", "a b"},
        {"SHA256(a b)=" + h + "\r\n", "a b"},
        {"\\SHA256 (neue\\nZeile) = " + h + "\n", "neue\nZeile"},
        {"SHA256 (x) y) = " + h + "\n", "x) y"},
        {h + " a b\n", "a b"}, // BSD's reversed form, when it comes first
        {"#" + h + "  a b\n", std::nullopt},
        {"\n", std::nullopt},
        {"   \r\n", std::nullopt},
        {h + "0  a b\n", std::nullopt},
        {h.substr(1) + "  a b\n", std::nullopt},
        {h.substr(0, 63) + "g  a b\n", std::nullopt},
        {h + "\t\ta b\n", "\ta b"},
        {h + " \n", std::nullopt},
        {h + "\n", std::nullopt},
        {"\\" + h + "  back\\slash\n", std::nullopt},
        {"\\" + h + "  ende\\\n", std::nullopt},
        {"\\ " + h + "  a b\n", std::nullopt},
        {"SHA256 (a b) = " + h + "00\n", std::nullopt},
        {"SHA256 (a b) = " + h + " \n", std::nullopt},
        {"SHA256 a b = " + h + "\n", std::nullopt},
        {"Prüfsummen der Teile\n", std::nullopt},
    };
}

class ParseTest : public ::testing::TestWithParam<ParseCase> {};

// Each line is judged twice, by the list class and by sha256sum, so a wrong expectation in the
// table fails as well. The bytes must survive unchanged whether or not the line could be read.
TEST_P(ParseTest, ReadsWhatSha256sumReads)
{
    const ParseCase& c = GetParam();
    const TChecksumList list(c.line);
    // A line end closes its line and opens no empty one after it. The assertion also guards the
    // accesses to the first line below.
    ASSERT_EQ(list.Lines().size(), 1u);
    EXPECT_EQ(list.Lines()[0].raw, c.line);
    EXPECT_EQ(list.Serialized(), c.line);
    if (c.name)
        EXPECT_EQ(list.Lines()[0].entry, (TChecksumEntry{*c.name, DigestOf("abc"), c.binary}));
    else
        EXPECT_EQ(list.Lines()[0].entry, std::nullopt);

    TempDir dir;
    dir.Write(ChecksumListName, c.line);
    // The file is created under the expected name, so a name that sha256sum reads differently ends
    // in a missing file and not in OK.
    if (c.name)
        dir.Write(*c.name, "abc");
    const Ran ran = CheckedBySha256sum(dir);
    if (c.name) {
        EXPECT_EQ(ran.status, 0) << ran.output;
        EXPECT_TRUE(ran.output.ends_with(": OK\n")) << ran.output;
    } else {
        EXPECT_NE(ran.status, 0) << ran.output;
        // A list without a single readable line makes sha256sum fail with this message. The text
        // is the English one, so a translated message would not match.
        EXPECT_NE(ran.output.find("no properly formatted"), std::string::npos) << ran.output;
    }
}

INSTANTIATE_TEST_SUITE_P(Lines, ParseTest, ::testing::ValuesIn(ParseCases()));

TEST(ChecksumList, SplitsIntoLinesWithTheirOwnEndsAndReadsReversedLinesOnlyWhenTheyComeFirst)
{
    // The first line has two spaces and settles the list on the usual form. The second, with a
    // single space, would be a valid reversed line alone but has no entry here. The third has no
    // line end and still counts as a line.
    const std::string gnuFirst = H(1) + "  a\r\n" + H(2) + " b\n" + H(3) + " *c";
    const TChecksumList gnu(gnuFirst);
    ASSERT_EQ(gnu.Lines().size(), 3u);
    EXPECT_EQ(gnu.Lines()[0].raw, H(1) + "  a\r\n");
    EXPECT_EQ(gnu.Lines()[0].entry, (TChecksumEntry{"a", D(1), false}));
    EXPECT_EQ(gnu.Lines()[1].entry, std::nullopt);
    EXPECT_EQ(gnu.Lines()[2].raw, H(3) + " *c");
    EXPECT_EQ(gnu.Lines()[2].entry, (TChecksumEntry{"c", D(3), true}));
    EXPECT_EQ(gnu.Serialized(), gnuFirst);

    // A tagged line decides nothing; once the reversed form has, the rest of a line is the name.
    const std::string reversedFirst = "SHA256 (t) = " + H(4) + "\n" + H(2) + " b\n" + H(1) + "  a\n" + H(3) + " *c\n";
    const TChecksumList reversed(reversedFirst);
    ASSERT_EQ(reversed.Lines().size(), 4u);
    EXPECT_EQ(reversed.Lines()[0].entry, (TChecksumEntry{"t", D(4), false}));
    EXPECT_EQ(reversed.Lines()[1].entry, (TChecksumEntry{"b", D(2), false}));
    // In the reversed form one space separates digest and name, so the second space and, in the
    // next line, the star are part of the name and the binary flag stays false.
    EXPECT_EQ(reversed.Lines()[2].entry, (TChecksumEntry{" a", D(1), false}));
    EXPECT_EQ(reversed.Lines()[3].entry, (TChecksumEntry{"*c", D(3), false}));
    EXPECT_EQ(reversed.Serialized(), reversedFirst);
}

TEST(ChecksumList, ExpectedGivesEveryDigestOfTheNameInAnyCaseOfASCIIWhenAsked)
{
    // Mixes the forms a name can be found under: plain, CRLF, binary, escaped and tagged. One name
    // comes three times in two spellings, and the last line begins with "# " and so must add no
    // digest for ARCHIV.000.
    const TChecksumList list(H(0) + "  ARCHIV.000\n" + H(1) + "  archiv.001\r\n" + H(2) + " *NOTIZ.TXT\n" +
                             "\\" + H(3) + "  neue\\nZeile\n" + "SHA256 (BRIEF.DOC) = " + H(4) + "\n" + H(5) +
                             "  \xc3\x84RGER\n" + H(6) + "  zweimal\n" + H(7) + "  ZWEIMAL\n" + H(8) +
                             "  zweimal\n" + "# " + H(9) + "  ARCHIV.000\n");
    struct Case {
        std::string name;
        bool ignoreCase;
        std::vector<TDigest> digests;
    };
    // The digests come in list order: "zweimal" gives 6 and 8 exactly, and 6, 7 and 8 without
    // regard to case. Case is folded for ASCII letters only: the UTF-8 bytes c3 84 and c3 a4 stay
    // different, while "rger" matches "RGER". An escaped line is found by its real name, not by
    // its escaped spelling.
    const std::vector<Case> cases = {
        {"ARCHIV.000", false, {D(0)}},
        {"archiv.000", false, {}},
        {"archiv.000", true, {D(0)}},
        {"ARCHIV.001", false, {}},
        {"ARCHIV.001", true, {D(1)}},
        {"archiv.001", false, {D(1)}},
        {"NOTIZ.TXT", false, {D(2)}},
        {"neue\nZeile", false, {D(3)}},
        {"neue\\nZeile", false, {}},
        {"BRIEF.DOC", false, {D(4)}},
        {"\xc3\xa4RGER", true, {}},
        {"\xc3\x84rger", true, {D(5)}},
        {"zweimal", false, {D(6), D(8)}},
        {"zweimal", true, {D(6), D(7), D(8)}},
        {"ARCHIV.002", true, {}},
        {"", true, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(list.Expected(c.name, c.ignoreCase), c.digests) << Printable(c.name) << " " << c.ignoreCase;
}

// A list before and after the split of a file with stem `stem` into pieces 0 to pieces - 1
// (names as Erweiterung writes them, digests D(0), D(1) …).
struct ReplaceCase {
    const char* what;
    std::string before;
    // Includes the dot, so "ARCHIV." can't match "ARCHIVX.000".
    std::string stem;
    // May be 0, which removes the set's lines and adds none.
    int pieces;
    bool ignoreCase;
    std::string after;
};

void PrintTo(const ReplaceCase& c, std::ostream* out) { *out << c.what; }

// Writes the name as given, without escaping. Lines whose names need it are spelled out in the
// table with their leading backslash.
std::string Gnu(int digest, const std::string& name)
{
    return H(digest) + "  " + name + "\n";
}

// Among readable lines, digest 7 marks old lines of the set, 6, 8 and 9 belong to other files, and
// the new pieces count from 0. New lines go where the set's first line stood, or to the end if
// there was none. A piece number is padded to three digits and no further, so ARCHIV.1000 belongs
// to the set but ARCHIV.0001 and ARCHIV.01 don't. A missing last line end is added only when new
// lines follow. The literal "\xbc" "fsummen" is split because f is a hex digit and would be drawn
// into the escape.
std::vector<ReplaceCase> ReplaceCases()
{
    const std::string archiv = Gnu(0, "ARCHIV.000") + Gnu(1, "ARCHIV.001") + Gnu(2, "ARCHIV.002");
    return {
        {"a new list", "", "ARCHIV.", 3, false, archiv},
        {"a new line after another file's", Gnu(9, "NOTIZ.TXT"), "NOTIZ.", 1, false, Gnu(9, "NOTIZ.TXT") + Gnu(0, "NOTIZ.000")},
        {"the set's lines in place, the others in their order",
         Gnu(9, "NOTIZ.TXT") + Gnu(7, "ARCHIV.000") + Gnu(7, "ARCHIV.001") + Gnu(8, "BRIEF.DOC") +
             Gnu(7, "ARCHIV.002") + Gnu(6, "ANDERES"),
         "ARCHIV.", 3, false, Gnu(9, "NOTIZ.TXT") + archiv + Gnu(8, "BRIEF.DOC") + Gnu(6, "ANDERES")},
        {"stale higher pieces go",
         Gnu(7, "ARCHIV.000") + Gnu(7, "ARCHIV.001") + Gnu(9, "NOTIZ.TXT") + Gnu(7, "ARCHIV.002") +
             Gnu(7, "ARCHIV.003") + Gnu(7, "ARCHIV.004") + Gnu(7, "ARCHIV.1000"),
         "ARCHIV.", 2, false, Gnu(0, "ARCHIV.000") + Gnu(1, "ARCHIV.001") + Gnu(9, "NOTIZ.TXT")},
        {"other stems and names not as the split writes them stay",
         Gnu(9, "ARCHIV.ZIP") + Gnu(9, "ARCHIVX.000") + Gnu(9, "ARCHIV.0001") + Gnu(9, "ARCHIV.01") +
             Gnu(9, "ARCHIV.00a") + Gnu(9, "ARCHIV.000.gz") + Gnu(9, "sub/ARCHIV.000") + Gnu(9, "ARCHIV.000 ") +
             Gnu(9, " ARCHIV.000") + Gnu(9, "archiv.000") + Gnu(9, "XARCHIV.000") + Gnu(7, "ARCHIV.001"),
         "ARCHIV.", 1, false,
         Gnu(9, "ARCHIV.ZIP") + Gnu(9, "ARCHIVX.000") + Gnu(9, "ARCHIV.0001") + Gnu(9, "ARCHIV.01") +
             Gnu(9, "ARCHIV.00a") + Gnu(9, "ARCHIV.000.gz") + Gnu(9, "sub/ARCHIV.000") + Gnu(9, "ARCHIV.000 ") +
             Gnu(9, " ARCHIV.000") + Gnu(9, "archiv.000") + Gnu(9, "XARCHIV.000") + Gnu(0, "ARCHIV.000")},
        {"in any case where the file system ignores it",
         Gnu(9, "NOTIZ.TXT") + Gnu(7, "archiv.000") + Gnu(7, "Archiv.001") + Gnu(7, "ARCHIV.002") +
             Gnu(9, "ARCHIVX.000") + Gnu(9, "archiv.zip"),
         "ARCHIV.", 2, true,
         Gnu(9, "NOTIZ.TXT") + Gnu(0, "ARCHIV.000") + Gnu(1, "ARCHIV.001") + Gnu(9, "ARCHIVX.000") +
             Gnu(9, "archiv.zip")},
        {"CRLF lines keep their ends, the set's new ones end in LF",
         H(9) + "  NOTIZ.TXT\r\n" + H(7) + "  ARCHIV.000\r\n" + H(8) + "  BRIEF.DOC\r\n", "ARCHIV.", 1, false,
         H(9) + "  NOTIZ.TXT\r\n" + Gnu(0, "ARCHIV.000") + H(8) + "  BRIEF.DOC\r\n"},
        {"binary, tagged, indented and escaped lines of the set go, others stay",
         H(9) + " *NOTIZ.TXT\n" + H(7) + " *ARCHIV.000\n" + "SHA256 (ARCHIV.001) = " + H(7) + "\n" + " \t" +
             H(7) + "  ARCHIV.002\n" + "\\" + H(7) + "  ARCHIV.003\n" + "SHA256 (BRIEF.DOC) = " + H(8) + "\n",
         "ARCHIV.", 1, false,
         H(9) + " *NOTIZ.TXT\n" + Gnu(0, "ARCHIV.000") + "SHA256 (BRIEF.DOC) = " + H(8) + "\n"},
        {"unparsable lines stay byte for byte, even those that speak of the set",
         "# Pr\xc3\xbc" "fsummen\n" + Gnu(7, "ARCHIV.000") + "\n" + "ARCHIV.001 ist kaputt\r\n" + "\\" + H(7) +
             "  ARCHIV.002\\x\n" + H(7).substr(1) + "  ARCHIV.003\n" + "\x01\x02\n",
         "ARCHIV.", 1, false,
         "# Pr\xc3\xbc" "fsummen\n" + Gnu(0, "ARCHIV.000") + "\n" + "ARCHIV.001 ist kaputt\r\n" + "\\" + H(7) +
             "  ARCHIV.002\\x\n" + H(7).substr(1) + "  ARCHIV.003\n" + "\x01\x02\n"},
        {"a last line without its end gets one before the new lines",
         H(9) + "  NOTIZ.TXT", "ARCHIV.", 1, false, Gnu(9, "NOTIZ.TXT") + Gnu(0, "ARCHIV.000")},
        {"a last line of the set without its end is replaced",
         Gnu(9, "NOTIZ.TXT") + H(7) + "  ARCHIV.000", "ARCHIV.", 1, false,
         Gnu(9, "NOTIZ.TXT") + Gnu(0, "ARCHIV.000")},
        {"names with a backslash, a newline or a carriage return are escaped",
         "\\" + H(7) + "  BACK\\\\SLASH.000\n" + Gnu(9, "NOTIZ.TXT"), "BACK\\SLASH.", 2, false,
         "\\" + H(0) + "  BACK\\\\SLASH.000\n" + "\\" + H(1) + "  BACK\\\\SLASH.001\n" + Gnu(9, "NOTIZ.TXT")},
        {"a list in the reversed form gets its lines in that form",
         H(9) + " NOTIZ.TXT\n" + H(7) + " ARCHIV.000\n" + H(8) + " neue\\nZeile\n", "ARCHIV.", 2, false,
         H(9) + " NOTIZ.TXT\n" + H(0) + " ARCHIV.000\n" + H(1) + " ARCHIV.001\n" + H(8) + " neue\\nZeile\n"},
        {"no pieces take the set's lines away",
         Gnu(9, "NOTIZ.TXT") + Gnu(7, "ARCHIV.000") + H(8) + "  BRIEF.DOC", "ARCHIV.", 0, false,
         Gnu(9, "NOTIZ.TXT") + H(8) + "  BRIEF.DOC"},
    };
}

class ReplaceSetTest : public ::testing::TestWithParam<ReplaceCase> {};

TEST_P(ReplaceSetTest, ReplacesTheSetsLinesAndKeepsEveryOther)
{
    const ReplaceCase& c = GetParam();
    std::vector<TChecksumEntry> pieces;
    // The "ZIP" is only there to be replaced: "ARCHIV.ZIP" with number 0 becomes "ARCHIV.000". The
    // binary flag is left out, so the new lines carry no star.
    for (int number = 0; number < c.pieces; ++number)
        pieces.push_back({Erweiterung(c.stem + "ZIP", number), D(number)});
    TChecksumList list(c.before);
    list.ReplaceSet(c.stem, pieces, c.ignoreCase);
    EXPECT_EQ(Printable(list.Serialized()), Printable(c.after));
    // What it says is read back from what it writes.
    EXPECT_EQ(Printable(TChecksumList(list.Serialized()).Serialized()), Printable(c.after));
    // Exactly one digest per piece means that no old line of the same name was left beside the new
    // one.
    for (const TChecksumEntry& piece : pieces)
        EXPECT_EQ(list.Expected(piece.name, false), std::vector<TDigest>{piece.digest}) << Printable(piece.name);
}

INSTANTIATE_TEST_SUITE_P(Lists, ReplaceSetTest, ::testing::ValuesIn(ReplaceCases()));

// What a list held before the sets of files with odd names were split into it.
struct ListBefore {
    const char* what;
    std::string bytes;
};

void PrintTo(const ListBefore& c, std::ostream* out) { *out << c.what; }

// The sets split, then split again into fewer pieces, and checked by sha256sum.
class Sha256sumCheckTest : public ::testing::TestWithParam<ListBefore> {};

TEST_P(Sha256sumCheckTest, VerifiesTheListWrittenForRealFilesWithOddNames)
{
    TempDir dir;
    dir.Write("NOTIZ.TXT", "notiz");
    dir.Write("BRIEF.DOC", "brief");
    // The names cover what a list line can get wrong: inner spaces, the three escaped characters,
    // and a leading space or star that could pass for part of the separator.
    const std::vector<std::string> stems = {"mit Leerzeichen.", "back\\slash.", "neue\nZeile.", "wagen\rruecklauf.",
                                            " vorne.", "*stern.", "ARCHIV."};
    // One list object lives through all the splits, so each set is replaced in a list that already
    // holds the sets before it.
    TChecksumList list(GetParam().bytes);
    const auto split = [&](const std::string& stem, int count) {
        std::vector<TChecksumEntry> pieces;
        for (int number = 0; number < count; ++number) {
            const std::string name = Erweiterung(stem + "ZIP", number);
            dir.WriteRandom(name, 1000 + number);
            // The digest is computed from the file on disk, so the list describes what sha256sum
            // will read.
            pieces.push_back({name, DigestOfFile(dir.Path(name))});
        }
        list.ReplaceSet(stem, pieces, false);
        dir.Write(ChecksumListName, list.Serialized());
    };
    for (const std::string& stem : stems)
        split(stem, 4);
    // Split again into two: the old pieces 002 and 003 are gone, and so must be their lines.
    for (const std::string& stem : stems) {
        // Removing must succeed, which proves that the first round wrote these pieces. A line left
        // over for one of them would make sha256sum report a missing file.
        for (const int stale : {2, 3})
            ASSERT_EQ(std::remove(dir.Path(Erweiterung(stem + "ZIP", stale)).c_str()), 0);
        split(stem, 2);
    }
    const Ran ran = CheckedBySha256sum(dir);
    EXPECT_EQ(ran.status, 0) << ran.output;
    // Two pieces for each of seven stems and the two other files make 16 lines with OK, so a lost
    // line is noticed too; sha256sum would not miss it.
    EXPECT_EQ(Count(ran.output, ": OK\n"), 2 * stems.size() + 2) << ran.output;
    EXPECT_EQ(Count(ran.output, "FAILED"), 0u) << ran.output;
    // Without its strict option sha256sum still exits with 0 when some lines are badly formatted
    // and merely warns, so the exit code alone would not show them.
    EXPECT_EQ(Count(ran.output, "WARNING"), 0u) << ran.output;
}

// The digests are those of "notiz" and "brief", the contents the test writes, and have to change
// along with them. Each start leads the list into another form, and the reversed one also decides
// how the new lines are written.
INSTANTIATE_TEST_SUITE_P(
    Lists, Sha256sumCheckTest,
    ::testing::Values(
        ListBefore{"lines of the other files", Hex(DigestOf("notiz")) + "  NOTIZ.TXT\n" + Hex(DigestOf("brief")) +
                                                   "  BRIEF.DOC\n"},
        ListBefore{"CRLF, the binary marker and a tagged line",
                   Hex(DigestOf("notiz")) + " *NOTIZ.TXT\r\n" + "SHA256 (BRIEF.DOC) = " + Hex(DigestOf("brief")) + "\r\n"},
        ListBefore{"BSD's reversed form",
                   Hex(DigestOf("notiz")) + " NOTIZ.TXT\n" + Hex(DigestOf("brief")) + " BRIEF.DOC\n"}));

} // namespace
} // namespace test
} // namespace brixelon
