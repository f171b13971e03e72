#include "ui/ListDialog.h"

#include "ui/DirectoryListBox.h"
#include "ui/DriveComboBox.h"
#include "ui/FileListBox.h"

#include <QDir>
#include <QFile>

TListDialog::TListDialog(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
}

void TListDialog::linkLists(TDriveComboBox* drives, TDirectoryListBox* directories, TFileListBox* files)
{
    setFixedSize(size());
    drives->setDirList(directories);
    connect(directories, &TDirectoryListBox::directoryChanged, files, &TFileListBox::setDirectory);
    directories->setDirectory(QDir::currentPath());
}

void TListDialog::BtnSchliesenClick()
{
    reject();
}

void TListDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Centred on the screen the first time only; later it stands where it was left.
    setAttribute(Qt::WA_Moved);
}

std::string TListDialog::Encoded(const QString& text)
{
    return QFile::encodeName(text).toStdString();
}
