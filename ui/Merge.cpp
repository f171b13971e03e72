#include "ui/Merge.h"

#include "engine/PieceSet.h"
#include "engine/Texts.h"
#include "ui/ErrorDisplay.h"
#include "ui/controls/FileNames.h"
#include "ui/StandardDialogs.h"
#include "ui/Work.h"
#include "ui_Merge.h"

#include <QCoreApplication>

#include <string>
#include <vector>

namespace brixelon::ui {

TFrmZusamm* FrmZusamm = nullptr;

TFrmZusamm::TFrmZusamm(QWidget* parent) : TListDialog(parent), ui_(std::make_unique<Ui::FrmZusamm>())
{
    ui_->setupUi(this);
    completeForm(ui_->LstLaufwerk, ui_->LstVerzeichnis, ui_->LstDatei, ui_->BtnSchliesen);
    connect(ui_->BtnZusamm, &QPushButton::clicked, this, &TFrmZusamm::BtnZusammClick);
}

TFrmZusamm::~TFrmZusamm() = default;

namespace {

// A selection that is a set with findings is joined only when the user says so, after seeing
// them; any other selection at once. The check that the user saw, when it is to be joined.
std::optional<brixelon::TSetCheck> joinWanted(const std::string& current, const std::vector<std::string>& names)
{
    std::vector<std::string> entries;
    for (const std::string& name : names)
        entries.push_back(brixelon::Verzeichnis(current) + name);
    brixelon::TSetCheck checked = brixelon::CheckSet(entries);
    if (checked.findings.empty() ||
        askYesNo(QCoreApplication::applicationName(),
                 shownText(QByteArray::fromStdString(brixelon::JoinAnywayQuestion(checked.findings)))))
        return checked;
    return std::nullopt;
}

} // namespace

void TFrmZusamm::BtnZusammClick()
{
    const QByteArray path = chosenFilePath(tr("Es müssen zuerst die zusammenzusetzenden Dateien ausgewählt werden."));
    if (path.isEmpty())
        return;
    std::vector<std::string> names;
    for (const QByteArray& name : ui_->LstDatei->selectedNames())
        names.push_back(encoded(name));
    const std::string current = encoded(path);

    showingErrors([&] {
        const std::optional<brixelon::TSetCheck> approved = joinWanted(current, names);
        if (!approved)
            return;
        const std::optional<QString> target = inputQuery(tr("Zieldatei festlegen"), tr("Name der Zieldatei:"));
        if (!target)
            return;
        const std::string targetName = encoded(*target);
        const auto join = [&](const brixelon::TChecksumRule& sums) {
            runWork(this, tr("Dateien werden zu %1 zusammengefügt"), *target,
                    tr("Das Zusammenfügen war schon abgeschlossen."), [&](const brixelon::Progress& progress) {
                        Zusammenfuegen(current, names, targetName, progress, *approved, sums);
                    });
        };
        try {
            join({});
        } catch (const brixelon::EDamaged& damaged) {
            // The target is as it was: asked as the set check asks, the user may join all the same.
            if (askYesNo(QCoreApplication::applicationName(),
                         shownText(QByteArray::fromStdString(brixelon::JoinDamagedQuestion(damaged.Pieces())))))
                join({brixelon::TChecksumRule::Ignore});
        }
    });
}

} // namespace brixelon::ui
