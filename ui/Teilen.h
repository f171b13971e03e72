#pragma once

#include "engine/Split.h"
#include "ui/ListDialog.h"
#include "ui_Teilen.h"

#include <functional>
#include <string>

class TFrmSplit : public TListDialog, public Ui::FrmSplit {
    Q_OBJECT
public:
    explicit TFrmSplit(QWidget* parent = nullptr);

    // The split the button runs: the engine's, or a test's stand-in.
    std::function<void(const std::string& path, const brixelon::Progress& progress)> Aufteilen =
        [](const std::string& path, const brixelon::Progress& progress) { brixelon::Aufteilen(path, progress); };

public slots:
    void BtnTeilenClick();
};

extern TFrmSplit* FrmSplit;
