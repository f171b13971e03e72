#include "ui/ListDialog.h"

#include "ui/DirectoryListBox.h"
#include "ui/DriveComboBox.h"
#include "ui/FileListBox.h"
#include "ui/StandardDialogs.h"

#include <QCloseEvent>
#include <QDir>
#include <QFile>

#include <climits>
#include <unistd.h>

namespace {

// By its bytes, which need not be in the file system's encoding.
QByteArray CurrentDirectory()
{
    char path[PATH_MAX];
    return getcwd(path, sizeof path) ? QByteArray(path) : QByteArray();
}

// Where the program was started, or, when that is gone or closed to it, a place that exists.
QByteArray StartDirectory()
{
    for (const QByteArray& directory : {CurrentDirectory(), QFile::encodeName(QDir::homePath())})
        if (!directory.isEmpty() && TDirectoryListBox::canEnter(directory))
            return directory;
    return "/";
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

QByteArray TListDialog::chosenFilePath(const QString& warning) const
{
    const QByteArray path = files_->currentFilePath();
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

std::string TListDialog::Encoded(const QByteArray& bytes)
{
    return bytes.toStdString();
}

std::string TListDialog::Encoded(const QString& text)
{
    return QFile::encodeName(text).toStdString();
}
