#pragma once

#include <QGuiApplication>

namespace brixelon::ui {

// The hourglass over every window of the program for as long as it lives, also when the
// work it covers ends with an error.
class TWaitCursor {
public:
    TWaitCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~TWaitCursor() { QGuiApplication::restoreOverrideCursor(); }
    TWaitCursor(const TWaitCursor&) = delete;
    TWaitCursor& operator=(const TWaitCursor&) = delete;
};

} // namespace brixelon::ui
