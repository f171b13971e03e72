#include "ui/ErrorDisplay.h"
#include "ui/FileNames.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>

#include <exception>

QString ErrorDisplayText(const QString& message)
{
    // A sentence gets its full stop unless it ends in one, or in a blank or a sign below it.
    if (!message.isEmpty() && message.back().unicode() > '.')
        return message + '.';
    return message;
}

void ShowError(const QString& message)
{
    const QPointer<QWidget> active = QApplication::activeWindow();
    QMessageBox box(QMessageBox::Critical, QCoreApplication::applicationName(),
                    ErrorDisplayText(message), QMessageBox::Ok);
    box.exec();
    if (active)
        active->activateWindow();
}

void ShowingErrors(const std::function<void()>& body)
{
    try {
        body();
    } catch (const std::exception& failure) {
        ShowError(ShownText(failure.what()));
    }
}
