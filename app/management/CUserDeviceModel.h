#pragma once

#include <QHash>
#include <QSet>
#include <QStandardItemModel>

struct DEVICE_INFO;
struct OrgRecord;
struct Tree_Item_Node;

// The device-rights tree of the users page: the signed-in user's groups and devices, each item
// checkable, in which the operator ticks the devices a user may use. One instance serves the whole
// client; the main window makes it after the sign-in, feeds it its device and group changes and
// releases it at shutdown. Groups without a device below them are not shown; the top group is the
// one root item. Every item carries its Tree_Item_Node under kTreeNodeRole, owned by the model.
class CUserDeviceModel : public QStandardItemModel {
    Q_OBJECT
public:
    // The instance, created and filled from the data store on the first call (GUI thread).
    static CUserDeviceModel* GetInstance();
    // Deletes the instance with every item and node; the next GetInstance builds a new one.
    static void ReleaseInstance();

    ~CUserDeviceModel() override;

    // Unchecks every item, groups included.
    void ClearChecks();
    // The device's item under its group: the store's group when the store still holds the device,
    // else groupId. Null when there is none.
    QStandardItem* FindDeviceItem(long deviceId, long groupId) const;
    // The item's child in that row of column 0; null for no item or a row outside its children.
    static QStandardItem* ChildItem(QStandardItem* item, int row);
    // The item of the top group, or null.
    QStandardItem* RootItem() const { return m_root; }

public slots:
    void slot_AddDevice(long deviceId);
    // The device is already gone from the store; groupId is the group it was in.
    void slot_DelDevice(long deviceId, long groupId);
    void slot_UpDateDevice(long deviceId);
    // The group with its sub-groups and their devices is already gone from the store.
    void slot_DelGroup(long groupId);
    void slot_UpDateGroup(long groupId);

private:
    CUserDeviceModel();

    void Build();
    QStandardItem* NewItem(Tree_Item_Node* node, const QString& text);
    QStandardItem* FindGroupItem(long groupId) const;
    // The group's item, made with its missing ancestors; null when an ancestor's record is missing
    // (or the ancestors run in a circle).
    QStandardItem* EnsureGroupItem(const OrgRecord& org);
    QStandardItem* EnsureGroupItem(const OrgRecord& org, QSet<int>* visiting);
    QStandardItem* AddDeviceItem(QStandardItem* parent, const DEVICE_INFO& device);
    // The device or its group, made when the store holds both.
    void AddStoreDevice(const DEVICE_INFO& device);
    // Removes the item's children; with removeItself also the item (the root item is then forgotten).
    void RemoveItem(QStandardItem* item, bool removeItself);
    // The highest group above the item, below the root item, that holds nothing but the item's line.
    QStandardItem* FindEmptiedAncestor(QStandardItem* item) const;
    void SetCheckRecursive(QStandardItem* item, bool checked);

    QStandardItem* m_root = nullptr;
    // Every item by its node's id, so that a site of thousands of devices is built and kept in time
    // linear in its size.
    QHash<long, QStandardItem*> m_groups;
    QMultiHash<long, QStandardItem*> m_devices;
};

// The node an item of the rights tree carries, or null.
Tree_Item_Node* UserTreeNode(const QStandardItem* item);
