#include "ui/ErrorDisplay.h"

#include "engine/Texts.h"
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

QString FailureText(const std::exception& failure)
{
    const brixelon::TMeldung meldung = brixelon::Meldung(failure);
    const QString sentence = ErrorDisplayText(ShownText(QByteArray::fromStdString(meldung.satz)));
    if (meldung.grund.empty())
        return sentence;
    return sentence + '\n' + ErrorDisplayText(ShownText(QByteArray::fromStdString(meldung.grund)));
}

void ShowError(const std::exception& failure)
{
    const QPointer<QWidget> active = QApplication::activeWindow();
    QMessageBox box(QMessageBox::Critical, QCoreApplication::applicationName(), FailureText(failure),
                    QMessageBox::Ok);
    box.exec();
    if (active)
        active->activateWindow();
}

void ShowingErrors(const std::function<void()>& body)
{
    try {
        body();
    } catch (const std::exception& failure) {
        ShowError(failure);
    }
}
