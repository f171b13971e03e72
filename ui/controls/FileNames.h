#pragma once

#include "engine/FileStream.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace brixelon::ui {

// Names and paths are bytes to the file system and need not be UTF-8: the lists keep each
// name's bytes and show a readable text for it.

// UTF-8 where the bytes are UTF-8, every other byte as its Latin-1 letter.
QString shownText(const QByteArray& bytes);
// A name, or a line that tells of one, as the windows show it, the error boxes and the lists
// alike: each control character written out as the engine's Printable writes it ("\n",
// "\x1b"), so that none cuts the line short or shows as a box; the rest as shownText has it.
QString shownName(const QByteArray& bytes);

class EDirectoryError : public brixelon::EStreamError {
public:
    EDirectoryError(const QByteArray& directory, int error);
};

struct TDirectoryEntry {
    QByteArray name;
    QString shown;
};

enum class TEntryKind { Files, Directories };

// The ordinary files or the subdirectories of `directory`, links followed, hidden names left
// out, sorted by the shown name without regard to case. Throws EDirectoryError when the
// directory cannot be read.
QList<TDirectoryEntry> directoryEntries(const QByteArray& directory, TEntryKind kind);

// `directory` and `name` joined by one "/".
QByteArray joinedPath(const QByteArray& directory, const QByteArray& name);

} // namespace brixelon::ui
