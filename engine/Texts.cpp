/*
 * Turns failures, set findings and numbers into the German or English text that the user reads.
 * MessageOf takes a caught exception and gets the reason from SystemReason for an errno or from
 * CauseText for the program's own causes; FindingText does the same for a finding of the set
 * check. The two join questions build their sentences first and pass them to AnywayQuestion, which
 * shortens the list. File names go through Printable and byte counts through Grouped before they
 * are put into a sentence, so a new text has to do both itself. No call has to come before
 * another, and the one object kept between calls is the locale in EnglishReason.
 */
#include "engine/Texts.h"

#include "engine/FileStream.h"
#include "engine/Checksums.h"
#include "engine/Names.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <locale.h>
#include <new>
#include <system_error>

namespace brixelon {

namespace {

constexpr std::size_t FindingsAsked = 5;
// Runs of missing pieces named in one finding, and from how many missing pieces on their
// count is told too: a set that lost hundreds still says it on one line.
constexpr std::size_t MissingRunsShown = 8;
// Counts pieces, not runs: "Q.000 bis Q.997, Q.999" is only two runs, yet 999 pieces, so the count
// follows although no run was cut off.
constexpr std::size_t MissingCounted = 10;

std::string CauseText(TCause cause, const std::string& detail)
{
    // There is no default label, so a compiler that warns of unhandled enumerators points here
    // when a cause is added; without a case of its own it would end in the empty reason below.
    switch (cause) {
    case TCause::System: break;
    case TCause::NotAFile: return Say({"Keine gewöhnliche Datei", "Not a regular file"});
    case TCause::InUse:
        return Say({"Die Datei ist von einem anderen Programm belegt", "The file is in use by another program"});
    case TCause::TargetIsEntry:
        return Say({"Das Ziel ist eine der zusammenzufügenden Dateien", "The target is one of the files to join"});
    case TCause::SourceIsPiece: return Say({"Das ist die Datei, die geteilt wird", "That is the file being split"});
    case TCause::Changed:
        return Say({"Die Datei hat sich beim Lesen verändert", "The file changed while it was read"});
    case TCause::NoTarget:
        return Say({"Weder Datei noch Pipe, Terminal oder /dev/null", "Neither a file nor a pipe, terminal or /dev/null"});
    case TCause::ForeignLink:
        return Say({"Symbolischer Link eines anderen Benutzers in einem Verzeichnis, in das alle schreiben "
                    "dürfen (Sticky-Bit)",
                    "Symbolic link of another user in a directory that everyone may write to (sticky bit)"});
    case TCause::ForeignWorkDirectory:
        return Say({"Das Arbeitsverzeichnis %s gehört nicht diesem Benutzer",
                    "The work directory %s does not belong to this user"},
                   {Printable(detail)});
    case TCause::ChangedSinceCheck: break; // its sentence says it all
    }
    // An empty reason means that the sentence stands alone.
    return {};
}

// An error code's reason, where it is an errno; the other categories' messages have no
// German words, and are not told in English either.
std::string ErrorCodeReason(const std::error_code& code)
{
    // Both categories carry errno values on Linux. A code of another category, such as that of
    // std::future_error, has numbers of its own, which SystemReason would take for unrelated
    // errnos.
    const bool isErrno = code.category() == std::generic_category() || code.category() == std::system_category();
    return isErrno ? SystemReason(code.value()) : std::string();
}

// "1405068" as "1.405.068", in English "1,405,068".
std::string Grouped(std::string digits)
{
    const char separator = Language() == TLanguage::English ? ',' : '.';
    // Works from the right, so that an insertion leaves the positions still to come where they
    // are: "1405068" has 7 digits, gets a separator at 4, then at 1, and stops at 1. Three digits
    // or fewer stay as they are. Expects digits alone, since a sign would be counted as one of
    // them.
    for (std::size_t at = digits.size(); at > 3; at -= 3)
        digits.insert(at - 3, 1, separator);
    return digits;
}

// The piece names of one set, in number order, with runs of consecutive numbers joined:
// "A.003, A.005 bis A.007" ("A.005 to A.007"); after `mostRuns` of them, "…".
std::string PieceRuns(const std::vector<std::string>& pieces, std::size_t mostRuns)
{
    // The number behind the last dot, so that dots in a directory or in the stem do not matter; -1
    // for a name without any dot.
    const auto number = [](const std::string& path) {
        const std::size_t dot = path.rfind('.');
        return dot == std::string::npos ? -1 : std::atoi(path.c_str() + dot + 1);
    };
    std::string text;
    std::size_t runs = 0;
    for (std::size_t first = 0; first < pieces.size(); ++runs) {
        // Tested only while pieces remain, so exactly `mostRuns` runs are shown in full and the
        // "…" appears only if something is really left out.
        if (runs == mostRuns) {
            text += ", …";
            break;
        }
        std::size_t last = first;
        // Compares numbers only, not stems, which is why the pieces must be of one set and sorted.
        // For 003, 005, 006, 007 the first run ends at once and the second goes from index 1 to 3.
        // A repeated number ends a run, and two neighbours already count as one.
        while (last + 1 < pieces.size() && number(pieces[last + 1]) == number(pieces[last]) + 1)
            ++last;
        text += text.empty() ? "" : ", ";
        text += last > first ? Say({"%s bis %s", "%s to %s"}, {Printable(pieces[first]), Printable(pieces[last])})
                             : Printable(pieces[first]);
        first = last + 1;
    }
    return text;
}

// "Teil A.001 fehlt"; "Teile A.001, A.003 bis A.005 fehlen", the first runs of many and their
// count.
std::string MissingText(const TFinding& finding)
{
    if (finding.more.empty())
        return Say({"Teil %s fehlt", "Piece %s is missing"}, {Printable(finding.path)});
    // The finding keeps its first missing piece in `path` and the others in `more`; the runs and
    // the count need them all in one list.
    std::vector<std::string> missing{finding.path};
    missing.insert(missing.end(), finding.more.begin(), finding.more.end());
    std::string text = Say({"Teile %s fehlen", "Pieces %s are missing"}, {PieceRuns(missing, MissingRunsShown)});
    if (missing.size() >= MissingCounted)
        text += Say({" (%s Teile)", " (%s pieces)"}, {Grouped(std::to_string(missing.size()))});
    return text;
}

// The C library's English words for `error`, from a locale object of its own, which the
// threads may share: no global locale and no static buffer. C.UTF-8, with the messages of
// C, which alone keeps gettext from translating them after LANGUAGE.
std::string EnglishReason(int error)
{
    // Made once, at the first call; C++ lets other threads wait until that is done. It is kept
    // until the process ends, as any thread may be using it.
    static const locale_t english = [] {
        const locale_t utf8 = newlocale(LC_ALL_MASK, "C.UTF-8", locale_t{});
        // Changes only the messages of the locale made before. If C.UTF-8 could not be had, `utf8`
        // is null and newlocale starts from the C locale instead, which still gives English.
        return newlocale(LC_MESSAGES_MASK, "C", utf8);
    }();
    // strerror, which follows the process's locale, answers only if no locale object could be
    // made.
    return english ? strerror_l(error, english) : std::strerror(error);
}

// At most five of `sentences`, one a line, how many more there are, and the question.
std::string AnywayQuestion(const std::vector<std::string>& sentences)
{
    std::string text;
    // Seven sentences give five lines, "und 2 weitere", an empty line and the question; five give
    // no line about more.
    const std::size_t shown = std::min(sentences.size(), FindingsAsked);
    for (std::size_t i = 0; i < shown; ++i)
        text += sentences[i] + "\n";
    if (sentences.size() > shown)
        text += Say({"und %s weitere\n", "and %s more\n"}, {std::to_string(sentences.size() - shown)});
    return text + "\n" + Say({"Trotzdem zusammenfügen?", "Join them all the same?"});
}

} // namespace

std::string Printable(std::string_view text)
{
    std::string shown;
    for (const char c : text) {
        // Where char is signed, the bytes of "ü" are negative and would compare as below 0x20; as
        // unsigned they are above 0x7f and pass unchanged, which keeps UTF-8 names readable.
        const auto byte = static_cast<unsigned char>(c);
        // A backslash passes as it is, so a name that really holds "\n" as two characters looks
        // like one with a line break. The result is for showing, not for opening a file.
        if (byte >= 0x20 && byte != 0x7f) {
            shown += c;
        } else if (c == '\n') {
            shown += "\\n";
        } else if (c == '\r') {
            shown += "\\r";
        } else if (c == '\t') {
            shown += "\\t";
        } else {
            // An escape takes four characters and the closing null, "\x1b" for instance.
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\x%02x", byte);
            shown += escape;
        }
    }
    return shown;
}

std::string Bytes(std::int64_t count)
{
    // Only 1 takes the singular; 0 gives "0 Bytes".
    return Say(count == 1 ? TText{"%s Byte", "%s byte"} : TText{"%s Bytes", "%s bytes"}, {Grouped(std::to_string(count))});
}

std::string Decimal(double value, bool grouped)
{
    char text[32];
    // Rounds before the digits are grouped, so 999.96 becomes "1000.0" and then "1.000,0", with
    // the separator that its new digit needs.
    std::snprintf(text, sizeof text, "%.1f", value);
    std::string whole = text;
    const std::string tenths = whole.substr(whole.size() - 1);
    // Drops the tenths and the point by position, whatever character the C locale uses as its
    // point: "1234.5" leaves "1234" and "5", joined again with the chosen language's own
    // separator.
    whole.resize(whole.size() - 2);
    return (grouped ? Grouped(whole) : whole) + (Language() == TLanguage::English ? "." : ",") + tenths;
}

std::string SystemReason(int error)
{
    // 0 is kept from the C library, which has words for it too ("Success"), and gets the empty
    // reason below.
    if (error != 0 && Language() == TLanguage::English)
        return EnglishReason(error);
    switch (error) {
    case 0: return {};
    case ENOENT: return "Datei oder Verzeichnis nicht gefunden";
    case EACCES: return "Keine Berechtigung";
    case EPERM: return "Die Operation ist nicht erlaubt";
    case EISDIR: return "Ist ein Verzeichnis";
    case ENOTDIR: return "Ist kein Verzeichnis";
    case ENOSPC: return "Auf dem Gerät ist kein Speicherplatz mehr verfügbar";
    case EDQUOT: return "Der zugewiesene Plattenplatz (Quota) ist überschritten";
    case EROFS: return "Das Dateisystem ist nur lesbar";
    case EEXIST: return "Die Datei existiert bereits";
    case EFBIG: return "Die Datei ist zu groß";
    case EMFILE: return "Zu viele offene Dateien";
    case ENFILE: return "Zu viele offene Dateien im System";
    case EIO: return "Eingabe-/Ausgabefehler";
    case ENAMETOOLONG: return "Der Dateiname ist zu lang";
    case ELOOP: return "Zu viele Ebenen aus symbolischen Links";
    case EBUSY: return "Das Gerät oder die Ressource ist belegt";
    case EXDEV: return "Ungültiger Link über Gerätegrenzen hinweg";
    case EPIPE: return "Datenübergabe unterbrochen (broken pipe)";
    case EBADF: return "Ungültiger Dateideskriptor";
    case ENOMEM: return "Nicht genügend Hauptspeicher verfügbar";
    // EWOULDBLOCK is the same number on Linux, as EOPNOTSUPP is for ENOTSUP below; a case for
    // either would be a duplicate that does not compile.
    case EAGAIN: return "Die Ressource ist zur Zeit nicht verfügbar";
    case EDEADLK: return "Verklemmung beim Zugriff auf eine Ressource vermieden";
    case ENOSYS: return "Die angeforderte Funktion ist nicht implementiert";
    case EINTR: return "Unterbrechung während des Betriebssystemaufrufs";
    case ENXIO: return "Kein passendes Gerät bzw. keine passende Adresse gefunden";
    case ENODEV: return "Kein passendes Gerät gefunden";
    case ENOTSUP: return "Die Operation wird nicht unterstützt";
    case ETXTBSY: return "Das Programm kann nicht ausgeführt oder verändert werden (busy)";
    case EOVERFLOW: return "Der Wert ist zu groß für den definierten Datentyp";
    case ENOTEMPTY: return "Das Verzeichnis ist nicht leer";
    case EMLINK: return "Zu viele Links";
    case ESTALE: return "Veraltete Dateizugriffsnummer (file handle)";
    case ENOBUFS: return "Kein Hauptspeicher für den Puffer verfügbar";
    // An errno without a case gets the words of the process's locale, which need not be German.
    default: return std::strerror(error);
    }
}

TMessage MessageOf(const std::exception& failure)
{
    // The standard library's what() is technical and not in the user's language, so for this error
    // and the next a general sentence takes its place, and the reason tells what was lacking.
    if (dynamic_cast<const std::bad_alloc*>(&failure))
        return {WorkNotDone.Chosen(), SystemReason(ENOMEM)};
    if (const auto* error = dynamic_cast<const std::system_error*>(&failure))
        return {WorkNotDone.Chosen(), ErrorCodeReason(error->code())};
    // what() may contain a file name, hence the escapes. An exception of any other type keeps this
    // sentence and has no reason.
    TMessage message{Printable(failure.what()), {}};
    if (const auto* error = dynamic_cast<const EStreamError*>(&failure))
        message.reason =
            error->Cause() == TCause::System ? SystemReason(error->Errno()) : CauseText(error->Cause(), error->Detail());
    return message;
}

std::string FindingText(const TFinding& finding)
{
    const std::string path = Printable(finding.path);
    switch (finding.kind) {
    case TFinding::Missing: return MissingText(finding);
    case TFinding::ListGiven:
        return Say({"Datei %s ist die Prüfsummenliste des Satzes, kein Teil von ihm",
                    "File %s is the checksum list of the set, not a piece of it"},
                   {path});
    case TFinding::Twice: return Say({"Teil %s ist mehrfach angegeben", "Piece %s is given more than once"}, {path});
    case TFinding::SameFile:
        return Say({"Teil %s ist dieselbe Datei wie %s", "Piece %s is the same file as %s"},
                   {path, Printable(finding.other)});
    case TFinding::WrongSize:
        // Pieces may agree on a size other than the usual one; the odd one is then measured
        // against them. With 700,000 bytes in the others and 650,000 in A.001: "Teil A.001 hat
        // 650.000 Bytes, die übrigen Teile 700.000 Bytes".
        if (finding.pieceSize != PieceSize)
            return Say({"Teil %s hat %s, die übrigen Teile %s", "Piece %s has %s, the other pieces %s"},
                       {path, Bytes(finding.size), Bytes(finding.pieceSize)});
        return Say({"Teil %s hat %s, ein volles Teil %s", "Piece %s has %s, a full piece %s"},
                   {path, Bytes(finding.size), Bytes(PieceSize)});
    case TFinding::Empty: return Say({"Teil %s ist leer", "Piece %s is empty"}, {path});
    case TFinding::Unfinished:
        return Say({"Ein abgebrochenes Aufteilen von %s ist noch nicht abgeschlossen",
                    "A stopped split of %s has not been finished yet"},
                   {path});
    case TFinding::Beside:
        return Say({"Teil %s liegt daneben, ist aber nicht dabei (ausgelassen oder veraltet)",
                    "Piece %s lies beside them but is not among them (left out or outdated)"},
                   {path});
    }
    // Reached only by a kind that has no case above.
    return {};
}

std::string EarlierPiecesBeside(const std::vector<std::string>& pieces)
{
    if (pieces.size() == 1)
        return Say({"Teil %s eines früheren Satzes liegt daneben", "Piece %s of an earlier set lies beside it"},
                   {Printable(pieces.front())});
    // Pieces cannot form more runs than there are pieces, so this limit shows them all, unlike the
    // one for missing pieces. The list must hold at least one, or the sentence would name none.
    return Say({"Teile %s eines früheren Satzes liegen daneben", "Pieces %s of an earlier set lie beside it"},
               {PieceRuns(pieces, pieces.size())});
}

std::string UnlistedText(const std::vector<std::string>& pieces)
{
    if (pieces.size() == 1)
        return Say({"Teil %s steht nicht in %s und bleibt außen vor", "Piece %s is not in %s and is left out"},
                   {Printable(pieces.front()), ChecksumListName});
    return Say({"Teile %s stehen nicht in %s und bleiben außen vor", "Pieces %s are not in %s and are left out"},
               {PieceRuns(pieces, pieces.size()), ChecksumListName});
}

std::string DamagedText(const std::string& piece)
{
    return Say({"Teil %s ist beschädigt: seine Prüfsumme stimmt nicht mit %s überein",
                "Piece %s is damaged: its checksum does not match %s"},
               {Printable(piece), ChecksumListName});
}

std::string JoinAnywayQuestion(const std::vector<TFinding>& findings)
{
    // One sentence for each finding, so the "more" in the question counts findings: a hundred
    // missing pieces told in one finding take one line.
    std::vector<std::string> sentences;
    for (const TFinding& finding : findings)
        sentences.push_back(FindingText(finding));
    return AnywayQuestion(sentences);
}

std::string JoinDamagedQuestion(const std::vector<std::string>& pieces)
{
    std::vector<std::string> sentences;
    for (const std::string& piece : pieces)
        sentences.push_back(DamagedText(piece));
    return AnywayQuestion(sentences);
}

} // namespace brixelon
