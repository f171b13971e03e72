#include "ui/FileListBox.h"

#include "ui/ListItemDelegate.h"

#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>

namespace {

bool IsMovingKey(int key)
{
    switch (key) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        return true;
    default:
        return false;
    }
}

} // namespace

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

// While nothing is selected, the first moving key selects the entry with the focus
// rectangle instead of moving past it: with one file in the list there is nowhere to move.
void TFileListBox::keyPressEvent(QKeyEvent* event)
{
    if (IsMovingKey(event->key()) && !(event->modifiers() & ~Qt::KeypadModifier) && count() > 0 &&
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
