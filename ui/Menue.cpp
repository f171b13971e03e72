#include "ui/Menue.h"

#include "ui/Merge.h"
#include "ui/Teilen.h"

#include <QApplication>
#include <QPainter>
#include <QScreen>
#include <QShowEvent>

TFrmTeiler* FrmTeiler = nullptr;

TFrmTeiler::TFrmTeiler(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint)
{
    setupUi(this);
    setFixedSize(size());
}

// Centred on the screen by its outer size, which is known once the window exists.
void TFrmTeiler::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (event->spontaneous())
        return;
    QRect frame = frameGeometry();
    frame.moveCenter(screen()->availableGeometry().center());
    move(frame.topLeft());
}

void TFrmTeiler::BtnTeilenClick()
{
    showModal(FrmSplit);
}

void TFrmTeiler::BtnZusammenClick()
{
    showModal(FrmZusamm);
}

void TFrmTeiler::showModal(QDialog* dialog)
{
    dialog->exec();
    activateWindow(); // not left to a window manager, which may be missing
}

void TFrmTeiler::paintEvent(QPaintEvent*)
{
    FormPaint();
}

// A silver dot at every odd column of every odd row.
void TFrmTeiler::FormPaint()
{
    QPolygon dots;
    for (int x = 1; x < width(); x += 2)
        for (int y = 1; y < height(); y += 2)
            dots << QPoint(x, y);
    QPainter painter(this);
    painter.setPen(QColor(0xC0, 0xC0, 0xC0));
    painter.drawPoints(dots);
}

int Hauptprogramm()
{
    TFrmTeiler teiler;
    FrmTeiler = &teiler;
    TFrmSplit split;
    FrmSplit = &split;
    TFrmZusamm zusamm;
    FrmZusamm = &zusamm;
    teiler.show();
    const int code = QApplication::exec();
    FrmTeiler = nullptr;
    FrmSplit = nullptr;
    FrmZusamm = nullptr;
    return code;
}
