#include "ui/platform/Drops.h"

#include <QDropEvent>
#include <QMimeData>
#include <QUrl>

namespace brixelon::ui {

QList<QByteArray> droppedFiles(const QMimeData* data)
{
    QList<QByteArray> files;
    for (const QUrl& url : data->urls()) {
        if (!url.isLocalFile())
            return {};
        // From the URL's own escapes: a name need not be UTF-8.
        files << QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
    }
    return files;
}

bool acceptFiles(QDropEvent* event)
{
    if (droppedFiles(event->mimeData()).isEmpty())
        return false;
    event->acceptProposedAction();
    return true;
}

} // namespace brixelon::ui
