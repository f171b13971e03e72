#include "ui/StandardDialogs.h"

#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>

void ShowWarning(const QString& text)
{
    QMessageBox box(QMessageBox::Warning, "Warnung", text, QMessageBox::Ok);
    box.exec();
}

std::optional<QString> InputQuery(const QString& caption, const QString& prompt)
{
    QInputDialog dialog;
    dialog.setWindowTitle(caption);
    dialog.setLabelText(prompt);
    dialog.setTextValue(QString());
    dialog.setOkButtonText("OK");
    dialog.setCancelButtonText("Abbrechen");
    dialog.findChild<QLineEdit*>()->setMaxLength(255);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.textValue();
}
