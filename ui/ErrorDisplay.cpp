/*
 * Turns a caught exception into a sentence with an optional reason and shows both in a modal
 * critical box, which showingErrors does for whatever std::exception a handler's body throws.
 */
#include "ui/ErrorDisplay.h"

#include "engine/Texts.h"
#include "ui/controls/FileNames.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>

#include <exception>

namespace brixelon::ui {

QString errorDisplayText(const QString& message)
{
    // A sentence gets its full stop unless it ends in one, or in a blank or a sign below it.
    if (!message.isEmpty() && message.back().unicode() > '.')
        return message + '.';
    return message;
}

QString failureText(const std::exception& failure)
{
    const brixelon::TMessage message = brixelon::MessageOf(failure);
    const QString sentence = errorDisplayText(shownName(QByteArray::fromStdString(message.sentence)));
    // Without this an empty reason would leave a trailing line break.
    if (message.reason.empty())
        return sentence;
    return sentence + '\n' + errorDisplayText(shownName(QByteArray::fromStdString(message.reason)));
}

void showError(const std::exception& failure)
{
    // The box runs its own event loop, in which this window may be destroyed; the QPointer then
    // turns null.
    const QPointer<QWidget> active = QApplication::activeWindow();
    QMessageBox box(QMessageBox::Critical, QCoreApplication::applicationName(), failureText(failure),
                    QMessageBox::Ok);
    box.exec();
    if (active)
        active->activateWindow();
}

void showingErrors(const std::function<void()>& body)
{
    try {
        body();
    } catch (const std::exception& failure) {
        // Returns once the box is closed; the rest of the body stays undone.
        showError(failure);
    }
}

} // namespace brixelon::ui
