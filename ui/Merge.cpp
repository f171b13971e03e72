#include "ui/Merge.h"

#include "ui/ErrorDisplay.h"
#include "ui/StandardDialogs.h"
#include "ui/Work.h"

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

    const std::string current = Encoded(path);
    const std::string targetName = Encoded(*target);
    ShowingErrors([&] {
        RunWork(this, "Dateien werden zu %1 zusammengefügt", *target,
                [&](const brixelon::Progress& progress) { Zusammenfuegen(current, names, targetName, progress); });
    });
}
