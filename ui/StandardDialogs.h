#pragma once

#include <QString>

#include <optional>

// The warning box: caption "Warnung", exclamation mark, one button "OK".
void ShowWarning(const QString& text);

// A question box with "&Ja" and "&Nein", of which "Nein" is the default and Esc; true for "Ja".
bool AskYesNo(const QString& caption, const QString& text);

// A one-line input box with "OK" and "Abbrechen"; the text only when closed with "OK".
std::optional<QString> InputQuery(const QString& caption, const QString& prompt);
