#pragma once

#include <QPixmap>
#include <QPushButton>

namespace brixelon::ui {

// A button with a picture: a bitmap of two square cells side by side, the left one shown
// while the button is enabled, the right one while it is disabled. The colour of the
// bitmap's bottom-left pixel is transparent.
// Pressed by a key (its letter, with Alt or alone, or Enter), it shows itself pressed for a
// moment before it clicks; until then its window takes no more input, so that no key typed
// meanwhile acts first, on a window that the click may close.
class TBitBtn : public QPushButton {
    Q_OBJECT
    Q_PROPERTY(QString glyph READ glyph WRITE setGlyph)
public:
    explicit TBitBtn(QWidget* parent = nullptr);

    QString glyph() const { return glyph_; }
    void setGlyph(const QString& file);

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void clickByKey();
    void endClickByKey();

    bool clickingByKey_ = false;
    QString glyph_;
    QPixmap enabledCell_;
    QPixmap disabledCell_;
};

} // namespace brixelon::ui
