#pragma once

#include "Tree_Item_Node.h"

#include <QStandardItemModel>

#include <memory>
#include <vector>

// Rows standing for device-tree nodes, each carrying its node's address as the device tree does,
// for the clicks of the recording plan page.
struct TreeNodeModel {
    QStandardItemModel model;
    std::vector<std::unique_ptr<Tree_Item_Node>> nodes;

    QModelIndex Add(int kind, int id, int channel) {
        nodes.push_back(std::make_unique<Tree_Item_Node>());
        Tree_Item_Node* node = nodes.back().get();
        node->kind = kind;
        node->id = id;
        node->channel = channel;
        auto* item = new QStandardItem(QStringLiteral("row"));
        item->setData(qlonglong(reinterpret_cast<intptr_t>(node)), kTreeNodeRole);
        model.appendRow(item);
        return item->index();
    }
};
