#pragma once

#include "ui/ListDialog.h"
#include "ui_Merge.h"

class TFrmZusamm : public TListDialog, public Ui::FrmZusamm {
    Q_OBJECT
public:
    explicit TFrmZusamm(QWidget* parent = nullptr);

public slots:
    void BtnZusammClick();
};

extern TFrmZusamm* FrmZusamm;
