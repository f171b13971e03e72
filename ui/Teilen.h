#pragma once

#include "ui/ListDialog.h"
#include "ui_Teilen.h"

class TFrmSplit : public TListDialog, public Ui::FrmSplit {
    Q_OBJECT
public:
    explicit TFrmSplit(QWidget* parent = nullptr);

public slots:
    void BtnTeilenClick();
};

extern TFrmSplit* FrmSplit;
