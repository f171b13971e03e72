#include "ui/FileListBox.h"

#include "ui/ListItemDelegate.h"

#include <QDir>
#include <QFileInfo>

TFileListBox::TFileListBox(QWidget* parent) : QListWidget(parent)
{
    setItemDelegate(new TListItemDelegate(13, this));
    setUniformItemSizes(true);
}

void TFileListBox::setDirectory(const QString& directory)
{
    if (directory == directory_)
        return;
    directory_ = directory;
    if (shown_)
        read();
}

void TFileListBox::showEvent(QShowEvent* event)
{
    if (!shown_) {
        shown_ = true;
        read();
    }
    QListWidget::showEvent(event);
}

void TFileListBox::read()
{
    clear();
    // Without QDir::Hidden and QDir::System: no hidden files, devices, pipes or sockets. Links
    // to those still pass that filter; isFile() looks through the link.
    const QDir dir(directory_);
    for (const QFileInfo& entry : dir.entryInfoList(QDir::Files, QDir::Name | QDir::IgnoreCase))
        if (entry.isFile())
            addItem(entry.fileName());
}

QString TFileListBox::currentFilePath() const
{
    const QListWidgetItem* item = currentItem();
    if (!item || !item->isSelected())
        return {};
    const QString separator = directory_.endsWith('/') ? "" : "/";
    return directory_ + separator + item->text();
}

QStringList TFileListBox::selectedNames() const
{
    QStringList names;
    for (int row = 0; row < count(); ++row)
        if (item(row)->isSelected())
            names << item(row)->text();
    return names;
}
