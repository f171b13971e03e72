#include "ui/Teilen.h"

#include "engine/Split.h"
#include "ui/ErrorDisplay.h"
#include "ui/WaitCursor.h"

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
    ShowingErrors([&] {
        const TWaitCursor busy;
        brixelon::Aufteilen(Encoded(path));
    });
}
