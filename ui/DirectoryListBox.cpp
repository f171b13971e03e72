/*
 * Shows a directory as rows for its path levels, with its subdirectories below, and lets the user
 * walk from one to another. Double-click and Enter both lead to setDirectory, which checks the
 * target, rebuilds the rows and only then signals the change. Rows carry their full path, so
 * opening one needs no look at its neighbours.
 */
#include "ui/DirectoryListBox.h"

#include "ui/ListItemDelegate.h"

#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>

namespace {

constexpr int PathRole = Qt::UserRole;

} // namespace

EDirectoryError::EDirectoryError(const QString& directory)
    : std::runtime_error(QString("Verzeichnis %1 kann nicht geöffnet werden").arg(directory).toStdString())
{
}

bool TDirectoryListBox::canEnter(const QString& directory)
{
    const QFileInfo info(directory);
    // Read permission lets the names be listed, execute permission lets a path lead through.
    return info.isDir() && info.isReadable() && info.isExecutable();
}

TDirectoryListBox::TDirectoryListBox(QWidget* parent) : QListWidget(parent)
{
    setItemDelegate(new TListItemDelegate(16, this));
    connect(this, &QListWidget::itemDoubleClicked, this, &TDirectoryListBox::openItem);
}

void TDirectoryListBox::setDirectory(const QString& directory)
{
    const QString path = QDir::cleanPath(QDir(directory).absolutePath());
    // Opening the current directory's own row ends here, without a rebuild or a signal.
    if (path == directory_)
        return;
    if (!canEnter(path))
        throw EDirectoryError(path);
    const QStringList subdirectories =
        QDir(path).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);

    directory_ = path;
    clear();
    addEntry("/", "/", 0, QStyle::SP_DirOpenIcon);
    const QStringList levels = path.split('/', Qt::SkipEmptyParts);
    QString levelPath;
    for (int level = 0; level < levels.size(); ++level) {
        levelPath += '/' + levels[level];
        addEntry(levels[level], levelPath, level + 1, QStyle::SP_DirOpenIcon);
    }
    // Must come before the subdirectories are added, while the last row is still the directory
    // itself: for /usr/lib that is row 2, after / and usr, and its subdirectories follow at level
    // 3.
    setCurrentRow(count() - 1);
    const QString prefix = path.endsWith('/') ? path : path + '/';
    for (const QString& name : subdirectories)
        addEntry(name, prefix + name, levels.size() + 1, QStyle::SP_DirClosedIcon);

    emit directoryChanged(directory_);
}

void TDirectoryListBox::addEntry(const QString& text, const QString& path, int level,
                                 QStyle::StandardPixmap icon)
{
    auto* item = new QListWidgetItem(style()->standardIcon(icon), text, this);
    item->setData(PathRole, path);
    item->setData(TListItemDelegate::LevelRole, level);
}

void TDirectoryListBox::openItem(const QListWidgetItem* item)
{
    // The path is copied out first, because setDirectory clears the list and deletes the item.
    if (item)
        setDirectory(item->data(PathRole).toString());
}

void TDirectoryListBox::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        openItem(currentItem());
        return; // Enter opens here and presses no button
    }
    QListWidget::keyPressEvent(event);
}
