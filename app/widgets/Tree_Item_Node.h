#pragma once

#include <QModelIndex>
#include <QVariant>

#include <cstdint>

// The record behind every item of a device tree. Whoever creates an item allocates its record
// zero-filled on the heap and frees it when the item goes; the item keeps the record's address under
// kTreeNodeRole. The address means something only inside the running program.
struct Tree_Item_Node {
    enum Kind : int32_t { Group = 0, Device = 1, Channel = 2, AlarmOutput = 3 };

    int32_t kind;        // Kind
    int32_t id;          // group id for a group, device id for every other kind
    int32_t channel;     // 0-based channel or alarm-output index; 0 for groups and devices
    int32_t channelFlag; // channel: 1 video, 0 alarm input (list-mode models); alarm output: 1 while on
    int32_t reserved;
    char address[256]; // device address, filled only by the user-rights tree
    int32_t port;      // device port, filled only by the user-rights tree
    void* item;        // the tree item carrying the record, where its creator records it
};

// Item-data roles of column 0 of every device-tree item.
constexpr int kTreeNodeRole = 33;   // the record's address as a 64-bit signed integer
constexpr int kTreeLetterRole = 42; // kind letter of the shared device model: "R", "D", "E" or "C"

// A new zero-filled record with the given kind, id and channel index.
inline Tree_Item_Node* NewTreeItemNode(int32_t kind, int32_t id, int32_t channel = 0) {
    auto* node = new Tree_Item_Node{};
    node->kind = kind;
    node->id = id;
    node->channel = channel;
    return node;
}

inline QVariant TreeNodeData(const Tree_Item_Node* node) {
    return QVariant(static_cast<qint64>(reinterpret_cast<intptr_t>(node)));
}

// The record whose address a value of kTreeNodeRole holds, or null.
inline Tree_Item_Node* TreeNodeFromData(const QVariant& value) {
    return reinterpret_cast<Tree_Item_Node*>(static_cast<intptr_t>(value.toLongLong()));
}

inline Tree_Item_Node* TreeNodeOf(const QModelIndex& index) {
    return TreeNodeFromData(index.data(kTreeNodeRole));
}
