#include "Fixture.h"
#include "Program.h"
#include "Sentences.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace brixelon::test {
namespace {

// Two pieces: a full one and 1,000 bytes.
const std::string& Archive()
{
    static const std::string contents = Random(Full + 1000);
    return contents;
}

const std::string Hint = "„brixelon --help“ zeigt die Bedienung.\n";
const std::string UsageStart = "Aufruf: brixelon split [--size GRÖSSE] [--directory VERZ] DATEI…\n"
                               "        brixelon join -o ZIEL TEIL…\n"
                               "        brixelon join -o ZIEL NAME.000\n";

struct Command {
    const char* name;
    Files before;
    std::vector<std::string> arguments;
    int status;
    std::string err;
    Files after;
    std::string outStart = ""; // standard output begins so; empty: nothing on it
    Start start = {};
};

void PrintTo(const Command& c, std::ostream* out) { *out << c.name; }

class CommandLine : public ::testing::TestWithParam<Command> {};

TEST_P(CommandLine, EndsWithItsStatusMessageAndFiles)
{
    const Command& command = GetParam();
    TempDir dir;
    Lay(dir, command.before);
    const Outcome outcome = RunProgram(dir.Dir(), command.arguments, command.start);
    EXPECT_EQ(outcome.status, command.status);
    EXPECT_EQ(outcome.err, command.err);
    if (command.outStart.empty())
        EXPECT_EQ(outcome.out, "");
    else
        EXPECT_TRUE(outcome.out.starts_with(command.outStart)) << outcome.out;
    EXPECT_TRUE(SameFiles(Read(dir.Dir()), command.after));
}

const Files Sources{{"ARCHIV.ZIP", Archive()}, {"NOTIZ.TXT", "Hallo"}, {"sub/", ""}, {"sub/BILD.PNG", "Bild"}};
const Files Pieces = PiecesOf("", Archive());
const Files Texts{{"EINS.TXT", "eins"}, {"ZWEI.TXT", "zwei"}, {"sub/", ""}};
// The first of the two pieces cut short on its way back.
const Files CutShort{{"ARCHIV.000", Archive().substr(0, 1'000'000)}, {"ARCHIV.001", Pieces.at("ARCHIV.001")}};
// A longer file split, then a shorter one of the same name: two pieces of the older set stay.
const Files Stale{{"ARCHIV.000", Archive().substr(0, Full)}, {"ARCHIV.001", std::string(1000, 'n')},
                  {"ARCHIV.002", std::string(Full, 'a')}, {"ARCHIV.003", "alt"}};

INSTANTIATE_TEST_SUITE_P(
    Work, CommandLine,
    ::testing::Values(
        Command{"SplitsEachFileBesideIt", Sources, {"split", "ARCHIV.ZIP", "sub/BILD.PNG", "NOTIZ.TXT"}, 0, "",
                Sources + Pieces + Files{{"sub/BILD.000", "Bild"}, {"NOTIZ.000", "Hallo"}} +
                    Listed(Pieces + Files{{"sub/BILD.000", "Bild"}, {"NOTIZ.000", "Hallo"}})},
        Command{"SplitGoesOnPastAFileThatFails", Sources, {"split", "FEHLT.BIN", "NOTIZ.TXT"}, 1,
                Line(said::NotOpened("FEHLT.BIN"), said::NotFound),
                Sources + Files{{"NOTIZ.000", "Hallo"}} + Listed({{"NOTIZ.000", "Hallo"}})},
        Command{"SplitTakesANameAfterDoubleDash", {{"-x.txt", "minus"}}, {"split", "--", "-x.txt"}, 0, "",
                Files{{"-x.txt", "minus"}, {"-x.000", "minus"}} + Listed({{"-x.000", "minus"}})},
        Command{"JoinsInTheOrderGiven", Texts, {"join", "-o", "ZIEL", "ZWEI.TXT", "EINS.TXT"}, 0, "",
                Texts + Files{{"ZIEL", "zweieins"}}},
        Command{"JoinsOneSetInNumberOrder",
                {{"Q.999", "neun"}, {"Q.1000", "tausend"}, {"Q.101", "hundert"}},
                {"join", "--force", "-o", "ZIEL", "Q.1000", "Q.101", "Q.999"}, 0, "",
                {{"Q.999", "neun"}, {"Q.1000", "tausend"}, {"Q.101", "hundert"}, {"ZIEL", "hundertneuntausend"}}},
        Command{"JoinsTheWholeSetFromItsFirstPiece",
                Pieces + Files{{"ARCHIV.0002", "vier Ziffern"}, {"ARCHIV.7", "eine Ziffer"}},
                {"join", "-o", "ARCHIV.ZIP", "ARCHIV.000"}, 0, "",
                Pieces + Files{{"ARCHIV.0002", "vier Ziffern"}, {"ARCHIV.7", "eine Ziffer"}, {"ARCHIV.ZIP", Archive()}}},
        Command{"TakesTheTargetAsLongOptionWithEquals", Texts, {"join", "--output=ZIEL", "EINS.TXT", "ZWEI.TXT"}, 0,
                "", Texts + Files{{"ZIEL", "einszwei"}}},
        Command{"TakesTheTargetAsLongOptionAndWord", Texts, {"join", "ZWEI.TXT", "--output", "ZIEL", "EINS.TXT"}, 0,
                "", Texts + Files{{"ZIEL", "zweieins"}}},
        Command{"TheWordAfterOIsTheTargetWhateverItLooksLike", Texts, {"join", "-o", "--help", "EINS.TXT"}, 0, "",
                Texts + Files{{"--help", "eins"}}},
        Command{"HelpAfterDoubleDashIsAFile", Texts, {"split", "--", "--help"}, 1,
                Line(said::NotOpened("--help"), said::NotFound), Texts},
        Command{"JoinsASetFromAnotherDirectoryIntoThisOne", PiecesOf("sub/", Archive()),
                {"join", "-oARCHIV.ZIP", "sub/ARCHIV.000"}, 0, "",
                PiecesOf("sub/", Archive()) + Files{{"sub/", ""}, {"ARCHIV.ZIP", Archive()}}},
        // Pieces of one byte each, as most of them are: only the gap keeps them from a set.
        Command{"SetWithAGapWritesNothing",
                {{"sub/S.000", "0"}, {"sub/S.001", "1"}, {"sub/S.003", "3"}}, {"join", "-o", "ZIEL", "sub/S.000"}, 1,
                Line(said::PieceMissing("sub/S.002")),
                {{"sub/", ""}, {"sub/S.000", "0"}, {"sub/S.001", "1"}, {"sub/S.003", "3"}}},
        Command{"TargetThatIsAnEntryIsRefused", Pieces, {"join", "-o", "ARCHIV.001", "ARCHIV.000", "ARCHIV.001"}, 1,
                Line(said::NotCreated("ARCHIV.001"), said::TargetIsAnEntry), Pieces},
        Command{"TargetThatIsInTheSetIsRefused", Pieces, {"join", "-o", "ARCHIV.001", "ARCHIV.000"}, 1,
                Line(said::NotCreated("ARCHIV.001"), said::TargetIsAnEntry), Pieces},
        Command{"MissingEntryWritesNothing", Texts, {"join", "-o", "ZIEL", "EINS.TXT", "FEHLT.TXT"}, 1,
                Line(said::NotOpened("FEHLT.TXT"), said::NotFound), Texts},
        Command{"ReplacesAnExistingTarget", Texts + Files{{"sub/ZIEL", "alt"}}, {"join", "-o", "sub/ZIEL", "EINS.TXT"}, 0,
                "", Texts + Files{{"sub/ZIEL", "eins"}}},
        Command{"AnEntryThatIsADirectory", Texts, {"join", "-o", "ZIEL", "sub"}, 1,
                Line(said::NotOpened("sub"), said::IsADirectory), Texts},
        Command{"ATargetBelowAFile", Texts, {"join", "-o", "EINS.TXT/ZIEL", "ZWEI.TXT"}, 1,
                Line(said::NotCreated("EINS.TXT/ZIEL"), said::NotADirectory), Texts},
        Command{"ANameWithControlCharactersStaysOnOneLine", Texts, {"split", "a\nb\x1b[2J.txt"}, 1,
                Line(said::NotOpened("a\\nb\\x1b[2J.txt"), said::NotFound), Texts}));

// A set that came back damaged or incomplete is not joined: each finding is an error line,
// and nothing is created, unless --force says to join it as given.
INSTANTIATE_TEST_SUITE_P(
    SetCheck, CommandLine,
    ::testing::Values(
        Command{"APieceCutShort", CutShort, {"join", "-o", "ZIEL", "ARCHIV.000"}, 1,
                Line(said::PieceSized("ARCHIV.000", "1.000.000 Bytes")), CutShort},
        Command{"PiecesOfAnEarlierLongerSplit", Stale, {"join", "-o", "ZIEL", "ARCHIV.000"}, 1,
                Line(said::PieceSized("ARCHIV.001", "1.000 Bytes")), Stale},
        Command{"PiecesLeftOutOrStale", Stale, {"join", "-o", "ZIEL", "ARCHIV.000", "ARCHIV.001"}, 1,
                Line(said::PieceBeside("ARCHIV.002")) + Line(said::PieceBeside("ARCHIV.003")), Stale},
        Command{"AGap", Pieces + Files{{"ARCHIV.002", "2"}}, {"join", "-o", "ZIEL", "ARCHIV.000", "ARCHIV.002"}, 1,
                Line(said::PieceMissing("ARCHIV.001")), Pieces + Files{{"ARCHIV.002", "2"}}},
        Command{"APieceGivenTwice", Pieces, {"join", "-o", "ZIEL", "ARCHIV.000", "ARCHIV.000", "ARCHIV.001"}, 1,
                Line(said::PieceTwice("ARCHIV.000")), Pieces},
        Command{"ForceJoinsAsGiven", Pieces, {"join", "-o", "ZIEL", "--force", "ARCHIV.001", "ARCHIV.000", "ARCHIV.000"},
                0, "", Pieces + Files{{"ZIEL", Pieces.at("ARCHIV.000") + Archive()}}},
        Command{"ForceJoinsTheWholeSetAsItIs", Stale, {"join", "--force", "-o", "ZIEL", "ARCHIV.000"}, 0, "",
                Stale + Files{{"ZIEL", Stale.at("ARCHIV.000") + Stale.at("ARCHIV.001") + Stale.at("ARCHIV.002") + "alt"}}},
        Command{"FindingsStreamNothing", CutShort, {"join", "-o", "-", "ARCHIV.000"}, 1,
                Line(said::PieceSized("ARCHIV.000", "1.000.000 Bytes")), CutShort},
        Command{"PlainFilesAreNotChecked", Texts + Files{{"X.000", ""}}, {"join", "-o", "ZIEL", "X.000", "EINS.TXT"}, 0,
                "", Texts + Files{{"X.000", ""}, {"ZIEL", "eins"}}}));

Command Misuse(const char* name, std::vector<std::string> arguments, const std::string& message,
               const Files& files = Texts)
{
    return {name, files, std::move(arguments), 2, "brixelon: " + message + ".\n" + Hint, files};
}

INSTANTIATE_TEST_SUITE_P(
    WrongUsage, CommandLine,
    ::testing::Values(
        Misuse("SplitWithoutFiles", {"split"}, "split braucht mindestens eine DATEI"),
        Misuse("JoinWithoutParts", {"join", "-o", "ZIEL"}, "join braucht mindestens einen TEIL"),
        Misuse("JoinWithoutTarget", {"join", "EINS.TXT", "ZWEI.TXT"}, "join braucht ein ZIEL: -o ZIEL"),
        Misuse("TargetOptionWithoutTarget", {"join", "EINS.TXT", "-o"}, "-o braucht ein ZIEL"),
        Misuse("TwoTargets", {"join", "-o", "A", "-o", "B", "EINS.TXT"}, "-o ist mehr als einmal angegeben"),
        Misuse("TwoTargetsOfBothSpellings", {"join", "-oA", "--output=B", "EINS.TXT"},
               "-o ist mehr als einmal angegeben"),
        Misuse("LongTargetOptionWithoutTarget", {"join", "EINS.TXT", "--output"}, "--output braucht ein ZIEL"),
        Misuse("LongTargetOptionOnSplit", {"split", "--output=ZIEL", "EINS.TXT"}, "unbekannte Option „--output=ZIEL“"),
        Misuse("UnknownOptionOfACommand", {"split", "-x", "EINS.TXT"}, "unbekannte Option „-x“"),
        Misuse("TargetOptionOnSplit", {"split", "-o", "ZIEL", "EINS.TXT"}, "unbekannte Option „-o“"),
        Misuse("UnknownOption", {"--frob"}, "unbekannte Option „--frob“"),
        Misuse("UnknownCommand", {"teilen", "EINS.TXT"}, "unbekannter Befehl „teilen“"),
        Misuse("CheckWithoutParts", {"check"}, "check braucht mindestens einen TEIL"),
        Misuse("TargetOptionOnCheck", {"check", "-o", "ZIEL", "EINS.TXT"}, "unbekannte Option „-o“"),
        Misuse("ForceOnSplit", {"split", "--force", "EINS.TXT"}, "unbekannte Option „--force“"),
        Misuse("AnOptionWithAControlCharacter", {"-\x1b[2J"}, "unbekannte Option „-\\x1b[2J“")));

// Files for the windows are files that exist, all of them, and none named like a command or an option.
const Files Named = Texts + Files{{"split", "Datei"}, {"-x", "Datei"}};

INSTANTIATE_TEST_SUITE_P(
    CommandsKeepTheirWords, CommandLine,
    ::testing::Values(Misuse("AFileNamedLikeACommand", {"split"}, "split braucht mindestens eine DATEI", Named),
                      Misuse("ACommandAfterAFile", {"EINS.TXT", "split"}, "unbekannter Befehl „EINS.TXT“", Named),
                      Misuse("AFileNamedLikeAnOption", {"-x"}, "unbekannte Option „-x“", Named),
                      // A word that no command is and no file, nor looks like one.
                      Misuse("AMissingWord", {"gibtsnicht"}, "unbekannter Befehl „gibtsnicht“", Named)));

Command NotFound(const char* name, std::vector<std::string> arguments, const std::string& file,
                 const std::string& reason = said::NotFound)
{
    return {name, Named, std::move(arguments), 1, Line(said::NotOpened(file), reason), Named};
}

// Files for the windows of which one is not there: that file is named, as the windows would.
INSTANTIATE_TEST_SUITE_P(
    FilesNotFound, CommandLine,
    ::testing::Values(NotFound("APath", {"/gibtsnicht.txt"}, "/gibtsnicht.txt"),
                      NotFound("AFileInADirectory", {"sub/gibtsnicht"}, "sub/gibtsnicht"),
                      NotFound("AMissingFileAmongFiles", {"EINS.TXT", "gibtsnicht"}, "gibtsnicht"),
                      NotFound("TheFirstOfTwo", {"EINS.TXT", "FEHLT.TXT", "gibtsnicht"}, "FEHLT.TXT"),
                      NotFound("BelowAFile", {"EINS.TXT/x.txt"}, "EINS.TXT/x.txt", said::NotADirectory),
                      NotFound("AfterDoubleDash", {"--", "gibtsnicht"}, "gibtsnicht"),
                      NotFound("AnOptionsNameAfterDoubleDash", {"--", "-x", "--frob"}, "--frob"),
                      NotFound("ACommandsNameAfterDoubleDash", {"--", "EINS.TXT", "join"}, "join")));

Command Shown(const char* name, std::vector<std::string> arguments, const std::string& outStart)
{
    return {name, Texts, std::move(arguments), 0, "", Texts, outStart};
}

INSTANTIATE_TEST_SUITE_P(
    Help, CommandLine,
    ::testing::Values(Shown("Help", {"--help"}, UsageStart), Shown("ShortHelp", {"-h"}, UsageStart),
                      Shown("HelpOfACommand", {"join", "-o", "ZIEL", "--help"}, UsageStart),
                      Shown("Version", {"--version"}, "brixelon 4.0\n"),
                      // Asked for anywhere, they win over everything else.
                      Shown("HelpBeforeAFile", {"--help", "x"}, UsageStart),
                      Shown("HelpAfterAnUnknownOption", {"join", "--bogus", "--help"}, UsageStart),
                      Shown("HelpAfterAnUnknownCommand", {"teilen", "-h"}, UsageStart),
                      Shown("VersionBeforeMore", {"--version", "2"}, "brixelon 4.0\n"),
                      Shown("VersionOfACommand", {"split", "EINS.TXT", "--version"}, "brixelon 4.0\n"),
                      Command{"HelpIntoAFullDisk", Texts, {"--help"}, 1,
                              "brixelon: Standardausgabe kann nicht geschrieben werden.\n", Texts, "", Start{true, false}}));

// A target of `join -o TARGET EINS.TXT ZWEI.TXT` as a shell user meets one, beside the Texts.
struct Target {
    const char* name;
    std::function<bool(TempDir&)> make; // lays it out; false where this user cannot
    std::string target;
    int status;
    std::string err;
    Files after;
    std::string out = "";
    bool reader = false;   // a reader of the fifo FIFO gets "einszwei"
    bool terminal = false; // standard output and error a terminal, which gets "einszwei"
};

void PrintTo(const Target& c, std::ostream* out) { *out << c.name; }

class Targets : public ::testing::TestWithParam<Target> {};

// Reads the fifo at `path` from another thread until its writer closes it.
class FifoReader {
public:
    explicit FifoReader(std::string path)
        : path_(std::move(path)), read_(std::async(std::launch::async, [this] { return ReadFile(path_); }))
    {
    }
    // What came through; a writer that never came is stood in for, so that the reader ends.
    std::string Read()
    {
        const int fd = open(path_.c_str(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0)
            close(fd);
        return read_.get();
    }

private:
    std::string path_;
    std::future<std::string> read_;
};

TEST_P(Targets, GetTheBytesAsAShellsRedirectionWould)
{
    const Target& c = GetParam();
    TempDir dir;
    Lay(dir, Texts);
    if (c.make && !c.make(dir))
        GTEST_SKIP() << "cannot be laid out by this user";
    std::optional<FifoReader> reader;
    if (c.reader)
        reader.emplace(dir.Path("FIFO"));
    const Outcome outcome = RunProgram(dir.Dir(), {"join", "-o", c.target, "EINS.TXT", "ZWEI.TXT"},
                                       Start{.terminal = c.terminal});
    EXPECT_EQ(outcome.status, c.status);
    EXPECT_EQ(outcome.err, c.err);
    EXPECT_EQ(outcome.out, c.out);
    if (reader) {
        EXPECT_EQ(reader->Read(), "einszwei");
    }
    EXPECT_TRUE(SameFiles(Read(dir.Dir()), c.after)) << "no temporary file may be left";
}

bool Link(TempDir& dir, const std::string& text, const std::string& name)
{
    return symlink(text.c_str(), dir.Path(name).c_str()) == 0;
}

// A sticky directory "frei" that everyone may write to, as /tmp, owned by `owner`, with a link
// LINK in it to its file ZIEL, owned by `linkOwner`.
bool StickyWithLink(TempDir& dir, uid_t owner, uid_t linkOwner)
{
    Lay(dir, {{"frei/ZIEL", "alt"}});
    return chmod(dir.Path("frei").c_str(), 01777) == 0 && chown(dir.Path("frei").c_str(), owner, owner) == 0 &&
           Link(dir, "ZIEL", "frei/LINK") && lchown(dir.Path("frei/LINK").c_str(), linkOwner, linkOwner) == 0;
}

constexpr uid_t Other = 4321;

INSTANTIATE_TEST_SUITE_P(
    Join, Targets,
    ::testing::Values(
        Target{"ALinkToAFileIsWrittenThrough",
               [](TempDir& dir) { Lay(dir, {{"sub/ZIEL", "alt"}}); return Link(dir, "sub/ZIEL", "LINK"); }, "LINK", 0,
               "", Texts + Files{{"LINK", "-> sub/ZIEL"}, {"sub/ZIEL", "einszwei"}}},
        Target{"AChainOfLinksIsFollowedToItsEnd",
               [](TempDir& dir) {
                   Lay(dir, {{"ALT.ZIP", "alt"}});
                   return Link(dir, "sub/WEITER", "KETTE") && Link(dir, "../ALT.ZIP", "sub/WEITER");
               },
               "KETTE", 0, "",
               Texts + Files{{"KETTE", "-> sub/WEITER"}, {"sub/WEITER", "-> ../ALT.ZIP"}, {"ALT.ZIP", "einszwei"}}},
        Target{"ADanglingLinkMakesTheFileItNames", [](TempDir& dir) { return Link(dir, "sub/NEU", "LINK"); }, "LINK",
               0, "", Texts + Files{{"LINK", "-> sub/NEU"}, {"sub/NEU", "einszwei"}}},
        Target{"AnotherUsersLinkInAStickyDirectoryIsNotFollowed",
               [](TempDir& dir) { return StickyWithLink(dir, geteuid(), Other); }, "frei/LINK", 1,
               Line(said::NotCreated("frei/LINK"), said::AnotherUsersLink),
               Texts + Files{{"frei/", ""}, {"frei/LINK", "-> ZIEL"}, {"frei/ZIEL", "alt"}}},
        Target{"TheStickyDirectoryOwnersLinkIsFollowed", [](TempDir& dir) { return StickyWithLink(dir, Other, Other); },
               "frei/LINK", 0, "", Texts + Files{{"frei/", ""}, {"frei/LINK", "-> ZIEL"}, {"frei/ZIEL", "einszwei"}}},
        Target{"DashIsStandardOutput", {}, "-", 0, "", Texts, "einszwei"},
        Target{"AFifoWithAReader", [](TempDir& dir) { return mkfifo(dir.Path("FIFO").c_str(), 0666) == 0; }, "FIFO", 0,
               "", Texts + Files{{"FIFO", "|"}}, "", true},
        Target{"DevNull", {}, "/dev/null", 0, "", Texts},
        // The progress line, drawn on that terminal, would break into the bytes: it stays away.
        Target{"ATerminal", {}, "/dev/stderr", 0, "einszwei", Texts, "", false, true},
        Target{"AnotherCharacterDevice", [](TempDir& dir) { return Link(dir, "/dev/full", "VOLL"); }, "VOLL", 1,
               Line(said::NotCreated("VOLL"), said::NoTarget), Texts + Files{{"VOLL", "-> /dev/full"}}},
        // A loop device's number that nothing uses: a join that wrongly opened it would harm nothing.
        Target{"ABlockDevice",
               [](TempDir& dir) { return mknod(dir.Path("PLATTE").c_str(), S_IFBLK | 0600, makedev(7, 250)) == 0; },
               "PLATTE", 1, Line(said::NotCreated("PLATTE"), said::NoTarget), Texts + Files{{"PLATTE", "|"}}},
        Target{"ADirectory", {}, "sub", 1, Line(said::NotCreated("sub"), said::IsADirectory), Texts},
        Target{"ALinkToADirectory", [](TempDir& dir) { return Link(dir, "sub", "ORDNER"); }, "ORDNER", 1,
               Line(said::NotCreated("ORDNER"), said::IsADirectory),
               Texts + Files{{"ORDNER", "-> sub"}}},
        Target{"ADescriptorThatIsNotOpen", {}, "/dev/fd/9", 1, Line(said::NotCreated("/dev/fd/9"), said::BadDescriptor),
               Texts},
        // Descriptor 3 is the program's own by then, a lock of the entries' directory: not one
        // that it was handed.
        Target{"TheProgramsOwnDescriptor", {}, "/proc/self/fd/3", 1,
               Line(said::NotCreated("/proc/self/fd/3"), said::BadDescriptor), Texts}));

// A script that runs `join -o TARGET` on `parts` between two lines of its own into the
// descriptor `descriptor`, which `redirection` ("> OUT", ">> OUT") opens for all three, and
// ends with the join's status.
std::string Between(int descriptor, const std::string& target, const std::string& parts, const std::string& redirection)
{
    const std::string into = " >&" + std::to_string(descriptor);
    return "{ echo HEADER" + into + "; \"$BRIXELON\" join -o " + target + " " + parts + "; status=$?; echo FOOTER" +
           into + "; } " + std::to_string(descriptor) + redirection + "; exit $status";
}

// A descriptor that the program was handed, as a shell hands it over: the join writes into it
// as it is, at the offset that the shell's own lines before it left, or at the end for ">>".
struct Handed {
    const char* name;
    std::string target;
    int descriptor;   // the one that the shell redirects into OUT
    std::string link = ""; // the text of a link LINK laid beside, if any
};

void PrintTo(const Handed& c, std::ostream* out) { *out << c.name; }

class HandedDescriptors : public ::testing::TestWithParam<std::tuple<Handed, bool>> {};

TEST_P(HandedDescriptors, TakeTheBytesBetweenTheShellsOwnAndKeepWhatWasThere)
{
    const auto& [c, append] = GetParam();
    TempDir dir;
    const Files laid = Pieces + (c.link.empty() ? Files{} : Files{{"LINK", "-> " + c.link}});
    Lay(dir, Pieces + Files{{"OUT", "vorher\n"}});
    if (!c.link.empty()) {
        ASSERT_TRUE(Link(dir, c.link, "LINK"));
    }
    const Outcome outcome =
        RunProgram(dir.Dir(), {Between(c.descriptor, c.target, "ARCHIV.000", append ? ">> OUT" : "> OUT")},
                   Start{.shell = true});
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(outcome.err, "");
    EXPECT_EQ(outcome.out, "");
    const std::string kept = append ? "vorher\n" : "";
    EXPECT_TRUE(SameFiles(Read(dir.Dir()), laid + Files{{"OUT", kept + "HEADER\n" + Archive() + "FOOTER\n"}}));
}

INSTANTIATE_TEST_SUITE_P(
    Names, HandedDescriptors,
    ::testing::Combine(
        ::testing::Values(Handed{"Dash", "-", 1}, Handed{"DevStdout", "/dev/stdout", 1},
                          Handed{"DevFdOne", "/dev/fd/1", 1}, Handed{"ProcSelfFdOne", "/proc/self/fd/1", 1},
                          Handed{"DevStderr", "/dev/stderr", 2}, Handed{"DevFdFive", "/dev/fd/5", 5},
                          Handed{"ProcSelfFdFive", "/proc/self/fd/5", 5},
                          Handed{"ProcThreadSelfFdFive", "/proc/thread-self/fd/5", 5},
                          Handed{"ALinkToDevStdout", "LINK", 1, "/dev/stdout"}),
        ::testing::Bool()),
    [](const ::testing::TestParamInfo<std::tuple<Handed, bool>>& row) {
        return std::string(std::get<0>(row.param).name) + (std::get<1>(row.param) ? "Appended" : "Truncated");
    });

// As for "-": the set is checked before anything is written into the descriptor.
TEST(HandedDescriptor, GetsNothingFromASetWithFindings)
{
    TempDir dir;
    Lay(dir, CutShort);
    const Outcome outcome = RunProgram(dir.Dir(), {Between(5, "/dev/fd/5", "ARCHIV.000", ">> OUT")}, Start{.shell = true});
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.err, Line(said::PieceSized("ARCHIV.000", "1.000.000 Bytes")));
    EXPECT_TRUE(SameFiles(Read(dir.Dir()), CutShort + Files{{"OUT", "HEADER\nFOOTER\n"}}));
}

// A descriptor open on an entry would lose that entry's bytes before their turn.
TEST(HandedDescriptor, ThatIsAnEntryIsRefused)
{
    TempDir dir;
    Lay(dir, Texts);
    const Outcome outcome =
        RunProgram(dir.Dir(), {"\"$BRIXELON\" join -o /dev/fd/5 EINS.TXT ZWEI.TXT 5>> ZWEI.TXT"}, Start{.shell = true});
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.err, Line(said::NotCreated("/dev/fd/5"), said::TargetIsAnEntry));
    EXPECT_TRUE(SameFiles(Read(dir.Dir()), Texts));
}

// A reader that goes before the join is done: a failed write, told as such, not a silent death
// by SIGPIPE.
TEST(StreamedJoin, EndsWithAWriteErrorWhenThePipesReaderHasGone)
{
    TempDir dir;
    Lay(dir, Pieces);
    ASSERT_EQ(mkfifo(dir.Path("FIFO").c_str(), 0666), 0);
    std::thread reader([&] { close(open(dir.Path("FIFO").c_str(), O_RDONLY)); });
    const Outcome outcome = RunProgram(dir.Dir(), {"join", "-o", "FIFO", "ARCHIV.000"});
    reader.join();
    EXPECT_EQ(outcome.signal, 0);
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.err, Line(said::NotWritten("FIFO"), said::BrokenPipe));
}

// Whether process `pid` still runs: not ended, and not waiting to be reaped.
bool Running(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string fields;
    std::getline(stat, fields);
    const std::size_t name = fields.rfind(')'); // the program's name may hold blanks
    return name != std::string::npos && name + 2 < fields.size() && fields[name + 2] != 'Z';
}

// As a shell's redirection, the join waits for a fifo's reader; a signal stops it meanwhile.
TEST(StreamedJoin, WaitsForAFifosReaderUntilStopped)
{
    TempDir dir;
    Lay(dir, Texts);
    ASSERT_EQ(mkfifo(dir.Path("FIFO").c_str(), 0666), 0);
    bool waiting = false;
    // Two small files take no time: still running a while later, it waits.
    const auto stopWhileWaiting = [&](pid_t pid) {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        waiting = Running(pid) && kill(pid, SIGTERM) == 0;
    };
    const Outcome outcome =
        RunProgram(dir.Dir(), {"join", "-o", "FIFO", "EINS.TXT"}, {}, std::chrono::seconds(30), stopWhileWaiting);
    ASSERT_TRUE(waiting) << "the join did not wait for the fifo's reader";
    EXPECT_EQ(outcome.signal, SIGTERM);
    EXPECT_EQ(outcome.err, Line(said::Stopped));
    EXPECT_TRUE(SameFiles(Read(dir.Dir()), Texts + Files{{"FIFO", "|"}}));
}

struct Checked {
    const char* name;
    Files files;
    std::vector<std::string> arguments;
    int status;
    std::string out;
    std::string err = "";
};

void PrintTo(const Checked& c, std::ostream* out) { *out << c.name; }

class Check : public ::testing::TestWithParam<Checked> {};

TEST_P(Check, ListsThePiecesAndWhatIsWrongAndWritesNothing)
{
    const Checked& check = GetParam();
    TempDir dir;
    Lay(dir, check.files);
    const Outcome outcome = RunProgram(dir.Dir(), check.arguments);
    EXPECT_EQ(outcome.status, check.status);
    EXPECT_EQ(outcome.out, check.out);
    EXPECT_EQ(outcome.err, check.err);
    EXPECT_TRUE(SameFiles(Read(dir.Dir()), check.files));
}

// Three pieces, the middle one a byte short of a full piece or a byte beyond it.
Files OneByteOff(int off)
{
    return {{"ARCHIV.000", std::string(Full, 'a')},
            {"ARCHIV.001", std::string(static_cast<std::size_t>(Full + off), 'b')},
            {"ARCHIV.002", std::string(10, 'c')}};
}

INSTANTIATE_TEST_SUITE_P(
    Sets, Check,
    ::testing::Values(
        Checked{"AWholeSetFromItsFirstPiece", Pieces + Texts, {"check", "ARCHIV.000"}, 0,
                "ARCHIV.000  1.405.068 Bytes\nARCHIV.001      1.000 Bytes\nvollständig nach Größen (keine Prüfsummen)\n"},
        Checked{"GivenPiecesInNumberOrder", Pieces, {"check", "ARCHIV.001", "ARCHIV.000"}, 0,
                "ARCHIV.000  1.405.068 Bytes\nARCHIV.001      1.000 Bytes\nvollständig nach Größen (keine Prüfsummen)\n"},
        Checked{"Findings", Stale, {"check", "ARCHIV.000", "ARCHIV.002"}, 1,
                "ARCHIV.000  1.405.068 Bytes\nARCHIV.002  1.405.068 Bytes\n" + said::PieceMissing("ARCHIV.001") +
                    ".\n" + said::PieceBeside("ARCHIV.003") + ".\n"},
        Checked{"APieceOneByteShort", OneByteOff(-1), {"check", "ARCHIV.000"}, 1,
                "ARCHIV.000  1.405.068 Bytes\nARCHIV.001  1.405.067 Bytes\nARCHIV.002         10 Bytes\n" +
                    said::PieceSized("ARCHIV.001", "1.405.067 Bytes") + ".\n"},
        Checked{"APieceOneByteLong", OneByteOff(+1), {"check", "ARCHIV.000"}, 1,
                "ARCHIV.000  1.405.068 Bytes\nARCHIV.001  1.405.069 Bytes\nARCHIV.002         10 Bytes\n" +
                    said::PieceSized("ARCHIV.001", "1.405.069 Bytes") + ".\n"},
        Checked{"NoSet", Texts, {"check", "EINS.TXT", "ZWEI.TXT"}, 1, "keine Teile eines Satzes\n"}));

// The sizes right-aligned in one column behind the longest name, the numbers under each other.
INSTANTIATE_TEST_SUITE_P(
    Table, Check,
    ::testing::Values(
        Checked{"NamesOfMoreDigits", {{"Q.998", "x"}, {"Q.1000", std::string(1000, 'y')}}, {"check", "Q.998", "Q.1000"},
                1,
                "Q.998       1 Byte\n"
                "Q.1000  1.000 Bytes\n" +
                    said::PiecesMissing("Q.000 bis Q.997, Q.999", "999") + ".\n" + said::PieceSized("Q.998", "1 Byte") +
                    ".\n"},
        Checked{"NamesWithEscapesAndUmlauts",
                {{"sub/", ""}, {"sub/Grüße\x1b.000", Pieces.at("ARCHIV.000")}, {"sub/Grüße\x1b.001", "1"}},
                {"check", "sub/Grüße\x1b.000"}, 0,
                "sub/Grüße\\x1b.000  1.405.068 Bytes\n"
                "sub/Grüße\\x1b.001          1 Byte\n"
                "vollständig nach Größen (keine Prüfsummen)\n"}));

// As cmp does, a check that cannot read a file ends with 2, not with the 1 of a finding, and
// says which file and why.
INSTANTIATE_TEST_SUITE_P(
    Trouble, Check,
    ::testing::Values(
        Checked{"APieceThatIsNotThere", Pieces, {"check", "ARCHIV.000", "ARCHIV.001", "ARCHIV.002"}, 2, "",
                Line(said::NotOpened("ARCHIV.002"), said::NotFound)},
        Checked{"AFirstPieceThatIsNotThere", Texts, {"check", "FEHLT.000"}, 2, "",
                Line(said::NotOpened("FEHLT.000"), said::NotFound)},
        Checked{"AFileThatIsNotThere", Texts, {"check", "gibtsnicht"}, 2, "",
                Line(said::NotOpened("gibtsnicht"), said::NotFound)},
        Checked{"AMissingFileBesideOthers", Texts, {"check", "EINS.TXT", "FEHLT.TXT", "ZWEI.TXT"}, 2, "",
                Line(said::NotOpened("FEHLT.TXT"), said::NotFound)},
        Checked{"ADirectory", Texts, {"check", "sub"}, 2, "", Line(said::NotOpened("sub"), said::IsADirectory)}));

// Pieces that came back on FAT in small letters: the set is found by its name in any case,
// and a name in any case that leads to a piece is no target.
TEST(CommandLineOnFat, FindsTheSetWhateverTheCaseAndRefusesACaseVariantAsTarget)
{
    CaseBlindDisk disk(CaseBlindDisk::Fat);
    if (!disk.Mounted())
        GTEST_SKIP() << "no FAT file system can be mounted here";
    const Files pieces{{"archiv.000", Pieces.at("ARCHIV.000")}, {"archiv.001", Pieces.at("ARCHIV.001")}};
    Lay(disk.Files(), pieces);

    const Outcome joined = RunProgram(disk.Files().Dir(), {"join", "-o", "ZIEL", "ARCHIV.000"});
    EXPECT_EQ(joined.status, 0) << joined.err;
    EXPECT_EQ(joined.err, "");
    ASSERT_TRUE(SameFiles(Read(disk.Files().Dir()), pieces + Files{{"ZIEL", Archive()}}));
    std::filesystem::remove(disk.Files().Path("ZIEL"));

    const Outcome refused = RunProgram(disk.Files().Dir(), {"join", "-o", "ARCHIV.000", "archiv.000", "archiv.001"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err, Line(said::NotCreated("ARCHIV.000"), said::TargetIsAnEntry));
    EXPECT_TRUE(SameFiles(Read(disk.Files().Dir()), pieces));
}

TEST(CommandLineOutput, HelpIsOneTextWhereverItIsAskedFor)
{
    TempDir dir;
    const std::string help = RunProgram(dir.Dir(), {"--help"}).out;
    EXPECT_EQ(RunProgram(dir.Dir(), {"-h"}).out, help);
    EXPECT_EQ(RunProgram(dir.Dir(), {"split", "-h"}).out, help);
    EXPECT_NE(help.find("128 + Signalnummer"), std::string::npos);
}

// As GNU programs tell it: name and version, copyright, licence.
TEST(CommandLineOutput, VersionTellsTheCopyrightAndTheLicence)
{
    TempDir dir;
    const Outcome version = RunProgram(dir.Dir(), {"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "brixelon 4.0\n"
                           "Copyright (C) 2026 Die Brixelon-Entwickler\n"
                           "Lizenz GPLv3+: GNU GPL Version 3 oder neuer <https://gnu.org/licenses/gpl.html>.\n"
                           "Dies ist freie Software: Sie können sie verändern und weitergeben.\n"
                           "Es gibt KEINE GARANTIE, soweit gesetzlich zulässig.\n");
}

// Characters, not bytes: "…" and "ü" take one column each. In both languages.
TEST(CommandLineOutput, HelpLinesFit79Columns)
{
    TempDir dir;
    for (const char* language : {"de", "en"}) {
        SCOPED_TRACE(language);
        const std::string help =
            RunProgram(dir.Dir(), {"--help"}, {.environment = {{"BRIXELON_LANGUAGE", language}}}).out;
        std::size_t start = 0;
        for (std::size_t end; (end = help.find('\n', start)) != std::string::npos; start = end + 1) {
            const std::string line = help.substr(start, end - start);
            const auto columns = std::count_if(line.begin(), line.end(), [](char c) { return (c & 0xc0) != 0x80; });
            EXPECT_LE(columns, 79) << line;
        }
        EXPECT_EQ(start, help.size()) << "the help ends with a line's end";
        EXPECT_GT(help.size(), 2000u);
    }
}

// Every command above ran with no display; that it is really none shows in the windows,
// which cannot open there.
TEST(CommandLineOutput, TheWindowsCannotOpenWhereTheCommandsRan)
{
    TempDir dir;
    const Outcome windows = RunProgram(dir.Dir(), {});
    EXPECT_NE(windows.status, 0);
    EXPECT_NE(windows.status, -1) << "the windows did not end by themselves";
    EXPECT_EQ(dir.List(), std::vector<std::string>());
}

// As a desktop hands files over; without a display they end as the windows do without arguments.
TEST(CommandLineOutput, ExistingFilesAreForTheWindows)
{
    TempDir dir;
    Lay(dir, Named);
    const Outcome windows = RunProgram(dir.Dir(), {});
    for (const std::vector<std::string>& files :
         {std::vector<std::string>{"EINS.TXT"}, {"EINS.TXT", "sub", "ZWEI.TXT"}, {"./split"}, {"./-x"}, {"--", "-x"},
          {"--", "split", "EINS.TXT"}, {"--"}}) {
        const Outcome outcome = RunProgram(dir.Dir(), files);
        EXPECT_EQ(outcome.status, windows.status) << files.front();
        EXPECT_EQ(outcome.err, windows.err) << files.front();
    }
    EXPECT_TRUE(SameFiles(Read(dir.Dir()), Named));
}

// What the windows are given, seen by a stand-in for them beside a copy of the program.
struct Opened {
    const char* name;
    std::vector<std::string> arguments;
    std::string files; // as the windows get them, one a line
};

void PrintTo(const Opened& c, std::ostream* out) { *out << c.name; }

class WindowFiles : public ::testing::TestWithParam<Opened> {};

TEST_P(WindowFiles, AreTheFilesAsGivenAndNothingElse)
{
    const Opened& c = GetParam();
    TempDir programs;
    std::filesystem::copy_file(BRIXELON_PROGRAM, programs.Path("brixelon"));
    programs.Write("brixelon-fenster", "#!/bin/sh\nfor file; do printf '%s\\n' \"$file\"; done\n");
    ASSERT_EQ(chmod(programs.Path("brixelon-fenster").c_str(), 0755), 0);
    TempDir dir;
    const Files files = Named + Files{{"--help", "Datei"}};
    Lay(dir, files);
    const Outcome outcome = RunProgram(dir.Dir(), c.arguments, Start{.program = programs.Path("brixelon")});
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(outcome.out, c.files);
    EXPECT_EQ(outcome.err, "");
    EXPECT_TRUE(SameFiles(Read(dir.Dir()), files));
}

INSTANTIATE_TEST_SUITE_P(
    Opening, WindowFiles,
    ::testing::Values(Opened{"None", {}, ""},
                      Opened{"Files", {"ZWEI.TXT", "sub", "EINS.TXT"}, "ZWEI.TXT\nsub\nEINS.TXT\n"},
                      Opened{"AnOptionsNameAsAPath", {"./-x"}, "./-x\n"},
                      // "--" ends the options, and is no file itself.
                      Opened{"AnOptionsNameAfterDoubleDash", {"--", "-x"}, "-x\n"},
                      Opened{"HelpAfterDoubleDash", {"--", "--help", "EINS.TXT"}, "--help\nEINS.TXT\n"},
                      Opened{"ACommandsNameAfterDoubleDash", {"--", "split"}, "split\n"},
                      Opened{"NothingAfterDoubleDash", {"--"}, ""}));

// Standard output and error on one terminal, which ends its lines with "\r\n".
std::string OnATerminal(const std::string& text)
{
    std::string shown;
    for (const char c : text)
        shown += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return shown;
}

const std::string ToTheTerminal = "Die Daten würden auf das Terminal geschrieben; --force schreibt sie trotzdem";

// As gzip does, a join into a standard output that is a terminal wants --force.
INSTANTIATE_TEST_SUITE_P(
    StandardOutputOnATerminal, CommandLine,
    ::testing::Values(Command{"IsRefused", Texts, {"join", "-o", "-", "EINS.TXT", "ZWEI.TXT"}, 1,
                              OnATerminal(Line(ToTheTerminal)), Texts, "", Start{.terminal = true}},
                      Command{"IsRefusedBeforeTheSetIsLookedAt", CutShort, {"join", "-o", "-", "ARCHIV.000"}, 1,
                              OnATerminal(Line(ToTheTerminal)), CutShort, "", Start{.terminal = true}},
                      Command{"IsWrittenWithForce", Texts, {"join", "--force", "-o", "-", "EINS.TXT", "ZWEI.TXT"}, 0,
                              "einszwei", Texts, "", Start{.terminal = true}}));

TEST(CommandLineOutput, OnATerminalOneLineShowsTheProgressOfAllFiles)
{
    TempDir dir;
    const Files sources{{"ARCHIV.ZIP", Archive()}, {"GROSS.BIN", std::string(1'000'000, 'x')}};
    Lay(dir, sources);
    const Outcome outcome = RunProgram(dir.Dir(), {"split", "ARCHIV.ZIP", "GROSS.BIN"}, Start{false, true});
    EXPECT_EQ(outcome.status, 0);
    // Both files count from the start: the first one done is 58 % of the whole.
    EXPECT_NE(outcome.err.find("\r58 %  1,4 von 2,4 MB  "), std::string::npos) << outcome.err;
    EXPECT_NE(outcome.err.find("\r100 %  2,4 von 2,4 MB  "), std::string::npos) << outcome.err;
    // Drawn over in place: the line ends only once, when the work is done.
    EXPECT_EQ(outcome.err.find('\n'), outcome.err.size() - 1) << outcome.err;
    const Files pieces = Pieces + Files{{"GROSS.000", std::string(1'000'000, 'x')}};
    EXPECT_TRUE(SameFiles(Read(dir.Dir()), sources + pieces + Listed(pieces)));
}

// A terminal as TERM and the terminfo database tell it: what clears the rest of the line, or
// nothing for a dumb or unknown one, which gets no escape sequence at all.
struct Kind {
    const char* name;
    std::map<std::string, std::string> environment; // "@" stands for a directory of the test's own
    std::string entry = "";      // where in it xterm's terminfo entry is laid as brixelon-test's
    std::string clearToEnd = ""; // the sequence that clears the rest of the line
};

void PrintTo(const Kind& c, std::ostream* out) { *out << c.name; }

class ProgressLine : public ::testing::TestWithParam<Kind> {};

// The system's compiled entry of xterm, which ncurses-base always brings.
std::string XtermEntry()
{
    for (const char* directory : {"/etc/terminfo", "/lib/terminfo", "/usr/share/terminfo"})
        if (std::filesystem::exists(std::string(directory) + "/x/xterm"))
            return ReadFile(std::string(directory) + "/x/xterm");
    return "";
}

// The last line that a terminal shows of `text`: each "\r" writes over it from its start.
std::string LastLine(const std::string& text)
{
    std::string line;
    std::size_t column = 0;
    for (const char c : text.substr(0, text.find_last_not_of("\r\n") + 1)) {
        if (c == '\r') {
            column = 0;
            continue;
        }
        line.resize(std::max(line.size(), column + 1), ' ');
        line[column++] = c;
    }
    return line;
}

TEST_P(ProgressLine, ClearsAsTheTerminalDoes)
{
    const Kind& c = GetParam();
    TempDir dir;
    TempDir own;
    std::map<std::string, std::string> environment;
    for (auto [name, value] : c.environment) {
        if (const std::size_t at = value.find('@'); at != std::string::npos)
            value.replace(at, 1, own.Dir());
        environment[name] = value;
    }
    if (!c.entry.empty()) {
        const std::string entry = XtermEntry();
        ASSERT_FALSE(entry.empty()) << "no terminfo entry of xterm";
        Lay(own, {{c.entry, entry}});
    }
    const Files sources{{"ARCHIV.ZIP", Archive()}, {"GROSS.BIN", std::string(1'000'000, 'x')}};
    Lay(dir, sources);
    const Outcome outcome = RunProgram(dir.Dir(), {"split", "ARCHIV.ZIP", "GROSS.BIN"},
                                       Start{.terminal = true, .environment = environment});
    EXPECT_EQ(outcome.status, 0);
    if (c.clearToEnd.empty()) {
        EXPECT_EQ(outcome.err.find('\x1b'), std::string::npos) << outcome.err;
        // Spaces clear what a longer text before left: the line reads as the last one drawn.
        const std::string last = LastLine(outcome.err);
        EXPECT_TRUE(last.starts_with("100 %  2,4 von 2,4 MB  ")) << last;
        EXPECT_TRUE(last.substr(0, last.find_last_not_of(' ') + 1).ends_with(" MB/s")) << last;
    } else {
        EXPECT_NE(outcome.err.find("\r100 %  2,4 von 2,4 MB  "), std::string::npos) << outcome.err;
        EXPECT_TRUE(outcome.err.ends_with("MB/s" + c.clearToEnd + "\r\n")) << outcome.err;
        EXPECT_EQ(outcome.err.find("$<"), std::string::npos) << "padding is the terminal's own affair";
    }
    const Files pieces = Pieces + Files{{"GROSS.000", std::string(1'000'000, 'x')}};
    EXPECT_TRUE(SameFiles(Read(dir.Dir()), sources + pieces + Listed(pieces)));
}

INSTANTIATE_TEST_SUITE_P(
    Terminals, ProgressLine,
    ::testing::Values(Kind{"Xterm", {{"TERM", "xterm"}}, "", "\x1b[K"},
                      // Its entry asks for a delay after the sequence, which is no text to show.
                      Kind{"Vt100", {{"TERM", "vt100"}}, "", "\x1b[K"},
                      Kind{"Dumb", {{"TERM", "dumb"}}},
                      Kind{"Unknown", {{"TERM", "gibtsnicht-terminal"}}},
                      Kind{"NoTerm", {{"TERM", ""}}},
                      Kind{"AnEntryUnderTerminfo", {{"TERM", "brixelon-test"}, {"TERMINFO", "@eigen"}},
                           "eigen/b/brixelon-test", "\x1b[K"},
                      Kind{"AnEntryInTheHomeFiledByHex", {{"TERM", "brixelon-test"}, {"HOME", "@"}},
                           ".terminfo/62/brixelon-test", "\x1b[K"},
                      Kind{"AnEntryInTerminfoDirs", {{"TERM", "brixelon-test"}, {"TERMINFO_DIRS", "::@b"}},
                           "b/b/brixelon-test", "\x1b[K"},
                      Kind{"AnEntryWhereNobodyLooks", {{"TERM", "brixelon-test"}, {"HOME", "@"}},
                           "versteckt/b/brixelon-test"}));

// A sparse file of a few GiB between two small ones: its split runs long enough to be stopped,
// and costs no disk.
class StoppedSplit : public ::testing::TestWithParam<int> {};

TEST_P(StoppedSplit, DiesByTheSignalAndLeavesNoPieceOfTheFileAtWork)
{
    const int signal = GetParam();
    TempDir dir;
    const Files small{{"VORHER.TXT", "vorher"}, {"NACHHER.TXT", "nachher"}};
    Lay(dir, small);
    const int fd = open(dir.Path("GROSS.IMG").c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, std::int64_t{4} << 30), 0);
    close(fd);

    bool sent = false;
    const auto sendOnceThePiecesAreBegun = [&](pid_t pid) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!PiecesBegun(dir, "GROSS.IMG") && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        sent = PiecesBegun(dir, "GROSS.IMG") && kill(pid, signal) == 0;
    };
    const Outcome outcome = RunProgram(dir.Dir(), {"split", "VORHER.TXT", "GROSS.IMG", "NACHHER.TXT"}, {},
                                       std::chrono::seconds(60), sendOnceThePiecesAreBegun);
    ASSERT_TRUE(sent) << "the pieces were not begun";
    EXPECT_EQ(outcome.signal, signal) << "a calling shell's loop would go on";
    EXPECT_EQ(outcome.status, 128 + signal);
    EXPECT_EQ(outcome.err, Line(said::Stopped));
    // The file done before keeps its pieces; the one after is not begun.
    EXPECT_EQ(dir.List(), (std::vector<std::string>{"GROSS.IMG", "NACHHER.TXT", "SHA256SUMS", "VORHER.000", "VORHER.TXT"}));
}

INSTANTIATE_TEST_SUITE_P(Signals, StoppedSplit, ::testing::Values(SIGTERM, SIGINT, SIGHUP, SIGQUIT));

// How the program is started, and how its work ends then.
struct Limited {
    const char* name;
    Start start;
    int status;
    std::string err;
    bool pieces; // ARCHIV.ZIP's pieces are made
};

void PrintTo(const Limited& c, std::ostream* out) { *out << c.name; }

class LimitedStart : public ::testing::TestWithParam<Limited> {};

// Twenty pieces beside a file that is missing: the split of several files meets both.
TEST_P(LimitedStart, EndsWithItsStatusAndNoShortPiece)
{
    const Limited& c = GetParam();
    TempDir dir;
    const std::string contents = Random(20 * Full - 3);
    Lay(dir, {{"ARCHIV.ZIP", contents}});
    const Outcome outcome = RunProgram(dir.Dir(), {"split", "FEHLT.BIN", "ARCHIV.ZIP"}, c.start);
    EXPECT_EQ(outcome.signal, 0);
    EXPECT_EQ(outcome.status, c.status);
    EXPECT_EQ(outcome.err, c.err);
    const Files pieces = c.pieces ? PiecesOf("", contents) : Files{};
    EXPECT_TRUE(SameFiles(Read(dir.Dir()), Files{{"ARCHIV.ZIP", contents}} + pieces + Listed(pieces)));
}

const std::string Missing = Line(said::NotOpened("FEHLT.BIN"), said::NotFound);

INSTANTIATE_TEST_SUITE_P(
    Starts, LimitedStart,
    ::testing::Values(
        // Where one piece after the other fits, the threads fit too.
        Limited{"FewFiles", Start{.openFileLimit = 8}, 1, Missing, true},
        // A file size limit is a full disk, not a signal that kills.
        Limited{"FileSizeLimit", Start{.fileSizeLimit = 1'000'000}, 1,
                Missing + Line(said::NotWritten("ARCHIV.000"), said::TooLarge), false},
        // Nobody reads the messages any more: the work goes on.
        Limited{"ClosedStandardError", Start{.closedError = true}, 1, "", true},
        // Each thread's stack would take more address space than is left: the calling thread
        // writes the pieces, one after the other.
        Limited{"NoThreadCanStart", Start{.spareAddressSpace = 32 << 20, .stackLimit = 256 << 20}, 1, Missing, true}));

// Runs the program with `arguments` and kills it with SIGKILL after `delay`, if it still runs.
Outcome KilledAfter(const TempDir& dir, const std::vector<std::string>& arguments, std::chrono::microseconds delay)
{
    return RunProgram(dir.Dir(), arguments, {}, std::chrono::seconds(60), [delay](pid_t pid) {
        std::this_thread::sleep_for(delay);
        kill(pid, SIGKILL);
    });
}

// How long `arguments` take to run, from the start of the program to its end.
std::chrono::microseconds Duration(const TempDir& dir, const std::vector<std::string>& arguments)
{
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(RunProgram(dir.Dir(), arguments).status, 0);
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
}

// Random moments while `arguments` work: after the program has started, before it ends.
std::vector<std::chrono::microseconds> KillMoments(const TempDir& dir, const std::vector<std::string>& arguments)
{
    const auto started = Duration(dir, {"--version"});
    const auto ended = Duration(dir, arguments);
    std::mt19937 random(20261218);
    std::uniform_int_distribution<std::int64_t> moment(started.count(), std::max(started, ended).count());
    std::vector<std::chrono::microseconds> moments;
    for (int i = 0; i < 8; ++i)
        moments.emplace_back(moment(random));
    return moments;
}

// Killed at random moments, a split over an old set leaves every piece old or new and whole,
// and a set whose 000 is new is new as a whole: a join of it from 000 gives the source or
// fails, never a wrong file. The next split leaves nothing of the killed ones.
TEST(KilledCommand, ASplitLeavesNoShortOrMixedPieceAndNoWrongSet)
{
    const int count = 16;
    TempDir dir;
    Files old;
    for (int k = 0; k < count; ++k)
        old[Piece(k)] = Random(Full);
    const std::string contents = Random(count * Full - 99);
    const Files fresh = PiecesOf("", contents);
    Lay(dir, old + Files{{"ARCHIV.ZIP", contents}});
    const std::vector<std::string> split = {"split", "ARCHIV.ZIP"};
    for (const auto moment : KillMoments(dir, split)) {
        SCOPED_TRACE("killed after " + std::to_string(moment.count()) + " µs");
        Lay(dir, old);
        KilledAfter(dir, split, moment);
        const Files after = Read(dir.Dir());
        for (const auto& [name, bytes] : old)
            EXPECT_TRUE(after.at(name) == bytes || (fresh.contains(name) && after.at(name) == fresh.at(name)))
                << name << " is neither the old piece nor the new one";
        const bool renewed = after.at(Piece(0)) == fresh.at(Piece(0));
        const Outcome joined = RunProgram(dir.Dir(), {"join", "-o", "WIEDER.ZIP", Piece(0)});
        if (renewed) {
            EXPECT_EQ(joined.status, 0) << joined.err;
            EXPECT_TRUE(ReadFile(dir.Path("WIEDER.ZIP")) == contents) << "a new 000 in a set not new as a whole";
        }
        std::filesystem::remove(dir.Path("WIEDER.ZIP"));
    }
    EXPECT_EQ(RunProgram(dir.Dir(), split).status, 0);
    EXPECT_TRUE(SameFiles(Read(dir.Dir()), fresh + old + Files{{"ARCHIV.ZIP", contents}} + Listed(fresh)));
}

// Killed at random moments, a join leaves the old target or the whole new one; killed while it
// swaps them, the old one hidden beside, which the next join into that target removes.
TEST(KilledCommand, AJoinLeavesTheOldTargetOrTheNewOne)
{
    TempDir dir;
    const std::string contents = Random(12 * Full + 5);
    const Files pieces = PiecesOf("", contents);
    const std::string previous = Random(1000);
    Lay(dir, pieces + Files{{"ARCHIV.ZIP", previous}});
    const std::vector<std::string> join = {"join", "-o", "ARCHIV.ZIP", Piece(0)};
    for (const auto moment : KillMoments(dir, join)) {
        SCOPED_TRACE("killed after " + std::to_string(moment.count()) + " µs");
        Lay(dir, {{"ARCHIV.ZIP", previous}});
        KilledAfter(dir, join, moment);
        Files after = Read(dir.Dir());
        EXPECT_TRUE(after.at("ARCHIV.ZIP") == previous || after.at("ARCHIV.ZIP") == contents) << "a partial target";
        std::erase_if(after, [&](const auto& file) { return file.first.starts_with('.') && file.second == previous; });
        EXPECT_TRUE(SameFiles(after, pieces + Files{{"ARCHIV.ZIP", after.at("ARCHIV.ZIP")}}));
    }
    EXPECT_EQ(RunProgram(dir.Dir(), join).status, 0);
    EXPECT_TRUE(SameFiles(Read(dir.Dir()), pieces + Files{{"ARCHIV.ZIP", contents}}));
}

// The pieces are opened one at a time for each thread: forty of them fit a limit of eight files.
TEST(CommandLineLimits, AJoinOfManyPiecesFitsFewFiles)
{
    TempDir dir;
    const std::string contents = Random(40 * Full - 5);
    Lay(dir, PiecesOf("", contents));
    const Outcome outcome = RunProgram(dir.Dir(), {"join", "-o", "ARCHIV.ZIP", Piece(0)}, Start{.openFileLimit = 8});
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_TRUE(SameFiles(Read(dir.Dir()), PiecesOf("", contents) + Files{{"ARCHIV.ZIP", contents}}));
}

// Memory that runs out is said in German, and the join leaves nothing behind.
TEST(CommandLineLimits, AJoinThatRunsOutOfMemorySaysSoAndLeavesNothing)
{
    TempDir dir;
    Lay(dir, Pieces);
    // Room to start and to check the set, none for the join's buffer of a megabyte.
    const Outcome outcome =
        RunProgram(dir.Dir(), {"join", "-o", "ARCHIV.ZIP", "ARCHIV.000"}, Start{.spareAddressSpace = 256 << 10});
    EXPECT_EQ(outcome.signal, 0);
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.err, Line(said::WorkNotDone, said::NoMemory));
    EXPECT_TRUE(SameFiles(Read(dir.Dir()), Pieces));
}

// nohup leaves SIGHUP ignored, and so it stays: the split ends as if none had come.
TEST(CommandLineSignals, AnIgnoredHangupStaysIgnored)
{
    TempDir dir;
    const int fd = open(dir.Path("GROSS.IMG").c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, 200 * Full + 5), 0);
    close(fd);
    bool sent = false;
    const Outcome outcome = RunProgram(dir.Dir(), {"split", "GROSS.IMG"}, Start{.ignoreHangup = true},
                                       std::chrono::seconds(60), [&](pid_t pid) {
                                           const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
                                           while (!PiecesBegun(dir, "GROSS.IMG") && std::chrono::steady_clock::now() < deadline)
                                               std::this_thread::sleep_for(std::chrono::milliseconds(1));
                                           sent = PiecesBegun(dir, "GROSS.IMG") && kill(pid, SIGHUP) == 0;
                                       });
    EXPECT_TRUE(sent);
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.err, "");
    EXPECT_EQ(dir.List().size(), 203u) << "the source, its 201 pieces and their checksum list";
}

} // namespace
} // namespace brixelon::test
