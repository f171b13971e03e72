#include "ui/controls/BitBtn.h"

#include "ui/controls/Pictures.h"

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QKeySequence>
#include <QStyleOptionButton>
#include <QStylePainter>

namespace brixelon::ui {

namespace {

constexpr int Spacing = 4; // between picture and caption

QPixmap glyphCell(const QImage& bitmap, int index, QRgb transparent)
{
    // The cells are square, so the height gives their side: in a 32 by 16 bitmap, index 1 copies
    // columns 16 to 31.
    const int size = bitmap.height();
    // The format needs an alpha channel, or the zero alpha written below would be lost.
    QImage cell = bitmap.copy(index * size, 0, size, size).convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
            if (cell.pixel(x, y) == transparent)
                cell.setPixel(x, y, qRgba(0, 0, 0, 0));
    return QPixmap::fromImage(cell);
}

// Pressing a button's letter alone, small or capital, works while any button of the window
// has the focus.
TBitBtn* buttonWithMnemonic(QWidget* window, const QKeyEvent& event)
{
    if (event.modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier))
        return nullptr;
    // mnemonic() gives Alt plus the letter, so Alt is added here to compare: "&Open" yields Alt+O
    // and matches a plain O.
    const QKeySequence pressed(Qt::ALT | event.key());
    for (TBitBtn* button : window->findChildren<TBitBtn*>())
        if (button->isVisible() && button->isEnabled() && QKeySequence::mnemonic(button->text()) == pressed)
            return button;
    return nullptr;
}

// What a user does with keys, mouse buttons and wheel; not the pointer's moving over a window.
bool isUserInput(QEvent::Type type)
{
    switch (type) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
        return true;
    default:
        return false;
    }
}

} // namespace

TBitBtn::TBitBtn(QWidget* parent) : QPushButton(parent)
{
    setAutoDefault(false);
    // The animated click releases the button just before it clicks; a lost focus too.
    connect(this, &QAbstractButton::released, this, &TBitBtn::endClickByKey);
}

void TBitBtn::clickByKey()
{
    if (!isEnabled() || clickingByKey_)
        return;
    clickingByKey_ = true;
    qApp->installEventFilter(this);
    animateClick();
}

void TBitBtn::endClickByKey()
{
    if (!clickingByKey_)
        return;
    clickingByKey_ = false;
    qApp->removeEventFilter(this);
}

bool TBitBtn::eventFilter(QObject* watched, QEvent* event)
{
    const auto* widget = qobject_cast<const QWidget*>(watched);
    if (!widget || widget->window() != window() || !isUserInput(event->type()))
        return QPushButton::eventFilter(watched, event);
    // Taken, so that the key is no shortcut either; then dropped as a key press.
    if (event->type() == QEvent::ShortcutOverride)
        event->accept();
    return true;
}

bool TBitBtn::event(QEvent* event)
{
    // The button's own mnemonic, which Qt would click without that pause.
    if (event->type() == QEvent::Shortcut && !static_cast<QShortcutEvent*>(event)->isAmbiguous()) {
        clickByKey();
        return true;
    }
    return QPushButton::event(event);
}

void TBitBtn::setGlyph(const QString& file)
{
    glyph_ = file;
    const QImage bitmap = ownPicture(file);
    const QRgb transparent = bitmap.pixel(0, bitmap.height() - 1);
    enabledCell_ = glyphCell(bitmap, 0, transparent);
    disabledCell_ = glyphCell(bitmap, 1, transparent);
    update();
}

void TBitBtn::paintEvent(QPaintEvent*)
{
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    // Opaque to its corners: nothing of the window's background shows through a button.
    painter.fillRect(rect(), palette().button());
    painter.drawControl(QStyle::CE_PushButtonBevel, option);

    const QPixmap& picture = isEnabled() ? enabledCell_ : disabledCell_;
    const QSize caption = fontMetrics().size(Qt::TextShowMnemonic, text());
    // With a 16 pixel picture, a 40 pixel caption and a button 100 wide, the group is 60 wide and
    // starts at 20, or at 21 while pressed.
    const int width = picture.width() + Spacing + caption.width();
    const int shift = isDown() ? 1 : 0;
    const int left = (this->width() - width) / 2 + shift;
    const int middle = height() / 2 + shift;

    painter.drawPixmap(left, middle - picture.height() / 2, picture);
    const QRect captionRect(left + picture.width() + Spacing, middle - caption.height() / 2,
                            caption.width(), caption.height());
    painter.drawItemText(captionRect, Qt::AlignCenter | Qt::TextShowMnemonic, palette(), isEnabled(),
                         text(), QPalette::ButtonText);
    if (hasFocus()) {
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        focus.rect = captionRect.adjusted(-2, -1, 2, 1);
        painter.drawPrimitive(QStyle::PE_FrameFocusRect, focus);
    }
}

void TBitBtn::keyPressEvent(QKeyEvent* event)
{
    if (TBitBtn* button = buttonWithMnemonic(window(), *event)) {
        button->clickByKey();
        return;
    }
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && !event->modifiers()) {
        clickByKey();
        return;
    }
    QPushButton::keyPressEvent(event);
}

} // namespace brixelon::ui
