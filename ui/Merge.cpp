#include "ui/Merge.h"

#include "engine/PieceSet.h"
#include "engine/Texts.h"
#include "ui/ErrorDisplay.h"
#include "ui/FileNames.h"
#include "ui/StandardDialogs.h"
#include "ui/Work.h"
#include "ui_Merge.h"

#include <QCoreApplication>

#include <string>
#include <vector>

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
// them; any other selection at once.
bool JoinWanted(const std::string& current, const std::vector<std::string>& names)
{
    std::vector<std::string> entries;
    for (const std::string& name : names)
        entries.push_back(brixelon::Verzeichnis(current) + name);
    const brixelon::TSatz satz = brixelon::Satzpruefung(entries);
    return satz.befunde.empty() ||
           AskYesNo(QCoreApplication::applicationName(),
                    ShownText(QByteArray::fromStdString(brixelon::Rueckfrage(satz.befunde))));
}

} // namespace

void TFrmZusamm::BtnZusammClick()
{
    const QByteArray path = chosenFilePath(tr("Es müssen zuerst die zusammenzusetzenden Dateien ausgewählt werden."));
    if (path.isEmpty())
        return;
    std::vector<std::string> names;
    for (const QByteArray& name : ui_->LstDatei->selectedNames())
        names.push_back(Encoded(name));
    const std::string current = Encoded(path);

    ShowingErrors([&] {
        if (!JoinWanted(current, names))
            return;
        const std::optional<QString> target = InputQuery(tr("Zieldatei festlegen"), tr("Name der Zieldatei:"));
        if (!target)
            return;
        const std::string targetName = Encoded(*target);
        RunWork(this, tr("Dateien werden zu %1 zusammengefügt"), *target,
                [&](const brixelon::Progress& progress) { Zusammenfuegen(current, names, targetName, progress); });
    });
}
