#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>

namespace brixelon::ui {

// A volume as a drive list offers it.
struct TVolume {
    QString rootPath;
    // The volume's label, or where it has none its root path, and its device's name, written
    // as the lists write names: "STICK  [sdb1]", "/  [sda1]".
    QString text;
};

// Whether `directory` is the volume root `root` or lies on it, by their paths.
bool isWithin(const QByteArray& directory, const QByteArray& root);

// The mounted volumes, from one reading of the kernel's mount table that the drive lists of
// both dialogs share: nothing is read until a list asks, and only when one asks for a fresh
// reading is the table read again.
class TVolumes {
public:
    // The volumes to offer while the directory list stands at `directory`, by root path: those
    // on a device or from a server, disks mounted by drivers in user space (FUSE) included,
    // and the one holding `directory` whatever its kind. Reads
    // the table when it was never read, or when `fresh`.
    static QList<TVolume> offeredFor(const QByteArray& directory, bool fresh);

    // Where the table's text comes from: a test's own, or with none /proc/self/mountinfo.
    // Forgets the reading made so far.
    static void setMountTable(std::function<QByteArray()> read);
    // Where the links named by the volumes' labels lie: a test's own, or with none udev's
    // /dev/disk/by-label. Forgets the reading made so far.
    static void setLabelDirectory(const QString& directory);
};

} // namespace brixelon::ui
