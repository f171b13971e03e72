/*
 * Draws a groove along the widget's top edge, a dark line above a light one, and lets mouse events
 * through to what lies beneath.
 */
#include "ui/controls/Bevel.h"

#include <QPainter>

namespace brixelon::ui {

TBevel::TBevel(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void TBevel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::Dark));
    painter.drawLine(0, 0, width() - 1, 0);
    painter.setPen(palette().color(QPalette::Light));
    painter.drawLine(0, 1, width() - 1, 1);
}

} // namespace brixelon::ui
