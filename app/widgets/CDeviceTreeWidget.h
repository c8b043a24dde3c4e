#pragma once

#include <QModelIndex>
#include <QSet>
#include <QWidget>

#include <memory>

class ChannelNameEditor;
class CMyFilterTreeView;
class QAction;
class QMouseEvent;
class QMyTreeWidget;
class QTimer;
class QTreeWidgetItem;
class QVBoxLayout;
struct CommandMessage;
struct OrgRecord;

// The live page's device tree: the user's groups and devices with their online state, and the
// channels and alarm outputs of the devices that are logged in. The items live in a hidden tree
// widget whose model a filter tree view shows. Device and group records keep their item in their
// tree-item slot so that other parts of the program can address it.
class CDeviceTreeWidget : public QWidget {
    Q_OBJECT
public:
    // Item data role of a device item: true while the program talks with the device.
    static constexpr int kTalkingRole = Qt::UserRole + 20;

    explicit CDeviceTreeWidget(QWidget* parent = nullptr);
    ~CDeviceTreeWidget() override;

    // Device-status events (code 1) from the poll thread; every other code is ignored. 0.
    int OnDevLoginMsg(const CommandMessage& message);

    CMyFilterTreeView* View() const { return m_devTreeView; }
    QMyTreeWidget* Store() const { return m_store; }
    // The channel-name editor, once the first rename has made it.
    ChannelNameEditor* NameEditor() const { return m_channelNameEditor.get(); }

signals:
    void OnCreateDevChannelItem(QTreeWidgetItem* item, long deviceId, int channels, int alarmOutputs, bool ipCamera);
    void OnSetDevImage(QTreeWidgetItem* item, int state, bool ipCamera);
    // The device's note: why it is not logged in when it waits for the operator (empty: none).
    void OnSetDevNote(QTreeWidgetItem* item, const QString& note);
    void OnDeleteDevTreeItem(QTreeWidgetItem* item, bool removeSelf);

public slots:
    void OnNMDblclkTree1(const QModelIndex& index);
    void OnClickTreeItem(const QModelIndex& index);
    void OnLeftClickTreeItem(const QModelIndex& index, QMouseEvent* event);
    void Onmenutriggered(QAction* action);
    void slot_DestroyDevChannelItem(QTreeWidgetItem* item);
    void slot_CreateDevChannelItem(QTreeWidgetItem* item, long deviceId, int channels, int alarmOutputs, bool ipCamera);
    void slot_DeleteDevTreeItem(QTreeWidgetItem* item, bool removeSelf);
    void slot_AddDevice(long deviceId);
    void slot_SetDevImage(QTreeWidgetItem* item, int state, bool ipCamera);
    void slot_SetDevNote(QTreeWidgetItem* item, const QString& note);
    void slot_SetChannelImage(QTreeWidgetItem* item, int channel, int state, bool ipCamera, bool alarmOutput);
    void slot_UpdateDevice(long deviceId);
    void slot_RefreshChannelName(long deviceId);
    void slot_GetChannelNameRes(long deviceId, int result);
    void slot_SetChannelResult(long deviceId, int result);

private:
    void BuildForm();
    void BuildTree();
    // 0 when the group's item exists or was made (with its ancestors), -1 when it cannot be placed.
    int AddGroupItem(OrgRecord* group);
    int AddGroupItem(OrgRecord* group, QSet<int>* climbed);
    void AddDeviceItem(QTreeWidgetItem* parent, int deviceId);
    void RemoveTreeItem(QTreeWidgetItem* item, bool removeSelf);
    QTreeWidgetItem* EmptiedAncestor(QTreeWidgetItem* item) const;
    void AddAlarmOutputItems(QTreeWidgetItem* device, int deviceId, int count);
    QString ChannelText(int deviceId, int channel, bool haveNames, const QString* names) const;
    void Expand(QTreeWidgetItem* item);
    // The item's index in the view (through the filter model); invalid when the filter hides it.
    QModelIndex ShownIndex(QTreeWidgetItem* item) const;
    // Before a device's channels go: notes whether the operator had them folded in the view.
    void RememberFolded(QTreeWidgetItem* item);
    // Marks the device that talks (RuntimeState's talking device) and unmarks the one that stopped.
    void RefreshTalkMark();
    void RunAction(int id, const QModelIndex& index);
    // Shows the channel-name editor (made on first use) and reads the device's names into it.
    void EditChannelNames(int deviceId);
    // An item pointer that arrives by a signal is used only while it is still a group or device
    // item of this tree: a queued signal may outlive the item it names.
    bool IsLiveItem(QTreeWidgetItem* item) const { return item && m_liveItems.contains(item); }

    QVBoxLayout* m_verticalLayout;
    CMyFilterTreeView* m_devTreeView;
    QMyTreeWidget* m_store;
    QSet<QTreeWidgetItem*> m_liveItems;
    std::unique_ptr<ChannelNameEditor> m_channelNameEditor;
    // Devices whose channels the operator had folded away when the device went offline: their new
    // channels stay folded when the device logs in again.
    QSet<int> m_foldedDevices;
    int m_talkMarked = 0; // the device marked as talking, 0 for none
    QTimer* m_talkMarkTimer = nullptr;
};
