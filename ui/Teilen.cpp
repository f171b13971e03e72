#include "ui/Teilen.h"

#include "ui/ErrorDisplay.h"
#include "ui/FileNames.h"
#include "ui/Work.h"

TFrmSplit* FrmSplit = nullptr;

TFrmSplit::TFrmSplit(QWidget* parent) : TListDialog(parent)
{
    setupUi(this);
    completeForm(LstLaufwerk, LstVerzeichnis, LstDatei);
}

void TFrmSplit::BtnTeilenClick()
{
    const QByteArray path = chosenFilePath("Es muß zuerst eine Datei ausgewählt werden.");
    if (path.isEmpty())
        return;
    const std::string source = Encoded(path);
    ShowingErrors([&] {
        RunWork(this, "Datei %1 wird aufgeteilt", ShownText(path.mid(path.lastIndexOf('/') + 1)),
                [&](const brixelon::Progress& progress) { Aufteilen(source, progress); });
    });
}
