#include "ui/ListDialog.h"

#include "ui/DirectoryListBox.h"
#include "ui/DriveComboBox.h"
#include "ui/FileListBox.h"
#include "ui/StandardDialogs.h"

#include <QCloseEvent>
#include <QDir>
#include <QFile>

namespace {

// Where the program was started, or, when that is gone or closed to it, a place that exists.
QString StartDirectory()
{
    for (const QString& directory : {QDir::currentPath(), QDir::homePath()})
        if (TDirectoryListBox::canEnter(directory))
            return directory;
    return QDir::rootPath();
}

} // namespace

TListDialog::TListDialog(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
}

void TListDialog::completeForm(TDriveComboBox* drives, TDirectoryListBox* directories, TFileListBox* files)
{
    setFixedSize(size());
    files_ = files;
    drives->setDirList(directories);
    connect(directories, &TDirectoryListBox::directoryChanged, files, &TFileListBox::setDirectory);
    directories->setDirectory(StartDirectory());
}

QString TListDialog::chosenFilePath(const QString& warning) const
{
    const QString path = files_->currentFilePath();
    if (path.isEmpty())
        ShowWarning(warning);
    return path;
}

void TListDialog::BtnSchliesenClick()
{
    reject();
}

void TListDialog::closeEvent(QCloseEvent* event)
{
    if (event->spontaneous())
        event->ignore();
    else
        QDialog::closeEvent(event);
}

std::string TListDialog::Encoded(const QString& text)
{
    return QFile::encodeName(text).toStdString();
}
