#pragma once

#include <QByteArray>
#include <QList>

class QDropEvent;
class QMimeData;

namespace brixelon::ui {

// The paths of the local files that a drop brings, by their bytes; none unless it brings
// local files only.
QList<QByteArray> droppedFiles(const QMimeData* data);

// Takes a drag or a drop that brings local files only, and nothing else; tells whether.
bool acceptFiles(QDropEvent* event);

} // namespace brixelon::ui
