#include "ui/controls/Volumes.h"

#include "ui/controls/FileNames.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <optional>
#include <sys/statvfs.h>

namespace brixelon::ui {

namespace {

struct TMount {
    QByteArray root;
    QByteArray device;
    QByteArray type;
};

// One reading of the table: every mount, and the volumes a drive list always offers.
struct TReading {
    QList<TMount> mounts;
    QHash<QString, QByteArray> labels; // by the canonical path of their device
    QList<TVolume> offered;
};

QByteArray kernelMountTable()
{
    QFile table("/proc/self/mountinfo");
    return table.open(QIODevice::ReadOnly) ? table.readAll() : QByteArray();
}

std::function<QByteArray()>& mountTable()
{
    static std::function<QByteArray()> read = kernelMountTable;
    return read;
}

constexpr const char* UdevLabels = "/dev/disk/by-label";

QString& labelDirectory()
{
    static QString directory = UdevLabels;
    return directory;
}

std::optional<TReading>& lastReading()
{
    static std::optional<TReading> reading;
    return reading;
}

// The byte that `code` writes in `base`, all its digits of that base; -1 when it is none.
int byteOf(const QByteArray& code, int base)
{
    int value = 0;
    for (const char c : code) {
        const auto lower = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        const qsizetype digit = QByteArray("0123456789abcdef").indexOf(lower);
        if (digit < 0 || digit >= base)
            return -1;
        value = value * base + static_cast<int>(digit);
    }
    return value <= UCHAR_MAX ? value : -1;
}

// `text` with each byte written as `introducer` and so many digits in `base` put back: the
// kernel writes a space in a path as \040, udev one in a label as \x20.
QByteArray unescaped(const QByteArray& text, const QByteArray& introducer, qsizetype digits, int base)
{
    QByteArray bytes;
    for (qsizetype i = 0; i < text.size();) {
        const QByteArray code = text.mid(i + introducer.size(), digits);
        const int byte = text.mid(i, introducer.size()) == introducer && code.size() == digits ? byteOf(code, base) : -1;
        if (byte >= 0) {
            bytes += static_cast<char>(byte);
            i += introducer.size() + digits;
        } else {
            bytes += text[i++];
        }
    }
    return bytes;
}

// A line is "ID PARENT MAJOR:MINOR ROOT MOUNTPOINT OPTIONS [OPTIONAL...] - TYPE SOURCE SUPEROPTIONS".
QList<TMount> parsedTable(const QByteArray& table)
{
    QList<TMount> mounts;
    for (const QByteArray& line : table.split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        const qsizetype separator = fields.indexOf("-", 6);
        if (separator < 0 || separator + 2 >= fields.size())
            continue;
        mounts.append({unescaped(fields[4], "\\", 3, 8), unescaped(fields[separator + 2], "\\", 3, 8),
                       fields[separator + 1]});
    }
    if (mounts.isEmpty()) // no table to be had: the root alone
        mounts.append({"/", {}, {}});
    return mounts;
}

// The kernel's own file systems and those of the system's running state, not the user's files.
bool isSystemMount(const TMount& mount)
{
    for (const char* system : {"/dev", "/proc", "/sys", "/var/run", "/var/lock"})
        if (isWithin(mount.root, system))
            return true;
    return mount.type == "rootfs";
}

// A server's export, "host:/path" or "//host/share".
bool isFromServer(const QByteArray& source)
{
    return source.contains(":/") || source.startsWith("//");
}

// Drivers in user space of the file systems that disks and sticks carry, FAT and exFAT among
// them: what they mount is a disk, whatever their table's source says ("fusefat" does not
// name its device). Block-device mounts in user space (fuseblk) are disks anyway.
bool isDiskInUserSpace(const TMount& mount)
{
    static const QSet<QByteArray> drivers{"fuse.fusefat", "fuse.exfat", "fuse.ntfs-3g", "fuse.lowntfs-3g",
                                          "fuse.fuse2fs", "fuse.fuseext2", "fuse.hfsfuse"};
    return mount.type == "fuseblk" || drivers.contains(mount.type);
}

// File systems on a device or from a server, not the kernel's own.
bool isBrowsable(const TMount& mount)
{
    return mount.device.startsWith('/') || isFromServer(mount.device) || isDiskInUserSpace(mount);
}

// Whether the volume answers, and how many blocks it holds.
std::optional<fsblkcnt_t> blocksOf(const QByteArray& root)
{
    struct statvfs status {};
    if (statvfs(root.constData(), &status) != 0)
        return std::nullopt;
    return status.f_blocks;
}

// Volume labels by the canonical path of their device, as udev lists them.
QHash<QString, QByteArray> readLabels()
{
    QHash<QString, QByteArray> labels;
    QDirIterator links(labelDirectory(), QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
    while (links.hasNext()) {
        const QFileInfo link = links.nextFileInfo();
        if (link.isSymLink())
            labels.insert(link.symLinkTarget(), unescaped(QFile::encodeName(link.fileName()), "\\x", 2, 16));
    }
    return labels;
}

// "STICK  [sdb1]" by the label where the volume has one, else "/media/stick  [sdb1]" by its
// root; the device's name as the table gives it, or a server's last path part.
TVolume volumeOf(const TMount& mount, const QHash<QString, QByteArray>& labels)
{
    const QByteArray& device = mount.device;
    const bool onDevice = device.startsWith('/');
    const QByteArray label = onDevice && !labels.isEmpty()
                                 ? labels.value(QFileInfo(QFile::decodeName(device)).canonicalFilePath())
                                 : QByteArray();
    const QByteArray deviceName =
        onDevice || isFromServer(device) ? device.mid(device.lastIndexOf('/') + 1) : QByteArray();
    QString text = shownName(label.isEmpty() ? mount.root : label);
    if (!deviceName.isEmpty())
        text += "  [" + shownName(deviceName) + "]";
    return {QFile::decodeName(mount.root), text};
}

TReading read()
{
    TReading reading{parsedTable(mountTable()()), readLabels(), {}};
    QSet<QByteArray> roots;
    // Of mounts on the same point, the last one is the one seen there.
    for (auto mount = reading.mounts.crbegin(); mount != reading.mounts.crend(); ++mount) {
        if (roots.contains(mount->root) || isSystemMount(*mount) || !isBrowsable(*mount))
            continue;
        roots.insert(mount->root);
        const std::optional<fsblkcnt_t> blocks = blocksOf(mount->root);
        if (blocks && (*blocks > 0 || mount->root == "/"))
            reading.offered.append(volumeOf(*mount, reading.labels));
    }
    return reading;
}

// The mount that holds `directory`, once links and "..": the deepest one above or at it.
const TMount* mountHolding(const QList<TMount>& mounts, const QByteArray& directory)
{
    char* resolved = realpath(directory.constData(), nullptr);
    if (!resolved)
        return nullptr;
    const QByteArray path(resolved);
    std::free(resolved);
    const TMount* holder = nullptr;
    for (const TMount& mount : mounts)
        if (isWithin(path, mount.root) && (!holder || mount.root.size() >= holder->root.size()))
            holder = &mount;
    return holder;
}

} // namespace

bool isWithin(const QByteArray& directory, const QByteArray& root)
{
    return directory == root || root == "/" || directory.startsWith(root + '/');
}

QList<TVolume> TVolumes::offeredFor(const QByteArray& directory, bool fresh)
{
    std::optional<TReading>& reading = lastReading();
    if (!reading || fresh)
        reading = read();
    QList<TVolume> volumes = reading->offered;
    const TMount* holder = mountHolding(reading->mounts, directory);
    const auto listed = [&](const TVolume& volume) { return volume.rootPath == QFile::decodeName(holder->root); };
    if (holder && blocksOf(holder->root) && std::none_of(volumes.begin(), volumes.end(), listed))
        volumes.append(volumeOf(*holder, reading->labels));
    std::sort(volumes.begin(), volumes.end(), [](const TVolume& a, const TVolume& b) { return a.rootPath < b.rootPath; });
    return volumes;
}

void TVolumes::setMountTable(std::function<QByteArray()> read)
{
    mountTable() = read ? std::move(read) : kernelMountTable;
    lastReading().reset();
}

void TVolumes::setLabelDirectory(const QString& directory)
{
    labelDirectory() = directory.isEmpty() ? UdevLabels : directory;
    lastReading().reset();
}

} // namespace brixelon::ui
