// The device and group operations of the management pages and the display slots of the live page:
// each change goes to the data store, tells the command bus what to log in or out, and is
// announced to every page that shows devices or groups.
#include "CMainWidget.h"

#include "CDisplayWidget.h"
#include "CRTMonitorOption.h"
#include "DataCenter.h"
#include "DecodeChannelManager.h"
#include "DeviceRef.h"
#include "EMapDocument.h"
#include "LiveViewHandle.h"
#include "RuntimeState.h"

namespace {
// A device that lost its connection and waits for the next login.
constexpr int kStatusReconnecting = 3;
// Removal kind of the playback page's device list for a deleted device or group.
constexpr int kPlaybackRemoveDeleted = 3;
} // namespace

int CMainWidget::AddDevice(DEVICE_INFO device) {
    const int id = DataCenter::GetInstance()->AddDevice(&device);
    if (id <= 0)
        return -1;
    emit sig_AddDevice(id);
    InsertDeviceToPlaybackDlg(id, 1);
    LiveViewHandle::GetInstance()->AddReconnectDevice(id);
    // Its first login is asked for at once, so that a refusal is told while the operator is there.
    LiveViewHandle::GetInstance()->LoginAddedDevice(id);
    return 0;
}

int CMainWidget::UpdateDevice(DEVICE_INFO device) {
    DataCenter* store = DataCenter::GetInstance();
    DeviceRef stored(store->GetDevice(device.ID));
    if (!stored)
        return -1;
    const int changed = DataCenter::CompareDevices(*stored, device);
    const int result = store->ModifyDevice(device.ID, &device);
    if (result != 0)
        return result;
    emit sig_UpdateDevice(device.ID);
    // Only an accepted change drops the device's video to reconnect with the new settings; a new
    // maker logs the old login out through the old adapter. A device not logged in is tried with the
    // new settings at once (one refused for its password waits for nothing else; a login under way
    // with the old settings is called off), and the operator hears why when it still fails. The
    // login handle is read from the edited record: a login stored since the copy above is kept by
    // the edit and must be redone too.
    int loginHandle = 0;
    {
        DeviceRef edited(store->GetDevice(device.ID));
        loginHandle = edited ? edited->LoginHandle : 0;
    }
    if (loginHandle != 0 && changed != 0)
        LiveViewHandle::GetInstance()->MarkDeviceReconnecting(device.ID);
    else if (loginHandle == 0 && changed != 0)
        LiveViewHandle::GetInstance()->LoginDevice(device.ID, true);
    return result;
}

void CMainWidget::DeleteDevice(DEVICE_INFO device) {
    DataCenter* store = DataCenter::GetInstance();
    const int id = device.ID;
    // The login comes from the stored record: the caller's copy may predate the device's login.
    int loginHandle = device.LoginHandle;
    int maker = device.DevFac;
    {
        DeviceRef stored(store->GetDevice(id));
        if (stored) {
            loginHandle = stored->LoginHandle;
            maker = stored->LoginMaker(); // an edit may have changed the maker since the login
        }
    }
    const int status = store->GetDeviceStatus(id);
    store->DeleteDevice(id);
    ForgetDeletedDevice(id);
    LiveViewHandle* live = LiveViewHandle::GetInstance();
    if (loginHandle != 0 || status == kStatusReconnecting)
        live->LogoutDevice(id, loginHandle, maker);
    live->RemoveReconnectDevice(id);
    emit sig_DelDevTreeItem(static_cast<QTreeWidgetItem*>(device.TreeItem), true);
    emit sig_DelDevice(id, device.OrgID);
    DelGroupDevFromPlaybackDlg(id, device.OrgID, kPlaybackRemoveDeleted);
}

void CMainWidget::ForgetDeletedDevice(int id) {
    ForgetDeletedDevices({id});
}

void CMainWidget::ForgetDeletedDevices(const QList<int>& ids) {
    DataCenter* store = DataCenter::GetInstance();
    bool planChanged = false;
    const QStringList others = store->OtherUserFolders();
    for (int id : ids) {
        planChanged = store->ForgetDeletedDevice(id) || planChanged;
        EMapDocument::RemoveDeviceFromFolder(store->UserFolder(), id);
        for (const QString& folder : others)
            EMapDocument::RemoveDeviceFromFolder(folder, id);
    }
    // The backup program records from backup.xml: it reads the plan again.
    if (planChanged && RuntimeState::GetInstance()->m_nBackupState != 0)
        BackupController()->SendRestartCommand();
}

int CMainWidget::AddGroup(OrgRecord* group) {
    DataCenter* store = DataCenter::GetInstance();
    if (store->OrgNameExists(QString::fromUtf8(group->OrgName)))
        return -1;
    const int id = store->AddOrg(group);
    if (id <= 0)
        return -1;
    emit sig_AddGroupOrg(id);
    return 0;
}

void CMainWidget::EditGroup(long groupId) {
    emit sig_EditGroupOrg(groupId);
}

int CMainWidget::DeleteGroup(OrgRecord group) {
    DataCenter* store = DataCenter::GetInstance();
    QList<OrgDeviceState> states;
    const bool collected = store->GetOrgDeviceStates(group.ID, &states) == 0;
    store->DeleteOrg(group.ID, true);
    // The devices went with their group: no plan, linkage, layout or map keeps them, as for a device
    // deleted on its own.
    QList<int> gone;
    for (const OrgDeviceState& entry : qAsConst(states))
        if (!DeviceRef(store->GetDevice(entry.deviceId)))
            gone << entry.deviceId;
    ForgetDeletedDevices(gone);
    if (collected) {
        LiveViewHandle* live = LiveViewHandle::GetInstance();
        for (const OrgDeviceState& entry : qAsConst(states)) {
            if (entry.loginHandle > 0 || entry.status == kStatusReconnecting)
                live->LogoutDevice(entry.deviceId, entry.loginHandle, entry.devFac);
            emit sig_delGroupDevFromPlaybackDlg(entry.deviceId, entry.orgId, kPlaybackRemoveDeleted);
        }
    }
    // The store empties the root group but keeps it: its tree item stays, only what lay below goes.
    const bool root = group.OrgID == group.ID;
    if (group.TreeItem)
        emit sig_DelDevTreeItem(static_cast<QTreeWidgetItem*>(group.TreeItem), !root);
    emit sig_DelGroupOrg(group.ID);
    return 0;
}

// ---- display slots ----

void CMainWidget::slot_onActiveWnd(int pane) {
    RuntimeState* state = RuntimeState::GetInstance();
    const int previous = state->m_nActiveLiveWnd.exchange(pane);
    CPlayWndInfo* record = state->GetPreviewWndInfo(pane);
    bool live = false, listening = false;
    if (record) {
        auto lock = state->LockPlayWnds();
        live = record->m_nMode == 1;
        listening = record->m_bListening != 0;
    }
    const bool talking = state->m_nTalkingDevice != 0;
    if (live) {
        if (m_displayWidget)
            m_displayWidget->refreshWndStatus(record);
        if (!talking && pane != previous) {
            if (listening) {
                LiveViewHandle::GetInstance()->StartListen(record);
                LiveViewHandle::GetInstance()->GetVolume(record);
            } else {
                StopSoundAllPlaySdks();
            }
        }
    } else {
        if (m_displayWidget)
            m_displayWidget->refreshWndStatus(nullptr);
        if (!talking)
            StopSoundAllPlaySdks();
    }
    if (m_monitorOption)
        m_monitorOption->SetActiveWnd(pane);
}

void CMainWidget::slot_changeWndNum(int count) {
    if (m_displayWidget)
        m_displayWidget->setPageNum(count);
}

void CMainWidget::slot_setDecVoice(int pane, int volume) {
    RuntimeState* state = RuntimeState::GetInstance();
    CPlayWndInfo* record = state->GetPreviewWndInfo(pane);
    if (!record)
        return;
    bool listening = false;
    {
        auto lock = state->LockPlayWnds();
        listening = record->m_nMode == 1 && record->m_bListening;
    }
    if (listening)
        LiveViewHandle::GetInstance()->SetVolume(record, volume);
}
