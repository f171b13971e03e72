#include "ui/ListDialog.h"

#include "ui/DirectoryListBox.h"
#include "ui/DriveComboBox.h"
#include "ui/FileListBox.h"
#include "ui/StandardDialogs.h"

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
