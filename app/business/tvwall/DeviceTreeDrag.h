#pragma once

#include <QVector>

class QDropEvent;
class QMimeData;
class QObject;
struct Tree_Item_Node;

// Reading a drag of device-tree rows (the item model's standard drag format, each row carrying the
// address of its Tree_Item_Node under role 33) for the TV wall's drop targets. The addresses mean
// something only when the drag started in this program; a drag from another program could carry
// any value, so its rows are never read.
namespace DeviceTreeDrag {

extern const char kFormat[];

// Whether the drag behind the event started in this program (the event names a source widget)
// and carries device-tree rows.
bool IsOwnRows(const QDropEvent* event);
// The node addresses of the dragged rows in drag order, up to and including the first row that
// carries none (a null entry). Empty for data of another format.
QVector<Tree_Item_Node*> Nodes(const QMimeData* data);

// Test seam, set only by tests: with a source set, every drop counts as started by it.
void SetTestSource(QObject* source);

} // namespace DeviceTreeDrag
