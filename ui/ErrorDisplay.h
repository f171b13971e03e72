#pragma once

#include <QString>

#include <exception>
#include <functional>

// The one place where a failure reaches the user.
QString ErrorDisplayText(const QString& message);
// The error box's text: the failure's sentence and, on a line of its own below it, why.
QString FailureText(const std::exception& failure);
void ShowError(const std::exception& failure);

// Runs an event handler's body and shows what it fails with, so that no failure crosses
// Qt's event dispatch, which does not allow exceptions through.
void ShowingErrors(const std::function<void()>& body);
