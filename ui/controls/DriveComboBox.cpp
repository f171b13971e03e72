#include "ui/controls/DriveComboBox.h"

#include "ui/controls/DirectoryListBox.h"
#include "ui/controls/Volumes.h"
#include "ui/ErrorDisplay.h"

#include <QFile>
#include <QAbstractItemView>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyleOptionComboBox>

#include <utility>

namespace brixelon::ui {

namespace {

constexpr int RootRole = Qt::UserRole;

} // namespace

TDriveComboBox::TDriveComboBox(QWidget* parent) : QComboBox(parent)
{
    view()->setAccessibleName(tr("Laufwerke"));
    connect(this, &QComboBox::activated, this, &TDriveComboBox::chooseVolume);
}

QString TDriveComboBox::fitted(const QString& text) const
{
    QStyleOptionComboBox option;
    initStyleOption(&option);
    // The style draws the text a pixel in from either side of its field.
    const int room = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this).width() - 2;
    return fontMetrics().elidedText(text, Qt::ElideMiddle, room);
}

void TDriveComboBox::setDirList(TDirectoryListBox* dirList)
{
    dirList_ = dirList;
    connect(dirList, &TDirectoryListBox::directoryChanged, this, [this](const QByteArray& directory) {
        if (filled_)
            fill(true);
        remember(directory);
    });
}

void TDriveComboBox::showEvent(QShowEvent* event)
{
    if (!filled_)
        fill(false);
    QComboBox::showEvent(event);
}

void TDriveComboBox::showPopup()
{
    fill(true);
    QComboBox::showPopup();
}

void TDriveComboBox::fill(bool fresh)
{
    const QSignalBlocker quiet(this);
    clear();
    for (const TVolume& volume : TVolumes::offeredFor(dirList_->directory(), fresh)) {
        addItem(fitted(volume.text), volume.rootPath);
        setItemData(count() - 1, volume.text, Qt::ToolTipRole);
        setItemData(count() - 1, volume.text, Qt::AccessibleTextRole);
    }
    filled_ = true;
    for (const QByteArray& directory : std::exchange(unplaced_, {}))
        remember(directory);
    showVolumeOf(dirList_->directory());
}

// Where the directory list was on its volume, for a later choice of that volume.
void TDriveComboBox::remember(const QByteArray& directory)
{
    if (filled_)
        lastDirectory_[volumeOf(directory)] = directory;
    else
        unplaced_ << directory;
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
    setToolTip(currentData(Qt::ToolTipRole).toString());
    // The pop-up list has it selected while closed too, as assistive technology reads it.
    view()->selectionModel()->select(model()->index(currentIndex(), modelColumn()), QItemSelectionModel::ClearAndSelect);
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
