#pragma once

#include <QPixmap>
#include <QPushButton>

namespace brixelon::ui {

// A button with a picture: a bitmap of two square cells side by side, the left one shown
// while the button is enabled, the right one while it is disabled. The colour of the
// bitmap's bottom-left pixel is transparent.
class TBitBtn : public QPushButton {
    Q_OBJECT
    Q_PROPERTY(QString glyph READ glyph WRITE setGlyph)
public:
    explicit TBitBtn(QWidget* parent = nullptr);

    QString glyph() const { return glyph_; }
    void setGlyph(const QString& file);

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QString glyph_;
    QPixmap enabledCell_;
    QPixmap disabledCell_;
};

} // namespace brixelon::ui
