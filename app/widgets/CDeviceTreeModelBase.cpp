/*
 * Keeps a one-column tree of group, device and channel items in step with the data store's
 * records. A device enters through one path: its chain of groups is found or created first, then
 * the device item is styled and appended, and the subclass adds the children. Two hashes from id
 * to item serve the look-ups, so items have to be taken out of them before their rows are deleted.
 * The slots find their item afresh by id on each call and return without a change when it is not
 * shown.
 */
#include "CDeviceTreeModelBase.h"

#include "CConfigureHandle.h"
#include "CInitLanguage.h"
#include "DataCenter.h"
#include "RuntimeState.h"

#include <QSet>

#include <cstring>

namespace {

// An item that frees its record with itself, however it leaves the model.
class NodeItem : public QStandardItem {
public:
    NodeItem(const QString& text, Tree_Item_Node* node) : QStandardItem(text), m_node(node) {}
    ~NodeItem() override { delete m_node; }

private:
    Tree_Item_Node* m_node;
};

// A null item gives null, so a look-up result or the parent of a top-level item can be passed in
// untested.
Tree_Item_Node* NodeOfItem(const QStandardItem* item) {
    return item ? TreeNodeFromData(item->data(kTreeNodeRole)) : nullptr;
}

bool IsGroupItem(const QStandardItem* item) {
    const Tree_Item_Node* node = NodeOfItem(item);
    return node && node->kind == Tree_Item_Node::Group;
}

// The array's own size bounds the scan: a field filled to its last byte without a terminator is
// read whole and not past its end.
template <size_t N> QString Utf8Field(const char (&field)[N]) {
    return QString::fromUtf8(field, int(strnlen(field, N)));
}

QString DeviceDisplayName(const DEVICE_INFO& device) {
    const QString name = Utf8Field(device.DevName);
    return name.isEmpty() ? Utf8Field(device.Adress) : name;
}

constexpr int kStoredNames = int(sizeof(RQ_CHANNELNAME_CFG::entries) / sizeof(RQ_CHANNELNAME_CFG::entries[0]));

// The stored name of channel index; empty beyond the block's names.
QString StoredChannelName(const RQ_CHANNELNAME_CFG& names, int index) {
    return index >= 0 && index < kStoredNames ? Utf8Field(names.entries[index].name) : QString();
}

// A device record given back when the holder leaves its scope.
struct HeldDevice {
    explicit HeldDevice(long id) : device(DataCenter::GetInstance()->GetDevice(int(id))) {}
    ~HeldDevice() {
        if (device)
            DataCenter::ReleaseDevice(device);
    }
    // A copy would give the same record back a second time.
    HeldDevice(const HeldDevice&) = delete;
    HeldDevice& operator=(const HeldDevice&) = delete;
    DEVICE_INFO* device;
};

} // namespace

// The tree stays empty here. Build calls pure virtual methods, which a base class constructor
// cannot dispatch to the subclass, so it has to run after this constructor.
CDeviceTreeModelBase::CDeviceTreeModelBase(QObject* parent) : QStandardItemModel(parent) {
    setColumnCount(1);
    // Names read from a device, and a device that has just logged in, refresh its channel texts.
    CConfigureHandle* facade = CConfigureHandle::GetInstance();
    connect(facade, &CConfigureHandle::sig_RefreshChannelName, this, &CDeviceTreeModelBase::slot_RefreshChannelName);
    connect(facade, &CConfigureHandle::sig_deviceLogined, this, &CDeviceTreeModelBase::slot_RefreshChannelName);
}

// The items own their records; the base class deletes them with the model.
CDeviceTreeModelBase::~CDeviceTreeModelBase() = default;

// Reports success although nothing goes. The removals in RemoveItem do not come through here: they
// call the base class's removeRows by name or the item's own row functions.
bool CDeviceTreeModelBase::removeRows(int, int, const QModelIndex&) {
    return true;
}

Qt::DropActions CDeviceTreeModelBase::supportedDragActions() const {
    return Qt::CopyAction;
}

QString CDeviceTreeModelBase::NumberedName(const char* key, int index) {
    return CInitLanguage::GetInstance()->GetText(QLatin1String(key)) + QString::number(index + 1);
}

QStandardItem* CDeviceTreeModelBase::NewNodeItem(const QString& text, Tree_Item_Node* node, int iconKind) {
    auto* item = new NodeItem(text, node);
    // The role carries just the address for readers. The delete sits in NodeItem's destructor, so
    // clearing the role would hide the record but not free it.
    item->setData(TreeNodeData(node), kTreeNodeRole);
    item->setIcon(*RuntimeState::GetInstance()->GetTreeIcon(iconKind, 0));
    item->setEditable(false);
    item->setDragEnabled(false);
    return item;
}

void CDeviceTreeModelBase::Build() {
    DataCenter* store = DataCenter::GetInstance();
    for (DEVICE_INFO* device = store->GetFirstDevice(); device; device = store->GetNextDevice()) {
        if (IsListed(*device))
            AddDevice(*device);
        // Stands outside the condition, so a device that is not listed is given back too.
        DataCenter::ReleaseDevice(device);
    }
}

// The group comes first: a device whose group cannot be read, or whose parent groups lead to no
// shown or root group, gets no item at all.
void CDeviceTreeModelBase::AddDevice(const DEVICE_INFO& device) {
    OrgRecord org;
    if (DataCenter::GetInstance()->GetOrg(device.OrgID, &org) != 0)
        return;
    QStandardItem* groupItem = AddGroupItem(org);
    if (!groupItem)
        return;
    auto* node = NewTreeItemNode(Tree_Item_Node::Device, device.ID);
    QStandardItem* item = NewNodeItem(DeviceDisplayName(device), node, 1);
    // Styled before it is appended: while the item is in no model, these property changes notify
    // nobody.
    StyleItem(item, *node, &device);
    groupItem->appendRow(item);
    // The first item of an id keeps the look-up entry.
    if (!m_deviceItems.contains(device.ID))
        m_deviceItems.insert(device.ID, item);
    AddDeviceChildren(item, device);
}

QStandardItem* CDeviceTreeModelBase::NewGroupItem(const OrgRecord& org) const {
    auto* node = NewTreeItemNode(Tree_Item_Node::Group, org.ID);
    QStandardItem* item = NewNodeItem(Utf8Field(org.OrgName), node, 0);
    StyleItem(item, *node, nullptr);
    return item;
}

QStandardItem* CDeviceTreeModelBase::AddGroupItem(const OrgRecord& org) {
    // Walk up to the first group already shown, or to the root group, keeping the groups passed;
    // a parent id that is missing or met a second time ends the walk without an item.
    QList<OrgRecord> missing;
    QSet<int32_t> seen;
    QStandardItem* parent = nullptr;
    OrgRecord current = org;
    for (;;) {
        parent = FindGroupItem(current.ID);
        if (parent)
            break;
        if (seen.contains(current.ID))
            return nullptr;
        seen.insert(current.ID);
        // Prepending keeps the outermost group first. For group 7 under 3 under root 1, with none
        // of them shown, the list ends as 1, 3, 7, the order in which the items have to be
        // created.
        missing.prepend(current);
        // A group that names itself as parent is the root. The walk ends here with parent still
        // null.
        if (current.OrgID == current.ID)
            break;
        const int32_t parentId = current.OrgID;
        if (DataCenter::GetInstance()->GetOrg(parentId, &current) != 0)
            return nullptr;
    }
    // Items are made only once the walk has succeeded, so a broken chain leaves no stray groups.
    // When org was already shown, the list is empty and its item is returned as it is.
    for (const OrgRecord& group : qAsConst(missing)) {
        QStandardItem* item = NewGroupItem(group);
        m_groupItems.insert(group.ID, item);
        // Null only for the first group in the list, and then that group is the root.
        if (!parent) {
            appendRow(item);
            m_root = item;
        } else {
            parent->appendRow(item);
        }
        parent = item;
    }
    return parent;
}

void CDeviceTreeModelBase::AddVideoChannels(QStandardItem* deviceItem, const DEVICE_INFO& device, int32_t channelFlag) {
    // Channels without a stored name, and every channel when none are stored, get the default.
    RQ_CHANNELNAME_CFG names{};
    // The result is not needed: the block starts zeroed, and a name left empty takes the default
    // below.
    DataCenter::GetInstance()->GetDeviceChannelNames(device.ID, &names);
    for (int i = 0; i < device.TotalChannel; ++i) {
        QString text = StoredChannelName(names, i);
        if (text.isEmpty())
            text = NumberedName("Channel", i);
        auto* node = NewTreeItemNode(Tree_Item_Node::Channel, device.ID, i);
        node->channelFlag = channelFlag;
        QStandardItem* item = NewNodeItem(text, node, 2);
        StyleItem(item, *node, &device);
        deviceItem->appendRow(item);
    }
}

QStandardItem* CDeviceTreeModelBase::FindGroupItem(int groupId) const {
    return m_groupItems.value(groupId, nullptr);
}

QStandardItem* CDeviceTreeModelBase::FindDeviceItem(int deviceId, int groupId) const {
    {
        HeldDevice held(deviceId);
        if (held.device)
            groupId = held.device->OrgID;
    }
    // Only among the children of that group, as the device's rows are looked for.
    QStandardItem* item = m_deviceItems.value(deviceId, nullptr);
    // The parent has to match as well: an item that still hangs under group 3 is not returned for
    // a device whose record now says group 5.
    const Tree_Item_Node* group = item ? NodeOfItem(item->parent()) : nullptr;
    return group && group->kind == Tree_Item_Node::Group && group->id == groupId ? item : nullptr;
}

// Climbs while the branch just left is the group's only row. With root, A, B and a device nested
// as only rows, it returns A; if A has a second row, it returns B.
QStandardItem* CDeviceTreeModelBase::EmptiedAncestor(QStandardItem* item) const {
    QStandardItem* found = nullptr;
    for (QStandardItem* up = item->parent(); up && up != m_root && IsGroupItem(up) && up->rowCount() == 1;
         up = up->parent())
        found = up;
    return found;
}

// Has to run while the subtree still exists, since the ids are read from the items' records.
void CDeviceTreeModelBase::Forget(QStandardItem* item) {
    // Depth first without recursion: a group may hold a site's devices.
    QList<QStandardItem*> pending{item};
    while (!pending.isEmpty()) {
        QStandardItem* at = pending.takeLast();
        if (const Tree_Item_Node* node = NodeOfItem(at)) {
            QHash<int, QStandardItem*>* items = node->kind == Tree_Item_Node::Group    ? &m_groupItems
                                                : node->kind == Tree_Item_Node::Device ? &m_deviceItems
                                                                                       : nullptr;
            // Another item may hold the entry for this id, so it goes only if it points to this
            // very item.
            if (items && items->value(node->id, nullptr) == at)
                items->remove(node->id);
        }
        for (int row = 0; row < at->rowCount(); ++row)
            pending.append(at->child(row));
    }
}

void CDeviceTreeModelBase::RemoveItem(QStandardItem* item, bool removeSelf) {
    // The rows go at once, each with its subtree: one notification for them all.
    if (!removeSelf) {
        // The look-ups come first: removeRows frees the items, and the hashes would be left with
        // dangling pointers.
        for (int row = 0; row < item->rowCount(); ++row)
            Forget(item->child(row));
        if (item->rowCount() > 0)
            item->removeRows(0, item->rowCount());
        return;
    }
    Forget(item);
    if (item == m_root) {
        // Cleared before the row goes, so code that reacts to the removal gets null from RootItem
        // and not an item being deleted.
        m_root = nullptr;
        // Named with the base class because this class's own removeRows removes nothing.
        QStandardItemModel::removeRows(item->row(), 1, QModelIndex());
    } else {
        (item->parent() ? item->parent() : invisibleRootItem())->removeRow(item->row());
    }
}

void CDeviceTreeModelBase::slot_UpDateDevice(long deviceId) {
    HeldDevice held(deviceId);
    if (!held.device)
        return;
    const DEVICE_INFO& device = *held.device;
    QStandardItem* item = FindDeviceItem(device.ID, device.OrgID);
    if (!item)
        return;
    // With an equal count the child items stay, and with them what a view keeps about them, such
    // as selection.
    if (item->rowCount() != device.TotalChannel) {
        RemoveItem(item, false);
        AddDeviceChildren(item, device);
    }
    const QString name = DeviceDisplayName(device);
    if (name != item->text())
        item->setText(name);
}

void CDeviceTreeModelBase::slot_AddDevice(long deviceId) {
    HeldDevice held(deviceId);
    if (held.device && IsListed(*held.device))
        AddDevice(*held.device);
}

void CDeviceTreeModelBase::slot_DelDevice(long deviceId, long groupId) {
    QStandardItem* item = FindDeviceItem(int(deviceId), int(groupId));
    if (!item)
        return;
    // Found before anything is removed, as the climb starts at the item's parent. Removing the
    // ancestor takes the item along.
    QStandardItem* ancestor = EmptiedAncestor(item);
    RemoveItem(ancestor ? ancestor : item, true);
}

void CDeviceTreeModelBase::slot_RefreshChannelName(long deviceId) {
    HeldDevice held(deviceId);
    if (!held.device || !held.device->TreeItem)
        return;
    QStandardItem* item = FindDeviceItem(held.device->ID, held.device->OrgID);
    if (!item)
        return;
    RQ_CHANNELNAME_CFG names{};
    const bool stored = DataCenter::GetInstance()->GetDeviceChannelNames(held.device->ID, &names) == 0;
    for (int row = 0; row < item->rowCount(); ++row) {
        QStandardItem* child = item->child(row);
        const Tree_Item_Node* node = NodeOfItem(child);
        if (!node || !IsVideoChannel(*node))
            continue;
        // A stored empty name stays empty; channels beyond the stored block get the default.
        const int index = node->channel;
        child->setText(stored && index < kStoredNames ? StoredChannelName(names, index)
                                                      : NumberedName("Playback.Channel", index));
    }
}

void CDeviceTreeModelBase::slot_DelGroup(long groupId) {
    QStandardItem* item = FindGroupItem(int(groupId));
    if (!item)
        return;
    // A group that was the only row of the groups above it takes them along. Otherwise it goes
    // with its own subtree, except that the root group loses its children and stays.
    if (QStandardItem* ancestor = EmptiedAncestor(item))
        RemoveItem(ancestor, true);
    else
        RemoveItem(item, item != m_root);
}

void CDeviceTreeModelBase::slot_UpDateGroup(long groupId) {
    QStandardItem* item = FindGroupItem(int(groupId));
    OrgRecord org;
    if (item && DataCenter::GetInstance()->GetOrg(int(groupId), &org) == 0)
        item->setText(Utf8Field(org.OrgName));
}
