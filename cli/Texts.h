#pragma once

#include <string>

namespace brixelon {

// What the command line says of itself and of a call it cannot follow; the texts of failures
// and findings are the engine's.

inline constexpr const char* Help =
    "Aufruf: brixelon split [--size GRÖSSE] [--directory VERZ] DATEI…\n"
    "        brixelon join -o ZIEL TEIL…\n"
    "        brixelon join -o ZIEL NAME.000\n"
    "        brixelon check TEIL…\n"
    "Teilt Dateien in nummerierte Teile von 1.405.068 Bytes, die auf\n"
    "1,44-MB-Disketten passen, und fügt solche Teile wieder zusammen.\n"
    "\n"
    "Ohne Argumente öffnet brixelon seine Fenster, mit vorhandenen Dateien ebenso:\n"
    "die Teile eines Satzes (NAME.000 allein für den ganzen Satz) zum\n"
    "Zusammenfügen, eine andere Datei zum Aufteilen. Die Befehle behalten ihre\n"
    "Wörter: „brixelon split“ ist der Befehl, eine Datei namens split heißt dort\n"
    "./split. Nach „--“ ist jedes Argument eine Datei: brixelon -- -x.zip.\n"
    "\n"
    "  split DATEI…         teilt jede DATEI in Teile neben ihr: ARCHIV.ZIP gibt\n"
    "                       ARCHIV.000, ARCHIV.001, … (mindestens drei Ziffern),\n"
    "                       und schreibt ihre Prüfsummen in SHA256SUMS daneben\n"
    "  --no-sums            split schreibt keine Prüfsummen und lässt SHA256SUMS,\n"
    "                       wie es ist\n"
    "  -b, --size=GRÖSSE    split schneidet Teile von GRÖSSE Bytes statt 1.405.068:\n"
    "                       eine Zahl, auch mit K, M, G, T (mal 1024) oder KB, MB,\n"
    "                       GB, TB (mal 1000), oder floppy, cd650, cd700, dvd, fat32\n"
    "  -C, --directory=VERZ split legt die Teile in VERZ statt neben die DATEI\n"
    "  join -o ZIEL TEIL…   schreibt die TEILe in der gegebenen Reihenfolge nach\n"
    "                       ZIEL, die Teile eines Satzes nach ihren Nummern\n"
    "  join -o ZIEL NAME.000\n"
    "                       schreibt den ganzen Satz NAME.000, NAME.001, … bis zur\n"
    "                       höchsten vorhandenen Nummer\n"
    "  -o, --output=ZIEL    das ZIEL von join; „-“ ist die Standardausgabe, die auf\n"
    "                       einem Terminal --force braucht\n"
    "  --force              join schreibt auch einen Satz, an dem die Prüfung etwas\n"
    "                       findet, so wie gegeben, und „-“ auf ein Terminal\n"
    "  check TEIL…          prüft die TEILe (oder den Satz von NAME.000) wie join,\n"
    "                       ohne zu schreiben: jedes Teil mit seiner Größe und\n"
    "                       seiner Prüfsumme, dann die Befunde oder „vollständig“\n"
    "  -h, --help           zeigt diese Hilfe, auch neben anderen Argumenten\n"
    "  --version            zeigt Version und Lizenz, ebenso\n"
    "  --                   beendet die Optionen: was folgt, sind Dateien\n"
    "\n"
    "Sind die TEILe Teile eines Satzes, prüft join sie, bevor es etwas schreibt:\n"
    "eine Lücke, ein doppeltes Teil, ein Teil außer dem letzten, das nicht genau\n"
    "1.405.068 Bytes hat, ein leeres letztes Teil, Teile des Satzes mit höheren\n"
    "Nummern daneben. Jeder Befund wird gemeldet, und nichts wird geschrieben.\n"
    "Dateien, die keine Teile eines Satzes sind, fügt join ungeprüft aneinander.\n"
    "Wo das Dateisystem Groß- und Kleinschreibung nicht unterscheidet (FAT),\n"
    "gehören Teile jeder Schreibung zum Satz. Nennt die SHA256SUMS im Verzeichnis\n"
    "der Teile den Satz, bestimmt sie ihn: join und check prüfen jedes Teil an\n"
    "seiner Prüfsumme, und ein beschädigtes Teil lässt das Ziel, wie es war\n"
    "(mit --force schreibt join es trotzdem und meldet es).\n"
    "\n"
    "ZIEL ist relativ zum aktuellen Verzeichnis und darf keiner der Teile sein.\n"
    "Eine Datei ersetzt join erst, wenn das Ziel vollständig ist. Symbolischen\n"
    "Links folgt es wie die Umleitung der Shell, nur nicht dem Link eines anderen\n"
    "Benutzers in einem Verzeichnis mit Sticky-Bit, in das alle schreiben dürfen\n"
    "(wie /tmp). In „-“ und die eigenen Deskriptoren /dev/stdout, /dev/stderr,\n"
    "/dev/fd/N und /proc/self/fd/N (jeder, wie die Shell ihn umgeleitet hat, auch\n"
    "mit >>), in eine Pipe, ein Terminal oder /dev/null schreibt join der Reihe\n"
    "nach, ohne temporäre Datei; andere Geräte lehnt es ab.\n"
    "\n"
    "Exit-Status: 0 bei Erfolg; 1 wenn eine Dateioperation scheitert (die Meldung\n"
    "sagt, warum) oder join am Satz etwas findet; 2 bei falschem Aufruf. check\n"
    "endet wie cmp: mit 0 für einen vollständigen Satz, 1 für Befunde (auch für\n"
    "Dateien, die kein Satz sind), 2 wenn eine Datei nicht gelesen werden kann\n"
    "oder der Aufruf falsch ist. SIGINT, SIGTERM, SIGHUP und SIGQUIT brechen die\n"
    "laufende Arbeit ab; sie hinterlässt nichts, und brixelon endet durch\n"
    "dasselbe Signal, in der Shell mit 128 + Signalnummer. Schon fertig geteilte\n"
    "Dateien behalten ihre Teile.\n";

// As GNU programs tell theirs.
inline constexpr const char* Version =
    "brixelon " BRIXELON_VERSION "\n"
    "Copyright (C) 2026 Die Brixelon-Entwickler\n"
    "Lizenz GPLv3+: GNU GPL Version 3 oder neuer <https://gnu.org/licenses/gpl.html>.\n"
    "Dies ist freie Software: Sie können sie verändern und weitergeben.\n"
    "Es gibt KEINE GARANTIE, soweit gesetzlich zulässig.\n";

inline constexpr const char* HelpHint = "„brixelon --help“ zeigt die Bedienung.\n";

inline constexpr const char* StandardOutputNotWritten = "Standardausgabe kann nicht geschrieben werden";
inline constexpr const char* TargetTwice = "-o ist mehr als einmal angegeben";
inline constexpr const char* SizeTwice = "--size ist mehr als einmal angegeben";
inline constexpr const char* DirectoryTwice = "--directory ist mehr als einmal angegeben";
inline constexpr const char* JoinNeedsTarget = "join braucht ein ZIEL: -o ZIEL";
inline constexpr const char* NoCommand = "kein Befehl angegeben";
inline constexpr const char* DataToTerminal =
    "Die Daten würden auf das Terminal geschrieben; --force schreibt sie trotzdem";
// The last line of a check.
inline constexpr const char* NoSet = "keine Teile eines Satzes\n";
inline constexpr const char* WholeSet = "vollständig\n";
inline constexpr const char* WholeBySizes = "vollständig nach Größen (keine Prüfsummen)\n";
// What a check says of each piece of a set with a checksum list.
inline constexpr const char* PieceSound = "in Ordnung";
inline constexpr const char* PieceDamaged = "beschädigt";
inline constexpr const char* PieceGone = "fehlt";

inline std::string Quoted(const std::string& text)
{
    return "„" + text + "“";
}

inline std::string NeedsValue(const std::string& option)
{
    if (option == "-b" || option == "--size")
        return option + " braucht eine GRÖSSE";
    if (option == "-C" || option == "--directory")
        return option + " braucht ein VERZEICHNIS";
    return option + " braucht ein ZIEL";
}

inline std::string InvalidSize(const std::string& size)
{
    return "ungültige GRÖSSE " + Quoted(size) +
           ": eine ganze Zahl über 0, auch mit K, M, G, T (mal 1024) oder KB, MB, GB, TB (mal 1000), "
           "oder floppy, cd650, cd700, dvd, fat32";
}
inline std::string UnknownOption(const std::string& option)
{
    return "unbekannte Option " + Quoted(option);
}

inline std::string UnknownCommand(const std::string& command)
{
    return "unbekannter Befehl " + Quoted(command);
}

inline std::string NeedsFiles(const std::string& command)
{
    return command + (command == "split" ? " braucht mindestens eine DATEI" : " braucht mindestens einen TEIL");
}

// Shown on the progress line while another program holds the lock of `directory`.
inline std::string WaitingForLock(const std::string& directory)
{
    return "Warte auf ein anderes Programm, das " + directory + " gesperrt hält …";
}

// brixelon-cli alone has no windows to start.
inline constexpr const char* WindowsNotInstalled = "Die Fenster sind nicht installiert (Paket brixelon).";

} // namespace brixelon
