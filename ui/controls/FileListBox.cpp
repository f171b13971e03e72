#include "ui/controls/FileListBox.h"

#include "ui/platform/Drops.h"
#include "ui/ErrorDisplay.h"
#include "ui/controls/FileNames.h"
#include "ui/controls/ListItemDelegate.h"

#include <QDropEvent>
#include <QKeyEvent>

namespace brixelon::ui {

namespace {

constexpr int NameRole = Qt::UserRole; // the name's bytes

// A key that moves one entry on; the others (Home, End, Page Up, Page Down) go to where they
// point whether an entry is selected or not.
bool isStepKey(int key)
{
    return key == Qt::Key_Up || key == Qt::Key_Down;
}

} // namespace

TFileListBox::TFileListBox(QWidget* parent) : QListWidget(parent)
{
    setItemDelegate(new TListItemDelegate(13, this));
    setUniformItemSizes(true);
    setAcceptDrops(true);
}

void TFileListBox::setDirectory(const QByteArray& directory)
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

// While nothing is selected, the first arrow key selects the entry with the focus rectangle
// instead of moving past it: with one file in the list there is nowhere to move.
void TFileListBox::keyPressEvent(QKeyEvent* event)
{
    if (isStepKey(event->key()) && !(event->modifiers() & ~Qt::KeypadModifier) && count() > 0 &&
        selectedItems().isEmpty()) {
        setCurrentItem(currentItem() ? currentItem() : item(0), QItemSelectionModel::ClearAndSelect);
        return;
    }
    QListWidget::keyPressEvent(event);
}

// The one entry of a single-selection list stays selected under Ctrl+click and Ctrl+Space.
QItemSelectionModel::SelectionFlags TFileListBox::selectionCommand(const QModelIndex& index,
                                                                   const QEvent* event) const
{
    const QItemSelectionModel::SelectionFlags command = QListWidget::selectionCommand(index, event);
    if (selectionMode() == SingleSelection && command.testFlag(QItemSelectionModel::Deselect))
        return QItemSelectionModel::ClearAndSelect;
    return command;
}

void TFileListBox::read()
{
    clear();
    showingErrors([this] {
        for (const TDirectoryEntry& entry : directoryEntries(directory_, TEntryKind::Files))
            (new QListWidgetItem(entry.shown, this))->setData(NameRole, entry.name);
    });
}

void TFileListBox::select(const QList<QByteArray>& names, bool readAgain)
{
    if (!shown_ || readAgain) {
        shown_ = true;
        read();
    }
    clearSelection();
    QListWidgetItem* first = nullptr;
    for (int row = 0; row < count(); ++row) {
        QListWidgetItem* entry = item(row);
        if (!names.contains(entry->data(NameRole).toByteArray()) || (first && selectionMode() == SingleSelection))
            continue;
        first = first ? first : entry;
        entry->setSelected(true);
    }
    if (first) {
        setCurrentItem(first, QItemSelectionModel::NoUpdate);
        scrollToItem(first);
    }
}

// Only local files: whatever else is dragged here, the list's own entries included, is refused.
void TFileListBox::dragEnterEvent(QDragEnterEvent* event)
{
    acceptFiles(event);
}

void TFileListBox::dragMoveEvent(QDragMoveEvent* event)
{
    acceptFiles(event);
}

void TFileListBox::dropEvent(QDropEvent* event)
{
    if (acceptFiles(event))
        emit dropped(droppedFiles(event->mimeData()));
}

QByteArray TFileListBox::currentFilePath() const
{
    const QListWidgetItem* item = currentItem();
    if (!item || !item->isSelected())
        return {};
    return joinedPath(directory_, item->data(NameRole).toByteArray());
}

QList<QByteArray> TFileListBox::selectedNames() const
{
    QList<QByteArray> names;
    for (int row = 0; row < count(); ++row)
        if (item(row)->isSelected())
            names << item(row)->data(NameRole).toByteArray();
    return names;
}

} // namespace brixelon::ui
