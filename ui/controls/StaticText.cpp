/*
 * Gives a QLabel its sunken frame and background once, at construction.
 */
#include "ui/controls/StaticText.h"

namespace brixelon::ui {

TStaticText::TStaticText(QWidget* parent) : QLabel(parent)
{
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setBackgroundRole(QPalette::Button);
    // The role set above is painted only with this on.
    setAutoFillBackground(true);
    setFocusPolicy(Qt::NoFocus);
}

} // namespace brixelon::ui
