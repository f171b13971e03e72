#include "ui/StandardDialogs.h"

#include <QCoreApplication>
#include <QInputDialog>
#include <QLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

namespace brixelon::ui {

namespace {
constexpr int NameCharacters = 48;

// The context of these dialogs' texts for a translation.
struct StandardDialogs {
    Q_DECLARE_TR_FUNCTIONS(StandardDialogs)
};
} // namespace

void showWarning(const QString& text)
{
    QMessageBox box(QMessageBox::Warning, StandardDialogs::tr("Warnung"), text, QMessageBox::Ok);
    box.exec();
}

bool askYesNo(const QString& caption, const QString& text)
{
    QMessageBox box(QMessageBox::Warning, caption, text, QMessageBox::Yes | QMessageBox::No);
    box.button(QMessageBox::Yes)->setText(StandardDialogs::tr("&Ja"));
    box.button(QMessageBox::No)->setText(StandardDialogs::tr("&Nein"));
    box.setDefaultButton(QMessageBox::No);
    box.setEscapeButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

std::optional<QString> inputQuery(const QString& caption, const QString& prompt)
{
    QInputDialog dialog;
    dialog.setWindowTitle(caption);
    dialog.setLabelText(prompt);
    dialog.setTextValue(QString());
    dialog.setOkButtonText(StandardDialogs::tr("OK"));
    dialog.setCancelButtonText(StandardDialogs::tr("Abbrechen"));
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

} // namespace brixelon::ui
