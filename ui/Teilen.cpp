/*
 * The split dialog: a click takes the path chosen in the inherited file list and has runWork carry
 * out Aufteilen, with progress and a way to stop.
 */
#include "ui/Teilen.h"

#include "ui/ErrorDisplay.h"
#include "ui/controls/FileNames.h"
#include "ui/Work.h"
#include "ui_Teilen.h"

namespace brixelon::ui {

TFrmSplit* FrmSplit = nullptr;

TFrmSplit::TFrmSplit(QWidget* parent) : TListDialog(parent), ui_(std::make_unique<Ui::FrmSplit>())
{
    ui_->setupUi(this);
    // Only after setupUi, which creates these widgets and gives the form the size fixed here.
    completeForm(ui_->LstLaufwerk, ui_->LstVerzeichnis, ui_->LstDatei, ui_->BtnSchliesen);
    connect(ui_->BtnTeilen, &QPushButton::clicked, this, &TFrmSplit::BtnTeilenClick);
}

TFrmSplit::~TFrmSplit() = default;

void TFrmSplit::BtnTeilenClick()
{
    const QByteArray path = chosenFilePath(tr("Es muß zuerst eine Datei ausgewählt werden."));
    if (path.isEmpty())
        return;
    const std::string source = encoded(path);
    showingErrors([&] {
        // The task keeps its %1 open, so that the progress window can shorten a long name to fit.
        runWork(this, tr("Datei %1 wird aufgeteilt"), shownName(path.mid(path.lastIndexOf('/') + 1)),
                tr("Das Aufteilen war schon abgeschlossen."),
                [&](const brixelon::Progress& progress) { Aufteilen(source, progress); });
    });
}

} // namespace brixelon::ui
