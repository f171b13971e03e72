#include "ui/ErrorDisplay.h"

#include <QCoreApplication>
#include <QMessageBox>

QString ErrorDisplayText(const QString& message)
{
    // A sentence gets its full stop unless it ends in one, or in a blank or a sign below it.
    if (!message.isEmpty() && message.back().unicode() > '.')
        return message + '.';
    return message;
}

void ShowError(const QString& message)
{
    QMessageBox box(QMessageBox::Critical, QCoreApplication::applicationName(),
                    ErrorDisplayText(message), QMessageBox::Ok);
    box.exec();
}
