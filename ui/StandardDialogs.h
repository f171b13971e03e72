#pragma once

#include <QString>

#include <optional>

namespace brixelon::ui {

// The warning box: caption "Warnung", exclamation mark, one button "OK".
void showWarning(const QString& text);

// A question box with "&Ja" and "&Nein", of which "Nein" is the default and Esc; true for "Ja".
bool askYesNo(const QString& caption, const QString& text);

// A one-line input box with "OK" and "Abbrechen"; the text only when closed with "OK".
std::optional<QString> inputQuery(const QString& caption, const QString& prompt);

} // namespace brixelon::ui
