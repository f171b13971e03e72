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
    const QList<TDirectoryEntry> subdirectories =
        shown_ ? directoryEntries(path, TEntryKind::Directories) : QList<TDirectoryEntry>();

    directory_ = path;
    if (shown_)
        fill(subdirectories);
    emit directoryChanged(directory_);
}

void TDirectoryListBox::showEvent(QShowEvent* event)
{
    if (!shown_) {
        shown_ = true;
        QList<TDirectoryEntry> subdirectories;
        showingErrors([&] { subdirectories = directoryEntries(directory_, TEntryKind::Directories); });
        fill(subdirectories);
    }
    QListWidget::showEvent(event);
}

void TDirectoryListBox::fill(const QList<TDirectoryEntry>& subdirectories)
{
    clear();
    const QIcon open = style()->standardIcon(QStyle::SP_DirOpenIcon);
    const QIcon closed = style()->standardIcon(QStyle::SP_DirClosedIcon);
    addEntry("/", "/", 0, open);
    const QList<QByteArray> levels = directory_.split('/');
    QByteArray levelPath;
    int level = 0;
    for (const QByteArray& name : levels) {
        if (name.isEmpty())
            continue;
        levelPath += '/' + name;
        addEntry(shownName(name), levelPath, ++level, open);
    }
    setCurrentRow(count() - 1);
    for (const TDirectoryEntry& entry : subdirectories)
        addEntry(entry.shown, joinedPath(directory_, entry.name), level + 1, closed);
}

void TDirectoryListBox::addEntry(const QString& text, const QByteArray& path, int level, const QIcon& icon)
{
    auto* item = new QListWidgetItem(icon, text, this);
    item->setData(PathRole, path);
    item->setData(TListItemDelegate::LevelRole, level);
    // What the indentation shows, for those who do not see it; "/" is the first.
    item->setData(Qt::AccessibleDescriptionRole, tr("Ebene %1").arg(level + 1));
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
