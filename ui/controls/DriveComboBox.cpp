#include "ui/controls/DriveComboBox.h"

#include "ui/controls/DirectoryListBox.h"
#include "ui/ErrorDisplay.h"

#include <QFile>
#include <QFileInfo>
#include <QSignalBlocker>
#include <QStorageInfo>

namespace brixelon::ui {

namespace {

constexpr int RootRole = Qt::UserRole;

// File systems on a device or from a server, not the kernel's own.
bool isBrowsable(const QStorageInfo& volume)
{
    const QByteArray device = volume.device();
    return volume.isValid() && volume.isReady() &&
           (device.startsWith('/') || device.contains(":/") || device.startsWith("//"));
}

QString volumeText(const QStorageInfo& volume)
{
    const QString name = volume.name().isEmpty() ? QFileInfo(QString::fromLocal8Bit(volume.device())).fileName()
                                                 : volume.name();
    return name.isEmpty() ? volume.rootPath() : volume.rootPath() + "  [" + name + "]";
}

bool isWithin(const QByteArray& directory, const QByteArray& root)
{
    return directory == root || root == "/" || directory.startsWith(root + '/');
}

// The directory itself or, when its path is not in the file system's encoding, the nearest
// directory above it that is: the one a volume can be asked about.
QString nearestNamedDirectory(QByteArray directory)
{
    while (QFile::encodeName(QFile::decodeName(directory)) != directory)
        directory.truncate(std::max(qsizetype(1), directory.lastIndexOf('/')));
    return QFile::decodeName(directory);
}

} // namespace

TDriveComboBox::TDriveComboBox(QWidget* parent) : QComboBox(parent)
{
    connect(this, &QComboBox::activated, this, &TDriveComboBox::chooseVolume);
}

void TDriveComboBox::setDirList(TDirectoryListBox* dirList)
{
    dirList_ = dirList;
    connect(dirList, &TDirectoryListBox::directoryChanged, this, [this](const QByteArray& directory) {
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
        if (isBrowsable(volume))
            volumes << volume;
    // The volume the program stands on is listed even when it is of another kind.
    const QStorageInfo current(nearestNamedDirectory(dirList_->directory()));
    if (current.isValid() && !volumes.contains(current))
        volumes << current;
    std::sort(volumes.begin(), volumes.end(),
              [](const QStorageInfo& a, const QStorageInfo& b) { return a.rootPath() < b.rootPath(); });
    for (const QStorageInfo& volume : volumes)
        addItem(volumeText(volume), volume.rootPath());
    showVolumeOf(dirList_->directory());
}

QString TDriveComboBox::volumeOf(const QByteArray& directory) const
{
    QString best;
    for (int i = 0; i < count(); ++i) {
        const QString root = itemData(i, RootRole).toString();
        if (isWithin(directory, QFile::encodeName(root)) && root.size() > best.size())
            best = root;
    }
    return best;
}

void TDriveComboBox::showVolumeOf(const QByteArray& directory)
{
    const QSignalBlocker quiet(this);
    setCurrentIndex(findData(volumeOf(directory), RootRole));
}

void TDriveComboBox::chooseVolume(int index)
{
    const QString root = itemData(index, RootRole).toString();
    const QByteArray target = lastDirectory_.value(root, QFile::encodeName(root));
    // Until the directory list has moved, the box shows where the list still is.
    showVolumeOf(dirList_->directory());
    showingErrors([&] { dirList_->setDirectory(target); });
}

} // namespace brixelon::ui
