#pragma once

#include <QHash>

#include <functional>

class QTreeWidget;
class QTreeWidgetItem;

// The device tree of a record search panel: one root group with the group paths of the devices added
// to it, each device with its channel items. Every item carries its id in role 33, the device id of a
// channel in role 34 and its kind (0 group, 1 device, 2 channel) in role 35; channel items have item
// type 1, groups and devices 0. The panel is told of every channel item it makes and of every channel
// item and device item before they go, so that nothing it keeps points at a deleted item.
// Groups and devices keep the stored order whenever they are added, as in the live device tree.
class RecordSearchTree {
public:
    static constexpr int kRoleId = 33;
    static constexpr int kRoleDevice = 34;
    static constexpr int kRoleKind = 35;
    static constexpr int kRoleOrder = 36; // groups and devices stand among their siblings in this order
    enum Kind { Group = 0, Device = 1, Channel = 2 };
    static constexpr int kChannelItemType = 1;

    struct Hooks {
        std::function<void(QTreeWidgetItem* channel)> channelMade;
        std::function<void(QTreeWidgetItem* channel)> channelGoing;
        std::function<void(int deviceId)> deviceGoing;
        // Kept channel items take their channel's text again on a refresh.
        bool retextKept = false;
    };

    RecordSearchTree(QTreeWidget* tree, Hooks hooks);
    ~RecordSearchTree();
    RecordSearchTree(const RecordSearchTree&) = delete;
    RecordSearchTree& operator=(const RecordSearchTree&) = delete;

    // Adds the device under its group path with its channels; a device there already keeps its items
    // (expansion, checks, selection) and has its channels brought to its count. Unknown
    // devices, and devices whose group path does not reach the root group, are not added.
    void InsertDevice(int deviceId);
    // Removes the device item, and its ancestor groups that hold nothing else, below the root.
    void RemoveDevice(int deviceId, int groupId);
    // Brings the device item's channel items to the device's channel count: items beyond it go,
    // missing ones are made.
    void RefreshChannels(QTreeWidgetItem* deviceItem);
    // The device item takes the device's current name (or address) and its channels are refreshed.
    void UpdateDevice(int deviceId);
    // The device item's icon shows the device online or offline, as the live device tree shows it;
    // its items (expansion, checks, selection) stay as they are.
    void MarkDevice(int deviceId, bool online);
    // Removes every item, the root too.
    void Clear();

    QTreeWidgetItem* Root() const { return m_root; }
    QTreeWidgetItem* FindGroup(int groupId) const;
    QTreeWidgetItem* FindDevice(QTreeWidgetItem* group, int deviceId) const;
    static int KindOf(const QTreeWidgetItem* item);
    static int IdOf(const QTreeWidgetItem* item);

private:
    QTreeWidgetItem* GroupPath(int groupId, int depth);
    // Tells the panel of the subtree's channels and devices and takes them out of the look-ups; the
    // items themselves stay.
    void Forget(QTreeWidgetItem* item);
    void RemoveItem(QTreeWidgetItem* item);

    QTreeWidget* const m_tree;
    const Hooks m_hooks;
    QTreeWidgetItem* m_root = nullptr;
    // The items by group id and by device id: a site's devices are added one at a time, and a
    // look-up through the rows would cost as much as the tree.
    QHash<int, QTreeWidgetItem*> m_groups;
    QHash<int, QTreeWidgetItem*> m_devices;
};
