#pragma once

#include "engine/Join.h"
#include "ui/ListDialog.h"
#include "ui_Merge.h"

#include <functional>
#include <string>
#include <vector>

class TFrmZusamm : public TListDialog, public Ui::FrmZusamm {
    Q_OBJECT
public:
    explicit TFrmZusamm(QWidget* parent = nullptr);

    // The join the button runs: the engine's, or a test's stand-in.
    std::function<void(const std::string& path, const std::vector<std::string>& names,
                       const std::string& targetName, const brixelon::Progress& progress)>
        Zusammenfuegen = [](const std::string& path, const std::vector<std::string>& names,
                            const std::string& targetName, const brixelon::Progress& progress) {
            brixelon::Zusammenfuegen(path, names, targetName, progress);
        };

public slots:
    void BtnZusammClick();
};

extern TFrmZusamm* FrmZusamm;
