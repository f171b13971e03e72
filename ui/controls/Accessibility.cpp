#include "ui/controls/Accessibility.h"

#include "ui/controls/Bevel.h"
#include "ui/controls/DirectoryListBox.h"
#include "ui/controls/DriveComboBox.h"
#include "ui/controls/FileListBox.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QAbstractItemView>
#include <QComboBox>
#include <QHash>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QWindow>

namespace brixelon::ui {

namespace {

// Shared by the list and its entries, so that both answer alike. Extended selection sets both
// flags, multi selection only the first, single selection neither.
void tellSelectionMode(const QAbstractItemView* view, QAccessible::State& state)
{
    state.multiSelectable = view->selectionMode() == QAbstractItemView::MultiSelection ||
                            view->selectionMode() == QAbstractItemView::ExtendedSelection;
    state.extSelectable = view->selectionMode() == QAbstractItemView::ExtendedSelection;
}

// One entry of a list: its name and what more it tells, where it stands, and whether it is
// selected. It has the focus only while its list has it: Qt's own entries claim it whenever
// they are their list's current one.
class TEntryAccessible : public QAccessibleInterface {
public:
    TEntryAccessible(QAbstractItemView* list, const QModelIndex& index) : list_(list), index_(index) {}

    const QAbstractItemView* list() const { return list_; }
    QModelIndex index() const { return index_; }

    bool isValid() const override { return list_ && index_.isValid(); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return list_ ? list_->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(list_); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text kind) const override
    {
        if (!isValid())
            return {};
        if (kind == QAccessible::Description)
            return index_.data(Qt::AccessibleDescriptionRole).toString();
        if (kind != QAccessible::Name)
            return {};
        // The whole text, where the list shows it shortened.
        const QString whole = index_.data(Qt::AccessibleTextRole).toString();
        return whole.isEmpty() ? index_.data().toString() : whole;
    }
    void setText(QAccessible::Text, const QString&) override {}
    QAccessible::Role role() const override { return QAccessible::ListItem; }

    QRect rect() const override
    {
        if (!isValid())
            return {};
        // visualRect counts from the viewport, but callers expect screen coordinates: an entry at
        // (0, 40) in a viewport at (300, 200) is told as (300, 240).
        const QRect area = list_->visualRect(index_);
        return {list_->viewport()->mapToGlobal(area.topLeft()), area.size()};
    }

    QAccessible::State state() const override
    {
        QAccessible::State state;
        if (!isValid())
            return state;
        state.selectable = true;
        state.focusable = true;
        state.selected = list_->selectionModel()->isSelected(index_);
        state.focused = list_->hasFocus() && list_->currentIndex() == index_;
        state.invisible = !list_->isVisible() || !list_->viewport()->rect().intersects(list_->visualRect(index_));
        tellSelectionMode(list_, state);
        return state;
    }

private:
    QPointer<QAbstractItemView> list_;
    // Follows the entry when rows before it come or go, and turns invalid when its own row is
    // removed.
    QPersistentModelIndex index_;
};

// Qt's own interface of a list does not say whether it takes several entries; this one does,
// and gives its entries as its children, numbered by row as the list's events number them.
class TListAccessible : public QAccessibleWidget {
public:
    explicit TListAccessible(QAbstractItemView* list) : QAccessibleWidget(list, QAccessible::List) {}
    ~TListAccessible() override
    {
        for (const QAccessible::Id id : std::as_const(entries_))
            QAccessible::deleteAccessibleInterface(id);
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        tellSelectionMode(list(), state);
        return state;
    }

    int childCount() const override { return list()->model() ? list()->model()->rowCount(list()->rootIndex()) : 0; }

    // Made once for each entry and kept until the entry goes, as when the list reads its
    // directory again.
    QAccessibleInterface* child(int row) const override
    {
        const QModelIndex index = list()->model() ? list()->model()->index(row, 0, list()->rootIndex()) : QModelIndex();
        if (!index.isValid())
            return nullptr;
        if (const auto known = entries_.constFind(row); known != entries_.cend()) {
            auto* entry = static_cast<TEntryAccessible*>(QAccessible::accessibleInterface(*known));
            if (entry && entry->index() == index)
                return entry;
            QAccessible::deleteAccessibleInterface(*known);
        }
        auto* entry = new TEntryAccessible(list(), index);
        entries_.insert(row, QAccessible::registerAccessibleInterface(entry));
        return entry;
    }

    int indexOfChild(const QAccessibleInterface* child) const override
    {
        // Null, an interface of another kind, an entry that has gone and an entry of another list
        // all give -1.
        const auto* entry = dynamic_cast<const TEntryAccessible*>(child);
        return entry && entry->isValid() && entry->list() == list() ? entry->index().row() : -1;
    }

    QAccessibleInterface* childAt(int x, int y) const override
    {
        // The reverse of an entry's rect: the screen point is taken back to the viewport. A point
        // beside the entries has no index and gives null.
        const QModelIndex index = list()->indexAt(list()->viewport()->mapFromGlobal(QPoint(x, y)));
        return index.isValid() ? child(index.row()) : nullptr;
    }

    QAccessibleInterface* focusChild() const override
    {
        return list()->hasFocus() && list()->currentIndex().isValid() ? child(list()->currentIndex().row()) : nullptr;
    }

private:
    QAbstractItemView* list() const { return static_cast<QAbstractItemView*>(widget()); }

    // Mutable because child() is const and fills it. Ids are kept instead of pointers, since Qt
    // gives null for an id whose interface is gone.
    mutable QHash<int, QAccessible::Id> entries_; // by row
};

// On Linux Qt names a combo box by a label beside it, and the drive box has none: this one
// is named by its accessible name. Its value, the current entry's whole text, it tells as its
// text, which is how assistive technology on Linux reads a box's value.
class TComboBoxAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit TComboBoxAccessible(QComboBox* box) : QAccessibleWidget(box, QAccessible::ComboBox) {}

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        return type == QAccessible::TextInterface ? static_cast<QAccessibleTextInterface*>(this)
                                                  : QAccessibleWidget::interface_cast(type);
    }

    QString text(QAccessible::Text kind) const override
    {
        if (kind == QAccessible::Value)
            return value();
        // Not the tool tip, which only repeats the value for those who see it shortened.
        if (kind == QAccessible::Description)
            return box()->accessibleDescription();
        return QAccessibleWidget::text(kind);
    }
    // Its pop-up list.
    int childCount() const override { return 1; }
    QAccessibleInterface* child(int index) const override
    {
        return index == 0 ? QAccessible::queryAccessibleInterface(box()->view()) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        return child && child->object() == box()->view() ? 0 : -1;
    }
    QStringList actionNames() const override { return QAccessibleWidget::actionNames() << showMenuAction(); }
    void doAction(const QString& action) override
    {
        if (action == showMenuAction())
            box()->showPopup();
        else
            QAccessibleWidget::doAction(action);
    }

    // The value as a text that can be read, not changed: no caret, no selection.
    QString text(int startOffset, int endOffset) const override
    {
        return value().mid(startOffset, endOffset < 0 ? -1 : endOffset - startOffset);
    }
    int characterCount() const override { return static_cast<int>(value().size()); }
    void selection(int, int* startOffset, int* endOffset) const override { *startOffset = *endOffset = 0; }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}
    QRect characterRect(int) const override { return {}; }
    int offsetAtPoint(const QPoint&) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    QString attributes(int, int* startOffset, int* endOffset) const override
    {
        *startOffset = 0;
        *endOffset = characterCount();
        return {};
    }

private:
    QComboBox* box() const { return static_cast<QComboBox*>(widget()); }
    QString value() const
    {
        const QString whole = box()->currentData(Qt::AccessibleTextRole).toString();
        return whole.isEmpty() ? box()->currentText() : whole;
    }
};

// The lists whose entries are told by TEntryAccessible: the file and directory lists, and
// the drive box's pop-up list.
QAbstractItemView* ownList(QWidget* widget)
{
    auto* list = qobject_cast<QAbstractItemView*>(widget);
    if (!list)
        return nullptr;
    if (qobject_cast<TFileListBox*>(list) || qobject_cast<TDirectoryListBox*>(list))
        return list;
    for (QWidget* above = list->parentWidget(); above; above = above->parentWidget())
        if (auto* drives = qobject_cast<TDriveComboBox*>(above))
            return drives->view() == list ? list : nullptr;
    return nullptr;
}

QAccessibleInterface* interfaceFor(const QString& className, QObject* object)
{
    auto* widget = qobject_cast<QWidget*>(object);
    if (!widget)
        return nullptr;
    // Asked for the object's own class first, then for the classes it derives from.
    if (QAbstractItemView* list = ownList(widget); list && className == widget->metaObject()->className())
        return new TListAccessible(list);
    if (className == TDriveComboBox::staticMetaObject.className())
        return new TComboBoxAccessible(static_cast<QComboBox*>(widget));
    if (className == TBevel::staticMetaObject.className())
        return new QAccessibleWidget(widget, QAccessible::Separator);
    // Qt takes a window of plain widgets for a mere client area, a "filler".
    if (className == "QWidget" && widget->isWindow() && widget->windowType() == Qt::Window)
        return new QAccessibleWidget(widget, QAccessible::Window);
    return nullptr;
}

} // namespace

// To be called before Qt is first asked about these widgets, since it keeps the interface it once
// made for an object.
void installAccessibility()
{
    QAccessible::installFactory(interfaceFor);
}

} // namespace brixelon::ui
