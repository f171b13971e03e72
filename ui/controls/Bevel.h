#pragma once

#include <QWidget>

namespace brixelon::ui {

// A lowered line along the top edge; the rest of its rectangle is left unpainted.
class TBevel : public QWidget {
    Q_OBJECT
public:
    explicit TBevel(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace brixelon::ui
