/*
 * Reads a picture in the format its suffix names; a failed read gives a null image.
 */
#include "ui/controls/Pictures.h"

#include <QFileInfo>
#include <QImageReader>

namespace brixelon::ui {

QImage ownPicture(const QString& file)
{
    QImageReader reader(file, QFileInfo(file).suffix().toLatin1());
    reader.setAutoDetectImageFormat(false);
    return reader.read();
}

} // namespace brixelon::ui
