/*
 * Turns a directory's raw names into sorted entries that pair each name's bytes with a readable
 * text. directoryEntries takes the engine's names, drops those with a leading dot, looks up each
 * other one by its joined path and keeps those of the wanted kind. The bytes serve for reaching
 * the file, the text for display and order; different names can show alike, so the text cannot
 * stand in for the bytes.
 */
#include "ui/controls/FileNames.h"

#include "engine/Directory.h"
#include "engine/Texts.h"

#include <sys/stat.h>

#include <algorithm>

namespace brixelon::ui {

namespace {

// The length of the well-formed UTF-8 sequence that starts at `at`; 0 when none does.
int utf8SequenceLength(const QByteArray& bytes, qsizetype at)
{
    const auto lead = uchar(bytes[at]);
    // 0x80 to 0xC1 give 0: they are continuation bytes, or leads that could only begin an overlong
    // pair.
    const int length = lead < 0x80                   ? 1
                       : lead >= 0xC2 && lead <= 0xDF ? 2
                       : lead >= 0xE0 && lead <= 0xEF ? 3
                       : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                      : 0;
    // Checked before the loop below, which would otherwise read past a sequence cut off at the
    // end.
    if (length == 0 || at + length > bytes.size())
        return 0;
    for (int i = 1; i < length; ++i)
        if ((uchar(bytes[at + i]) & 0xC0) != 0x80)
            return 0;
    // Overlong forms, surrogates and code points beyond U+10FFFF.
    const auto second = length > 1 ? uchar(bytes[at + 1]) : 0;
    if ((lead == 0xE0 && second < 0xA0) || (lead == 0xED && second > 0x9F) || (lead == 0xF0 && second < 0x90) ||
        (lead == 0xF4 && second > 0x8F))
        return 0;
    return length;
}

bool isOfKind(const struct stat& status, TEntryKind kind)
{
    return kind == TEntryKind::Files ? S_ISREG(status.st_mode) : S_ISDIR(status.st_mode);
}

} // namespace

QString shownText(const QByteArray& bytes)
{
    QString text;
    for (qsizetype at = 0; at < bytes.size();) {
        const int length = utf8SequenceLength(bytes, at);
        if (length == 0) {
            // Only one byte is used up, so decoding resumes at the next: the bytes E9 74 give "é",
            // then "t".
            text += QChar(uchar(bytes[at]));
            ++at;
        } else {
            text += QString::fromUtf8(bytes.constData() + at, length);
            at += length;
        }
    }
    return text;
}

QString shownName(const QByteArray& bytes)
{
    return shownText(QByteArray::fromStdString(brixelon::Printable(bytes.toStdString())));
}

EDirectoryError::EDirectoryError(const QByteArray& directory, int error)
    : EStreamError(brixelon::DirectoryNotOpened, directory.toStdString(), error)
{
}

QByteArray joinedPath(const QByteArray& directory, const QByteArray& name)
{
    // The root already ends in "/": "/" and "etc" give "/etc".
    return directory.endsWith('/') ? directory + name : directory + '/' + name;
}

QList<TDirectoryEntry> directoryEntries(const QByteArray& directory, TEntryKind kind)
{
    std::vector<std::string> names;
    try {
        names = brixelon::DirectoryNames(directory.toStdString());
    } catch (const brixelon::EStreamError& error) {
        throw EDirectoryError(directory, error.Errno());
    }
    QList<TDirectoryEntry> entries;
    for (const std::string& entry : names) {
        const QByteArray name = QByteArray::fromStdString(entry);
        if (name.startsWith('.'))
            continue; // hidden, and the two links to itself and above
        // A name that cannot be looked at, such as a link to nowhere, is nothing to list.
        struct stat status {};
        // stat follows links, so a link to a directory counts as a directory.
        if (stat(joinedPath(directory, name).constData(), &status) == 0 && isOfKind(status, kind))
            entries.append({name, shownName(name)});
    }
    std::sort(entries.begin(), entries.end(), [](const TDirectoryEntry& a, const TDirectoryEntry& b) {
        const int order = a.shown.compare(b.shown, Qt::CaseInsensitive);
        // Texts equal but for case fall back to the bytes, which keeps the order fixed: "A" (0x41)
        // before "a" (0x61).
        return order != 0 ? order < 0 : a.name < b.name;
    });
    return entries;
}

} // namespace brixelon::ui
