#pragma once

#include <QStyledItemDelegate>

namespace brixelon::ui {

// Rows of a fixed height, each indented by the level stored in its item.
class TListItemDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int LevelRole = Qt::UserRole + 1;

    TListItemDelegate(int itemHeight, QObject* parent);
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    int itemHeight_;
};

} // namespace brixelon::ui
