#pragma once

#include "Tree_Item_Node.h"

#include <QHash>
#include <QStandardItemModel>

struct DEVICE_INFO;
struct OrgRecord;

// The group, device and channel tree of the signed-in user that the device models share: built
// from the data store's devices in id order, each device under the item of its group, groups
// created with their first device and removed with their last one. Every item owns its
// Tree_Item_Node. The two models differ only in what they list and how their items look.
class CDeviceTreeModelBase : public QStandardItemModel {
    Q_OBJECT
public:
    ~CDeviceTreeModelBase() override;

    // Removes nothing: rows leave the tree only through the model's own removal, so a view that
    // ends a move-drag by removing the dragged rows leaves the tree intact.
    bool removeRows(int row, int count, const QModelIndex& parent = QModelIndex()) override;
    // Items are dragged as copies only.
    Qt::DropActions supportedDragActions() const override;

    // The root group's item; null while the tree is empty.
    QStandardItem* RootItem() const { return m_root; }

public slots:
    void slot_UpDateDevice(long deviceId);
    void slot_AddDevice(long deviceId);
    // The device record is already gone: the device is looked for under groupId.
    void slot_DelDevice(long deviceId, long groupId);
    // Gives the device's video-channel items the stored names ("Playback.Channel" and the number
    // without stored names); only for a device the live page's tree has shown.
    void slot_RefreshChannelName(long deviceId);
    void slot_DelGroup(long groupId);
    void slot_UpDateGroup(long groupId);

protected:
    explicit CDeviceTreeModelBase(QObject* parent);

    // Adds every listed device of the store, in id order.
    void Build();
    // Removes the item's children and, with removeSelf, the item itself.
    void RemoveItem(QStandardItem* item, bool removeSelf);

    // What the two models do differently.
    virtual bool IsListed(const DEVICE_INFO& device) const = 0;
    // Sets the model's own properties (kind letter, editable, draggable) on a new item; device is
    // null for a group.
    virtual void StyleItem(QStandardItem* item, const Tree_Item_Node& node, const DEVICE_INFO* device) const = 0;
    virtual void AddDeviceChildren(QStandardItem* deviceItem, const DEVICE_INFO& device) = 0;
    virtual bool IsVideoChannel(const Tree_Item_Node& node) const = 0;

    // Appends the device's video channels, named from the stored names or "Channel" and the number.
    void AddVideoChannels(QStandardItem* deviceItem, const DEVICE_INFO& device, int32_t channelFlag);
    // The translation of key followed by the 1-based number of index.
    static QString NumberedName(const char* key, int index);
    // A new item that owns node, with node's address under kTreeNodeRole and the tree icon of
    // (iconKind, 0); not editable and not draggable until styled.
    static QStandardItem* NewNodeItem(const QString& text, Tree_Item_Node* node, int iconKind);

private:
    void AddDevice(const DEVICE_INFO& device);
    // The item of group org, created with every missing group above it; null when a group above it
    // is missing or the parent ids run in a circle.
    QStandardItem* AddGroupItem(const OrgRecord& org);
    QStandardItem* NewGroupItem(const OrgRecord& org) const;
    // The group's item; null when it is not shown.
    QStandardItem* FindGroupItem(int groupId) const;
    // The device's item among the children of its current group, or of groupId when the store no
    // longer knows the device.
    QStandardItem* FindDeviceItem(int deviceId, int groupId) const;
    // The highest group above item that holds nothing else, never the root group; null when none.
    QStandardItem* EmptiedAncestor(QStandardItem* item) const;
    // Takes the items of the subtree out of the look-ups.
    void Forget(QStandardItem* item);

    QStandardItem* m_root = nullptr;
    // The items by group id and by device id: a site's tree is built and changed a device at a
    // time, and a look-up through the rows would cost as much as the tree.
    QHash<int, QStandardItem*> m_groupItems;
    QHash<int, QStandardItem*> m_deviceItems;
};
