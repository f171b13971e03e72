#include "ui/StandardDialogs.h"

#include <QInputDialog>
#include <QLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

namespace {
constexpr int NameCharacters = 48;
}

void ShowWarning(const QString& text)
{
    QMessageBox box(QMessageBox::Warning, "Warnung", text, QMessageBox::Ok);
    box.exec();
}

bool AskYesNo(const QString& caption, const QString& text)
{
    QMessageBox box(QMessageBox::Warning, caption, text, QMessageBox::Yes | QMessageBox::No);
    box.button(QMessageBox::Yes)->setText("&Ja");
    box.button(QMessageBox::No)->setText("&Nein");
    box.setDefaultButton(QMessageBox::No);
    box.setEscapeButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

std::optional<QString> InputQuery(const QString& caption, const QString& prompt)
{
    QInputDialog dialog;
    dialog.setWindowTitle(caption);
    dialog.setLabelText(prompt);
    dialog.setTextValue(QString());
    dialog.setOkButtonText("OK");
    dialog.setCancelButtonText("Abbrechen");
    auto* edit = dialog.findChild<QLineEdit*>();
    edit->setMaxLength(255);
    // A fixed dialog frame, wide enough for the caption beside a frame's buttons and for a
    // long name to be read while it is typed.
    edit->setMinimumWidth(NameCharacters * edit->fontMetrics().averageCharWidth());
    dialog.layout()->setSizeConstraint(QLayout::SetFixedSize);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.textValue();
}
