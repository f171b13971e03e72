/*
 * The join dialog on top of TListDialog's linked lists: a click has the selected pieces checked,
 * asks for a target name and hands both to Zusammenfuegen, which runs a second time, ignoring
 * checksums, when the user accepts damaged pieces.
 */
#pragma once

#include "engine/Join.h"
#include "ui/ListDialog.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Ui {
class FrmZusamm;
}

namespace brixelon::ui {

class TFrmZusamm : public TListDialog {
    Q_OBJECT
public:
    explicit TFrmZusamm(QWidget* parent = nullptr);
    // Defined in the source file, since unique_ptr can delete Ui::FrmZusamm only where that type
    // is complete.
    ~TFrmZusamm() override;

    // The join the button runs, of the set as the user saw it checked: the engine's, or a
    // test's stand-in.
    std::function<void(const std::string& path, const std::vector<std::string>& names,
                       const std::string& targetName, const brixelon::Progress& progress,
                       const brixelon::TSetCheck& approved, const brixelon::TChecksumRule& sums)>
        Zusammenfuegen = [](const std::string& path, const std::vector<std::string>& names,
                            const std::string& targetName, const brixelon::Progress& progress,
                            const brixelon::TSetCheck& approved, const brixelon::TChecksumRule& sums) {
            // Qualified, as the bare name would find this member instead.
            brixelon::Zusammenfuegen(path, names, targetName, progress, approved, sums);
        };

private slots:
    void BtnZusammClick();

private:
    std::unique_ptr<Ui::FrmZusamm> ui_;
};

extern TFrmZusamm* FrmZusamm;

} // namespace brixelon::ui
