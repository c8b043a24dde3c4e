/*
 * Applies the text filter to device rows and to rows without a node, and lets every other kind of
 * row through.
 */
#include "CMyFilterProxyModel.h"

#include "Tree_Item_Node.h"

bool CMyFilterProxyModel::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const {
    const Tree_Item_Node* node = TreeNodeOf(sourceModel()->index(sourceRow, 0, sourceParent));
    if (node && node->kind != Tree_Item_Node::Device)
        return true;
    return QSortFilterProxyModel::filterAcceptsRow(sourceRow, sourceParent);
}
