/*
 * Shows groups, devices, channels and alarm outputs as a tree and turns clicks and menu choices
 * into video, talk, naming and alarm output commands. The items live in a hidden tree widget, and
 * the visible view shows that widget's model through a filter, so content is changed on the items
 * and folding on mapped indexes. Groups and devices come from the data store; a login message adds
 * a device's child rows and a loss removes them, through the widget's own signals. Item pointers
 * also sit in store records and in signals under way, so slots test them with IsLiveItem before
 * use.
 */
#include "CDeviceTreeWidget.h"

#include "CConfigureHandle.h"
#include "CInitLanguage.h"
#include "CMyFilterProxyModel.h"
#include "CMyFilterTreeView.h"
#include "CPlayWndInfo.h"
#include "ChannelNameEditor.h"
#include "ClientLog.h"
#include "CommandMessage.h"
#include "CommonHelpers.h"
#include "DataCenter.h"
#include "DecodeChannelManager.h"
#include "LiveViewHandle.h"
#include "MainWindowHost.h"
#include "QMyTreeWidget.h"
#include "RuntimeState.h"
#include "TipsDlg.h"
#include "Tree_Item_Node.h"

#include <QAction>
#include <QCursor>
#include <QHeaderView>
#include <QMenu>
#include <QMouseEvent>
#include <QTimer>
#include <QVBoxLayout>

#include <cstring>

namespace {

constexpr int kStatusOnline = 2;
constexpr int kOperatorWindowKind = 1;
constexpr int kSchemeWindowKind = 3;
// Sizes the names arrays and also limits the channel numbers that may index them, so both uses
// have to stay tied to this one value.
constexpr int kStoredChannelNames = 32;
constexpr int kTalkMarkPaceMs = 300;

bool MayChangeDevice() {
    return DataCenter::GetInstance()->MayChangeDevices();
}

QString Tr(const char* key) {
    return CInitLanguage::GetInstance()->GetText(QString::fromLatin1(key));
}

// Devices of these types get no channel rows. Their own row stands for channel 0 in double clicks,
// in the stream menu entries and in channel icon changes.
bool IsIpCameraType(const DEVICE_INFO* device) {
    return device->DevType == 2 || device->DevType == 3;
}

// The address stands in for an empty name. strnlen bounds both reads, as a full field may lack a
// terminator.
QString DeviceText(const DEVICE_INFO* device) {
    const QString name = QString::fromUtf8(device->DevName, int(strnlen(device->DevName, sizeof device->DevName)));
    if (!name.isEmpty())
        return name;
    return QString::fromUtf8(device->Adress, int(strnlen(device->Adress, sizeof device->Adress)));
}

Tree_Item_Node* NodeOf(const QTreeWidgetItem* item) {
    return item ? TreeNodeFromData(item->data(0, kTreeNodeRole)) : nullptr;
}

// The state a device's own icon may show now: a device that is not online shows offline, whatever
// an icon change posted while it was still online asks for. Such a change may reach the tree after
// the device's loss has been shown.
int DeviceIconState(const QTreeWidgetItem* item, int state) {
    const Tree_Item_Node* node = NodeOf(item);
    // State 1 is the offline icon and needs no look at the store. Rows other than devices have no
    // status of their own and keep the state asked for.
    if (state == 1 || !node || node->kind != Tree_Item_Node::Device)
        return state;
    return DataCenter::GetInstance()->GetDeviceStatus(node->id) == kStatusOnline ? state : 1;
}

void SetTreeIcon(QTreeWidgetItem* item, int kind, int state) {
    // Without an icon for this kind and state, the item keeps the one it has.
    if (const QIcon* icon = RuntimeState::GetInstance()->GetTreeIcon(kind, state))
        item->setIcon(0, *icon);
}

// The item carries only the node's address and does not free it. Whoever deletes the item has to
// delete the node too, as RemoveTreeItem and the destructor do.
QTreeWidgetItem* NewItem(const QString& text, Tree_Item_Node* node, int iconKind, int iconState) {
    auto* item = new QTreeWidgetItem(QStringList(text));
    item->setData(0, kTreeNodeRole, TreeNodeData(node));
    SetTreeIcon(item, iconKind, iconState);
    return item;
}

// Asks a question of the device tree; true unless it was answered with Cancel.
bool Ask(QWidget* parent, const char* key) {
    TipsDlg dialog(parent);
    return dialog.ShowTip(Tr(key), Tr("System.Prompt"), false, 0) == 1;
}

const char* const kRecordingQuestion = "Tip.This operation will stop local record,continue or not?";
const char* const kPollingQuestion =
    "Tip.The window is polling now,the operation will stop polling until you close the window again,continue or not?";

} // namespace

CDeviceTreeWidget::CDeviceTreeWidget(QWidget* parent)
    : QWidget(parent), m_verticalLayout(nullptr), m_devTreeView(nullptr), m_store(nullptr) {
    BuildForm();
    // Never shown itself: it holds the items, and the visible view reads its model.
    m_store = new QMyTreeWidget(this);
    m_store->hide();
    m_store->setColumnCount(1);

    RuntimeState* state = RuntimeState::GetInstance();
    if (state->GetOEMType() == 2)
        setStyleSheet(QStringLiteral("background:rgb(0,0,0);color:rgb(255,255,255);"));
    else
        setStyleSheet(
            state->GetStyleValue(QStringLiteral("/MultiView/MAIN_BKGround"), QStringLiteral("OEMStyle.conf")));

    m_devTreeView->setFocusPolicy(Qt::NoFocus);
    // Double clicks belong to OnNMDblclkTree1, and OnLeftClickTreeItem already toggles groups.
    // Folding by the view on a double click would come on top of that.
    m_devTreeView->SetExpandOnDoubleClick(false);
    m_devTreeView->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_devTreeView->header()->setStretchLastSection(false);

    int left = 0, top = 0, right = 0, bottom = 0;
    state->GetMainSideMargins(&left, &top, &right, &bottom);
    const int width = state->GetMainSideWidth() - left - top;
    if (width > 0)
        setFixedWidth(width);
    m_verticalLayout->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
    m_verticalLayout->setSizeConstraint(QLayout::SetMaximumSize);

    // The widget is connected to its own signals with the default connection type. A signal
    // emitted on another thread is therefore queued to the widget's thread, where the items may be
    // touched, and one emitted on the widget's thread runs its slot at once.
    connect(this, &CDeviceTreeWidget::OnCreateDevChannelItem, this, &CDeviceTreeWidget::slot_CreateDevChannelItem);
    connect(this, &CDeviceTreeWidget::OnSetDevImage, this, &CDeviceTreeWidget::slot_SetDevImage);
    connect(this, &CDeviceTreeWidget::OnSetDevNote, this, &CDeviceTreeWidget::slot_SetDevNote);
    connect(this, &CDeviceTreeWidget::OnDeleteDevTreeItem, this, &CDeviceTreeWidget::slot_DeleteDevTreeItem);
    connect(m_devTreeView, &QAbstractItemView::doubleClicked, this, &CDeviceTreeWidget::OnNMDblclkTree1);
    connect(m_devTreeView, &CMyFilterTreeView::rightClicked, this, &CDeviceTreeWidget::OnClickTreeItem);
    connect(m_devTreeView, &CMyFilterTreeView::leftClicked, this, &CDeviceTreeWidget::OnLeftClickTreeItem);
    CConfigureHandle* configure = CConfigureHandle::GetInstance();
    connect(configure, &CConfigureHandle::sig_RefreshChannelName, this, &CDeviceTreeWidget::slot_RefreshChannelName);
    connect(configure, &CConfigureHandle::sig_GetChannelNameResult, this, &CDeviceTreeWidget::slot_GetChannelNameRes);
    connect(configure, &CConfigureHandle::sig_SetChannelResult, this, &CDeviceTreeWidget::slot_SetChannelResult);
    // A talk starts and ends on many roads (the menu, the device's loss, the device's own end): the
    // tree looks at the talking device a few times a second.
    m_talkMarkTimer = new QTimer(this);
    connect(m_talkMarkTimer, &QTimer::timeout, this, &CDeviceTreeWidget::RefreshTalkMark);
    m_talkMarkTimer->start(kTalkMarkPaceMs);

    // The tree is built before the view shows it: a site's devices are then no notification each.
    BuildTree();
    m_devTreeView->GetFilterModel()->setSourceModel(m_store->model());
    // Comes after setSourceModel because Expand maps the item through the filter model. There is
    // no top-level item when no group could be added.
    if (QTreeWidgetItem* root = m_store->topLevelItem(0))
        Expand(root);
}

CDeviceTreeWidget::~CDeviceTreeWidget() {
    // The groups let go of their items, and the whole tree goes at once: one notification of the
    // view for a site's items, not one each.
    DataCenter* store = DataCenter::GetInstance();
    // The nodes are reached through the items, so they are gathered before the items go and
    // deleted after them.
    QList<Tree_Item_Node*> nodes;
    QList<QTreeWidgetItem*> pending;
    for (int i = 0; i < m_store->topLevelItemCount(); ++i)
        pending.append(m_store->topLevelItem(i));
    while (!pending.isEmpty()) {
        QTreeWidgetItem* item = pending.takeLast();
        for (int i = 0; i < item->childCount(); ++i)
            pending.append(item->child(i));
        Tree_Item_Node* node = NodeOf(item);
        if (!node)
            continue;
        nodes.append(node);
        OrgRecord group;
        // The store's group record still points to the item. AddGroupItem takes a group with a
        // non-null TreeItem as already shown, so a pointer left behind would keep the group out of
        // a tree built later and lead to a freed item.
        if (node->kind == Tree_Item_Node::Group && store->GetOrg(node->id, &group) == 0) {
            group.TreeItem = nullptr;
            store->ModifyOrg(group);
        }
    }
    // Emptied before the items are freed, so none of them counts as live once it is gone.
    m_liveItems.clear();
    m_store->clear();
    qDeleteAll(nodes);
}

// Has to run before the rest of the constructor, which goes on to use the view and the layout made
// here.
void CDeviceTreeWidget::BuildForm() {
    setObjectName(QStringLiteral("CDeviceTreeWidget"));
    resize(200, 507);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setMaximumWidth(200);
    setWindowTitle(QStringLiteral("Form"));
    m_verticalLayout = new QVBoxLayout(this);
    m_verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    m_verticalLayout->setSpacing(0);
    m_verticalLayout->setContentsMargins(0, 0, 0, 0);
    m_devTreeView = new CMyFilterTreeView(this);
    m_devTreeView->setObjectName(QStringLiteral("m_devTreeView"));
    m_devTreeView->setMaximumWidth(241);
    m_devTreeView->setFocusPolicy(Qt::NoFocus);
    m_devTreeView->setStyleSheet(QString());
    m_devTreeView->setProperty("showDropIndicator", true);
    m_devTreeView->header()->setDefaultSectionSize(0);
    m_verticalLayout->addWidget(m_devTreeView);
}

void CDeviceTreeWidget::BuildTree() {
    DataCenter* store = DataCenter::GetInstance();
    for (DEVICE_INFO* device = store->GetFirstDevice(); device; device = store->GetNextDevice()) {
        const int id = device->ID;
        OrgRecord group;
        // A device whose group is missing, or whose group chain does not reach the root, is left
        // out of the tree.
        if (store->GetOrg(device->OrgID, &group) == 0 && AddGroupItem(&group) == 0) {
            // Reads the record as the store holds it now, with the item pointer that AddGroupItem
            // wrote back.
            store->GetOrg(device->OrgID, &group);
            AddDeviceItem(static_cast<QTreeWidgetItem*>(group.TreeItem), id);
        }
        DataCenter::ReleaseDevice(device);
    }
}

// Starts with an empty set, so the groups climbed in one call do not count against the next.
int CDeviceTreeWidget::AddGroupItem(OrgRecord* group) {
    QSet<int> climbed;
    return AddGroupItem(group, &climbed);
}

// Climbs by recursion and creates on the way back, so a parent item exists before its children.
// For a new group 7 under 3 under root 1, the calls go 7, 3, 1 and the items appear as 1, 3, 7.
// Returns 0 when the group has its item and -1 when the chain is broken.
int CDeviceTreeWidget::AddGroupItem(OrgRecord* group, QSet<int>* climbed) {
    if (group->TreeItem)
        return 0;
    // Groups that name each other as parent never reach the root: they are not shown.
    if (climbed->contains(group->ID))
        return -1;
    climbed->insert(group->ID);
    DataCenter* store = DataCenter::GetInstance();
    QTreeWidgetItem* parentItem = nullptr;
    // A group that is its own parent is the root: it skips the climb and becomes a top-level item.
    if (group->OrgID != group->ID) {
        OrgRecord parent;
        if (store->GetOrg(group->OrgID, &parent) != 0 || AddGroupItem(&parent, climbed) != 0)
            return -1;
        store->GetOrg(group->OrgID, &parent);
        parentItem = static_cast<QTreeWidgetItem*>(parent.TreeItem);
        if (!parentItem)
            return -1;
    }
    Tree_Item_Node* node = NewTreeItemNode(Tree_Item_Node::Group, group->ID);
    QTreeWidgetItem* item =
        NewItem(QString::fromUtf8(group->OrgName, int(strnlen(group->OrgName, sizeof group->OrgName))), node, 0, 0);
    node->item = item;
    if (parentItem)
        parentItem->addChild(item);
    else
        m_store->addTopLevelItem(item);
    m_liveItems.insert(item);
    // group is the caller's copy of the record, so the pointer has to be written back for later
    // look-ups to find it.
    group->TreeItem = item;
    store->ModifyOrg(*group);
    return 0;
}

void CDeviceTreeWidget::AddDeviceItem(QTreeWidgetItem* parent, int deviceId) {
    if (!parent)
        return;
    DataCenter* store = DataCenter::GetInstance();
    DEVICE_INFO* device = store->GetDevice(deviceId);
    if (!device)
        return;
    Tree_Item_Node* node = NewTreeItemNode(Tree_Item_Node::Device, deviceId);
    // Icon state 1 is offline. The row starts that way and without children until OnDevLoginMsg
    // finds the device online.
    QTreeWidgetItem* item = NewItem(DeviceText(device), node, IsIpCameraType(device) ? 3 : 1, 1);
    node->item = item;
    parent->addChild(item);
    m_liveItems.insert(item);
    // Slots that get only a device id find the row through this field, so it is set while the
    // record is still held.
    device->TreeItem = item;
    DataCenter::ReleaseDevice(device);
}

void CDeviceTreeWidget::RemoveTreeItem(QTreeWidgetItem* item, bool removeSelf) {
    // Takes child 0 each time because the rest move up after a removal; an index counting upwards
    // would skip every second child.
    for (int n = item->childCount(); n > 0; --n)
        RemoveTreeItem(item->child(0), true);
    if (!removeSelf)
        return;
    Tree_Item_Node* node = NodeOf(item);
    if (node && node->kind == Tree_Item_Node::Group) {
        DataCenter* store = DataCenter::GetInstance();
        OrgRecord group;
        if (store->GetOrg(node->id, &group) == 0) {
            // Clears the group's pointer in the store, so that the next device of this group gets
            // a new group item and not the one deleted below.
            group.TreeItem = nullptr;
            store->ModifyOrg(group);
        }
    }
    m_liveItems.remove(item);
    // Deleting the item also takes it out of its parent. The node goes last, since the item's data
    // points to it until then.
    delete item;
    delete node;
}

// Climbs while the branch just left is the group's only child and returns the highest such group,
// or null. The top-level group counts too, so removing the last device of the whole tree empties
// it completely.
QTreeWidgetItem* CDeviceTreeWidget::EmptiedAncestor(QTreeWidgetItem* item) const {
    QTreeWidgetItem* emptied = nullptr;
    for (QTreeWidgetItem* parent = item->parent(); parent; parent = parent->parent()) {
        const Tree_Item_Node* node = NodeOf(parent);
        if (!node || node->kind != Tree_Item_Node::Group || parent->childCount() != 1)
            break;
        emptied = parent;
    }
    return emptied;
}

QModelIndex CDeviceTreeWidget::ShownIndex(QTreeWidgetItem* item) const {
    // The view follows the store's marks: map the item's store index through the filter model.
    QModelIndex index;
    // Rows from the top down: the second child of the first top-level item gives 0, 1, and the
    // loop below steps to row 0 and then to row 1 under it.
    QList<int> rows;
    for (QTreeWidgetItem* at = item; at; at = at->parent())
        rows.prepend(at->parent() ? at->parent()->indexOfChild(at) : m_store->indexOfTopLevelItem(at));
    const QAbstractItemModel* model = m_store->model();
    for (int row : rows)
        index = model->index(row, 0, index);
    // Invalid when the filter hides the row, which the callers test for.
    return m_devTreeView->GetFilterModel()->mapFromSource(index);
}

// The hidden tree and the visible view each keep their own expansion state. The view's is set only
// when the filter lets the row through.
void CDeviceTreeWidget::Expand(QTreeWidgetItem* item) {
    item->setExpanded(true);
    const QModelIndex shown = ShownIndex(item);
    if (shown.isValid())
        m_devTreeView->expand(shown);
}

// Has to run before the child rows are removed, as it reads the fold state that belongs to them. A
// device without children, or one hidden by the filter, tells nothing about the operator's choice,
// so the remembered state stays as it was.
void CDeviceTreeWidget::RememberFolded(QTreeWidgetItem* item) {
    // What the operator folded stays folded when the channels come back with the next login.
    const Tree_Item_Node* node = NodeOf(item);
    if (!node || node->kind != Tree_Item_Node::Device || item->childCount() == 0)
        return;
    const QModelIndex shown = ShownIndex(item);
    if (!shown.isValid())
        return;
    if (m_devTreeView->isExpanded(shown))
        m_foldedDevices.remove(node->id);
    else
        m_foldedDevices.insert(node->id);
}

void CDeviceTreeWidget::slot_DestroyDevChannelItem(QTreeWidgetItem* item) {
    if (!IsLiveItem(item))
        return;
    RememberFolded(item);
    RemoveTreeItem(item, false);
}

void CDeviceTreeWidget::AddAlarmOutputItems(QTreeWidgetItem* device, int deviceId, int count) {
    for (int k = 0; k < count; ++k) {
        Tree_Item_Node* node = NewTreeItemNode(Tree_Item_Node::AlarmOutput, deviceId, k);
        // Child rows of a device are not entered in m_liveItems; they are reached through the
        // device's item. The node keeps the number from 0 while the text counts from 1.
        device->addChild(NewItem(Tr("Dev.Alarm output Channel") + QString::number(k + 1), node, 4, 1));
    }
}

// names needs kStoredChannelNames entries when haveNames is set. A stored name that is empty is
// shown empty; the default is not put in its place.
QString CDeviceTreeWidget::ChannelText(int /*deviceId*/, int channel, bool haveNames, const QString* names) const {
    // Only the first 32 channels have a stored name; the others always show the default.
    if (haveNames && channel < kStoredChannelNames)
        return names[channel];
    // Channel 32, the first one past the stored names, reads 33.
    return Tr("Playback.Channel") + QString::number(channel + 1);
}

namespace {

// The stored channel names of a device; false when it has none.
bool ReadChannelNames(int deviceId, QString* names) {
    RQ_CHANNELNAME_CFG block{};
    if (DataCenter::GetInstance()->GetDeviceChannelNames(deviceId, &block) < 0)
        return false;
    constexpr int count = int(sizeof block.entries / sizeof block.entries[0]);
    // Stops at the smaller of the two sizes, so neither the block nor the caller's array is
    // overrun.
    for (int i = 0; i < count && i < kStoredChannelNames; ++i) {
        const char* name = block.entries[i].name;
        names[i] = QString::fromUtf8(name, int(strnlen(name, sizeof block.entries[i].name)));
    }
    return true;
}

} // namespace

void CDeviceTreeWidget::slot_CreateDevChannelItem(QTreeWidgetItem* item, long deviceId, int channels, int alarmOutputs,
                                                  bool ipCamera) {
    // A device whose rows are still there keeps them, so a repeated login message adds no second
    // set.
    if (!IsLiveItem(item) || item->childCount() > 0)
        return;
    const int id = int(deviceId);
    // A queued signal may name an item freed meanwhile whose address a new item took.
    const Tree_Item_Node* owner = NodeOf(item);
    if (!owner || owner->kind != Tree_Item_Node::Device || owner->id != id)
        return;
    if (!ipCamera) {
        QString names[kStoredChannelNames];
        const bool haveNames = ReadChannelNames(id, names);
        for (int i = 0; i < channels; ++i) {
            Tree_Item_Node* node = NewTreeItemNode(Tree_Item_Node::Channel, id, i);
            item->addChild(NewItem(ChannelText(id, i, haveNames, names), node, 2, 1));
        }
    }
    AddAlarmOutputItems(item, id, alarmOutputs);
    // Expanded only now that the rows exist, and not when the operator had folded this device
    // before its last loss.
    if (!ipCamera && !m_foldedDevices.contains(id))
        Expand(item);
}

void CDeviceTreeWidget::RefreshTalkMark() {
    const int talking = RuntimeState::GetInstance()->m_nTalkingDevice.load();
    // The timer calls several times a second, and a tick without a change of talking device ends
    // here.
    if (talking == m_talkMarked)
        return;
    DataCenter* store = DataCenter::GetInstance();
    // Unmarks the old device and marks the new one in one pass. Going from 5 to 8, device 5 loses
    // the bold italic font and 8 gets it; 0 means no device, so going from 5 to 0 only unmarks 5.
    for (const int id : {m_talkMarked, talking}) {
        if (id == 0)
            continue;
        DEVICE_INFO* device = store->GetDevice(id);
        if (!device)
            continue;
        auto* item = static_cast<QTreeWidgetItem*>(device->TreeItem);
        DataCenter::ReleaseDevice(device);
        // The pointer was copied out before the release, and its row may be gone, so it is tested
        // before it is followed.
        if (!IsLiveItem(item))
            continue;
        const bool talks = id == talking;
        QFont font = item->font(0);
        font.setBold(talks);
        font.setItalic(talks);
        item->setFont(0, font);
        item->setToolTip(0, talks ? Tr("Dev.Talking") : QString());
        item->setData(0, kTalkingRole, talks);
    }
    m_talkMarked = talking;
}

// Without removeSelf the device row stays and loses its children, as when it goes offline. With
// removeSelf the row goes too, along with the groups above it that hold nothing else.
void CDeviceTreeWidget::slot_DeleteDevTreeItem(QTreeWidgetItem* item, bool removeSelf) {
    if (!IsLiveItem(item))
        return;
    if (!removeSelf) {
        RememberFolded(item);
        RemoveTreeItem(item, false);
        return;
    }
    QTreeWidgetItem* emptied = EmptiedAncestor(item);
    RemoveTreeItem(emptied ? emptied : item, true);
}

void CDeviceTreeWidget::slot_AddDevice(long deviceId) {
    DataCenter* store = DataCenter::GetInstance();
    DEVICE_INFO* device = store->GetDevice(int(deviceId));
    if (!device)
        return;
    const int groupId = device->OrgID;
    // The group id is copied out first, so the record is not held while the groups are created.
    DataCenter::ReleaseDevice(device);
    OrgRecord group;
    if (store->GetOrg(groupId, &group) != 0 || AddGroupItem(&group) != 0)
        return;
    store->GetOrg(groupId, &group);
    AddDeviceItem(static_cast<QTreeWidgetItem*>(group.TreeItem), int(deviceId));
}

void CDeviceTreeWidget::slot_SetDevImage(QTreeWidgetItem* item, int state, bool ipCamera) {
    if (IsLiveItem(item))
        SetTreeIcon(item, ipCamera ? 3 : 1, DeviceIconState(item, state));
}

void CDeviceTreeWidget::slot_SetDevNote(QTreeWidgetItem* item, const QString& note) {
    if (IsLiveItem(item))
        item->setToolTip(0, note);
}

// item is the device's row, and channel picks the child row below it. A channel icon change for a
// single camera goes to the device row itself.
void CDeviceTreeWidget::slot_SetChannelImage(QTreeWidgetItem* item, int channel, int state, bool ipCamera,
                                             bool alarmOutput) {
    if (!IsLiveItem(item))
        return;
    if (!alarmOutput && ipCamera) {
        // A single-channel device's channel icon is the device's own.
        SetTreeIcon(item, 3, DeviceIconState(item, state));
        return;
    }
    // Kind and number both have to match: a device may have a video channel 2 and an alarm output
    // 2 among its children.
    const int kind = alarmOutput ? Tree_Item_Node::AlarmOutput : Tree_Item_Node::Channel;
    for (int i = 0; i < item->childCount(); ++i) {
        QTreeWidgetItem* child = item->child(i);
        Tree_Item_Node* node = NodeOf(child);
        if (!node || node->kind != kind || node->channel != channel)
            continue;
        if (alarmOutput) {
            // Remembers the output's state for the next double click. State 0 sets the flag to 1,
            // and OnNMDblclkTree1 then passes false to SetAlarmOutput; another state sets it to 0,
            // and true is passed.
            node->channelFlag = state == 0 ? 1 : 0;
            SetTreeIcon(child, 4, state);
        } else {
            SetTreeIcon(child, 2, state);
        }
        return;
    }
}

// Renames the row and changes nothing else: its place in the tree and its children stay as they
// are.
void CDeviceTreeWidget::slot_UpdateDevice(long deviceId) {
    DEVICE_INFO* device = DataCenter::GetInstance()->GetDevice(int(deviceId));
    if (!device)
        return;
    auto* item = static_cast<QTreeWidgetItem*>(device->TreeItem);
    if (IsLiveItem(item)) {
        const QString text = DeviceText(device);
        if (item->text(0) != text)
            item->setText(0, text);
    }
    DataCenter::ReleaseDevice(device);
}

void CDeviceTreeWidget::slot_RefreshChannelName(long deviceId) {
    const int id = int(deviceId);
    // The editor is served before the row is looked up, so it gets the names even when the device
    // has no live row. The 0 passed along is the result code for success.
    if (m_channelNameEditor) {
        RQ_CHANNELNAME_CFG block{};
        DataCenter::GetInstance()->GetDeviceChannelNames(id, &block);
        m_channelNameEditor->onGetChannelName(deviceId, block, 0);
    }
    DEVICE_INFO* device = DataCenter::GetInstance()->GetDevice(id);
    if (!device)
        return;
    auto* item = static_cast<QTreeWidgetItem*>(device->TreeItem);
    DataCenter::ReleaseDevice(device);
    if (!IsLiveItem(item))
        return;
    QString names[kStoredChannelNames];
    const bool haveNames = ReadChannelNames(id, names);
    for (int i = 0; i < item->childCount(); ++i) {
        const Tree_Item_Node* node = NodeOf(item->child(i));
        // Alarm outputs sit among the same children and keep their text.
        if (node && node->kind == Tree_Item_Node::Channel)
            item->child(i)->setText(0, ChannelText(id, node->channel, haveNames, names));
    }
}

// Hands the editor the result code with an empty block; the names themselves reach it through
// slot_RefreshChannelName.
void CDeviceTreeWidget::slot_GetChannelNameRes(long deviceId, int result) {
    if (m_channelNameEditor)
        m_channelNameEditor->onGetChannelName(deviceId, RQ_CHANNELNAME_CFG{}, result);
    if (result != 0) {
        TipsDlg tip(this);
        tip.ShowTip(Tr("Config.tip.Get param error!"), Tr("System.Prompt"), true, 0);
    }
}

void CDeviceTreeWidget::EditChannelNames(int deviceId) {
    DEVICE_INFO* device = DataCenter::GetInstance()->GetDevice(deviceId);
    if (!device)
        return;
    // The count is copied out so that the record can be given back before the editor opens.
    const int channels = device->TotalChannel;
    DataCenter::ReleaseDevice(device);
    // Made on first use and kept for later calls. When Make gives nothing, the method ends without
    // opening a window.
    if (!m_channelNameEditor)
        m_channelNameEditor.reset(ChannelNameEditor::Make());
    if (!m_channelNameEditor)
        return;
    m_channelNameEditor->EditorWindow()->show();
    m_channelNameEditor->Exec(deviceId, channels);
}

// Nothing reports a set.
void CDeviceTreeWidget::slot_SetChannelResult(long /*deviceId*/, int /*result*/) {}

int CDeviceTreeWidget::OnDevLoginMsg(const CommandMessage& message) {
    if (message.code != 1)
        return 0;
    DataCenter* store = DataCenter::GetInstance();
    const int id = message.deviceId;
    const int status = store->GetDeviceStatus(id);
    DEVICE_INFO* device = store->GetDevice(id);
    if (!device)
        return 0;
    const bool ipCamera = IsIpCameraType(device);
    auto* item = static_cast<QTreeWidgetItem*>(device->TreeItem);
    // A device offline says why its last login failed until it logs in (a refused user name or
    // password above anything else).
    QString note;
    const int refusal = store->GetDeviceLoginRefusal(id);
    // A refusal counts even while the device is online; any other failure counts only while it is
    // not. An online device without a refusal gives 0, and the empty note then clears an earlier
    // tooltip.
    const int failure = refusal != 0 ? refusal : status != kStatusOnline ? store->GetDeviceLoginFailure(id) : 0;
    if (failure != 0) {
        note = Tr("Tip.The device %1 could not log in: %2")
                   .arg(QString::fromUtf8(device->DevName), GetLoginFailureText(failure));
    }
    emit OnSetDevNote(item, note);
    if (status != kStatusOnline) {
        emit OnSetDevImage(item, 1, ipCamera);
        // The false keeps the device row and removes only its children.
        emit OnDeleteDevTreeItem(item, false);
    } else {
        // Alarm outputs are asked for only with DevFac 3; other devices pass 0 and get no such
        // rows.
        emit OnCreateDevChannelItem(item, id, device->TotalChannel, device->DevFac == 3 ? device->AlarmOutChannel : 0,
                                    ipCamera);
        emit OnSetDevImage(item, 0, ipCamera);
    }
    DataCenter::ReleaseDevice(device);
    return 0;
}

namespace {

// What the handlers read of the active live pane.
struct ActivePane {
    int number = 0;
    bool exists = false;
    bool scheme = false; // video started by the monitor-scheme runner
    bool recording = false;
};

// Copies what is needed while the lock on the play windows is held. The lock ends with the return,
// so callers can open a question dialog without holding it. A pane without a record leaves exists
// and the other flags false.
ActivePane ReadActivePane() {
    RuntimeState* state = RuntimeState::GetInstance();
    ActivePane pane;
    pane.number = state->m_nActiveLiveWnd;
    auto lock = state->LockPlayWnds();
    if (const CPlayWndInfo* record = state->GetPreviewWndInfo(pane.number)) {
        pane.exists = true;
        pane.scheme = record->m_nLiveGridKind == kSchemeWindowKind;
        pane.recording = record->m_bRecording != 0;
    }
    return pane;
}

// Wraps round at the last pane: with 4 panes, 3 is followed by 0. A count of 0 or less means no
// wrapping.
int NextPane(int pane) {
    const int count = RuntimeState::GetInstance()->m_nLiveWndCount;
    return count > 0 && pane + 1 >= count ? 0 : pane + 1;
}

} // namespace

void CDeviceTreeWidget::OnLeftClickTreeItem(const QModelIndex& index, QMouseEvent* event) {
    const Tree_Item_Node* node = TreeNodeOf(index);
    if (!node || node->kind != Tree_Item_Node::Group || !event)
        return;
    // A press on the branch indicator is the view's own; one on the row's text toggles the group.
    const QRect rect = m_devTreeView->visualRect(index);
    if (rect.left() > event->pos().x())
        return;
    m_devTreeView->setExpanded(index, !m_devTreeView->isExpanded(index));
}

void CDeviceTreeWidget::OnNMDblclkTree1(const QModelIndex& index) {
    if (!index.isValid() || m_devTreeView->currentIndex() != index)
        return;
    const Tree_Item_Node* node = TreeNodeOf(index);
    if (!node)
        return;
    const ActivePane pane = ReadActivePane();
    // Both have to hold: a scheme is running and it was the one that filled the active pane.
    const bool polling = RuntimeState::GetInstance()->m_nMonitorProjectRunning != 0 && pane.scheme;
    DataCenter* store = DataCenter::GetInstance();
    switch (node->kind) {
    case Tree_Item_Node::Device:
    case Tree_Item_Node::Channel: {
        DEVICE_INFO* device = store->GetDevice(node->id);
        if (!device)
            return;
        const bool ipCamera = IsIpCameraType(device);
        const int connection = device->bIp;
        DataCenter::ReleaseDevice(device);
        // The row of a device with channels plays nothing itself. Only a single camera's row goes
        // on to the video part, as channel 0.
        if (node->kind == Tree_Item_Node::Device && !ipCamera) {
            // Not online: the operator's double click asks for its login now and hears why it failed.
            if (store->GetDeviceStatus(node->id) != kStatusOnline)
                LiveViewHandle::GetInstance()->LoginDevice(node->id, true);
            return;
        }
        const int channel = node->kind == Tree_Item_Node::Channel ? node->channel : 0;
        const QByteArray key = DataCenter::ChannelKey(node->id, channel);
        const bool channelRecording = store->IsChannelRecording(key) != 0;
        ChannelPlayState play;
        const bool known = store->GetChannelPlayState(key, &play);
        // A double click on a channel that is already open closes it, after a question if it is
        // being recorded.
        if (known && play.opened == 1) {
            if (!channelRecording || Ask(this, kRecordingQuestion))
                LiveViewHandle::GetInstance()->CloseCameraVideo(node->id, channel);
            return;
        }
        if (!pane.exists)
            return;
        // Up to two questions follow, and Cancel on either returns before any video has been
        // touched.
        if (polling && !Ask(this, kPollingQuestion))
            return;
        if ((channelRecording || pane.recording) && !Ask(this, kRecordingQuestion))
            return;
        // The types match the menu: 1 is what "Dev.Main Stream" opens and 2 what "Dev.Extern
        // Stream" opens. A connection value of 3 or more takes the second.
        const int streamType = connection >= 3 ? 2 : 1;
        LiveViewHandle::GetInstance()->OpenVideo(node->id, channel, streamType, pane.number, kOperatorWindowKind);
        // Moves the active pane on, so a series of double clicks fills one pane after the other.
        MainWindowHost::Get()->SetActiveWnd(NextPane(pane.number));
        return;
    }
    case Tree_Item_Node::AlarmOutput:
        CConfigureHandle::GetInstance()->SetAlarmOutput(node->id, node->channel, 1, node->channelFlag == 0);
        return;
    default:
        return;
    }
}

// Collects the entries from the row's kind, the device's status, type and DevFac, and the user's
// right to change devices. The number given with each entry is what RunAction receives.
void CDeviceTreeWidget::OnClickTreeItem(const QModelIndex& index) {
    const Tree_Item_Node* node = TreeNodeOf(index);
    if (!node)
        return;
    DataCenter* store = DataCenter::GetInstance();
    DEVICE_INFO* device = store->GetDevice(node->id);
    if (!device)
        return;
    QList<QPair<int, QString>> entries;
    auto add = [&entries](int id, const char* key) { entries.append(qMakePair(id, Tr(key))); };
    const bool ipCamera = IsIpCameraType(device);
    const int fac = device->DevFac;
    const bool manager = MayChangeDevice();
    if (node->kind == Tree_Item_Node::Channel) {
        add(305, "Dev.Main Stream");
        add(306, "Dev.Extern Stream");
    } else if (node->kind == Tree_Item_Node::Device) {
        const int status = store->GetDeviceStatus(node->id);
        // At status 0 only a single camera offers anything, namely its two streams, and not with
        // DevFac 12.
        if (status == 0) {
            if (ipCamera && fac != 12) {
                add(305, "Dev.Main Stream");
                add(306, "Dev.Extern Stream");
            }
        } else if (status == kStatusOnline && fac == 1) {
            if (ipCamera && manager)
                add(301, "Dev.Sync time");
        } else if (status == kStatusOnline) {
            if (fac == 0 && device->DevType != 3 && manager) {
                add(300, "Dev.RemoteConfig");
                add(301, "Dev.Sync time");
            }
            if (fac == 10 && manager)
                add(301, "Dev.Sync time");
            // One entry serves both ways: its text tells whether this device is the one talking
            // now, and RunAction decides by the same comparison.
            if (device->DeviceValue > 0)
                add(302, RuntimeState::GetInstance()->m_nTalkingDevice == node->id ? "Dev.StopTalk" : "Dev.StartTalk");
            if (fac != 6 && fac != 7 && !ipCamera)
                add(303, "Dev.Refresh ChanName");
            if (!ipCamera) {
                if (fac != 12) {
                    // With bIp 3 the main streams cannot be opened all at once; the entry for the
                    // second stream stays.
                    if (device->bIp != 3)
                        add(307, "Dev.Open All MainStream");
                    add(308, "Dev.Open All SubStream");
                }
                add(309, "Dev.Close All Channel");
            } else if (fac != 12) {
                add(305, "Dev.Main Stream");
                add(306, "Dev.Extern Stream");
            }
        }
    }
    // Given back before the menu opens, since exec blocks until the operator has chosen.
    DataCenter::ReleaseDevice(device);
    // Group and alarm output rows add no entries, so no menu opens for them.
    if (entries.isEmpty())
        return;
    QMenu menu(this);
    for (const auto& entry : entries)
        menu.addAction(entry.second)->setData(entry.first);
    connect(&menu, &QMenu::triggered, this, &CDeviceTreeWidget::Onmenutriggered);
    menu.exec(QCursor::pos());
}

void CDeviceTreeWidget::Onmenutriggered(QAction* action) {
    if (!action)
        return;
    // The row is the view's current one at the time of the choice, not one remembered by the menu.
    RunAction(action->data().toInt(), m_devTreeView->currentIndex());
}

// Works in three stages: the stream entries, which serve channel rows and device rows; then the
// entries that need a device row but not its record; and last those that run with the record held.
void CDeviceTreeWidget::RunAction(int id, const QModelIndex& index) {
    const Tree_Item_Node* node = TreeNodeOf(index);
    if (!node)
        return;
    const ActivePane pane = ReadActivePane();
    DataCenter* store = DataCenter::GetInstance();
    LiveViewHandle* live = LiveViewHandle::GetInstance();
    const bool deviceRow = node->kind == Tree_Item_Node::Device;
    if (id == 305 || id == 306) {
        if (!deviceRow && node->kind != Tree_Item_Node::Channel)
            return;
        const int streamType = id == 305 ? 1 : 2;
        const int channel = deviceRow ? 0 : node->channel;
        const QByteArray key = DataCenter::ChannelKey(node->id, channel);
        const bool channelRecording = store->IsChannelRecording(key) != 0;
        ChannelPlayState play;
        const bool open = store->GetChannelPlayState(key, &play) && play.opened == 1;
        // Choosing the stream that is already open closes it. Choosing the other one goes on
        // below, where the channel is closed and opened again with the new type.
        if (open && play.streamType == streamType) {
            if (!channelRecording || Ask(this, kRecordingQuestion))
                live->CloseCameraVideo(node->id, channel);
            return;
        }
        if (!open && !pane.exists)
            return;
        if (pane.scheme && !Ask(this, kPollingQuestion))
            return;
        // A recording in the active pane would be lost in both cases. The channel's own recording
        // matters only when the channel is open, because it is then closed first.
        if ((open ? (channelRecording || pane.recording) : pane.recording) && !Ask(this, kRecordingQuestion))
            return;
        if (open)
            live->CloseCameraVideo(node->id, channel);
        if (pane.exists)
            live->OpenVideo(node->id, channel, streamType, pane.number, kOperatorWindowKind);
        return;
    }
    if (!deviceRow)
        return;
    // The menu leaves these entries out for such a user, but the right is tested again at the
    // moment of the action, and a refusal is written to the audit log.
    if ((id == 300 || id == 301) && !MayChangeDevice()) {
        qCInfo(AuditLog).noquote() << (id == 300 ? "remote configuration" : "time sync") << "of device" << node->id
                                   << "refused:" << store->GetCurrentUserName() << "may not change devices";
        return;
    }
    if (id == 301) {
        // The braces zero the fields that are not set below.
        CommandMessage message{};
        message.code = 276;
        message.kind = 2;
        message.deviceId = node->id;
        MainWindowHost::Get()->Post(&message);
        return;
    }
    if (id == 303) {
        // Only asks for the names; the result comes back through the signals connected in the
        // constructor.
        CConfigureHandle::GetInstance()->GetChannelNames(node->id);
        return;
    }
    if (id == 304) {
        EditChannelNames(node->id);
        return;
    }
    // The record stays held through the whole switch, so a case has to leave with break: a return
    // would skip the release at the end.
    DEVICE_INFO* device = store->GetDevice(node->id);
    if (!device)
        return;
    const int channels = device->TotalChannel;
    switch (id) {
    case 300:
        setCursor(Qt::WaitCursor);
        MainWindowHost::Get()->ShowRemoteConfigure(node->id);
        setCursor(Qt::ArrowCursor);
        break;
    case 302: {
        const int talking = RuntimeState::GetInstance()->m_nTalkingDevice;
        // One device talks at a time. Choosing the talking device ends its talk; choosing another
        // ends the running talk first, where 0 means there is none.
        if (talking == node->id) {
            live->StopTalk(node->id);
        } else {
            StopSoundAllPlaySdks();
            if (talking != 0)
                live->StopTalk(talking);
            live->StartTalk(node->id, 2);
        }
        break;
    }
    case 307:
    case 308: {
        const int streamType = id == 307 ? 1 : 2;
        // Fills the panes from the active one round to it again. With 4 panes, pane 2 active and 6
        // channels, channels 0 to 3 go to panes 2, 3, 0 and 1, and the loop ends before channels 4
        // and 5.
        int at = pane.number;
        for (int i = 0; i < channels; ++i) {
            // Closed first, so a channel already open elsewhere moves to its new pane with the
            // chosen stream type.
            live->CloseCameraVideo(node->id, i);
            live->OpenVideo(node->id, i, streamType, at, kOperatorWindowKind);
            at = NextPane(at);
            if (at == pane.number)
                break;
        }
        // The pane after the last one filled becomes active. After a full round that is the pane
        // the loop started from.
        MainWindowHost::Get()->SetActiveWnd(at);
        break;
    }
    case 309:
        // Goes through all channel numbers of the device without asking which of them are open.
        for (int i = 0; i < channels; ++i)
            live->CloseCameraVideo(node->id, i);
        break;
    default:
        break;
    }
    DataCenter::ReleaseDevice(device);
}
