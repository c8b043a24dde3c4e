/*
 * Turns calls into work for the GUI thread: a relay captures its arguments by value, Hand posts
 * the lambda through m_handOver, and there the lambda emits a signal of the window or does the job
 * itself. ConnectRecorders listens to many of these signals and leaves an entry through Keep,
 * while lambdas that call Keep themselves have no recorder. Several methods post nothing and act
 * directly in the caller's thread, such as ShowAlarmLink and MonitorOptionNotify. The two notice
 * methods allocate their record before posting, so its number is already fixed. RunMonitorScheme
 * and StopMonitorScheme drive one runner and set m_nMonitorProjectRunning, which SavePreview
 * reads.
 */
#include "CMainWidget.h"

#include "CAlarmVideoDlg.h"
#include "CConfigureHandle.h"
#include "CDisplayWidget.h"
#include "CEMapDlg.h"
#include "CInitLanguage.h"
#include "CPlayBackDlg.h"
#include "CProcessMonitorProject.h"
#include "CProjectCommandHandler.h"
#include "CRTMonitorOption.h"
#include "CVideoPane.h"
#include "RuntimeState.h"
#include "ThreadHandOver.h"
#include "TipsDlg.h"

#include <QTreeWidgetItem>

#include <algorithm>

// The relays of the facades and the notice records: each relay hands its signal to the GUI thread
// without waiting; the receivers were connected by the constructor.

namespace {
// The notice type of an operation-log entry.

QList<qint64> Args(std::initializer_list<qint64> values) {
    // Taking qint64 lets int, long and bool values share one list without narrowing; a bool true
    // is kept as 1.
    return QList<qint64>(values);
}

// The cast checks nothing: the pointer must have been a QTreeWidgetItem* before it was passed on
// as void*.
QTreeWidgetItem* TreeItem(void* item) {
    return static_cast<QTreeWidgetItem*>(item);
}
} // namespace

// Each connect adds one more connection, so a second call would make every entry appear twice. The
// signals are emitted on the GUI thread, where this window lives, so a recorder runs inside the
// emit itself.
void CMainWidget::ConnectRecorders() {
    // The relays carried out on the GUI thread, by relay name, for a watcher that follows a call from
    // the bus to the window.
    connect(this, &CMainWidget::sig_resetWnd, this, [this](int pane) {
        // Two signals share the name ResetWnd, and the second number tells them apart as the kind
        // argument does: 0 for this one, 1 for the alarm window below. ResetWnd(3, 1) is therefore
        // kept with 3 and 1.
        Keep({QStringLiteral("ResetWnd"), Args({pane, 0}), {}});
    });
    connect(this, &CMainWidget::sig_resetAlarmWnd, this, [this](int pane) {
        Keep({QStringLiteral("ResetWnd"), Args({pane, 1}), {}});
    });
    connect(this, &CMainWidget::sig_SetWndTitle, this, [this](int pane, int kind, QString text) {
        Keep({QStringLiteral("SetWndTitle"), Args({pane, kind}), text});
    });
    connect(this, &CMainWidget::sig_SetWndMessage, this, [this](int pane, int kind, QString text) {
        Keep({QStringLiteral("SetWndMessage"), Args({pane, kind}), text});
    });
    connect(this, &CMainWidget::sig_SetWndNote, this, [this](int pane, int kind, QString text) {
        Keep({QStringLiteral("SetWndNote"), Args({pane, kind}), text});
    });
    connect(this, &CMainWidget::sig_SetWndPictureGone, this, [this](int pane, int kind, QString text) {
        Keep({QStringLiteral("SetWndPictureGone"), Args({pane, kind}), text});
    });
    connect(this, &CMainWidget::sig_SetWndBtnState, this, [this](int pane, Btn_type_EX button, int state) {
        Keep({QStringLiteral("SetWndBtnState"), Args({pane, button, state}), {}});
    });
    // The entry holds the pane that was emitted, so when SetActiveWnd has replaced a number beyond
    // the grid, it shows 0 and not the number asked for.
    connect(this, &CMainWidget::sig_setActiceWnd, this, [this](int pane) {
        Keep({QStringLiteral("SetActiveWnd"), Args({pane}), {}});
    });
    // The signal carries a bool that the entry leaves out; Qt accepts a receiver with fewer
    // arguments than the signal.
    connect(this, &CMainWidget::sig_showAlarmVideoDlg, this, [this] {
        Keep({QStringLiteral("ShowAlarmVideoDlg"), {}, {}});
    });
    connect(this, &CMainWidget::sig_freshRtMonitor, this, [this](int pane) {
        Keep({QStringLiteral("FreshRtMonitor"), Args({pane}), {}});
    });
    connect(this, &CMainWidget::sig_startReconnectTimer, this, [this] {
        Keep({QStringLiteral("StartReconnectTimer"), {}, {}});
    });
    connect(this, &CMainWidget::sig_ShowEmap, this, [this] { Keep({QStringLiteral("ShowEmapRequest"), {}, {}}); });
    connect(this, &CMainWidget::sig_insertDeviceToPlaybackDlg, this, [this](long deviceId, int flag) {
        Keep({QStringLiteral("InsertDeviceToPlaybackDlg"), Args({deviceId, flag}), {}});
    });
    connect(this, &CMainWidget::sig_delGroupDevFromPlaybackDlg, this, [this](long deviceId, long groupId, int kind) {
        Keep({QStringLiteral("DelGroupDevFromPlaybackDlg"), Args({deviceId, groupId, kind}), {}});
    });
    connect(this, &CMainWidget::sig_UpdateDevice, this, [this](long deviceId) {
        Keep({QStringLiteral("NotifyDeviceUpdated"), Args({deviceId}), {}});
    });
    connect(this, &CMainWidget::sig_CreateDevChannelItem, this,
            [this](QTreeWidgetItem* item, long deviceId, int channels, int outputs, bool single) {
                // The item is kept as the number of its address, enough to tell items apart. It
                // does not keep the item alive, so a watcher must not turn it back into a pointer.
                Keep({QStringLiteral("CreateDevChannelItem"),
                      Args({qint64(intptr_t(item)), deviceId, channels, outputs, single}),
                      {}});
            });
    connect(this, &CMainWidget::sig_SetDevImage, this, [this](QTreeWidgetItem* item, int state, bool single) {
        Keep({QStringLiteral("SetDevImage"), Args({qint64(intptr_t(item)), state, single}), {}});
    });
    connect(
        this, &CMainWidget::sig_SetChannelImage, this,
        [this](QTreeWidgetItem* item, int index, int state, bool single, bool output) {
            Keep({QStringLiteral("SetChannelImage"), Args({qint64(intptr_t(item)), index, state, single, output}), {}});
        });
}

// The work runs after the caller has gone on, so it has to own what it uses. The relays capture
// with [=], which copies even a QString that came in by reference; a captured reference to a
// caller's local would dangle.
void CMainWidget::Hand(std::function<void()> work) {
    m_handOver->Post(std::move(work));
}

// Null as long as there is no display widget, so callers test the result before using it.
CVideoPane* CMainWidget::LiveGrid() const {
    return m_displayWidget ? m_displayWidget->Grid() : nullptr;
}

CVideoPane* CMainWidget::PlaybackGrid() const {
    return m_playbackDlg ? m_playbackDlg->Grid() : nullptr;
}

// Kind 0 goes to the live window and 1 to the alarm window; another kind, or a window that does
// not exist, posts nothing. The test is made at the time of the call, not when the work runs.
void CMainWidget::ResetWnd(int pane, int kind) {
    if (kind == 0 && m_displayWidget)
        Hand([=] { emit sig_resetWnd(pane); });
    else if (kind == 1 && m_alarmVideoDlg)
        Hand([=] { emit sig_resetAlarmWnd(pane); });
}

void CMainWidget::SetWndTitle(int pane, int kind, const QString& text) {
    Hand([=] { emit sig_SetWndTitle(pane, kind, text); });
}

void CMainWidget::SetWndMessage(int pane, int kind, const QString& text) {
    Hand([=] { emit sig_SetWndMessage(pane, kind, text); });
}

void CMainWidget::SetWndNote(int pane, int kind, const QString& text) {
    Hand([=] { emit sig_SetWndNote(pane, kind, text); });
}

void CMainWidget::SetWndPictureGone(int pane, int kind, const QString& text) {
    Hand([=] { emit sig_SetWndPictureGone(pane, kind, text); });
}

// There is no signal for this relay: the posted work makes its own entry and then calls the grid
// directly. The entry is made even when no grid is found.
void CMainWidget::SetWndMessageUntilPicture(int pane, int kind, const QString& text) {
    Hand([=] {
        Keep({QStringLiteral("SetWndMessageUntilPicture"), Args({pane, kind}), text});
        // Kind 0 picks the live grid, any other kind the alarm dialog's. The lookup is done when
        // the work runs, so it sees the dialogs as they are then.
        CVideoPane* grid = kind == 0 ? LiveGrid() : m_alarmVideoDlg ? m_alarmVideoDlg->Grid() : nullptr;
        if (grid)
            grid->SetMessageUntilPicture(pane, text);
    });
}

// The number is cast to Btn_type_EX without a check, so callers must pass a value of that enum.
void CMainWidget::SetWndBtnState(int pane, int button, int state) {
    Hand([=] { emit sig_SetWndBtnState(pane, Btn_type_EX(button), state); });
}

// Only the pointer is posted: the record has to exist until the GUI thread has handled the signal.
// ConnectRecorders keeps no entry for this one.
void CMainWidget::RefreshWndBtnStatus(CPlayWndInfo* record) {
    Hand([=] { emit sig_RefreshWndBtnStatus(record); });
}

void CMainWidget::FreshRtMonitor(int pane) {
    Hand([=] { emit sig_freshRtMonitor(pane); });
}

void CMainWidget::SetActiveWnd(int pane) {
    if (!m_displayWidget)
        return;
    // A pane beyond the grid falls back to the first: with 4 live panes, 4 becomes 0 and 3 stays
    // 3. The count is the one at the time of the call.
    if (pane >= RuntimeState::GetInstance()->m_nLiveWndCount)
        pane = 0;
    Hand([=] { emit sig_setActiceWnd(pane); });
}

void CMainWidget::SetLiveFunctionParam(int pane, int mode) {
    // The grid queues a call from another thread to the GUI thread without waiting.
    if (CVideoPane* grid = LiveGrid())
        grid->SetFunctionParam(pane, mode);
}

void CMainWidget::StartReconnectTimer() {
    Hand([=] { emit sig_startReconnectTimer(); });
}

void CMainWidget::ShowAlarmVideoDlg() {
    Hand([=] { emit sig_showAlarmVideoDlg(true); });
}

// Goes straight to the dialog in the caller's thread, without Hand, and needs the alarm dialog to
// have been created.
void CMainWidget::ShowAlarmLink(PendingLinkage linkage) {
    m_alarmVideoDlg->ShowAlarmLink(linkage.linkageId, linkage.deviceId, linkage.channel, linkage.alarmType,
                                   linkage.item);
}

void CMainWidget::OpenAlarmVideo(int deviceId, int channel, int value, int pane, bool capture, const QString& text,
                                 int reason) {
    m_alarmVideoDlg->OpenAlarmVideo(deviceId, channel, value, pane, capture, text, reason);
}

void CMainWidget::ShowEmapRequest() {
    Hand([=] { emit sig_ShowEmap(); });
}

void CMainWidget::EmitEmapAlarm(int deviceId, int channel, int flag, int state) {
    // The inner cast keeps a negative id at 32 bits. Where unsigned long has 64 bits, -1 arrives
    // as 4294967295; a direct cast would extend the sign and give a different number.
    if (m_emapDlg)
        m_emapDlg->EmitEmapAlarm(static_cast<unsigned long>(static_cast<unsigned>(deviceId)), channel, flag, state);
}

void CMainWidget::EmitDeviceAlarmsCleared(int deviceId, int alarmInputs) {
    if (m_emapDlg)
        m_emapDlg->EmitDeviceAlarmsCleared(static_cast<unsigned long>(static_cast<unsigned>(deviceId)), alarmInputs);
}

// The record is allocated in the caller's thread, and only the announcement waits for the GUI
// thread. Channel and notice type keep just their low 8 bits, so they must lie within 0 to 255.
void CMainWidget::InsertAlarmInfo(CommandMessage entry) {
    NoticeRecord fields;
    fields.deviceId = entry.deviceId;
    fields.channel = uint8_t(entry.param1);
    fields.noticeType = uint8_t(entry.param2);
    fields.time = entry.param7;
    // At least one start is counted: 0 becomes 1 and 5 stays 5. The lower bound also stops a
    // negative value from turning into a huge unsigned one.
    fields.starts = uint32_t(std::max(1, entry.param8));
    // The number is copied into fields before the lambda below captures them; the other order
    // would post the record without its number. The returned pointer is not kept.
    fields.noticeId = RuntimeState::GetInstance()->AllocNoticeRecord(fields)->noticeId;
    Hand([=] {
        // Kept with the record's fields: the notice panel's pruning may give the record back later.
        Keep({QStringLiteral("InsertAlarmInfo"),
              Args({fields.deviceId, fields.channel, fields.noticeType, fields.time, fields.noticeId}),
              {}});
        emit sig_InsertAlarmInfo(long(fields.noticeId));
    });
}

void CMainWidget::InsertOperateInfo(CommandMessage entry) {
    NoticeRecord fields;
    fields.deviceId = entry.deviceId;
    fields.channel = uint8_t(entry.param1);
    fields.noticeType = kOperationNoticeKind;
    fields.time = entry.param7;
    fields.noticeId = RuntimeState::GetInstance()->AllocNoticeRecord(fields)->noticeId;
    // Ends a text that fills the whole array, which tr would otherwise read past. The entry came
    // by value, so the caller's message is not changed.
    entry.text[sizeof entry.text - 1] = '\0';
    // Translated into a QString here, so the posted work carries its own text and does not need
    // the message any more.
    const QString text = tr(entry.text);
    Hand([=] {
        Keep({QStringLiteral("InsertOperateInfo"),
              Args({fields.deviceId, fields.channel, fields.noticeType, fields.time, fields.noticeId}), text});
        emit sig_InsertOperateInfo(long(fields.noticeId), text);
    });
}

void CMainWidget::InsertDeviceToPlaybackDlg(int deviceId, int flag) {
    Hand([=] { emit sig_insertDeviceToPlaybackDlg(deviceId, flag); });
}

void CMainWidget::DelGroupDevFromPlaybackDlg(int deviceId, int groupId, int kind) {
    Hand([=] { emit sig_delGroupDevFromPlaybackDlg(deviceId, groupId, kind); });
}

void CMainWidget::NotifyDeviceUpdated(int deviceId) {
    Hand([=] { emit sig_UpdateDevice(deviceId); });
}

void CMainWidget::OnDeviceLogined(int deviceId) {
    CConfigureHandle::GetInstance()->RefreshDecoderScreen(deviceId);
}

void CMainWidget::CreateDevChannelItem(void* treeItem, long deviceId, int channels, int alarmOutputs,
                                       bool singleChannel) {
    // Just the item's pointer is posted, so the tree must not delete the item before the GUI
    // thread has handled the signal. The same holds for the two image relays below.
    Hand([=] { emit sig_CreateDevChannelItem(TreeItem(treeItem), deviceId, channels, alarmOutputs, singleChannel); });
}

void CMainWidget::SetDevImage(void* treeItem, int state, bool singleChannel) {
    Hand([=] { emit sig_SetDevImage(TreeItem(treeItem), state, singleChannel); });
}

void CMainWidget::SetChannelImage(void* treeItem, int index, int state, bool singleChannel, bool alarmOutput) {
    Hand([=] { emit sig_SetChannelImage(TreeItem(treeItem), index, state, singleChannel, alarmOutput); });
}

// Without a monitor option object the event is dropped; otherwise it is handled in the caller's
// thread.
void CMainWidget::MonitorOptionNotify(CommandMessage event) {
    if (m_monitorOption)
        m_monitorOption->OnNotify(event);
}

void CMainWidget::ShowRemoteConfigure(int deviceId) {
    Hand([=] {
        Keep({QStringLiteral("ShowRemoteConfigure"), Args({deviceId}), {}});
        intPageRemoteCfg(ulong(deviceId));
    });
}

// The dialog is built inside the posted work because Qt allows widgets on the GUI thread only. The
// entry is made first, so it does not depend on how long ShowTip takes.
void CMainWidget::ShowPrompt(const QString& text) {
    Hand([=] {
        Keep({QStringLiteral("ShowPrompt"), {}, text});
        TipsDlg tip(this);
        tip.ShowTip(text, CInitLanguage::GetInstance()->GetText(QStringLiteral("System.Prompt")), true, 0);
    });
}

// With show false nothing happens: a tip that is already visible is not taken back.
void CMainWidget::ShowTipMessage(const QString& text, bool show) {
    if (show)
        Hand([=] { emit sig_showTipMessage(text); });
}

// The runner gets its scheme before it starts, and the flag is raised last. The flag alone does
// not make SavePreview store the scheme: that also needs a running project name, which
// RestorePreview sets after this call.
void CMainWidget::RunMonitorScheme(const XMLTask* task, bool closeFirst) {
    CProcessMonitorProject* runner = CProjectCommandHandler::GetInstance()->Runner();
    runner->SetScheme(task, closeFirst);
    runner->Start();
    RuntimeState::GetInstance()->m_nMonitorProjectRunning = 1;
}

void CMainWidget::StopMonitorScheme() {
    // The program ends: the panes the scheme took are not shown again.
    CProjectCommandHandler::GetInstance()->DropReplacedWindows();
    CProjectCommandHandler::GetInstance()->Runner()->Stop();
    // From here on SavePreview writes bProj 0 and an empty name, so a layout that should bring the
    // scheme back has to be saved before this method runs.
    RuntimeState::GetInstance()->m_nMonitorProjectRunning = 0;
}
