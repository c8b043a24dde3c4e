/*
 * Connects the live pane grid with the pane records and the live view. Grid signals arrive in
 * slots that look up the pane's record, copy the needed fields under the play-window lock, release
 * it and then call the live view, a prompt or the grid. Other slots pass titles, messages and
 * button states on to the grid. The records are shared state, so their fields are read and written
 * under that lock, held only for short blocks.
 */
#include "CDisplayWidget.h"

#include "CInitLanguage.h"
#include "CMainWidget.h"
#include "CPlayWndInfo.h"
#include "CVideoPane.h"
#include "DataCenter.h"
#include "DecodeChannelManager.h"
#include "DeviceRef.h"
#include "LiveViewHandle.h"
#include "MainWindowHost.h"
#include "PaneRecordBinding.h"
#include "RuntimeState.h"
#include "SafePathComponent.h"
#include "TipsDlg.h"

#include <QDateTime>
#include <QDir>
#include <QGridLayout>

namespace {
// The live grid's page size until the operator chooses another.
constexpr int kLivePageSize = 4;
// Window kind of a pane the operator opened.
constexpr int kOperatorWindowKind = 1;

// Takes no lock itself: callers hold the play-window lock while they use the fields behind the
// pointer.
CPlayWndInfo* Record(int pane) {
    return RuntimeState::GetInstance()->GetPreviewWndInfo(pane);
}

// The listen button of a pane on or off, and the monitor panel brought in line with the pane.
void ListenButton(CVideoPane* grid, int pane, bool on) {
    grid->SetWndBtnState(pane, BTN_AUDIO, on ? 1 : 0);
}

void FreshPane(int pane) {
    MainWindowHost::Get()->FreshRtMonitor(pane);
}
} // namespace

CDisplayWidget::CDisplayWidget(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("CDisplayWidget"));
    m_layout = new QGridLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(2);
    m_layout->setSizeConstraint(QLayout::SetMaximumSize);
    // The grid takes its own texts from the client's language file; it must know it before it exists.
    CVideoPane::SetLanguageFile(CInitLanguage::GetInstance()->GetCurLanguageFile());
    m_grid = new CVideoPane(this, WND_TYPE_MONITOR, RuntimeState::kLivePanes);
    m_grid->setObjectName(QStringLiteral("liveGrid"));
    m_layout->addWidget(m_grid, 0, 0);

    // The grid must exist by now, as both calls use it. Its signals are connected further down, so
    // what it raises during this setup does not come back into the slots here. The null record
    // leaves the toolbar disabled at the start.
    setPageNum(kLivePageSize);
    refreshWndStatus(nullptr);
    BindPaneRecords(m_grid, RuntimeState::kLivePanes, &RuntimeState::BindPreviewWnd);

    connect(&m_reconnectTimer, &QTimer::timeout, this, &CDisplayWidget::slot_TimerOut);
    // With a parent of another type, or none, the cast gives null and only these two connections
    // are left out.
    if (auto* window = qobject_cast<CMainWidget*>(parent)) {
        connect(m_grid, &CVideoPane::sig_activeWnd, window, &CMainWidget::slot_onActiveWnd);
        connect(m_grid, &CVideoPane::sig_VoiceChanged, window, &CMainWidget::slot_setDecVoice);
    }
    connect(m_grid, &CVideoPane::sig_wndNumberChanged, this, &CDisplayWidget::onWndNumberChanged);
    connect(m_grid, &CVideoPane::sig_OnWndBtnClick, this, &CDisplayWidget::slot_OnWndBtnClicked);
    connect(m_grid, &CVideoPane::sig_OnRightMouseClick, this, &CDisplayWidget::slot_OnRBtnWnd);
    connect(m_grid, &CVideoPane::sig_SendPtzCommand, this, &CDisplayWidget::slot_OnPTZSend);
    connect(m_grid, &CVideoPane::sig_RectanglePoint, this, &CDisplayWidget::slot_RectanglePoint);
    connect(m_grid, &CVideoPane::sig_ChangeWnd, this, &CDisplayWidget::slot_ExchangeDisplay);
    connect(m_grid, &CVideoPane::sig_SelectRegion, this, &CDisplayWidget::slot_RealRange);
    connect(m_grid, &CVideoPane::sig_DbClickWnd, this, &CDisplayWidget::slot_DbClickWnd);
}

CDisplayWidget::~CDisplayWidget() {
    m_reconnectTimer.stop();
}

// Stores the count itself instead of relying on the grid's signal, which is not yet connected when
// the constructor calls this.
void CDisplayWidget::setPageNum(int count) {
    m_grid->SetShowWndNo(count);
    RuntimeState::GetInstance()->m_nLiveWndCount = count;
}

// The grid has already changed its layout here, so it is not told the count again.
void CDisplayWidget::onWndNumberChanged(int count) {
    RuntimeState::GetInstance()->m_nLiveWndCount = count;
}

void CDisplayWidget::SetVoiceValue(int volume) {
    m_grid->SetVoiceValue(-1, volume);
}

void CDisplayWidget::slot_setActiveWnd(int pane) {
    m_grid->SetActiveWnd(pane);
}

void CDisplayWidget::slot_resetWnd(int pane) {
    m_grid->ResetWnd(pane);
}

void CDisplayWidget::slot_startReconnectTimer() {
    // Starting a running QTimer again would restart its 1000 ms, so frequent calls could keep
    // putting the reconnect pass off.
    if (!m_reconnectTimer.isActive())
        m_reconnectTimer.start(1000);
}

void CDisplayWidget::slot_SetWndBtnState(int pane, Btn_type_EX button, int state) {
    m_grid->SetWndBtnState(pane, button, state);
}

// The alarm pop-up has slots of the same form that answer to kind 1, so a message meant for its
// window 3 does not land on live pane 3.
void CDisplayWidget::slot_SetMessage(int pane, int kind, QString text) {
    if (kind == 0)
        m_grid->SetMessage(pane, text);
}

void CDisplayWidget::slot_SetNote(int pane, int kind, QString text) {
    if (kind == 0)
        m_grid->SetNote(pane, text);
}

void CDisplayWidget::slot_SetPictureGone(int pane, int kind, QString text) {
    if (kind == 0)
        m_grid->SetPictureGone(pane, text);
}

void CDisplayWidget::slot_SetWindTitle(int pane, int kind, QString text) {
    if (kind == 0)
        m_grid->SetTitle(pane, text);
}

// The fields are copied in one locked block so that they belong together, and the grid is updated
// from the copies after the lock is gone.
void CDisplayWidget::refreshWndStatus(CPlayWndInfo* record) {
    if (!record) {
        m_grid->SetToolBtnEnable(false, false);
        return;
    }
    int pane = 0, listening = 0, recording = 0;
    bool audio = false, waiting = false;
    {
        auto lock = RuntimeState::GetInstance()->LockPlayWnds();
        pane = record->nWndNo;
        listening = record->m_bListening;
        recording = record->m_bRecording;
        audio = record->m_bAudioChannel != 0;
        waiting = record->m_bAwaitReconnect != 0;
    }
    m_grid->SetToolBtnEnable(true, audio);
    m_grid->SetWndBtnState(pane, BTN_AUDIO, listening);
    m_grid->SetWndBtnState(pane, BTN_RECORD, recording);
    if (!waiting)
        m_grid->SetMessage(pane, QString());
}

void CDisplayWidget::TakeMessageSeen(int pane) {
    // A pane waiting for its channel to come back keeps its offline text until video returns.
    bool waiting = false;
    {
        auto lock = RuntimeState::GetInstance()->LockPlayWnds();
        CPlayWndInfo* record = Record(pane);
        // A pane without a record counts as not waiting, so its message is cleared.
        waiting = record && record->m_bAwaitReconnect != 0;
    }
    if (!waiting)
        m_grid->SetMessage(pane, QString());
}

// ---- pane buttons ----

void CDisplayWidget::slot_OnWndBtnClicked(int pane, Btn_type_EX button) {
    // Comes before the action, so that a message the action itself puts on the pane is not wiped.
    TakeMessageSeen(pane);
    LiveViewHandle* live = LiveViewHandle::GetInstance();
    switch (button) {
    case BTN_STOP:
        // A refused prompt leaves both the video and the recording running. The window kind marks
        // the pane as the operator's; the alarm pop-up uses kind 2.
        if (ConfirmCloseRecording(pane))
            live->CloseWindowVideo(pane, kOperatorWindowKind);
        break;
    // Recording is started and stopped for all panes together: neither call takes the clicked
    // pane's number.
    case BTN_RECORD:
        ShowRecordResult(live->StartAllRecording());
        break;
    case BTN_STOPRECORD:
        live->StopAllRecording();
        break;
    case BTN_CAPTURE: {
        bool bmp = false;
        const QString name = MakeCaptureFileName(pane, &bmp);
        // An empty name means there is nothing to capture. The format flag comes from the same
        // call as the name, so the picture type and the file extension agree.
        if (!name.isEmpty())
            live->CapturePicture(pane, name, bmp ? 1 : 0);
        break;
    }
    case BTN_AUDIO:
        ToggleListen(pane);
        break;
    default:
        break;
    }
}

// The flag is copied first and the prompt opens after the lock is released; otherwise the records
// would stay locked until the operator answers. A pane that is not recording, or has no record,
// goes on without a prompt, and only the answer 1 confirms.
bool CDisplayWidget::ConfirmCloseRecording(int pane) {
    bool recording = false;
    {
        auto lock = RuntimeState::GetInstance()->LockPlayWnds();
        CPlayWndInfo* record = Record(pane);
        recording = record && record->m_bRecording;
    }
    if (!recording)
        return true;
    TipsDlg tip;
    return tip.ShowTip(LanguageText("Tip.This operation will stop local record,continue or not?"), LanguageText("System.Prompt"), false,
                       0) == 1;
}

void CDisplayWidget::ShowRecordResult(int result) {
    // An empty text means the result needs no prompt.
    const QString text = LiveViewHandle::RecordRefusalText(result);
    if (text.isEmpty())
        return;
    TipsDlg tip;
    tip.ShowTip(text, LanguageText("System.Prompt"), true, 0);
}

// One click ends in one of three ways: a pane without live video only gets its button set to off,
// a listening pane is stopped, and another live pane starts listening unless a talk is running.
// The monitor panel is refreshed in each case. The live-view calls are made between the locked
// blocks, not inside them.
void CDisplayWidget::ToggleListen(int pane) {
    RuntimeState* state = RuntimeState::GetInstance();
    CPlayWndInfo* record = Record(pane);
    if (!record)
        return;
    LiveViewHandle* live = LiveViewHandle::GetInstance();
    bool showsLive = false, listening = false;
    // -1 stands for no linked pane. The number is copied under the lock, so the link need not be
    // followed again later.
    int linkedPane = -1;
    {
        auto lock = state->LockPlayWnds();
        showsLive = record->m_nMode == 1;
        listening = record->m_bListening != 0;
        if (record->m_pLinked)
            linkedPane = record->m_pLinked->nWndNo;
    }
    if (!showsLive) {
        ListenButton(m_grid, pane, false);
        FreshPane(pane);
        return;
    }
    if (listening) {
        live->StopListen(record);
        StopSoundAllPlaySdks();
        {
            auto lock = state->LockPlayWnds();
            record->m_bListening = 0;
            record->m_bSoundOn = 0;
        }
        ListenButton(m_grid, pane, false);
        // A linked pane shows the same listening state, so its button and panel follow.
        if (linkedPane >= 0) {
            ListenButton(m_grid, linkedPane, false);
            FreshPane(linkedPane);
        }
        FreshPane(pane);
        return;
    }
    // A talk in progress blocks a new listen. Stopping is handled above this check and so still
    // works during a talk.
    if (state->m_nTalkingDevice != 0) {
        ListenButton(m_grid, pane, false);
        FreshPane(pane);
        return;
    }
    // Sound that is already playing is stopped before the new pane starts, so that two panes are
    // not heard at once.
    StopSoundAllPlaySdks();
    {
        auto lock = state->LockPlayWnds();
        record->m_bListening = 1;
    }
    live->StartListen(record);
    {
        auto lock = state->LockPlayWnds();
        record->m_bSoundOn = 1;
    }
    live->GetVolume(record);
    // Leaves the clicked pane as the only one marked. If pane 2 is clicked while pane 5 is live, 5
    // loses its listening flag and its button goes off; panes without live video are passed over.
    // The lock is taken anew for each pane and released before its button is set.
    for (int i = 0; i < RuntimeState::kLivePanes; ++i) {
        if (i == pane) {
            ListenButton(m_grid, pane, true);
            FreshPane(pane);
            continue;
        }
        bool other = false;
        {
            auto lock = state->LockPlayWnds();
            CPlayWndInfo* otherRecord = Record(i);
            if (otherRecord->m_nMode == 1) {
                otherRecord->m_bListening = 0;
                other = true;
            }
        }
        if (other)
            ListenButton(m_grid, i, false);
    }
}

// Builds folder/device_channeltext_number-yyyyMMdd_hhmmss plus the extension. The early returns
// leave the bmp flag untouched, so the caller has to initialise it.
QString CDisplayWidget::MakeCaptureFileName(int pane, bool* bmp) {
    int deviceId = 0, channel = 0;
    {
        auto lock = RuntimeState::GetInstance()->LockPlayWnds();
        CPlayWndInfo* record = Record(pane);
        if (!record || record->m_nMode != 1)
            return QString();
        deviceId = record->m_nDevID;
        channel = record->m_nChannel;
    }
    DataCenter* store = DataCenter::GetInstance();
    DeviceRef device(store->GetDevice(deviceId));
    if (!device)
        return QString();
    // The settings are read for each capture, so a changed folder or format applies from the next
    // picture. mkpath also creates missing parent folders and accepts one that already exists.
    StorageSettings storage;
    store->GetStorageSettings(&storage);
    QDir().mkpath(storage.PicturePath);
    // The device part comes from outside: it stays one component inside the picture folder.
    const QString devicePart =
        SafePathComponent(device->DevName[0] ? QString::fromUtf8(device->DevName) : QString::fromUtf8(device->Adress));
    // Channels count from 0 in the record and from 1 in the name, so channel 2 is written as 3.
    const QString channelPart = QStringLiteral("%1_%2").arg(LanguageText("Dev.Channel")).arg(channel + 1);
    const QString timePart = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_hhmmss"));
    // Format 0 gives .jpg, any other value .bmp.
    const bool asBmp = storage.PictureFormat != 0;
    if (bmp)
        *bmp = asBmp;
    return storage.PicturePath + QLatin1Char('/') + devicePart + QLatin1Char('_') + channelPart + QLatin1Char('-') +
           timePart + (asBmp ? QStringLiteral(".bmp") : QStringLiteral(".jpg"));
}
