#pragma once

#include <QString>

#include <functional>

// The one place where a failure reaches the user.
QString ErrorDisplayText(const QString& message);
void ShowError(const QString& message);

// Runs an event handler's body and shows what it fails with, so that no failure crosses
// Qt's event dispatch, which does not allow exceptions through.
void ShowingErrors(const std::function<void()>& body);
