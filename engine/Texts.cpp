#include "engine/Texts.h"

#include "engine/FileStream.h"
#include "engine/Names.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace brixelon {

namespace {

constexpr std::size_t FindingsAsked = 5;

std::string Ursachetext(TUrsache cause)
{
    switch (cause) {
    case TUrsache::System: break;
    case TUrsache::KeineDatei: return "Keine gewöhnliche Datei";
    case TUrsache::Belegt: return "Die Datei ist von einem anderen Programm belegt";
    case TUrsache::ZielIstEintrag: return "Das Ziel ist eine der zusammenzufügenden Dateien";
    case TUrsache::QuelleIstTeil: return "Das ist die Datei, die geteilt wird";
    case TUrsache::Veraendert: return "Die Datei hat sich beim Lesen verändert";
    case TUrsache::KeinZiel: return "Weder Datei noch Pipe, Terminal oder /dev/null";
    case TUrsache::FremderLink:
        return "Symbolischer Link eines anderen Benutzers in einem Verzeichnis, in das alle schreiben "
               "dürfen (Sticky-Bit)";
    }
    return {};
}

std::string Teil(const std::string& path)
{
    return "Teil " + Lesbar(path);
}

// "1405068" as "1.405.068".
std::string Grouped(std::string digits)
{
    for (std::size_t at = digits.size(); at > 3; at -= 3)
        digits.insert(at - 3, 1, '.');
    return digits;
}

} // namespace

std::string Lesbar(std::string_view text)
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

std::string Systemgrund(int error)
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
    default: return std::strerror(error);
    }
}

TMeldung Meldung(const std::exception& failure)
{
    TMeldung meldung{Lesbar(failure.what()), {}};
    if (const auto* error = dynamic_cast<const EStreamError*>(&failure))
        meldung.grund =
            error->Ursache() == TUrsache::System ? Systemgrund(error->Errno()) : Ursachetext(error->Ursache());
    return meldung;
}

std::string Befundtext(const TBefund& befund)
{
    switch (befund.art) {
    case TBefund::Fehlt: return Teil(befund.path) + " fehlt";
    case TBefund::Doppelt: return Teil(befund.path) + " ist mehrfach angegeben";
    case TBefund::Dieselbe: return Teil(befund.path) + " ist dieselbe Datei wie " + Lesbar(befund.other);
    case TBefund::Groesse:
        return Teil(befund.path) + " hat " + Bytes(befund.size) + ", ein volles Teil " + Bytes(VollesTeil);
    case TBefund::Leer: return Teil(befund.path) + " ist leer";
    case TBefund::Daneben:
        return Teil(befund.path) + " liegt daneben, ist aber nicht dabei (ausgelassen oder veraltet)";
    }
    return {};
}

std::string Rueckfrage(const std::vector<TBefund>& befunde)
{
    std::string text;
    const std::size_t shown = std::min(befunde.size(), FindingsAsked);
    for (std::size_t i = 0; i < shown; ++i)
        text += Befundtext(befunde[i]) + "\n";
    if (befunde.size() > shown)
        text += "und " + std::to_string(befunde.size() - shown) + " weitere\n";
    return text + "\nTrotzdem zusammenfügen?";
}

} // namespace brixelon
