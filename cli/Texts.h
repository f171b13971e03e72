/*
 * Holds the command line's wording as pairs of one German and one English text, the German first,
 * so that the language is chosen where a text is used: through Chosen for a constant, through Say
 * where a value has to go in. Fixed texts are constants; the functions take a word of the call or
 * a directory and put it in the place of %s. Both texts of a pair therefore need the same values
 * in the same order. Help, Version and the closing lines of a check bring their own line break,
 * while most other texts are clauses that whoever writes them completes. BRIXELON_VERSION must be
 * a string literal, since it is joined to the literals around it.
 */
#pragma once

#include "engine/Locale.h"

#include <string>

namespace brixelon {

// What the command line says of itself and of a call it cannot follow, in German and in
// English side by side; the texts of failures and findings are the engine's.

inline constexpr TText Help{
    // German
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
    "Dateien behalten ihre Teile.\n",
    // English
    "Usage: brixelon split [--size SIZE] [--directory DIR] FILE…\n"
    "       brixelon join -o TARGET PIECE…\n"
    "       brixelon join -o TARGET NAME.000\n"
    "       brixelon check PIECE…\n"
    "Splits files into numbered pieces of 1,405,068 bytes, which fit on 1.44 MB\n"
    "floppy disks, and joins such pieces back together.\n"
    "\n"
    "Without arguments brixelon opens its windows, and so it does with files that\n"
    "exist: the pieces of a set (NAME.000 alone for the whole set) to join, another\n"
    "file to split. The commands keep their words: “brixelon split” is the\n"
    "command, a file named split is ./split there. After “--” every argument is a\n"
    "file: brixelon -- -x.zip.\n"
    "\n"
    "  split FILE…            splits each FILE into pieces beside it: ARCHIV.ZIP\n"
    "                         gives ARCHIV.000, ARCHIV.001, … (three digits at\n"
    "                         least), and writes their checksums into SHA256SUMS\n"
    "  --no-sums              split writes no checksums and leaves SHA256SUMS as\n"
    "                         it is\n"
    "  -b, --size=SIZE        split cuts pieces of SIZE bytes instead of 1,405,068:\n"
    "                         a number, also with K, M, G, T (times 1024) or KB,\n"
    "                         MB, GB, TB (times 1000), or floppy, cd650, cd700,\n"
    "                         dvd, fat32\n"
    "  -C, --directory=DIR    split puts the pieces into DIR instead of beside FILE\n"
    "  join -o TARGET PIECE…  writes the PIECEs to TARGET in the order given, the\n"
    "                         pieces of a set by their numbers\n"
    "  join -o TARGET NAME.000\n"
    "                         writes the whole set NAME.000, NAME.001, … up to the\n"
    "                         highest number there is\n"
    "  -o, --output=TARGET    the TARGET of join; “-” is standard output, which\n"
    "                         needs --force on a terminal\n"
    "  --force                join writes even a set in which the check finds\n"
    "                         something, as given, and “-” onto a terminal\n"
    "  check PIECE…           checks the PIECEs (or the set of NAME.000) as join\n"
    "                         does, without writing: each piece with its size and\n"
    "                         its checksum, then the findings or “complete”\n"
    "  -h, --help             shows this help, also beside other arguments\n"
    "  --version              shows version and licence, likewise\n"
    "  --                     ends the options: what follows are files\n"
    "\n"
    "When the PIECEs are pieces of a set, join checks them before it writes\n"
    "anything: a gap, a piece given twice, a piece but the last that has not\n"
    "exactly 1,405,068 bytes, an empty last piece, pieces of the set with higher\n"
    "numbers beside them. Each finding is reported, and nothing is written. Files\n"
    "that are no pieces of a set, join puts together unchecked. Where the file\n"
    "system does not tell upper from lower case (FAT), pieces in any case belong\n"
    "to the set. When the SHA256SUMS in the pieces' directory names the set, it\n"
    "decides the set: join and check check each piece against its checksum, and a\n"
    "damaged piece leaves the target as it was (with --force join writes it all\n"
    "the same and reports it).\n"
    "\n"
    "TARGET is relative to the current directory and must be none of the pieces.\n"
    "join replaces a file only once the target is complete. It follows symbolic\n"
    "links as the shell's redirection does, but not another user's link in a\n"
    "directory with the sticky bit that everyone may write to (such as /tmp). Into\n"
    "“-” and its own descriptors /dev/stdout, /dev/stderr, /dev/fd/N and\n"
    "/proc/self/fd/N (each as the shell redirected it, >> too), into a pipe, a\n"
    "terminal or /dev/null join writes in order, without a temporary file; other\n"
    "devices it refuses.\n"
    "\n"
    "Exit status: 0 on success; 1 when a file operation fails (the message says\n"
    "why) or join finds something in the set; 2 for wrong usage. check ends as cmp\n"
    "does: with 0 for a complete set, 1 for findings (also for files that are no\n"
    "set), 2 when a file cannot be read or the usage is wrong. SIGINT, SIGTERM,\n"
    "SIGHUP and SIGQUIT stop the work at hand; it leaves nothing behind, and\n"
    "brixelon ends by the same signal, in the shell with 128 + the signal's\n"
    "number. Files already split keep their pieces.\n"};

// As GNU programs tell theirs.
inline constexpr TText Version{
    "brixelon " BRIXELON_VERSION "\n"
    "Copyright (C) 2026 Die Brixelon-Entwickler\n"
    "Lizenz GPLv3+: GNU GPL Version 3 oder neuer <https://gnu.org/licenses/gpl.html>.\n"
    "Dies ist freie Software: Sie können sie verändern und weitergeben.\n"
    "Es gibt KEINE GARANTIE, soweit gesetzlich zulässig.\n",
    "brixelon " BRIXELON_VERSION "\n"
    "Copyright (C) 2026 The Brixelon developers\n"
    "License GPLv3+: GNU GPL version 3 or later <https://gnu.org/licenses/gpl.html>.\n"
    "This is free software: you are free to change and redistribute it.\n"
    "There is NO WARRANTY, to the extent permitted by law.\n"};

// A whole line with its own line break, unlike the clauses below. Since --help works beside other
// arguments, it can simply be added to the call that failed.
inline constexpr TText HelpHint{"„brixelon --help“ zeigt die Bedienung.\n", "“brixelon --help” shows the usage.\n"};

// A clause without a full stop, so that a reason can follow it after a colon, in the way
// StartWindows completes a failure: sentence, colon, reason, full stop.
inline constexpr TText StandardOutputNotWritten{"Standardausgabe kann nicht geschrieben werden",
                                                "Cannot write standard output"};
// This and the next clauses up to NoCommand have neither a capital, a full stop nor a line break,
// so they can stand after a prefix such as "brixelon: ".
inline constexpr TText TargetTwice{"-o ist mehr als einmal angegeben", "-o is given more than once"};
// Names the long spelling whichever was typed: a call with -b twice, or with -b and --size, reads
// the same.
inline constexpr TText SizeTwice{"--size ist mehr als einmal angegeben", "--size is given more than once"};
// As with --size, the text stands for -C too.
inline constexpr TText DirectoryTwice{"--directory ist mehr als einmal angegeben", "--directory is given more than once"};
// For a call of join in which the option is absent altogether; an -o with nothing after it is
// worded by NeedsValue.
inline constexpr TText JoinNeedsTarget{"join braucht ein ZIEL: -o ZIEL", "join needs a TARGET: -o TARGET"};
// Having no arguments at all is not this case in itself: ForTheWindows counts that as a call for
// the windows.
inline constexpr TText NoCommand{"kein Befehl angegeben", "no command given"};
// The --force named here does more than allow the terminal: by Help it also makes join write a set
// in which the check finds something. A change to what the option covers has to be made in both
// texts.
inline constexpr TText DataToTerminal{"Die Daten würden auf das Terminal geschrieben; --force schreibt sie trotzdem",
                                      "The data would be written to the terminal; --force writes them all the same"};
// The last line of a check.
inline constexpr TText NoSet{"keine Teile eines Satzes\n", "no pieces of a set\n"};
// The word without any reservation, in contrast to WholeBySizes. Help quotes it as what check
// prints, in both languages, so a new wording has to go there as well.
inline constexpr TText WholeSet{"vollständig\n", "complete\n"};
// Claims less than WholeSet, because sizes cannot show changed contents: a piece of 1,405,068
// bytes with one byte altered still has the right size.
inline constexpr TText WholeBySizes{"vollständig nach Größen (keine Prüfsummen)\n",
                                    "complete by sizes (no checksums)\n"};
// What a check says of each piece of a set with a checksum list.
inline constexpr TText PieceSound{"in Ordnung", "sound"};
// A verdict that only a checksum can give, which is why these three words belong to sets with a
// list. They are words and not lines, having no line break, so that more about the piece can stand
// beside them.
inline constexpr TText PieceDamaged{"beschädigt", "damaged"};
inline constexpr TText PieceGone{"fehlt", "missing"};

// Puts `text` into the quotation marks of the chosen language: split becomes „split“ in German and
// “split” in English. InvalidSize, UnknownOption and UnknownCommand use it for words as the user
// typed them, so that a blank at the end of one can be seen.
inline std::string Quoted(const std::string& text)
{
    // The marks are a pair of texts like the sentences are, so a sentence with a quoted word
    // leaves them out of its own wording and takes the finished result as its value.
    return Say({"„%s“", "“%s”"}, {text});
}

// Tells what is lacking after an option that takes a value. `option` is the bare option as typed,
// without "=" or a value, because it is compared whole and repeated in the sentence: -b gives "-b
// needs a SIZE", --size gives "--size needs a SIZE".
inline std::string NeedsValue(const std::string& option)
{
    // Both spellings must be listed; one left out would fall through to the last line and ask for
    // a TARGET.
    if (option == "-b" || option == "--size")
        return Say({"%s braucht eine GRÖSSE", "%s needs a SIZE"}, {option});
    // The capitalised word differs from Help in German, which shortens it to VERZ in the option's
    // line.
    if (option == "-C" || option == "--directory")
        return Say({"%s braucht ein VERZEICHNIS", "%s needs a DIRECTORY"}, {option});
    // Everything else ends here, which is right for -o and --output. A new option with a value of
    // another kind needs a branch of its own above.
    return Say({"%s braucht ein ZIEL", "%s needs a TARGET"}, {option});
}

// PieceSizeOf gives no reason for a refusal, only none, so this one sentence serves for 0, a
// negative size, an unknown unit and a number too large alike. It therefore lists what is accepted
// instead of saying what was wrong.
inline std::string InvalidSize(const std::string& size)
{
    // The units and media repeat the tables in cli/PieceSizes.cpp by hand, as Help does; an entry
    // added there has to be added in both languages here and in Help. KiB, MiB, GiB and TiB are
    // accepted as well without being listed.
    return Say({"ungültige GRÖSSE %s: eine ganze Zahl über 0, auch mit K, M, G, T (mal 1024) oder KB, MB, GB, TB "
                "(mal 1000), oder floppy, cd650, cd700, dvd, fat32",
                "invalid SIZE %s: a whole number above 0, also with K, M, G, T (times 1024) or KB, MB, GB, TB "
                "(times 1000), or floppy, cd650, cd700, dvd, fat32"},
               {Quoted(size)});
}

// Repeats the option in quotation marks: --frce gives "unknown option “--frce”". For a file whose
// name begins with a dash, Help points to a "--" before it.
inline std::string UnknownOption(const std::string& option)
{
    return Say({"unbekannte Option %s", "unknown option %s"}, {Quoted(option)});
}

// The word may well be a mistyped file name: without a leading "--", ForTheWindows takes files
// only when all of them exist.
inline std::string UnknownCommand(const std::string& command)
{
    return Say({"unbekannter Befehl %s", "unknown command %s"}, {Quoted(command)});
}

// Said when a command stands without files. The command is put in bare, as in "join needs at least
// one PIECE", since it is one of the program's own words and not free text.
inline std::string NeedsFiles(const std::string& command)
{
    // Only split works on a FILE; every other command, so join and check, gets PIECE. The
    // sentences are written out whole because the German article changes with the noun, "eine
    // DATEI" but "einen TEIL", and could not stay fixed around a second %s.
    return command == "split" ? Say({"%s braucht mindestens eine DATEI", "%s needs at least one FILE"}, {command})
                              : Say({"%s braucht mindestens einen TEIL", "%s needs at least one PIECE"}, {command});
}

// Shown on the progress line while another program holds the lock of `directory`.
inline std::string WaitingForLock(const std::string& directory)
{
    // Has no line break, because TProgressLine::Draw goes back to the start of the line with "\r"
    // and the next drawing has to cover this text. Where standard error is no terminal,
    // TProgressLine::Say shows nothing, so there the wait passes without a word.
    return Say({"Warte auf ein anderes Programm, das %s gesperrt hält …",
                "Waiting for another program that holds %s locked …"},
               {directory});
}

// brixelon-cli alone has no windows to start.
inline constexpr TText WindowsNotInstalled{"Die Fenster sind nicht installiert (Paket brixelon).",
                                           "The windows are not installed (package brixelon)."};
// "%s" for the windows' program.
inline constexpr TText WindowProgramNotStarted{"Das Fensterprogramm %s kann nicht gestartet werden",
                                               "Cannot start the windows' program %s"};

} // namespace brixelon
