/*
 * Runs the brixelon program in temporary directories and compares its exit status, output and
 * error text with what the environment calls for. One suite repeats the same two runs for each row
 * of a language table. A second works through a table of cases with the language set to English,
 * where each case brings its own files, arguments and expected texts. The remaining tests deal
 * with bytes outside ASCII: names that are not UTF-8, their width in columns, and terminals in
 * Latin-1, for which a helper first builds the locales.
 */
#include "Fixture.h"
#include "Languages.h"
#include "Program.h"
#include "Sentences.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

// The command line in the language that its environment asks for, and in the character set
// of its locale.
namespace brixelon::test {
namespace {

namespace fs = std::filesystem;

// Closes the error text of every case below that ends with status 2, a wrong call; failures with
// status 1 come without it.
const std::string EnglishHint = "“brixelon --help” shows the usage.\n";

class CommandLineLanguage : public ::testing::TestWithParam<languages::Row> {};

TEST_P(CommandLineLanguage, HelpAndErrorsAreInTheLanguageOfTheEnvironment)
{
    TempDir dir;
    const Start start{.environment = languages::Environment(GetParam())};
    const bool english = GetParam().english;

    // Only the start of the help is compared, so later lines of it can change without touching
    // this test.
    const Outcome help = RunProgram(dir.Dir(), {"--help"}, start);
    EXPECT_EQ(help.status, 0);
    EXPECT_TRUE(help.out.starts_with(english ? "Usage: brixelon split [--size SIZE] [--directory DIR] FILE…\n"
                                     : "Aufruf: brixelon split [--size GRÖSSE] [--directory VERZ] DATEI…\n"))
        << help.out.substr(0, 40);

    // The file is never created, so the call is well formed and fails with 1 rather than 2.
    const Outcome failed = RunProgram(dir.Dir(), {"split", "FEHLT.BIN"}, start);
    EXPECT_EQ(failed.status, 1);
    EXPECT_EQ(failed.err, english ? "brixelon: Cannot open file FEHLT.BIN: No such file or directory.\n"
                                  : Line(said::NotOpened("FEHLT.BIN"), said::NotFound));
}

// The row's name becomes part of the test's name, so GoogleTest needs it to be unique in the table
// and free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(Environments, CommandLineLanguage, ::testing::ValuesIn(languages::Table),
                         [](const ::testing::TestParamInfo<languages::Row>& row) { return std::string(row.param.name); });

// One run of the program: the files laid out beforehand, the arguments, and the status and both
// texts that must come back.
struct Said {
    const char* name;
    Files before;
    std::vector<std::string> arguments;
    int status;
    std::string err;
    // A case that leaves this out still demands that nothing is written to standard output.
    std::string out = "";
    bool terminal = false;
};

// GoogleTest finds this by argument-dependent lookup and shows the case's name; without it a
// failure would print the struct as raw bytes.
void PrintTo(const Said& c, std::ostream* out) { *out << c.name; }

class EnglishCommandLine : public ::testing::TestWithParam<Said> {};

TEST_P(EnglishCommandLine, SaysItInEnglish)
{
    const Said& said = GetParam();
    TempDir dir;
    Lay(dir, said.before);
    const Outcome outcome =
        RunProgram(dir.Dir(), said.arguments, {.terminal = said.terminal, .environment = {{"BRIXELON_LANGUAGE", "en"}}});
    EXPECT_EQ(outcome.status, said.status);
    EXPECT_EQ(outcome.err, said.err);
    EXPECT_EQ(outcome.out, said.out);
}

// Two pieces: a full one and 1,000 bytes, with their checksum list, and the same with the
// second piece damaged.
const std::string& Archive()
{
    // Built on the first call and kept, so every caller gets the same bytes.
    static const std::string contents = Random(Full + 1000);
    return contents;
}
// Must stay above Listed, which reads it during static initialisation; objects in one source file
// are initialised in the order of their definition.
const Files Pieces = PiecesOf("", Archive());
// The qualifier is needed: inside its own initialiser the plain name already means this object,
// not the function.
const Files Listed = Pieces + test::Listed(Pieces);
Files Damaged()
{
    Files damaged = Listed;
    // Flipping one bit keeps the piece at 1,000 bytes, so its size still fits and only the
    // checksum, left as it was, can tell.
    damaged["ARCHIV.001"][0] ^= 1;
    return damaged;
}

// No name generator is given, so these tests are numbered by position and a case inserted in the
// middle shifts the numbers after it. For a damaged piece join writes to standard error, while
// check puts its verdict on standard output and leaves standard error empty; both return 1. In
// ASetWithAGap S.000 is full, so that its size is no complaint, and S.002 in the directory is what
// reveals that S.001 is missing. The terminal case expects \r\n because a terminal turns each
// newline into that pair.
INSTANTIATE_TEST_SUITE_P(
    Texts, EnglishCommandLine,
    ::testing::Values(
        Said{"UnknownCommand", {}, {"teilen"}, 2, "brixelon: unknown command “teilen”.\n" + EnglishHint},
        Said{"UnknownOption", {}, {"split", "--bogus", "A"}, 2, "brixelon: unknown option “--bogus”.\n" + EnglishHint},
        Said{"JoinWithoutTarget", {}, {"join", "A"}, 2, "brixelon: join needs a TARGET: -o TARGET.\n" + EnglishHint},
        Said{"OptionWithoutTarget", {}, {"join", "A", "--output"}, 2,
             "brixelon: --output needs a TARGET.\n" + EnglishHint},
        Said{"TargetTwice", {}, {"join", "-o", "Z", "-oY", "A"}, 2,
             "brixelon: -o is given more than once.\n" + EnglishHint},
        Said{"SplitWithoutFiles", {}, {"split"}, 2, "brixelon: split needs at least one FILE.\n" + EnglishHint},
        Said{"CheckWithoutPieces", {}, {"check"}, 2, "brixelon: check needs at least one PIECE.\n" + EnglishHint},
        Said{"AFileForTheWindowsMissing", {{"A.ZIP", "a"}}, {"A.ZIP", "gibtsnicht"}, 1,
             "brixelon: Cannot open file gibtsnicht: No such file or directory.\n"},
        Said{"TargetIsAnEntry", Pieces, {"join", "-o", "ARCHIV.001", "ARCHIV.000"}, 1,
             "brixelon: Cannot create file ARCHIV.001: The target is one of the files to join.\n"},
        Said{"ASetWithAGap", {{"S.000", std::string(Full, 's')}, {"S.002", "s"}}, {"join", "-o", "Z", "S.000"}, 1,
             "brixelon: Piece S.001 is missing.\n"},
        Said{"APieceOfTheWrongSize", {{"S.000", "s"}, {"S.001", "s"}}, {"join", "-o", "Z", "S.000", "S.001"}, 1,
             "brixelon: Piece S.000 has 1 byte, a full piece 1,405,068 bytes.\n"},
        Said{"ADamagedPiece", Damaged(), {"join", "-o", "Z", "ARCHIV.000"}, 1,
             "brixelon: Piece ARCHIV.001 is damaged: its checksum does not match SHA256SUMS.\n"},
        Said{"CheckOfASoundSet", Listed, {"check", "ARCHIV.000"}, 0, "",
             "ARCHIV.000  1,405,068 bytes  sound\n"
             "ARCHIV.001      1,000 bytes  sound\n"
             "complete\n"},
        Said{"CheckOfADamagedSet", Damaged(), {"check", "ARCHIV.000"}, 1, "",
             "ARCHIV.000  1,405,068 bytes  sound\n"
             "ARCHIV.001      1,000 bytes  damaged\n"},
        Said{"CheckOfASetWithoutSums", Pieces, {"check", "ARCHIV.000"}, 0, "",
             "ARCHIV.000  1,405,068 bytes\n"
             "ARCHIV.001      1,000 bytes\n"
             "complete by sizes (no checksums)\n"},
        Said{"CheckOfNoSet", {{"E.TXT", "e"}}, {"check", "E.TXT"}, 1, "", "no pieces of a set\n"},
        Said{"DataOntoATerminal", {{"A.TXT", "a"}}, {"join", "-o", "-", "A.TXT"}, 1,
             "brixelon: The data would be written to the terminal; --force writes them all the same.\r\n", "", true},
        Said{"Version", {}, {"--version"}, 0, "",
             "brixelon 4.0\n"
             "Copyright (C) 2026 The Brixelon developers\n"
             "License GPLv3+: GNU GPL version 3 or later <https://gnu.org/licenses/gpl.html>.\n"
             "This is free software: you are free to change and redistribute it.\n"
             "There is NO WARRANTY, to the extent permitted by law.\n"}));

// A name's bytes that are no UTF-8 stand escaped, as control characters do, where the
// terminal is UTF-8: a Latin-1 "ö" would break the line's characters there.
TEST(CommandLineCharset, NamesBytesThatAreNoUtf8AreEscapedOnAUtf8Terminal)
{
    TempDir dir;
    // The literal is split because a hex escape takes in every hex digit that follows: unsplit,
    // the "e" would be read as part of \xdf.
    EXPECT_EQ(RunProgram(dir.Dir(), {"split", "gr\xf6\xdf" "e.bin"}).err,
              Line(said::NotOpened("gr\\xf6\\xdfe.bin"), said::NotFound));
    // The same kind of name in valid UTF-8 comes through unescaped.
    EXPECT_EQ(RunProgram(dir.Dir(), {"split", "größe.bin"}).err, Line(said::NotOpened("größe.bin"), said::NotFound));
    EXPECT_EQ(RunProgram(dir.Dir(), {"split", "x.bin"}, {.environment = {{"LANG", "C"}}}).err,
              Line(said::NotOpened("x.bin"), said::NotFound))
        << "in C, as ever, UTF-8";
}

// The sizes stand in one column by what the terminal shows, four columns for an escaped byte.
TEST(CommandLineCharset, CheckAlignsNamesWithEscapedBytes)
{
    TempDir dir;
    // The third name is "ä" in UTF-8, other bytes than the Latin-1 \xe4 of the first two, so it
    // must not be counted into their set.
    Lay(dir, {{"\xe4.000", std::string(Full, 'a')}, {"\xe4.001", "ab"}, {"\xc3\xa4.002", "c"}});
    // Each name takes eight columns, four for the escape and four for ".000". The 2 is padded to
    // the nine columns of 1.405.068, after the two spaces between the columns.
    EXPECT_EQ(RunProgram(dir.Dir(), {"check", "\xe4.000", "\xe4.001"}).out, "\\xe4.000  1.405.068 Bytes\n"
                                                                          "\\xe4.001          2 Bytes\n"
                                                                          "vollständig nach Größen (keine Prüfsummen)\n");
}

// A locale of its own, made as locale-gen makes one but into a directory of the test's,
// where LOCPATH finds it; none where the locale sources are not installed (package locales).
std::string Latin1Locales(const TempDir& dir)
{
    if (!fs::exists("/usr/share/i18n/locales/de_DE") || !fs::exists("/usr/share/i18n/charmaps/ISO-8859-1.gz"))
        return {};
    // The result lies inside dir, so the caller has to keep dir for as long as it uses the
    // locales.
    const std::string made = dir.Path("locales");
    fs::create_directory(made);
    for (const char* locale : {"de_DE", "en_US"}) {
        // An output name with a slash makes localedef write to that directory instead of the
        // system's locales. The last part has to equal the value later given in LANG.
        const std::string command =
            std::string("localedef -i ") + locale + " -f ISO-8859-1 " + made + "/" + locale + ".ISO-8859-1 2>/dev/null";
        // This also catches a localedef that is not installed, since the shell then returns a
        // nonzero status.
        if (std::system(command.c_str()) != 0)
            return {};
    }
    return made;
}

// As ls writes a Latin-1 terminal's names, in Latin-1: the texts converted ("Schließen" with
// one byte for its "ß", "…" as "..."), a name's bytes as they are, a control character of
// Latin-1 escaped.
TEST(CommandLineCharset, ALatin1TerminalGetsLatin1)
{
    TempDir dir;
    const std::string locales = Latin1Locales(dir);
    if (locales.empty())
        GTEST_SKIP() << "localedef cannot make a Latin-1 locale here (package locales)";
    const Start german{.environment = {{"LOCPATH", locales}, {"LANG", "de_DE.ISO-8859-1"}}};

    const std::string help = RunProgram(dir.Dir(), {"--help"}, german).out;
    // \xd6 is "Ö" as a single Latin-1 byte.
    EXPECT_TRUE(help.starts_with("Aufruf: brixelon split [--size GR\xd6" "SSE] [--directory VERZ] DATEI...\n")) << help.substr(0, 40);
    EXPECT_NE(help.find("ein Teil au\xdf" "er dem letzten"), std::string::npos);
    // In UTF-8 the German umlauts and "ß" all begin with this byte, "ö" being \xc3\xb6, so one
    // unconverted letter is enough to fail here.
    EXPECT_EQ(help.find('\xc3'), std::string::npos) << "no UTF-8 left";

    // \xf6 and \xdf are letters in Latin-1 and pass as they are, though a UTF-8 terminal gets them
    // escaped; \x9b is a control character there and becomes four visible characters.
    EXPECT_EQ(RunProgram(dir.Dir(), {"split", "gr\xf6\xdf" "e\x9b.bin"}, german).err,
              "brixelon: Datei gr\xf6\xdf" "e\\x9b.bin kann nicht ge\xf6" "ffnet werden: Datei oder Verzeichnis nicht "
              "gefunden.\n");

    const Start english{.environment = {{"LOCPATH", locales}, {"LANG", "en_US.ISO-8859-1"}, {"BRIXELON_LANGUAGE", ""}}};
    // EnglishHint cannot serve here: Latin-1 has no curly quotation marks, so plain ones are
    // expected in their place.
    EXPECT_EQ(RunProgram(dir.Dir(), {"teilen"}, english).err,
              "brixelon: unknown command \"teilen\".\n\"brixelon --help\" shows the usage.\n");
}

} // namespace
} // namespace brixelon::test
