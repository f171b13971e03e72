#pragma once

#include <string>

// What the program tells the user of failures and findings, word for word, for the tests of
// the command line and of the windows, where the exact text is the point: written out here
// once rather than in every test. Sentences come without their full stop, as the program
// makes them; each way of showing them adds its own. The engine's table test checks its
// texts on its own, against sentences of its own.
namespace said {

inline std::string NotOpened(const std::string& path) { return "Datei " + path + " kann nicht geöffnet werden"; }
inline std::string NotCreated(const std::string& path) { return "Datei " + path + " kann nicht erstellt werden"; }
inline std::string NotWritten(const std::string& path) { return "Datei " + path + " kann nicht geschrieben werden"; }
inline std::string DirectoryNotOpened(const std::string& path)
{
    return "Verzeichnis " + path + " kann nicht geöffnet werden";
}
inline const std::string Stopped = "Abgebrochen";
inline const std::string WorkNotDone = "Die Arbeit kann nicht ausgeführt werden";

// The findings of the set check; `bytes` as the program writes a size, "1.000 Bytes".
inline std::string PieceMissing(const std::string& piece) { return "Teil " + piece + " fehlt"; }
// Several missing: `runs` as "A.001, A.003 bis A.005", and their count where there are many.
inline std::string PiecesMissing(const std::string& runs, const std::string& count = {})
{
    return "Teile " + runs + " fehlen" + (count.empty() ? "" : " (" + count + " Teile)");
}
inline std::string PieceTwice(const std::string& piece) { return "Teil " + piece + " ist mehrfach angegeben"; }
inline std::string PieceSized(const std::string& piece, const std::string& bytes)
{
    return "Teil " + piece + " hat " + bytes + ", ein volles Teil 1.405.068 Bytes";
}
inline std::string PieceDamaged(const std::string& piece)
{
    return "Teil " + piece + " ist beschädigt: seine Prüfsumme stimmt nicht mit SHA256SUMS überein";
}
inline std::string PieceBeside(const std::string& piece)
{
    return "Teil " + piece + " liegt daneben, ist aber nicht dabei (ausgelassen oder veraltet)";
}

// Why: the system's reasons, and the program's own.
inline const std::string NotFound = "Datei oder Verzeichnis nicht gefunden";
inline const std::string IsADirectory = "Ist ein Verzeichnis";
inline const std::string NotADirectory = "Ist kein Verzeichnis";
inline const std::string NoPermission = "Keine Berechtigung";
inline const std::string NoSpace = "Auf dem Gerät ist kein Speicherplatz mehr verfügbar";
inline const std::string TooLarge = "Die Datei ist zu groß";
inline const std::string BrokenPipe = "Datenübergabe unterbrochen (broken pipe)";
inline const std::string BadDescriptor = "Ungültiger Dateideskriptor";
inline const std::string NoMemory = "Nicht genügend Hauptspeicher verfügbar";
inline const std::string Unavailable = "Die Ressource ist zur Zeit nicht verfügbar";
inline const std::string TargetIsAnEntry = "Das Ziel ist eine der zusammenzufügenden Dateien";
inline const std::string NoTarget = "Weder Datei noch Pipe, Terminal oder /dev/null";
inline const std::string AnotherUsersLink =
    "Symbolischer Link eines anderen Benutzers in einem Verzeichnis, in das alle schreiben dürfen (Sticky-Bit)";

} // namespace said
