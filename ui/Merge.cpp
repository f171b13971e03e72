#include "ui/Merge.h"

#include "engine/Join.h"
#include "ui/ErrorDisplay.h"
#include "ui/StandardDialogs.h"
#include "ui/WaitCursor.h"

#include <string>
#include <vector>

TFrmZusamm* FrmZusamm = nullptr;

TFrmZusamm::TFrmZusamm(QWidget* parent) : TListDialog(parent)
{
    setupUi(this);
    completeForm(LstLaufwerk, LstVerzeichnis, LstDatei);
}

void TFrmZusamm::BtnZusammClick()
{
    const QByteArray path = chosenFilePath("Es müssen zuerst die zusammenzusetzenden Dateien ausgewählt werden.");
    if (path.isEmpty())
        return;
    const std::optional<QString> target = InputQuery("Zieldatei festlegen", "Name der Zieldatei:");
    if (!target)
        return;
    std::vector<std::string> names;
    for (const QByteArray& name : LstDatei->selectedNames())
        names.push_back(Encoded(name));

    ShowingErrors([&] {
        const TWaitCursor busy;
        brixelon::Zusammenfuegen(Encoded(path), names, Encoded(*target));
    });
}
