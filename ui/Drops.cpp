#include "ui/Drops.h"

#include <QDropEvent>
#include <QMimeData>
#include <QUrl>

QList<QByteArray> DroppedFiles(const QMimeData* data)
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

bool AcceptFiles(QDropEvent* event)
{
    if (DroppedFiles(event->mimeData()).isEmpty())
        return false;
    event->acceptProposedAction();
    return true;
}
