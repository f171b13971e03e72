/*
 * Declares the split dialog, a list dialog whose button hands the chosen file to a replaceable
 * split function.
 */
#pragma once

#include "engine/Split.h"
#include "ui/ListDialog.h"

#include <functional>
#include <memory>
#include <string>

namespace Ui {
class FrmSplit;
}

namespace brixelon::ui {

class TFrmSplit : public TListDialog {
    Q_OBJECT
public:
    explicit TFrmSplit(QWidget* parent = nullptr);
    // Defined where the form class is complete, as the unique_ptr to it requires.
    ~TFrmSplit() override;

    // The split the button runs: the engine's, or a test's stand-in.
    std::function<void(const std::string& path, const brixelon::Progress& progress)> Aufteilen =
        [](const std::string& path, const brixelon::Progress& progress) { brixelon::Aufteilen(path, progress); };

private slots:
    void BtnTeilenClick();

private:
    std::unique_ptr<Ui::FrmSplit> ui_;
};

extern TFrmSplit* FrmSplit;

} // namespace brixelon::ui
