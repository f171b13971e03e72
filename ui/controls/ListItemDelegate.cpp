/*
 * Paints list rows shifted right by their level and gives them one height, whatever the font would
 * ask for.
 */
#include "ui/controls/ListItemDelegate.h"

namespace brixelon::ui {

namespace {
constexpr int Indent = 8;
}

TListItemDelegate::TListItemDelegate(int itemHeight, QObject* parent)
    : QStyledItemDelegate(parent), itemHeight_(itemHeight)
{
}

void TListItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const
{
    QStyleOptionViewItem indented = option;
    // Level 2 moves the left edge 16 pixels in while the right edge stays; an item without a level
    // counts as 0.
    indented.rect.setLeft(option.rect.left() + Indent * index.data(LevelRole).toInt());
    QStyledItemDelegate::paint(painter, indented, index);
}

QSize TListItemDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    return {QStyledItemDelegate::sizeHint(option, index).width(), itemHeight_};
}

} // namespace brixelon::ui
