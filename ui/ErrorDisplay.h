#pragma once

#include <QString>

// The one place where a failure reaches the user.
QString ErrorDisplayText(const QString& message);
void ShowError(const QString& message);
