/*
 * Pins down, byte for byte, the German texts the program shows: reasons for system errors,
 * messages for exceptions, sizes, findings about pieces and the questions asked before joining.
 * Most of it is tables, where a row holds an input and the exact words expected, and one short
 * test body runs for each row. The texts build on one another: a message contains a reason, a
 * finding contains a size, and a question contains whole findings. A changed word therefore
 * usually has to be changed in several tables. The expected strings are UTF-8, so the file has to
 * be saved in that encoding.
 */
#include "Fixture.h"

#include "engine/FileStream.h"
#include "engine/Texts.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <clocale>
#include <cstring>
#include <future>
#include <new>
#include <stdexcept>
#include <system_error>
#include <string>
#include <vector>

namespace brixelon::test {
namespace {

// One errno value and the German words expected for it.
struct Reason {
    int error;
    const char* text;
};

// Labels a row with the C library's own text for the error, so a failing row can be told without
// looking up its number.
void PrintTo(const Reason& c, std::ostream* out) { *out << std::strerror(c.error); }

class SystemReasonTest : public ::testing::TestWithParam<Reason> {};

// The C library's own German words, whatever locale the program runs in.
TEST_P(SystemReasonTest, SaysWhyInGermanWithoutAGermanLocale)
{
    // A null second argument only asks for the locale and changes nothing. The check comes first
    // because under a German locale strerror could give these words by itself, and the comparison
    // would prove nothing.
    const char* locale = std::setlocale(LC_ALL, nullptr);
    ASSERT_STREQ(locale, "C");
    EXPECT_EQ(SystemReason(GetParam().error), GetParam().text);
}

// The rows for ENOMEM, EAGAIN and EDEADLK are also the reasons expected in the table of failures
// below, for std::bad_alloc and std::system_error, so a new wording has to go into both. On Linux
// EAGAIN and EWOULDBLOCK are one number, and so are ENOTSUP and EOPNOTSUPP, so these rows stand
// for both names.
INSTANTIATE_TEST_SUITE_P(
    Errors, SystemReasonTest,
    ::testing::Values(Reason{ENOENT, "Datei oder Verzeichnis nicht gefunden"}, Reason{EACCES, "Keine Berechtigung"},
                      Reason{EPERM, "Die Operation ist nicht erlaubt"}, Reason{EISDIR, "Ist ein Verzeichnis"},
                      Reason{ENOTDIR, "Ist kein Verzeichnis"},
                      Reason{ENOSPC, "Auf dem Gerät ist kein Speicherplatz mehr verfügbar"},
                      Reason{EDQUOT, "Der zugewiesene Plattenplatz (Quota) ist überschritten"},
                      Reason{EROFS, "Das Dateisystem ist nur lesbar"}, Reason{EEXIST, "Die Datei existiert bereits"},
                      Reason{EFBIG, "Die Datei ist zu groß"}, Reason{EMFILE, "Zu viele offene Dateien"},
                      Reason{ENFILE, "Zu viele offene Dateien im System"}, Reason{EIO, "Eingabe-/Ausgabefehler"},
                      Reason{ENAMETOOLONG, "Der Dateiname ist zu lang"},
                      Reason{ELOOP, "Zu viele Ebenen aus symbolischen Links"},
                      Reason{EBUSY, "Das Gerät oder die Ressource ist belegt"},
                      Reason{EXDEV, "Ungültiger Link über Gerätegrenzen hinweg"},
                      Reason{EPIPE, "Datenübergabe unterbrochen (broken pipe)"},
                      Reason{EBADF, "Ungültiger Dateideskriptor"},
                      Reason{ENOMEM, "Nicht genügend Hauptspeicher verfügbar"},
                      Reason{EAGAIN, "Die Ressource ist zur Zeit nicht verfügbar"},
                      Reason{EDEADLK, "Verklemmung beim Zugriff auf eine Ressource vermieden"},
                      Reason{ENOSYS, "Die angeforderte Funktion ist nicht implementiert"},
                      Reason{EINTR, "Unterbrechung während des Betriebssystemaufrufs"},
                      Reason{ENXIO, "Kein passendes Gerät bzw. keine passende Adresse gefunden"},
                      Reason{ENODEV, "Kein passendes Gerät gefunden"},
                      Reason{ENOTSUP, "Die Operation wird nicht unterstützt"},
                      Reason{ETXTBSY, "Das Programm kann nicht ausgeführt oder verändert werden (busy)"},
                      Reason{EOVERFLOW, "Der Wert ist zu groß für den definierten Datentyp"},
                      Reason{ENOTEMPTY, "Das Verzeichnis ist nicht leer"}, Reason{EMLINK, "Zu viele Links"},
                      Reason{ESTALE, "Veraltete Dateizugriffsnummer (file handle)"},
                      Reason{ENOBUFS, "Kein Hauptspeicher für den Puffer verfügbar"}, Reason{0, ""}));

// Covers the way out for numbers that have no German words: EINVAL and ENOLCK are real errors,
// 4711 is no errno of Linux. The expected text is asked of strerror at run time, so the test does
// not depend on how a C library words it. An error that gets German words has to leave this list
// and join the table above.
TEST(SystemReason, OtherErrorsAreTheSystemsOwnText)
{
    for (const int error : {EINVAL, ENOLCK, 4711}) {
        SCOPED_TRACE(error);
        EXPECT_EQ(SystemReason(error), std::strerror(error));
    }
}

// A failure and the two parts of its message: the sentence says what could not be done, the reason
// says why.
struct Said {
    const char* name;
    // Holds exceptions of different types in one table. The pointer shares ownership of the
    // exception object, so copying a row does not cut it down to a base class.
    std::exception_ptr failure;
    std::string sentence;
    std::string reason;
};

// Prints the name alone. Without this, GoogleTest would fall back to dumping the bytes of the row.
void PrintTo(const Said& c, std::ostream* out) { *out << c.name; }

class MessageTest : public ::testing::TestWithParam<Said> {};

TEST_P(MessageTest, GivesTheSentenceAndWhy)
{
    try {
        // Throwing is the way to reach the object behind an exception_ptr. Caught by reference it
        // keeps its real type, so MessageOf can tell an EFOpenError from a std::bad_alloc. An
        // exception not derived from std::exception would pass this handler and fail the test.
        std::rethrow_exception(GetParam().failure);
    } catch (const std::exception& failure) {
        const TMessage message = MessageOf(failure);
        EXPECT_EQ(message.sentence, GetParam().sentence);
        EXPECT_EQ(message.reason, GetParam().reason);
    }
}

// Builds a row for the errors that are made from a path and a reason. Error is named by the caller
// and Reason is deduced: ENOENT gives an int, TCause::InUse a TCause, and so the fitting
// constructor is chosen. Inside this template the name Reason means the parameter, not the struct
// above. Failures without a path, such as EStopped or std::bad_alloc, are written as Said
// directly.
template <typename Error, typename Reason>
Said Row(const char* name, const std::string& path, Reason reason, const char* sentence, const char* why)
{
    return {name, std::make_exception_ptr(Error(path, reason)), sentence, why};
}

// Control characters are written out in paths and in foreign texts alike: the name "a", newline,
// "b" appears as a\nb on one line, and a runtime_error ending in a carriage return shows \r. Only
// the category makes the number in a std::system_error an errno: EAGAIN in the generic category
// and ENOMEM in the system category get their German words, while broken_promise belongs to the
// future category, where the same number would mean something else. std::bad_array_new_length
// derives from std::bad_alloc and gets the same message.
INSTANTIATE_TEST_SUITE_P(
    Failures, MessageTest,
    ::testing::Values(
        Row<EFOpenError>("SystemsReason", "/x/ARCHIV.000", ENOENT, "Datei /x/ARCHIV.000 kann nicht geöffnet werden",
                         "Datei oder Verzeichnis nicht gefunden"),
        Row<EWriteError>("WriteError", "ZIEL", ENOSPC, "Datei ZIEL kann nicht geschrieben werden",
                         "Auf dem Gerät ist kein Speicherplatz mehr verfügbar"),
        Row<EFOpenError>("NoReasonKnown", "ZIEL", 0, "Datei ZIEL kann nicht geöffnet werden", ""),
        Row<EFOpenError>("NoRegularFile", "/dev/zero", TCause::NotAFile,
                         "Datei /dev/zero kann nicht geöffnet werden", "Keine gewöhnliche Datei"),
        Row<EFCreateError>("Locked", "ZIEL", TCause::InUse, "Datei ZIEL kann nicht erstellt werden",
                           "Die Datei ist von einem anderen Programm belegt"),
        Row<EFCreateError>("TargetIsAnEntry", "A.001", TCause::TargetIsEntry,
                           "Datei A.001 kann nicht erstellt werden",
                           "Das Ziel ist eine der zusammenzufügenden Dateien"),
        Row<EFCreateError>("SourceIsItsOwnPiece", "A.000", TCause::SourceIsPiece,
                           "Datei A.000 kann nicht erstellt werden", "Das ist die Datei, die geteilt wird"),
        Row<EReadError>("ChangedWhileRead", "A.ZIP", TCause::Changed, "Datei A.ZIP kann nicht gelesen werden",
                        "Die Datei hat sich beim Lesen verändert"),
        Row<EFOpenError>("ASpaceInThePath", "/da ten/ARCHIV.000", 0,
                         "Datei /da ten/ARCHIV.000 kann nicht geöffnet werden", ""),
        Row<EFCreateError>("CreateError", "/da ten/ARCHIV.000", 0,
                           "Datei /da ten/ARCHIV.000 kann nicht erstellt werden", ""),
        Row<EReadError>("ReadError", "/da ten/ARCHIV.000", EIO, "Datei /da ten/ARCHIV.000 kann nicht gelesen werden",
                        "Eingabe-/Ausgabefehler"),
        Row<EWriteError>("WriteErrorWithoutReason", "/da ten/ARCHIV.000", 0,
                         "Datei /da ten/ARCHIV.000 kann nicht geschrieben werden", ""),
        Row<EDeleteError>("DeleteError", "/x/ARCHIV.000", EACCES, "Datei /x/ARCHIV.000 kann nicht gelöscht werden",
                          "Keine Berechtigung"),
        // A "%" in a path must not be taken for a format.
        Row<EFOpenError>("APercentSignInThePath", "/x/%s%d", 0, "Datei /x/%s%d kann nicht geöffnet werden", ""),
        Row<EFCreateError>("NeitherFileNorStream", "/dev/x", TCause::NoTarget,
                           "Datei /dev/x kann nicht erstellt werden", "Weder Datei noch Pipe, Terminal oder /dev/null"),
        Row<EFCreateError>("AnotherUsersLink", "/tmp/LINK", TCause::ForeignLink,
                           "Datei /tmp/LINK kann nicht erstellt werden",
                           "Symbolischer Link eines anderen Benutzers in einem Verzeichnis, in das alle schreiben "
                           "dürfen (Sticky-Bit)"),
        Said{"Stopped", std::make_exception_ptr(EStopped()), "Abgebrochen", ""},
        Row<EFOpenError>("ControlCharactersInTheName", "a\nb\x1b[2J\t\x7f", ENOENT,
                         "Datei a\\nb\\x1b[2J\\t\\x7f kann nicht geöffnet werden",
                         "Datei oder Verzeichnis nicht gefunden"),
        Said{"NoStreamError", std::make_exception_ptr(std::runtime_error("Abgebrochen\r")), "Abgebrochen\\r", ""},
        Said{"OutOfMemory", std::make_exception_ptr(std::bad_alloc()), "Die Arbeit kann nicht ausgeführt werden",
             "Nicht genügend Hauptspeicher verfügbar"},
        Said{"AnArrayTooLarge", std::make_exception_ptr(std::bad_array_new_length()),
             "Die Arbeit kann nicht ausgeführt werden", "Nicht genügend Hauptspeicher verfügbar"},
        // What std::thread raises when no thread can be started.
        Said{"NoThread", std::make_exception_ptr(std::system_error(EAGAIN, std::generic_category(), "thread")),
             "Die Arbeit kann nicht ausgeführt werden", "Die Ressource ist zur Zeit nicht verfügbar"},
        Said{"ASystemCallInTheSystemCategory",
             std::make_exception_ptr(std::system_error(ENOMEM, std::system_category())),
             "Die Arbeit kann nicht ausgeführt werden", "Nicht genügend Hauptspeicher verfügbar"},
        Said{"ALockThatWouldDeadlock",
             std::make_exception_ptr(std::system_error(std::make_error_code(std::errc::resource_deadlock_would_occur))),
             "Die Arbeit kann nicht ausgeführt werden", "Verklemmung beim Zugriff auf eine Ressource vermieden"},
        // No errno, and no German words for it: the sentence alone.
        Said{"AnotherCategory", std::make_exception_ptr(std::system_error(std::make_error_code(std::future_errc::broken_promise))),
             "Die Arbeit kann nicht ausgeführt werden", ""}));

TEST(Printable, WritesOutControlCharactersAndKeepsEverythingElse)
{
    // Escapes where they are the point: control bytes around the printable ones, from the
    // space up to "~", which stay.
    EXPECT_EQ(Printable("\x01\x1f ~\x7f\r\n\t"), "\\x01\\x1f ~\\x7f\\r\\n\\t");
    // The lone byte \xe4 is not valid UTF-8, so the text has to pass through byte by byte without
    // being decoded. As backslashes are not doubled, a name that really contains a backslash and
    // an "n" looks like one with a newline: the result is for showing and cannot be turned back
    // into the name.
    EXPECT_EQ(Printable("März \xe4 \\n"), "März \xe4 \\n") << "UTF-8, Latin-1 and backslashes stay";
    // The length 3 is needed, because a string made from the bare literal would end at the zero
    // byte and hold only "a".
    EXPECT_EQ(Printable(std::string("a\0b", 3)), "a\\x00b");
}

// The values sit on the edges: the singular is for 1 alone, and the first dot comes between 999
// and 1000.
TEST(Bytes, GroupsThousandsWithDots)
{
    EXPECT_EQ(Bytes(0), "0 Bytes");
    EXPECT_EQ(Bytes(1), "1 Byte");
    EXPECT_EQ(Bytes(999), "999 Bytes");
    EXPECT_EQ(Bytes(1000), "1.000 Bytes");
    // The last group is 068: zeros at the front of a group must be kept, or the number would read
    // 1.405.68.
    EXPECT_EQ(Bytes(1405068), "1.405.068 Bytes");
    // This is 2 to the power of 32, one more than an unsigned 32-bit number can hold, so the size
    // must be carried in a wider type all the way.
    EXPECT_EQ(Bytes(4294967296), "4.294.967.296 Bytes");
}

struct Worded {
    // Filled by designated initializers, which must follow the order in which TFinding declares
    // its fields. Fields that a row leaves out keep their defaults.
    TFinding finding;
    const char* text;
};

// The expected sentence serves as the label, so a failing row shows at once which text was meant.
void PrintTo(const Worded& c, std::ostream* out) { *out << c.text; }

class FindingTextTest : public ::testing::TestWithParam<Worded> {};

TEST_P(FindingTextTest, NamesThePieceAndWhatIsWrongWithIt)
{
    EXPECT_EQ(FindingText(GetParam().finding), GetParam().text);
}

// Neighbouring numbers are drawn together: G.001, G.003, G.005 and G.006 become "G.001, G.003,
// G.005 bis G.006". The long row has 1 + 9 = 10 pieces in nine runs, as G.016 and G.017 are
// neighbours; eight runs are shown, then "…" and the number of pieces, not of runs. A wrong size
// is compared with the full piece of 1.405.068 Bytes unless pieceSize is given: with 1'048'576 the
// sentence speaks of the other pieces instead.
INSTANTIATE_TEST_SUITE_P(
    Findings, FindingTextTest,
    ::testing::Values(
        Worded{{.kind = TFinding::Missing, .path = "ARCHIV.001"}, "Teil ARCHIV.001 fehlt"},
        Worded{{.kind = TFinding::Missing, .path = "ARCHIV.000"}, "Teil ARCHIV.000 fehlt"},
        Worded{{.kind = TFinding::Missing, .path = "sub/S.002"}, "Teil sub/S.002 fehlt"},
        Worded{{.kind = TFinding::Missing, .path = "G.001", .more = {"G.003", "G.005", "G.006"}},
               "Teile G.001, G.003, G.005 bis G.006 fehlen"},
        Worded{{.kind = TFinding::Missing,
                .path = "G.000",
                .more = {"G.002", "G.004", "G.006", "G.008", "G.010", "G.012", "G.014", "G.016", "G.017"}},
               "Teile G.000, G.002, G.004, G.006, G.008, G.010, G.012, G.014, … fehlen (10 Teile)"},
        Worded{{.kind = TFinding::ListGiven, .path = "sub/SHA256SUMS"},
               "Datei sub/SHA256SUMS ist die Prüfsummenliste des Satzes, kein Teil von ihm"},
        Worded{{.kind = TFinding::Unfinished, .path = "A.BIN"},
               "Ein abgebrochenes Aufteilen von A.BIN ist noch nicht abgeschlossen"},
        Worded{{.kind = TFinding::Twice, .path = "ARCHIV.000"}, "Teil ARCHIV.000 ist mehrfach angegeben"},
        Worded{{.kind = TFinding::Twice, .path = "ARCHIV.002"}, "Teil ARCHIV.002 ist mehrfach angegeben"},
        Worded{{.kind = TFinding::SameFile, .path = "ARCHIV.001", .other = "ARCHIV.000"},
               "Teil ARCHIV.001 ist dieselbe Datei wie ARCHIV.000"},
        Worded{{.kind = TFinding::WrongSize, .path = "ARCHIV.001", .size = 1'000'000},
               "Teil ARCHIV.001 hat 1.000.000 Bytes, ein volles Teil 1.405.068 Bytes"},
        Worded{{.kind = TFinding::WrongSize, .path = "ARCHIV.000", .size = 1'405'069},
               "Teil ARCHIV.000 hat 1.405.069 Bytes, ein volles Teil 1.405.068 Bytes"},
        Worded{{.kind = TFinding::WrongSize, .path = "ARCHIV.001", .size = 1'405'069},
               "Teil ARCHIV.001 hat 1.405.069 Bytes, ein volles Teil 1.405.068 Bytes"},
        Worded{{.kind = TFinding::WrongSize, .path = "ARCHIV.001", .size = 1'405'067},
               "Teil ARCHIV.001 hat 1.405.067 Bytes, ein volles Teil 1.405.068 Bytes"},
        Worded{{.kind = TFinding::WrongSize, .path = "ARCHIV.000", .size = 1},
               "Teil ARCHIV.000 hat 1 Byte, ein volles Teil 1.405.068 Bytes"},
        Worded{{.kind = TFinding::WrongSize, .path = "A.003", .size = 1'000'000, .pieceSize = 1'048'576},
               "Teil A.003 hat 1.000.000 Bytes, die übrigen Teile 1.048.576 Bytes"},
        Worded{{.kind = TFinding::Empty, .path = "ARCHIV.001"}, "Teil ARCHIV.001 ist leer"},
        Worded{{.kind = TFinding::Empty, .path = "ARCHIV.003"}, "Teil ARCHIV.003 ist leer"},
        Worded{{.kind = TFinding::Beside, .path = "ARCHIV.003"},
               "Teil ARCHIV.003 liegt daneben, ist aber nicht dabei (ausgelassen oder veraltet)"},
        Worded{{.kind = TFinding::Beside, .path = "ARCHIV.1000"},
               "Teil ARCHIV.1000 liegt daneben, ist aber nicht dabei (ausgelassen oder veraltet)"},
        Worded{{.kind = TFinding::Beside, .path = "ARCHIV.004"},
               "Teil ARCHIV.004 liegt daneben, ist aber nicht dabei (ausgelassen oder veraltet)"},
        Worded{{.kind = TFinding::SameFile, .path = "A.\n", .other = "B\x1b"},
               "Teil A.\\n ist dieselbe Datei wie B\\x1b"}));

TEST(ChecksumTexts, NameThePiecesInRuns)
{
    EXPECT_EQ(DamagedText("A.001"), "Teil A.001 ist beschädigt: seine Prüfsumme stimmt nicht mit SHA256SUMS überein");
    // One piece takes the singular in noun and verbs, "Teil … steht … bleibt". The next check has
    // three pieces and takes the plural, with A.007 and A.008 drawn together and A.010 on its own.
    EXPECT_EQ(UnlistedText({"A.007"}), "Teil A.007 steht nicht in SHA256SUMS und bleibt außen vor");
    EXPECT_EQ(UnlistedText({"A.007", "A.008", "A.010"}),
              "Teile A.007 bis A.008, A.010 stehen nicht in SHA256SUMS und bleiben außen vor");
    EXPECT_EQ(EarlierPiecesBeside({"A.003"}), "Teil A.003 eines früheren Satzes liegt daneben");
    // Two neighbours already make a run with "bis", and the verb changes from "liegt" to "liegen".
    EXPECT_EQ(EarlierPiecesBeside({"A.003", "A.004"}), "Teile A.003 bis A.004 eines früheren Satzes liegen daneben");
    // Damaged pieces are not drawn together: each gets the whole sentence of DamagedText on a line
    // of its own, then an empty line and the question. The newline in the first name has to be
    // written out, or it would break its line in two.
    EXPECT_EQ(JoinDamagedQuestion({"A.\n", "A.002"}),
              "Teil A.\\n ist beschädigt: seine Prüfsumme stimmt nicht mit SHA256SUMS überein\n"
              "Teil A.002 ist beschädigt: seine Prüfsumme stimmt nicht mit SHA256SUMS überein\n\n"
              "Trotzdem zusammenfügen?");
}

TEST(JoinAnywayQuestion, ShowsFiveFindingsAndCountsTheRest)
{
    std::vector<TFinding> findings;
    // Seven findings, two more than are shown. Their numbers follow one another, yet each keeps
    // its own line, as the question does not draw findings together.
    for (int number = 1; number <= 7; ++number)
        findings.push_back({.kind = TFinding::Beside, .path = "A.00" + std::to_string(number)});
    // Replaces the first finding, so that the list mixes two kinds and begins with a name that
    // needs writing out.
    findings.front() = {.kind = TFinding::Missing, .path = "A.\n"};
    const std::string daneben = " liegt daneben, ist aber nicht dabei (ausgelassen oder veraltet)\n";
    // The parentheses matter: each one joins a literal to a std::string first. Without them the
    // first two literals would stand side by side in a sum, and two plain literals cannot be
    // added.
    const std::string five = "Teil A.\\n fehlt\n" + ("Teil A.002" + daneben) + ("Teil A.003" + daneben) +
                             ("Teil A.004" + daneben) + ("Teil A.005" + daneben);
    // 7 findings less the 5 shown leave the 2 that are only counted.
    EXPECT_EQ(JoinAnywayQuestion(findings), five + "und 2 weitere\n\nTrotzdem zusammenfügen?");
    // Exactly five is the edge: nothing is left over, so the line with the count must go. `five`
    // already ends its last line, so the single newline that follows makes the empty line before
    // the question.
    findings.resize(5);
    EXPECT_EQ(JoinAnywayQuestion(findings), five + "\nTrotzdem zusammenfügen?");
}

} // namespace
} // namespace brixelon::test
