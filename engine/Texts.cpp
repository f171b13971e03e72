#include "engine/Texts.h"

#include "engine/FileStream.h"
#include "engine/Checksums.h"
#include "engine/Names.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <system_error>

namespace brixelon {

namespace {

constexpr std::size_t FindingsAsked = 5;
// Runs of missing pieces named in one finding, and from how many missing pieces on their
// count is told too: a set that lost hundreds still says it on one line.
constexpr std::size_t MissingRunsShown = 8;
constexpr std::size_t MissingCounted = 10;

std::string CauseText(TCause cause, const std::string& detail)
{
    switch (cause) {
    case TCause::System: break;
    case TCause::NotAFile: return "Keine gewöhnliche Datei";
    case TCause::InUse: return "Die Datei ist von einem anderen Programm belegt";
    case TCause::TargetIsEntry: return "Das Ziel ist eine der zusammenzufügenden Dateien";
    case TCause::SourceIsPiece: return "Das ist die Datei, die geteilt wird";
    case TCause::Changed: return "Die Datei hat sich beim Lesen verändert";
    case TCause::NoTarget: return "Weder Datei noch Pipe, Terminal oder /dev/null";
    case TCause::ForeignLink:
        return "Symbolischer Link eines anderen Benutzers in einem Verzeichnis, in das alle schreiben "
               "dürfen (Sticky-Bit)";
    case TCause::ForeignWorkDirectory:
        return "Das Arbeitsverzeichnis " + Printable(detail) + " gehört nicht diesem Benutzer";
    case TCause::ChangedSinceCheck: break; // its sentence says it all
    }
    return {};
}

// An error code's reason, where it is an errno; the other categories' messages have no
// German words.
std::string ErrorCodeReason(const std::error_code& code)
{
    const bool isErrno = code.category() == std::generic_category() || code.category() == std::system_category();
    return isErrno ? SystemReason(code.value()) : std::string();
}

std::string PieceNamed(const std::string& path)
{
    return "Teil " + Printable(path);
}

// "1405068" as "1.405.068".
std::string Grouped(std::string digits)
{
    for (std::size_t at = digits.size(); at > 3; at -= 3)
        digits.insert(at - 3, 1, '.');
    return digits;
}

// The piece names of one set, in number order, with runs of consecutive numbers joined:
// "A.003, A.005 bis A.007"; after `mostRuns` of them, "…".
std::string PieceRuns(const std::vector<std::string>& pieces, std::size_t mostRuns)
{
    const auto number = [](const std::string& path) {
        const std::size_t dot = path.rfind('.');
        return dot == std::string::npos ? -1 : std::atoi(path.c_str() + dot + 1);
    };
    std::string text;
    std::size_t runs = 0;
    for (std::size_t first = 0; first < pieces.size(); ++runs) {
        if (runs == mostRuns) {
            text += ", …";
            break;
        }
        std::size_t last = first;
        while (last + 1 < pieces.size() && number(pieces[last + 1]) == number(pieces[last]) + 1)
            ++last;
        text += (text.empty() ? "" : ", ") + Printable(pieces[first]);
        if (last > first)
            text += " bis " + Printable(pieces[last]);
        first = last + 1;
    }
    return text;
}

// "Teil A.001 fehlt"; "Teile A.001, A.003 bis A.005 fehlen", the first runs of many and their
// count.
std::string MissingText(const TFinding& finding)
{
    if (finding.more.empty())
        return PieceNamed(finding.path) + " fehlt";
    std::vector<std::string> missing{finding.path};
    missing.insert(missing.end(), finding.more.begin(), finding.more.end());
    std::string text = "Teile " + PieceRuns(missing, MissingRunsShown) + " fehlen";
    if (missing.size() >= MissingCounted)
        text += " (" + Grouped(std::to_string(missing.size())) + " Teile)";
    return text;
}

// At most five of `sentences`, one a line, how many more there are, and the question.
std::string AnywayQuestion(const std::vector<std::string>& sentences)
{
    std::string text;
    const std::size_t shown = std::min(sentences.size(), FindingsAsked);
    for (std::size_t i = 0; i < shown; ++i)
        text += sentences[i] + "\n";
    if (sentences.size() > shown)
        text += "und " + std::to_string(sentences.size() - shown) + " weitere\n";
    return text + "\nTrotzdem zusammenfügen?";
}

} // namespace

std::string Printable(std::string_view text)
{
    std::string shown;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte != 0x7f) {
            shown += c;
        } else if (c == '\n') {
            shown += "\\n";
        } else if (c == '\r') {
            shown += "\\r";
        } else if (c == '\t') {
            shown += "\\t";
        } else {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\x%02x", byte);
            shown += escape;
        }
    }
    return shown;
}

std::string Bytes(std::int64_t count)
{
    return Grouped(std::to_string(count)) + (count == 1 ? " Byte" : " Bytes");
}

std::string Decimal(double value, bool grouped)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", value);
    std::string whole = text;
    const std::string tenths = whole.substr(whole.size() - 1);
    whole.resize(whole.size() - 2);
    return (grouped ? Grouped(whole) : whole) + "," + tenths;
}

std::string SystemReason(int error)
{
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
    default: return std::strerror(error);
    }
}

TMessage MessageOf(const std::exception& failure)
{
    if (dynamic_cast<const std::bad_alloc*>(&failure))
        return {WorkNotDone, SystemReason(ENOMEM)};
    if (const auto* error = dynamic_cast<const std::system_error*>(&failure))
        return {WorkNotDone, ErrorCodeReason(error->code())};
    TMessage message{Printable(failure.what()), {}};
    if (const auto* error = dynamic_cast<const EStreamError*>(&failure))
        message.reason =
            error->Cause() == TCause::System ? SystemReason(error->Errno()) : CauseText(error->Cause(), error->Detail());
    return message;
}

std::string FindingText(const TFinding& finding)
{
    switch (finding.kind) {
    case TFinding::Missing: return MissingText(finding);
    case TFinding::ListGiven:
        return "Datei " + Printable(finding.path) + " ist die Prüfsummenliste des Satzes, kein Teil von ihm";
    case TFinding::Twice: return PieceNamed(finding.path) + " ist mehrfach angegeben";
    case TFinding::SameFile: return PieceNamed(finding.path) + " ist dieselbe Datei wie " + Printable(finding.other);
    case TFinding::WrongSize:
        if (finding.pieceSize != PieceSize)
            return PieceNamed(finding.path) + " hat " + Bytes(finding.size) + ", die übrigen Teile " +
                   Bytes(finding.pieceSize);
        return PieceNamed(finding.path) + " hat " + Bytes(finding.size) + ", ein volles Teil " + Bytes(PieceSize);
    case TFinding::Empty: return PieceNamed(finding.path) + " ist leer";
    case TFinding::Unfinished:
        return "Ein abgebrochenes Aufteilen von " + Printable(finding.path) + " ist noch nicht abgeschlossen";
    case TFinding::Beside:
        return PieceNamed(finding.path) + " liegt daneben, ist aber nicht dabei (ausgelassen oder veraltet)";
    }
    return {};
}

std::string EarlierPiecesBeside(const std::vector<std::string>& pieces)
{
    if (pieces.size() == 1)
        return PieceNamed(pieces.front()) + " eines früheren Satzes liegt daneben";
    return "Teile " + PieceRuns(pieces, pieces.size()) + " eines früheren Satzes liegen daneben";
}

std::string UnlistedText(const std::vector<std::string>& pieces)
{
    return (pieces.size() == 1 ? PieceNamed(pieces.front()) + " steht" : "Teile " + PieceRuns(pieces, pieces.size()) + " stehen") +
           " nicht in " + ChecksumListName + " und " + (pieces.size() == 1 ? "bleibt" : "bleiben") + " außen vor";
}

std::string DamagedText(const std::string& piece)
{
    return PieceNamed(piece) + " ist beschädigt: seine Prüfsumme stimmt nicht mit " + ChecksumListName + " überein";
}

std::string JoinAnywayQuestion(const std::vector<TFinding>& findings)
{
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
