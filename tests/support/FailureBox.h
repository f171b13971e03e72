#pragma once

#include "Sentences.h"

#include <QString>

#include <string>

// A failure as its message box writes it: the sentence, and why on a line of its own, each
// ending in a full stop.
inline QString BoxText(const std::string& sentence, const std::string& reason = {})
{
    return QString::fromStdString(sentence + "." + (reason.empty() ? "" : "\n" + reason + "."));
}
