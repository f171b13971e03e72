#include "ui/ListDialog.h"

#include "ui/controls/DirectoryListBox.h"
#include "ui/controls/DriveComboBox.h"
#include "ui/ErrorDisplay.h"
#include "ui/controls/FileListBox.h"
#include "ui/StandardDialogs.h"

#include <QAbstractButton>
#include <QCloseEvent>
#include <QDir>
#include <QFile>

#include <algorithm>
#include <climits>
#include <sys/stat.h>
#include <unistd.h>

namespace brixelon::ui {

namespace {

// By its bytes, which need not be in the file system's encoding.
QByteArray currentDirectory()
{
    char path[PATH_MAX];
    return getcwd(path, sizeof path) ? QByteArray(path) : QByteArray();
}

// Where the program was started, or, when that is gone or closed to it, a place that exists.
QByteArray startDirectory()
{
    for (const QByteArray& directory : {currentDirectory(), QFile::encodeName(QDir::homePath())})
        if (!directory.isEmpty() && TDirectoryListBox::canEnter(directory))
            return directory;
    return "/";
}

bool isDirectory(const QByteArray& path)
{
    struct stat status {};
    return stat(path.constData(), &status) == 0 && S_ISDIR(status.st_mode);
}

QByteArray directoryOf(const QByteArray& path)
{
    return path.left(std::max(qsizetype(1), path.lastIndexOf('/')));
}

QByteArray nameOf(const QByteArray& path)
{
    return path.mid(path.lastIndexOf('/') + 1);
}

} // namespace

// A frame with a title and the minimise button, which takes the main window along; none to
// close it, as closing goes by the dialog's own button.
TListDialog::TListDialog(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowMinimizeButtonHint)
{
}

void TListDialog::completeForm(TDriveComboBox* drives, TDirectoryListBox* directories, TFileListBox* files,
                               QAbstractButton* close)
{
    connect(close, &QAbstractButton::clicked, this, &TListDialog::BtnSchliesenClick);
    setFixedSize(size());
    directories_ = directories;
    files_ = files;
    drives->setDirList(directories);
    connect(directories, &TDirectoryListBox::directoryChanged, files, &TFileListBox::setDirectory);
    directories->setDirectory(startDirectory());
    // Once the drop has ended: an error box in it would keep the program it came from waiting.
    connect(files, &TFileListBox::dropped, this, [this](const QList<QByteArray>& paths) {
        showingErrors([&] { choose(paths); });
    }, Qt::QueuedConnection);
}

void TListDialog::choose(const QList<QByteArray>& paths)
{
    const QByteArray first = paths.value(0);
    const QByteArray directory = paths.size() == 1 && isDirectory(first) ? first : directoryOf(first);
    QList<QByteArray> names;
    for (const QByteArray& path : paths)
        if (directoryOf(path) == directory)
            names << nameOf(path);
    const QByteArray before = directories_->directory();
    directories_->setDirectory(directory); // a shown file list reads the directory it moves to
    // The same directory is read again for files made since.
    files_->select(names, directories_->directory() == before);
    // What was chosen is what the keys go on with, as soon as the dialog shows.
    if (!files_->selectedNames().isEmpty())
        files_->setFocus(Qt::OtherFocusReason);
}

QByteArray TListDialog::chosenFilePath(const QString& warning) const
{
    const QByteArray path = files_->currentFilePath();
    if (path.isEmpty())
        showWarning(warning);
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

std::string TListDialog::encoded(const QByteArray& bytes)
{
    return bytes.toStdString();
}

std::string TListDialog::encoded(const QString& text)
{
    return QFile::encodeName(text).toStdString();
}

} // namespace brixelon::ui
