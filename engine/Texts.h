#pragma once

#include "engine/Locale.h"
#include "engine/PieceSet.h"

#include <cstdint>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

namespace brixelon {

// The texts that tell the user of failures and findings, the same for the command line and
// the windows, in the language chosen at start (engine/Locale.h). Each is written once, its
// German and its English side by side.

// The sentences of the errors, in German and in English; "%s" stands for the file's name.
inline constexpr TText FileNotOpened{"Datei %s kann nicht geöffnet werden", "Cannot open file %s"};
inline constexpr TText FileNotCreated{"Datei %s kann nicht erstellt werden", "Cannot create file %s"};
inline constexpr TText FileNotRead{"Datei %s kann nicht gelesen werden", "Cannot read file %s"};
inline constexpr TText FileNotWritten{"Datei %s kann nicht geschrieben werden", "Cannot write file %s"};
inline constexpr TText FileNotDeleted{"Datei %s kann nicht gelöscht werden", "Cannot delete file %s"};
inline constexpr TText DirectoryNotOpened{"Verzeichnis %s kann nicht geöffnet werden", "Cannot open directory %s"};
inline constexpr TText NotOfTheSet{"Datei %s ist kein Teil eines Satzes mit den übrigen Dateien",
                                   "File %s is no piece of a set with the other files"};
inline constexpr TText Stopped{"Abgebrochen", "Stopped"};
inline constexpr TText PieceChangedSinceCheck{"Teil %s hat sich seit der Prüfung verändert",
                                              "Piece %s has changed since the check"};
// Work that the system does not give what it needs: memory, a thread, a lock.
inline constexpr TText WorkNotDone{"Die Arbeit kann nicht ausgeführt werden", "The work cannot be done"};

// `text` with every control character (below 0x20, and 0x7f) written as an escape, "\n",
// "\r", "\t" or "\x1b", so that a name made of anything keeps its message on one line and
// sends no commands to a terminal.
std::string Printable(std::string_view text);

// "1.405.068 Bytes", "1 Byte"; in English "1,405,068 bytes", "1 byte".
std::string Bytes(std::int64_t count);

// `value` with one decimal, as German writes it: "12,3"; `grouped`, with its thousands set
// apart: "1.234,5". In English "12.3", "1,234.5".
std::string Decimal(double value, bool grouped);

// Why a system call failed, in German: the C library's own German words for the common
// errors, built in so that they do not depend on the locales installed; strerror's for
// others; nothing for 0. In English, the C library's own words.
std::string SystemReason(int error);

// What the user is told of a failure: its sentence, and why when that is known. Besides the
// program's own errors, the standard library's that work may meet: memory that runs out
// (std::bad_alloc) and a system call that fails (std::system_error, from std::thread say).
struct TMessage {
    std::string sentence;
    std::string reason;
};
TMessage MessageOf(const std::exception& failure);

// That pieces of an earlier set lie beside a new one, not its own to remove: "Teile
// ARCHIV.003 bis ARCHIV.004 eines früheren Satzes liegen daneben", `pieces` in number order.
std::string EarlierPiecesBeside(const std::vector<std::string>& pieces);

// That pieces of a set's stem lie beside it which its checksum list does not name, and are
// left out: "Teile A.007 bis A.008 stehen nicht in SHA256SUMS und bleiben außen vor".
std::string UnlistedText(const std::vector<std::string>& pieces);

// "Teil ARCHIV.001 ist beschädigt: seine Prüfsumme stimmt nicht mit SHA256SUMS überein"
std::string DamagedText(const std::string& piece);

// A finding of the set check as a sentence without its full stop: "Teil ARCHIV.002 fehlt".
std::string FindingText(const TFinding& finding);

// The question before a join of a set with findings: at most five of them, one a line, how
// many more there are, and "Trotzdem zusammenfügen?".
std::string JoinAnywayQuestion(const std::vector<TFinding>& findings);
// The same for the pieces that a join found damaged.
std::string JoinDamagedQuestion(const std::vector<std::string>& pieces);

} // namespace brixelon
