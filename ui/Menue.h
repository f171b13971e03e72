#pragma once

#include "ui_Menue.h"

#include <QWidget>

class TFrmTeiler : public QWidget, public Ui::FrmTeiler {
    Q_OBJECT
public:
    explicit TFrmTeiler(QWidget* parent = nullptr);

public slots:
    void BtnTeilenClick();
    void BtnZusammenClick();
    void FormPaint();

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void showModal(QDialog* dialog);
};

extern TFrmTeiler* FrmTeiler;

// Creates the three windows, runs the event loop until the main window is closed and
// gives the program's exit code.
int Hauptprogramm();
