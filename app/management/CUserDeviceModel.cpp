/*
 * Builds a checkable tree of groups and devices from the data store and keeps it in step through
 * the slots, which take ids and look the items up in two hashes. Adding a device first creates
 * whatever groups are missing above it; deleting a device or group also takes away the groups this
 * leaves empty, except the root. Items and nodes are created together in one function and
 * destroyed together in another, and both functions update the hashes, so rows must not be added
 * or removed by another route.
 */
#include "CUserDeviceModel.h"

#include "DEVICE_INFO.h"
#include "DataCenter.h"
#include "DeviceRef.h"
#include "OrgRecord.h"
#include "RecordText.h"
#include "RuntimeState.h"
#include "Tree_Item_Node.h"

#include <algorithm>
#include <cstring>

namespace {
CUserDeviceModel* g_instance = nullptr;

// The address field of the device record that the rights tree shows and keeps.
constexpr size_t kAddressBytes = 64;

bool IsGroupItem(const QStandardItem* item) {
    const Tree_Item_Node* node = UserTreeNode(item);
    return node && node->kind == Tree_Item_Node::Group;
}
} // namespace

Tree_Item_Node* UserTreeNode(const QStandardItem* item) {
    return item ? TreeNodeFromData(item->data(kTreeNodeRole)) : nullptr;
}

CUserDeviceModel* CUserDeviceModel::GetInstance() {
    if (!g_instance) {
        g_instance = new CUserDeviceModel;
        g_instance->Build();
    }
    return g_instance;
}

void CUserDeviceModel::ReleaseInstance() {
    delete g_instance;
    g_instance = nullptr;
}

CUserDeviceModel::CUserDeviceModel() = default;

CUserDeviceModel::~CUserDeviceModel() {
    // Nodes are plain pointers held in item data, which the base class does not delete with its
    // items; the recursive removal frees them.
    if (m_root)
        RemoveItem(m_root, true);
}

void CUserDeviceModel::Build() {
    DataCenter* store = DataCenter::GetInstance();
    for (DEVICE_INFO* device = store->GetFirstDevice(); device; device = store->GetNextDevice()) {
        AddStoreDevice(*device);
        // Each record is released only after its row is made, since the row is built from the
        // record's fields.
        DataCenter::ReleaseDevice(device);
    }
}

// Links node and item in both directions and enters the item in the hash for its kind; the caller
// still has to place it in the tree.
QStandardItem* CUserDeviceModel::NewItem(Tree_Item_Node* node, const QString& text) {
    auto* item = new QStandardItem(text);
    item->setEditable(false);
    item->setDragEnabled(false);
    item->setCheckable(true);
    item->setIcon(*RuntimeState::GetInstance()->GetTreeIcon(node->kind, 0));
    node->item = item;
    item->setData(TreeNodeData(node), kTreeNodeRole);
    if (node->kind == Tree_Item_Node::Group)
        m_groups.insert(node->id, item);
    else if (node->kind == Tree_Item_Node::Device)
        m_devices.insert(node->id, item);
    return item;
}

QStandardItem* CUserDeviceModel::FindGroupItem(long groupId) const {
    return m_groups.value(groupId, nullptr);
}

QStandardItem* CUserDeviceModel::FindDeviceItem(long deviceId, long groupId) const {
    // While the store holds the device, its own group overrides the argument; after a deletion the
    // caller's groupId is all there is to go by.
    if (const DeviceRef device{DataCenter::GetInstance()->GetDevice(int(deviceId))})
        groupId = device->OrgID;
    QStandardItem* group = FindGroupItem(groupId);
    if (!group)
        return nullptr;
    // The first of its rows under the group, as the rows are ordered.
    QStandardItem* found = nullptr;
    for (QStandardItem* item : m_devices.values(deviceId))
        if (item->parent() == group && (!found || item->row() < found->row()))
            found = item;
    return found;
}

QStandardItem* CUserDeviceModel::ChildItem(QStandardItem* item, int row) {
    if (!item || row < 0 || row >= item->rowCount())
        return nullptr;
    return item->child(row, 0);
}

QStandardItem* CUserDeviceModel::EnsureGroupItem(const OrgRecord& org) {
    QSet<int> visiting;
    return EnsureGroupItem(org, &visiting);
}

// Climbs to the nearest ancestor that has an item, then creates items on the way back down. With
// group 5 under 3 under 1, and 1 its own parent, an empty tree gets 1, then 3, then 5. If 3 and 5
// name each other as parents, the second visit to 5 finds it in the visiting set and the whole
// chain returns null.
QStandardItem* CUserDeviceModel::EnsureGroupItem(const OrgRecord& org, QSet<int>* visiting) {
    if (QStandardItem* item = FindGroupItem(org.ID))
        return item;
    if (visiting->contains(org.ID))
        return nullptr;
    visiting->insert(org.ID);
    QStandardItem* parent = nullptr;
    // A group whose parent id is its own id is the top group.
    if (org.OrgID != org.ID) {
        OrgRecord parentRecord;
        if (DataCenter::GetInstance()->GetOrg(org.OrgID, &parentRecord) != 0)
            return nullptr;
        parent = EnsureGroupItem(parentRecord, visiting);
        // Leaving before NewItem means a broken chain creates no item without a parent and no hash
        // entry for one.
        if (!parent)
            return nullptr;
    } else if (m_root) {
        return nullptr; // a second top group has no place in the tree
    }
    QStandardItem* item =
        NewItem(NewTreeItemNode(Tree_Item_Node::Group, org.ID), RecordText(org.OrgName, sizeof org.OrgName));
    if (parent) {
        parent->appendRow(item);
    } else {
        appendRow(item);
        m_root = item;
    }
    return item;
}

QStandardItem* CUserDeviceModel::AddDeviceItem(QStandardItem* parent, const DEVICE_INFO& device) {
    Tree_Item_Node* node = NewTreeItemNode(Tree_Item_Node::Device, device.ID);
    static_assert(sizeof node->address > kAddressBytes, "the node holds the shown address");
    // Copies no more than the shorter of the two sizes; the terminator goes to index 64, which is
    // why the node's array must be larger than 64 bytes.
    std::memcpy(node->address, device.Adress, std::min(kAddressBytes, sizeof device.Adress));
    node->address[kAddressBytes] = '\0';
    node->port = device.Port;
    QStandardItem* item = NewItem(node, DeviceTitleName(device));
    parent->appendRow(item);
    return item;
}

void CUserDeviceModel::AddStoreDevice(const DEVICE_INFO& device) {
    OrgRecord org;
    // A device whose group record cannot be read gets no row.
    if (DataCenter::GetInstance()->GetOrg(device.OrgID, &org) != 0)
        return;
    if (QStandardItem* group = EnsureGroupItem(org))
        AddDeviceItem(group, device);
}

void CUserDeviceModel::RemoveItem(QStandardItem* item, bool removeItself) {
    // Children go first, each taking its own node and hash entry along; child 0 is always the next
    // one because the rows move up.
    while (item->rowCount() > 0)
        RemoveItem(item->child(0), true);
    if (!removeItself)
        return;
    // Fetched before the row is removed, as removeRow deletes the item and the pointer could no
    // longer be read from it.
    Tree_Item_Node* node = UserTreeNode(item);
    if (node && node->kind == Tree_Item_Node::Group && m_groups.value(node->id) == item)
        m_groups.remove(node->id);
    else if (node && node->kind == Tree_Item_Node::Device)
        m_devices.remove(node->id, item);
    if (item == m_root) {
        // Cleared before the row goes, so that RootItem does not hand out an item being deleted.
        m_root = nullptr;
        removeRow(item->row());
    } else if (QStandardItem* parent = item->parent()) {
        parent->removeRow(item->row());
    } else {
        removeRow(item->row());
    }
    // Deleted last, because the item refers to the node until its row is gone.
    delete node;
}

// Must run before the removal: a row count of 1 then means the group holds only the branch being
// removed. For root > A > B > device with no other rows the result is A; if A also holds C it is
// B; if B holds a second device it is null.
QStandardItem* CUserDeviceModel::FindEmptiedAncestor(QStandardItem* item) const {
    QStandardItem* found = nullptr;
    for (QStandardItem* parent = item->parent();
         parent && parent != m_root && IsGroupItem(parent) && parent->rowCount() == 1; parent = parent->parent())
        found = parent;
    return found;
}

void CUserDeviceModel::SetCheckRecursive(QStandardItem* item, bool checked) {
    item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
    for (int row = 0; row < item->rowCount(); ++row)
        SetCheckRecursive(item->child(row), checked);
}

void CUserDeviceModel::ClearChecks() {
    if (m_root)
        SetCheckRecursive(m_root, false);
}

void CUserDeviceModel::slot_AddDevice(long deviceId) {
    if (const DeviceRef device{DataCenter::GetInstance()->GetDevice(int(deviceId))})
        AddStoreDevice(*device);
}

void CUserDeviceModel::slot_DelDevice(long deviceId, long groupId) {
    QStandardItem* item = FindDeviceItem(deviceId, groupId);
    if (!item)
        return;
    QStandardItem* ancestor = FindEmptiedAncestor(item);
    // Removing the highest emptied group takes the device's row with it.
    RemoveItem(ancestor ? ancestor : item, true);
}

void CUserDeviceModel::slot_UpDateDevice(long deviceId) {
    const DeviceRef device(DataCenter::GetInstance()->GetDevice(int(deviceId)));
    if (!device)
        return;
    if (QStandardItem* item = FindDeviceItem(deviceId, device->OrgID))
        item->setText(DeviceTitleName(*device));
}

void CUserDeviceModel::slot_DelGroup(long groupId) {
    QStandardItem* item = FindGroupItem(groupId);
    if (!item)
        return;
    if (QStandardItem* ancestor = FindEmptiedAncestor(item))
        RemoveItem(ancestor, true);
    else
        RemoveItem(item, item != m_root);
}

void CUserDeviceModel::slot_UpDateGroup(long groupId) {
    QStandardItem* item = FindGroupItem(groupId);
    OrgRecord org;
    // A group without an item needs no update, since EnsureGroupItem takes the name from the
    // store's record when it makes one.
    if (item && DataCenter::GetInstance()->GetOrg(int(groupId), &org) == 0)
        item->setText(RecordText(org.OrgName, sizeof org.OrgName));
}
