#include "RecordSearchTree.h"

#include "CInitLanguage.h"
#include "DataCenter.h"
#include "DeviceRef.h"
#include "OrgRecord.h"
#include "RuntimeState.h"

#include <QTreeWidget>

#include <limits>

namespace {

// Deeper group chains than this are taken as a loop in the stored groups.
constexpr int kMaxGroupDepth = 64;

constexpr int kDeviceOnline = 2;

// An item's text, whole in its tooltip too: the panel may be too narrow for it.
void SetText(QTreeWidgetItem* item, const QString& text) {
    item->setText(0, text);
    item->setToolTip(0, text);
}

void SetIcon(QTreeWidgetItem* item, int kind) {
    if (const QIcon* icon = RuntimeState::GetInstance()->GetTreeIcon(kind, 0))
        item->setIcon(0, *icon);
}

// Whether the group chain above groupId (itself included) reaches wanted.
bool InGroup(int groupId, int wanted) {
    DataCenter* store = DataCenter::GetInstance();
    for (int depth = 0; depth <= kMaxGroupDepth; ++depth) {
        if (groupId == wanted)
            return true;
        OrgRecord org;
        if (store->GetOrg(groupId, &org) != 0 || org.OrgID == org.ID)
            return false;
        groupId = org.OrgID;
    }
    return false;
}

// Where a group stands among its siblings: at its first device in the stored order, as the live
// device tree, which adds each group with its first device, places it.
int GroupOrder(int groupId) {
    DataCenter* store = DataCenter::GetInstance();
    for (int id : store->GetDeviceIds()) {
        const DeviceRef device{store->GetDevice(id)};
        if (device && InGroup(device->OrgID, groupId))
            return id;
    }
    return std::numeric_limits<int>::max();
}

// Adds item under parent before the first sibling that stands later in the stored order. The
// groups and devices among the children stand in that order (channels only under devices), so the
// place is found by halving, and at once for the common case of the last place.
void AddInOrder(QTreeWidgetItem* parent, QTreeWidgetItem* item, int order) {
    item->setData(0, RecordSearchTree::kRoleOrder, order);
    const auto orderAt = [parent](int i) { return parent->child(i)->data(0, RecordSearchTree::kRoleOrder).toInt(); };
    int low = 0, high = parent->childCount();
    if (high > 0 && orderAt(high - 1) <= order)
        low = high;
    while (low < high) {
        const int middle = low + (high - low) / 2;
        if (orderAt(middle) > order)
            high = middle;
        else
            low = middle + 1;
    }
    parent->insertChild(low, item);
}

// The icon of a device as the live device tree has it: an IP camera's or a recorder's, online or
// offline.
void SetDeviceIcon(QTreeWidgetItem* item, const DEVICE_INFO& device, bool online) {
    const bool ipCamera = device.DevType == 2 || device.DevType == 3;
    if (const QIcon* icon = RuntimeState::GetInstance()->GetTreeIcon(ipCamera ? 3 : 1, online ? 0 : 1))
        item->setIcon(0, *icon);
}

// The device's name, or its address when the name is empty; neither need end in a NUL.
QString DeviceText(const DEVICE_INFO& device) {
    const QString name = QString::fromUtf8(device.DevName, int(qstrnlen(device.DevName, sizeof device.DevName)));
    return name.isEmpty() ? QString::fromUtf8(device.Adress, int(qstrnlen(device.Adress, sizeof device.Adress))) : name;
}

} // namespace

RecordSearchTree::RecordSearchTree(QTreeWidget* tree, Hooks hooks) : m_tree(tree), m_hooks(std::move(hooks)) {}

RecordSearchTree::~RecordSearchTree() = default;

int RecordSearchTree::KindOf(const QTreeWidgetItem* item) {
    return item ? item->data(0, kRoleKind).toInt() : -1;
}

int RecordSearchTree::IdOf(const QTreeWidgetItem* item) {
    return item ? item->data(0, kRoleId).toInt() : -1;
}

QTreeWidgetItem* RecordSearchTree::FindGroup(int groupId) const {
    return m_groups.value(groupId, nullptr);
}

QTreeWidgetItem* RecordSearchTree::FindDevice(QTreeWidgetItem* group, int deviceId) const {
    QTreeWidgetItem* item = group ? m_devices.value(deviceId, nullptr) : nullptr;
    return item && item->parent() == group ? item : nullptr;
}

QTreeWidgetItem* RecordSearchTree::GroupPath(int groupId, int depth) {
    if (QTreeWidgetItem* existing = FindGroup(groupId))
        return existing;
    OrgRecord org;
    if (depth > kMaxGroupDepth || DataCenter::GetInstance()->GetOrg(groupId, &org) != 0)
        return nullptr;
    QTreeWidgetItem* parent = nullptr;
    if (org.OrgID != org.ID) {
        parent = GroupPath(org.OrgID, depth + 1);
        if (!parent)
            return nullptr;
    } else if (m_root) {
        return nullptr; // one root group only
    }
    auto* item = new QTreeWidgetItem(0);
    SetText(item, QString::fromUtf8(org.OrgName, int(qstrnlen(org.OrgName, sizeof org.OrgName))));
    item->setData(0, kRoleId, org.ID);
    item->setData(0, kRoleKind, Group);
    SetIcon(item, 0);
    m_groups.insert(org.ID, item);
    if (parent) {
        AddInOrder(parent, item, GroupOrder(org.ID));
    } else {
        m_tree->addTopLevelItem(item);
        m_root = item;
    }
    return item;
}

void RecordSearchTree::InsertDevice(int deviceId) {
    const DeviceRef device{DataCenter::GetInstance()->GetDevice(deviceId)};
    if (!device)
        return;
    const bool online = DataCenter::GetInstance()->GetDeviceStatus(deviceId) == kDeviceOnline;
    // A device listed already (logged in again) keeps its items: only its channels follow its count.
    if (QTreeWidgetItem* listed = FindDevice(FindGroup(device->OrgID), deviceId)) {
        SetDeviceIcon(listed, *device, online);
        RefreshChannels(listed);
        return;
    }
    QTreeWidgetItem* group = GroupPath(device->OrgID, 0);
    if (!group)
        return;
    auto* item = new QTreeWidgetItem(0);
    SetText(item, DeviceText(*device));
    item->setData(0, kRoleId, deviceId);
    item->setData(0, kRoleKind, Device);
    SetDeviceIcon(item, *device, online);
    AddInOrder(group, item, deviceId);
    if (!m_devices.contains(deviceId))
        m_devices.insert(deviceId, item);
    RefreshChannels(item);
}

void RecordSearchTree::RefreshChannels(QTreeWidgetItem* deviceItem) {
    if (!deviceItem)
        return;
    const int deviceId = IdOf(deviceItem);
    DataCenter* store = DataCenter::GetInstance();
    const DeviceRef device{store->GetDevice(deviceId)};
    if (!device)
        return;
    const int count = qMax(0, int(device->TotalChannel));
    // Items beyond the count go; what the panel keeps of them goes first.
    while (deviceItem->childCount() > count) {
        QTreeWidgetItem* surplus = deviceItem->child(deviceItem->childCount() - 1);
        if (m_hooks.channelGoing)
            m_hooks.channelGoing(surplus);
        delete surplus;
    }
    const int kept = deviceItem->childCount();
    RQ_CHANNELNAME_CFG names{};
    const bool named = store->GetDeviceChannelNames(deviceId, &names) == 0;
    constexpr int kNamedChannels = int(sizeof names.entries / sizeof names.entries[0]);
    auto textOf = [&names, named](int i) {
        if (named && i < kNamedChannels) {
            const char* name = names.entries[i].name;
            return QString::fromUtf8(name, int(qstrnlen(name, sizeof names.entries[i].name)));
        }
        return QStringLiteral("%1%2").arg(LanguageText("Playback.Channel")).arg(i + 1);
    };
    for (int i = 0; i < kept; ++i) {
        deviceItem->child(i)->setData(0, kRoleDevice, deviceId);
        deviceItem->child(i)->setData(0, kRoleKind, Channel);
        if (m_hooks.retextKept)
            SetText(deviceItem->child(i), textOf(i));
    }
    for (int i = kept; i < count; ++i) {
        auto* item = new QTreeWidgetItem(kChannelItemType);
        SetText(item, textOf(i));
        item->setData(0, kRoleId, i);
        item->setData(0, kRoleDevice, deviceId);
        item->setData(0, kRoleKind, Channel);
        SetIcon(item, 2);
        deviceItem->addChild(item);
        if (m_hooks.channelMade)
            m_hooks.channelMade(item);
    }
}

void RecordSearchTree::UpdateDevice(int deviceId) {
    QTreeWidgetItem* item = nullptr;
    {
        const DeviceRef device{DataCenter::GetInstance()->GetDevice(deviceId)};
        if (!device)
            return;
        item = FindDevice(FindGroup(device->OrgID), deviceId);
        if (!item)
            return;
        const QString text = DeviceText(*device);
        if (item->text(0) != text)
            SetText(item, text);
    }
    RefreshChannels(item);
}

void RecordSearchTree::MarkDevice(int deviceId, bool online) {
    const DeviceRef device{DataCenter::GetInstance()->GetDevice(deviceId)};
    if (!device)
        return;
    if (QTreeWidgetItem* item = FindDevice(FindGroup(device->OrgID), deviceId))
        SetDeviceIcon(item, *device, online);
}

void RecordSearchTree::RemoveDevice(int deviceId, int groupId) {
    int group = groupId;
    {
        const DeviceRef device{DataCenter::GetInstance()->GetDevice(deviceId)};
        if (device)
            group = device->OrgID;
    }
    QTreeWidgetItem* item = FindDevice(FindGroup(group), deviceId);
    if (!item)
        return;
    QTreeWidgetItem* parent = item->parent();
    while (parent && parent != m_root && KindOf(parent) == Group && parent->childCount() == 1) {
        item = parent;
        parent = item->parent();
    }
    RemoveItem(item);
}

void RecordSearchTree::Forget(QTreeWidgetItem* item) {
    // Children before their parent, the last first, as they used to go one by one.
    for (int i = item->childCount() - 1; i >= 0; --i)
        Forget(item->child(i));
    const int id = IdOf(item);
    switch (KindOf(item)) {
    case Device:
        if (m_hooks.deviceGoing)
            m_hooks.deviceGoing(id);
        if (m_devices.value(id, nullptr) == item)
            m_devices.remove(id);
        break;
    case Channel:
        if (m_hooks.channelGoing)
            m_hooks.channelGoing(item);
        break;
    case Group:
        if (m_groups.value(id, nullptr) == item)
            m_groups.remove(id);
        break;
    default:
        break;
    }
}

void RecordSearchTree::RemoveItem(QTreeWidgetItem* item) {
    if (item == m_root) {
        Clear();
        return;
    }
    Forget(item);
    // The item goes with its subtree: one notification of the view for them all.
    delete item;
}

void RecordSearchTree::Clear() {
    if (!m_root)
        return;
    Forget(m_root);
    delete m_root;
    m_root = nullptr;
}
