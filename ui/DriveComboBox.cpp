/*
 * Offers the mounted volumes and keeps the choice in step with a directory list, which setDirList
 * must link before the popup opens or a volume is chosen. Choosing a volume only moves that list;
 * its directoryChanged signal then rebuilds the entries here and records the directory as its
 * volume's last one.
 */
#include "ui/DriveComboBox.h"

#include "ui/DirectoryListBox.h"

#include <QFileInfo>
#include <QSignalBlocker>
#include <QStorageInfo>

namespace {

// addItem stores its user data under Qt::UserRole, so this role cannot change alone.
constexpr int RootRole = Qt::UserRole;

// File systems on a device or from a server, not the kernel's own.
bool IsBrowsable(const QStorageInfo& volume)
{
    // /dev/sda1 and server:/export pass, while tmpfs or proc, having no slash, do not.
    const QByteArray device = volume.device();
    return volume.isValid() && volume.isReady() &&
           (device.startsWith('/') || device.contains(":/") || device.startsWith("//"));
}

QString VolumeText(const QStorageInfo& volume)
{
    // Without a label the device's last part stands in: /dev/sda1 mounted at / gives "/  [sda1]".
    const QString name = volume.name().isEmpty() ? QFileInfo(QString::fromLocal8Bit(volume.device())).fileName()
                                                 : volume.name();
    return name.isEmpty() ? volume.rootPath() : volume.rootPath() + "  [" + name + "]";
}

bool IsWithin(const QString& directory, const QString& root)
{
    // The added slash keeps /mnt/usb2 out of /mnt/usb; "/" needs its own case, as "//" would match
    // no ordinary path.
    return directory == root || root == "/" || directory.startsWith(root + '/');
}

} // namespace

TDriveComboBox::TDriveComboBox(QWidget* parent) : QComboBox(parent)
{
    connect(this, &QComboBox::activated, this, &TDriveComboBox::chooseVolume);
}

void TDriveComboBox::setDirList(TDirectoryListBox* dirList)
{
    dirList_ = dirList;
    connect(dirList, &TDirectoryListBox::directoryChanged, this, [this](const QString& directory) {
        // Comes first because volumeOf searches the entries of this box.
        readVolumes();
        lastDirectory_[volumeOf(directory)] = directory;
    });
}

void TDriveComboBox::showPopup()
{
    readVolumes(); // volumes come and go while the program runs
    QComboBox::showPopup();
}

void TDriveComboBox::readVolumes()
{
    const QSignalBlocker quiet(this);
    clear();
    QList<QStorageInfo> volumes;
    for (const QStorageInfo& volume : QStorageInfo::mountedVolumes())
        if (IsBrowsable(volume))
            volumes << volume;
    // The volume the program stands on is listed even when it is of another kind.
    const QStorageInfo current(dirList_->directory());
    if (current.isValid() && !volumes.contains(current))
        volumes << current;
    std::sort(volumes.begin(), volumes.end(),
              [](const QStorageInfo& a, const QStorageInfo& b) { return a.rootPath() < b.rootPath(); });
    for (const QStorageInfo& volume : volumes)
        addItem(VolumeText(volume), volume.rootPath());
    showVolumeOf(dirList_->directory());
}

// The longest matching root wins: /mnt/usb/a lies within both / and /mnt/usb, and belongs to the
// latter. Without a match the result is empty.
QString TDriveComboBox::volumeOf(const QString& directory) const
{
    QString best;
    for (int i = 0; i < count(); ++i) {
        const QString root = itemData(i, RootRole).toString();
        if (IsWithin(directory, root) && root.size() > best.size())
            best = root;
    }
    return best;
}

void TDriveComboBox::showVolumeOf(const QString& directory)
{
    const QSignalBlocker quiet(this);
    setCurrentIndex(findData(volumeOf(directory), RootRole));
}

void TDriveComboBox::chooseVolume(int index)
{
    const QString root = itemData(index, RootRole).toString();
    // A volume not visited yet opens at its root.
    const QString target = lastDirectory_.value(root, root);
    // Until the directory list has moved, the box shows where the list still is.
    showVolumeOf(dirList_->directory());
    // May throw; the box then already shows the right volume.
    dirList_->setDirectory(target);
}
