#pragma once

#include <QImage>
#include <QString>

namespace brixelon::ui {

// One of the program's own pictures, read by Qt's built-in reader of the format its name
// ends in. Left to guess the format, Qt would ask every image plugin installed whether it
// reads the picture, and so load them all.
QImage ownPicture(const QString& file);

} // namespace brixelon::ui
