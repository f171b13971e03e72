#pragma once

#include <QString>

#include <exception>
#include <functional>

namespace brixelon::ui {

// The one place where a failure reaches the user.
QString errorDisplayText(const QString& message);
// The error box's text: the failure's sentence and, on a line of its own below it, why.
QString failureText(const std::exception& failure);
void showError(const std::exception& failure);

// Runs an event handler's body and shows what it fails with, so that no failure crosses
// Qt's event dispatch, which does not allow exceptions through.
void showingErrors(const std::function<void()>& body);

} // namespace brixelon::ui
