/*
 * Turns the item model's drag data back into node addresses for drop targets. Nodes checks only
 * the format, so a target has to get true from IsOwnRows before it uses an address from Nodes.
 */
#include "DeviceTreeDrag.h"

#include "Tree_Item_Node.h"

#include <QDataStream>
#include <QDropEvent>
#include <QMap>
#include <QMimeData>
#include <QPointer>

namespace DeviceTreeDrag {

const char kFormat[] = "application/x-qabstractitemmodeldatalist";

namespace {
// A QPointer goes back to null when its object is destroyed, and IsOwnRows then asks the event
// again.
QPointer<QObject> g_testSource;
} // namespace

bool IsOwnRows(const QDropEvent* event) {
    const QObject* source = g_testSource ? g_testSource.data() : event->source();
    return source && event->mimeData() && event->mimeData()->hasFormat(QLatin1String(kFormat));
}

QVector<Tree_Item_Node*> Nodes(const QMimeData* data) {
    QVector<Tree_Item_Node*> nodes;
    if (!data || !data->hasFormat(QLatin1String(kFormat)))
        return nodes;
    const QByteArray bytes = data->data(QLatin1String(kFormat));
    QDataStream stream(bytes);
    while (!stream.atEnd()) {
        int row = 0, column = 0;
        QMap<int, QVariant> roles;
        stream >> row >> column >> roles;
        if (stream.status() != QDataStream::Ok)
            break;
        Tree_Item_Node* node = TreeNodeFromData(roles.value(kTreeNodeRole));
        // Appended before the null check, so a trailing null marks a drag cut short.
        nodes.append(node);
        if (!node)
            break;
    }
    return nodes;
}

void SetTestSource(QObject* source) {
    g_testSource = source;
}

} // namespace DeviceTreeDrag
