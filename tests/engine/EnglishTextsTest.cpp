/*
 * Checks the engine's English wording, from system reasons and numbers to failure messages,
 * findings and the questions put to the user. UseLanguage sets a state that outlasts the call and
 * that other threads see too, so the fixtures return it to German after each test. An engine
 * failure gets its sentence when it is constructed, a finding when FindingText is called, and the
 * two parameter tables are built accordingly. One test body per table compares the text made from
 * a row with the text expected.
 */
#include "Fixture.h"

#include "engine/FileStream.h"
#include "engine/Locale.h"
#include "engine/Texts.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

// The engine's texts in English, beside the German ones that TextsTest checks.
namespace brixelon::test {
namespace {

// TearDown also runs after a failed assertion, so German comes back even then.
class English : public ::testing::Test {
protected:
    void SetUp() override { UseLanguage(TLanguage::English); }
    void TearDown() override { UseLanguage(TLanguage::German); }
};

// The C library's own English, however the program's locale is set.
TEST_F(English, SystemReasonsAreTheCLibrarysEnglish)
{
    EXPECT_EQ(SystemReason(ENOENT), "No such file or directory");
    EXPECT_EQ(SystemReason(EACCES), "Permission denied");
    EXPECT_EQ(SystemReason(ENOSPC), "No space left on device");
    EXPECT_EQ(SystemReason(EPIPE), "Broken pipe");
    EXPECT_EQ(SystemReason(EINVAL), "Invalid argument");
    // Zero means no error and gives an empty reason, where strerror would still return some words.
    EXPECT_EQ(SystemReason(0), "");
}

// The C library would translate its words by LANGUAGE, which asked for English before German.
TEST_F(English, SystemReasonsStayEnglishWhateverLanguageLists)
{
    const char* before = std::getenv("LANGUAGE");
    // Copied because setenv may invalidate the pointer from getenv; afterwards before serves just
    // to tell a set variable from an unset one.
    const std::string kept = before ? before : "";
    setenv("LANGUAGE", "en:de", 1);
    const std::string reason = SystemReason(ENOENT);
    before ? setenv("LANGUAGE", kept.c_str(), 1) : unsetenv("LANGUAGE");
    EXPECT_EQ(reason, "No such file or directory");
}

// Each thread gets its words from the same locale object, with no buffer of the library's to share.
TEST_F(English, SystemReasonsAreTheSameInManyThreadsAtOnce)
{
    std::vector<std::thread> threads;
    // Sized before the threads start, and each thread writes its own element alone, so they need
    // no lock and nothing is reallocated under them.
    std::vector<std::string> said(8);
    for (std::size_t i = 0; i < said.size(); ++i)
        threads.emplace_back([&, i] {
            // Neighbouring threads ask for different errors, so a text that slipped from one into
            // another would be noticed.
            const int error = i % 2 == 0 ? ENOENT : EIO;
            // A non-empty said[i] both keeps the wrong text for the report and ends the loop.
            for (int n = 0; n < 1000 && said[i].empty(); ++n)
                if (SystemReason(error) != (i % 2 == 0 ? "No such file or directory" : "Input/output error"))
                    said[i] = SystemReason(error);
        });
    for (std::thread& thread : threads)
        thread.join();
    for (const std::string& wrong : said)
        EXPECT_EQ(wrong, "");
}

// 4294967296 is 2 to the power of 32 and would turn into 0 if cut to 32 bits. The flag of Decimal
// switches the thousands comma on; one decimal place is kept by rounding, so 0.06 gives 0.1.
TEST_F(English, NumbersAreWrittenTheEnglishWay)
{
    EXPECT_EQ(Bytes(0), "0 bytes");
    EXPECT_EQ(Bytes(1), "1 byte");
    EXPECT_EQ(Bytes(1405068), "1,405,068 bytes");
    EXPECT_EQ(Bytes(4294967296), "4,294,967,296 bytes");
    EXPECT_EQ(Decimal(4295.04, false), "4295.0");
    EXPECT_EQ(Decimal(4295.04, true), "4,295.0");
    EXPECT_EQ(Decimal(0.06, true), "0.1");
}

// Pairs a stored exception with the texts expected of it. The exception_ptr lets one table hold
// unrelated exception types.
struct Said {
    const char* name;
    std::exception_ptr failure;
    std::string sentence;
    std::string reason;
};

// gtest finds this through argument-dependent lookup, so it has to stay in the namespace of Said;
// without it a failing row is printed as raw bytes.
void PrintTo(const Said& c, std::ostream* out) { *out << c.name; }

class EnglishMessage : public ::testing::TestWithParam<Said> {
protected:
    void TearDown() override { UseLanguage(TLanguage::German); }
};

// The sentence is made as the failure is raised, in the language of the moment.
template <typename Error, typename Reason>
std::exception_ptr RaisedInEnglish(const std::string& path, Reason reason)
{
    // gtest builds the parameters before any test runs, when no fixture has chosen a language yet,
    // so it is switched around the constructor and put back.
    UseLanguage(TLanguage::English);
    const std::exception_ptr failure = std::make_exception_ptr(Error(path, reason));
    UseLanguage(TLanguage::German);
    return failure;
}

// Serves exceptions made from a path and a reason. The caller names Error, while Reason is
// deduced, so errno values and TCause values both fit.
template <typename Error, typename Reason>
Said Row(const char* name, const std::string& path, Reason reason, const char* sentence, const char* why)
{
    return {name, RaisedInEnglish<Error>(path, reason), sentence, why};
}

TEST_P(EnglishMessage, GivesTheSentenceAndWhy)
{
    // Needed for bad_alloc and system_error, which carry no sentence of the engine: their words
    // are chosen when MessageOf runs.
    UseLanguage(TLanguage::English);
    try {
        std::rethrow_exception(GetParam().failure);
    } catch (const std::exception& failure) {
        const TMessage message = MessageOf(failure);
        EXPECT_EQ(message.sentence, GetParam().sentence);
        EXPECT_EQ(message.reason, GetParam().reason);
    }
}

// Rows that call a lambda on the spot have exceptions whose constructors do not take just a path
// and a reason. Control characters in names must come out as visible escapes, a newline as a
// backslash and n, which keeps a message on one line.
INSTANTIATE_TEST_SUITE_P(
    Failures, EnglishMessage,
    ::testing::Values(
        Row<EFOpenError>("SystemsReason", "/x/ARCHIV.000", ENOENT, "Cannot open file /x/ARCHIV.000",
                         "No such file or directory"),
        Row<EFCreateError>("Created", "Z", EROFS, "Cannot create file Z", "Read-only file system"),
        Row<EReadError>("Read", "Z", EIO, "Cannot read file Z", "Input/output error"),
        Row<EWriteError>("Written", "Z", ENOSPC, "Cannot write file Z", "No space left on device"),
        Row<EDeleteError>("Deleted", "Z", EACCES, "Cannot delete file Z", "Permission denied"),
        Row<EFOpenError>("NoRegularFile", "/dev/zero", TCause::NotAFile, "Cannot open file /dev/zero",
                         "Not a regular file"),
        Row<EFCreateError>("Locked", "Z", TCause::InUse, "Cannot create file Z", "The file is in use by another program"),
        Row<EFCreateError>("TargetIsAnEntry", "A.001", TCause::TargetIsEntry, "Cannot create file A.001",
                           "The target is one of the files to join"),
        Row<EFCreateError>("SourceIsItsOwnPiece", "A.000", TCause::SourceIsPiece, "Cannot create file A.000",
                           "That is the file being split"),
        Row<EReadError>("ChangedWhileRead", "A.ZIP", TCause::Changed, "Cannot read file A.ZIP",
                        "The file changed while it was read"),
        Row<EFCreateError>("NeitherFileNorStream", "/dev/x", TCause::NoTarget, "Cannot create file /dev/x",
                           "Neither a file nor a pipe, terminal or /dev/null"),
        Row<EFCreateError>("AnotherUsersLink", "/tmp/LINK", TCause::ForeignLink, "Cannot create file /tmp/LINK",
                           "Symbolic link of another user in a directory that everyone may write to (sticky bit)"),
        Said{"ForeignWorkDirectory",
             [] {
                 UseLanguage(TLanguage::English);
                 // The directory's name goes into the reason, not the sentence, and its newline
                 // has to be escaped there as well.
                 auto failure = std::make_exception_ptr(EFCreateError("A.000", TCause::ForeignWorkDirectory, ".A.tmp\n"));
                 UseLanguage(TLanguage::German);
                 return failure;
             }(),
             "Cannot create file A.000", "The work directory .A.tmp\\n does not belong to this user"},
        Said{"ChangedSinceTheCheck",
             [] {
                 UseLanguage(TLanguage::English);
                 // The sentence already says why, so the reason is expected to be empty.
                 auto failure = std::make_exception_ptr(EChangedSinceCheck("A.001"));
                 UseLanguage(TLanguage::German);
                 return failure;
             }(),
             "Piece A.001 has changed since the check", ""},
        Said{"Stopped",
             [] {
                 UseLanguage(TLanguage::English);
                 auto failure = std::make_exception_ptr(EStopped());
                 UseLanguage(TLanguage::German);
                 return failure;
             }(),
             "Stopped", ""},
        Row<EFOpenError>("ControlCharactersInTheName", "a\nb\x1b", ENOENT, "Cannot open file a\\nb\\x1b",
                         "No such file or directory"),
        Said{"OutOfMemory", std::make_exception_ptr(std::bad_alloc()), "The work cannot be done",
             "Cannot allocate memory"},
        Said{"NoThread", std::make_exception_ptr(std::system_error(EAGAIN, std::generic_category(), "thread")),
             "The work cannot be done", "Resource temporarily unavailable"}));

struct Worded {
    TFinding finding;
    const char* text;
};

void PrintTo(const Worded& c, std::ostream* out) { *out << c.text; }

// A TFinding holds data and no wording, so setting the language in SetUp is enough even for rows
// built earlier.
class EnglishFinding : public ::testing::TestWithParam<Worded> {
protected:
    void SetUp() override { UseLanguage(TLanguage::English); }
    void TearDown() override { UseLanguage(TLanguage::German); }
};

TEST_P(EnglishFinding, NamesThePieceAndWhatIsWrongWithIt)
{
    EXPECT_EQ(FindingText(GetParam().finding), GetParam().text);
}

// Consecutive numbers merge into runs: 001, 003, 005 and 006 end in "G.005 to G.006". The long row
// spells out eight runs, puts an ellipsis for the ninth, 016 to 017, and counts ten pieces, path
// plus the nine in more. Singular and plural follow each number, as in 1 byte beside 1,405,068
// bytes.
INSTANTIATE_TEST_SUITE_P(
    Findings, EnglishFinding,
    ::testing::Values(
        Worded{{.kind = TFinding::Missing, .path = "ARCHIV.001"}, "Piece ARCHIV.001 is missing"},
        Worded{{.kind = TFinding::Missing, .path = "G.001", .more = {"G.003", "G.005", "G.006"}},
               "Pieces G.001, G.003, G.005 to G.006 are missing"},
        Worded{{.kind = TFinding::Missing,
                .path = "G.000",
                .more = {"G.002", "G.004", "G.006", "G.008", "G.010", "G.012", "G.014", "G.016", "G.017"}},
               "Pieces G.000, G.002, G.004, G.006, G.008, G.010, G.012, G.014, … are missing (10 pieces)"},
        Worded{{.kind = TFinding::ListGiven, .path = "sub/SHA256SUMS"},
               "File sub/SHA256SUMS is the checksum list of the set, not a piece of it"},
        Worded{{.kind = TFinding::Unfinished, .path = "A.BIN"}, "A stopped split of A.BIN has not been finished yet"},
        Worded{{.kind = TFinding::Twice, .path = "ARCHIV.000"}, "Piece ARCHIV.000 is given more than once"},
        Worded{{.kind = TFinding::SameFile, .path = "A.\n", .other = "B\x1b"}, "Piece A.\\n is the same file as B\\x1b"},
        Worded{{.kind = TFinding::WrongSize, .path = "ARCHIV.001", .size = 1'000'000},
               "Piece ARCHIV.001 has 1,000,000 bytes, a full piece 1,405,068 bytes"},
        Worded{{.kind = TFinding::WrongSize, .path = "ARCHIV.000", .size = 1},
               "Piece ARCHIV.000 has 1 byte, a full piece 1,405,068 bytes"},
        Worded{{.kind = TFinding::Empty, .path = "ARCHIV.003"}, "Piece ARCHIV.003 is empty"},
        Worded{{.kind = TFinding::Beside, .path = "ARCHIV.1000"},
               "Piece ARCHIV.1000 lies beside them but is not among them (left out or outdated)"}));

// The number of pieces decides the grammar: one "is" left out or "lies" beside, several "are" or
// "lie". A gap ends a run, so 007, 008 and 010 become "A.007 to A.008, A.010".
TEST_F(English, ChecksumTextsNameThePiecesInRuns)
{
    EXPECT_EQ(DamagedText("A.001"), "Piece A.001 is damaged: its checksum does not match SHA256SUMS");
    EXPECT_EQ(UnlistedText({"A.007"}), "Piece A.007 is not in SHA256SUMS and is left out");
    EXPECT_EQ(UnlistedText({"A.007", "A.008", "A.010"}),
              "Pieces A.007 to A.008, A.010 are not in SHA256SUMS and are left out");
    EXPECT_EQ(EarlierPiecesBeside({"A.003"}), "Piece A.003 of an earlier set lies beside it");
    EXPECT_EQ(EarlierPiecesBeside({"A.003", "A.004"}), "Pieces A.003 to A.004 of an earlier set lie beside it");
    EXPECT_EQ(JoinDamagedQuestion({"A.002"}),
              "Piece A.002 is damaged: its checksum does not match SHA256SUMS\n\nJoin them all the same?");
}

TEST_F(English, JoinAnywayQuestionShowsFiveFindingsAndCountsTheRest)
{
    std::vector<TFinding> findings;
    // Seven findings are two more than the text spells out, hence "and 2 more". Numbers of one
    // digit keep the names at three digits.
    for (int number = 1; number <= 7; ++number)
        findings.push_back({.kind = TFinding::Empty, .path = "A.00" + std::to_string(number)});
    std::string five;
    for (int number = 1; number <= 5; ++number)
        five += "Piece A.00" + std::to_string(number) + " is empty\n";
    EXPECT_EQ(JoinAnywayQuestion(findings), five + "and 2 more\n\nJoin them all the same?");
}

// A German text never becomes English by the way: the tables hold both side by side.
TEST_F(English, EverySentenceOfAFailureDiffersFromItsGerman)
{
    // A TText converts to the wording of the current language, so under this fixture it must equal
    // its english member. The comparison is by characters, so the same words entered for both
    // languages would fail.
    for (const TText& text : {FileNotOpened, FileNotCreated, FileNotRead, FileNotWritten, FileNotDeleted,
                              DirectoryNotOpened, NotOfTheSet, Stopped, PieceChangedSinceCheck, WorkNotDone}) {
        EXPECT_STRNE(text.german, text.english);
        EXPECT_STREQ(text, text.english);
    }
}

} // namespace
} // namespace brixelon::test
