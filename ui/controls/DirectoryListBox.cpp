/*
 * Shows a directory as an indented path with its subdirectories below, and moves through the tree.
 * Whether called from outside or through openItem, setDirectory cleans the path, checks it, reads
 * the subdirectories, rebuilds the rows and then emits directoryChanged. Each row carries its full
 * path in PathRole and its depth in LevelRole, which the delegate turns into an indent.
 */
#include "ui/controls/DirectoryListBox.h"

#include "ui/ErrorDisplay.h"
#include "ui/controls/ListItemDelegate.h"

#include <QDir>
#include <QKeyEvent>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace brixelon::ui {

namespace {

constexpr int PathRole = Qt::UserRole;

// "." and ".." resolved and doubled slashes dropped; Latin-1 carries every byte unchanged.
QByteArray cleanedPath(const QByteArray& path)
{
    return QDir::cleanPath(QString::fromLatin1(path)).toLatin1();
}

} // namespace

int TDirectoryListBox::whyNotEntered(const QByteArray& directory)
{
    struct stat status {};
    if (stat(directory.constData(), &status) != 0)
        return errno;
    if (!S_ISDIR(status.st_mode))
        return ENOTDIR;
    // Read permission lists the names, search permission reaches what they stand for; both are
    // needed.
    return access(directory.constData(), R_OK | X_OK) == 0 ? 0 : errno;
}

TDirectoryListBox::TDirectoryListBox(QWidget* parent) : QListWidget(parent)
{
    setItemDelegate(new TListItemDelegate(16, this));
    connect(this, &QListWidget::itemDoubleClicked, this, &TDirectoryListBox::openItem);
}

void TDirectoryListBox::setDirectory(const QByteArray& directory)
{
    const QByteArray path = cleanedPath(directory);
    if (path == directory_)
        return;
    if (const int reason = whyNotEntered(path))
        throw EDirectoryError(path, reason);
    // Read before anything is changed, so that a throw leaves the rows and directory_ as they
    // were.
    const QList<TDirectoryEntry> subdirectories = directoryEntries(path, TEntryKind::Directories);

    directory_ = path;
    clear();
    addEntry("/", "/", 0, QStyle::SP_DirOpenIcon);
    // "/usr/lib" splits into "", "usr" and "lib"; the empty part is skipped, so "/" has level 0,
    // the names 1 and 2, and the subdirectories 3.
    const QList<QByteArray> levels = path.split('/');
    QByteArray levelPath;
    int level = 0;
    for (const QByteArray& name : levels) {
        if (name.isEmpty())
            continue;
        levelPath += '/' + name;
        addEntry(shownText(name), levelPath, ++level, QStyle::SP_DirOpenIcon);
    }
    // Done before the subdirectories are added, while the last row is still the current directory.
    setCurrentRow(count() - 1);
    for (const TDirectoryEntry& entry : subdirectories)
        addEntry(entry.shown, joinedPath(path, entry.name), level + 1, QStyle::SP_DirClosedIcon);

    emit directoryChanged(directory_);
}

void TDirectoryListBox::addEntry(const QString& text, const QByteArray& path, int level,
                                 QStyle::StandardPixmap icon)
{
    auto* item = new QListWidgetItem(style()->standardIcon(icon), text, this);
    item->setData(PathRole, path);
    item->setData(TListItemDelegate::LevelRole, level);
}

void TDirectoryListBox::openItem(const QListWidgetItem* item)
{
    // toByteArray() yields a value of its own, which outlives the item that clear() deletes.
    if (item)
        showingErrors([&] { setDirectory(item->data(PathRole).toByteArray()); });
}

void TDirectoryListBox::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        openItem(currentItem());
        return; // Enter opens here and presses no button
    }
    QListWidget::keyPressEvent(event);
}

} // namespace brixelon::ui
