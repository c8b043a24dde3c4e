#include "CMainWidget.h"

#include "BusCodes.h"
#include "CAlarmHandle.h"
#include "CAlarmVideoDlg.h"
#include "CAudioCollection.h"
#include "CConfigureHandle.h"
#include "CEMapDlg.h"
#include "CLogicMdl.h"
#include "CMyApplication.h"
#include "CMyDeviceListModel.h"
#include "CPlayBackDlg.h"
#include "CPlaybackHandle.h"
#include "CProjectCommandHandler.h"
#include "CRTMonitorOption.h"
#include "CTipMessageWidget.h"
#include "CVideoPane.h"
#include "DataCenter.h"
#include "DecodeChannelManager.h"
#include "LiveViewHandle.h"
#include "MainWindowLink.h"
#include "MainWindowReceivers.h"
#include "NewPlayer.h"
#include "RecordStorageManager.h"
#include "RuntimeState.h"
#include "SdkRegistry.h"
#include "ThreadHandOver.h"
#include "UiEventCallback.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>

namespace {
// The live grid's page size until the operator chooses another.
constexpr int kLivePageSize = 4;

QList<qint64> Args(std::initializer_list<qint64> values) {
    return QList<qint64>(values);
}
} // namespace

CMainWidget::CMainWidget(CLanguageManage* languageManager) : CTranslationBase(languageManager) {
    setObjectName(QStringLiteral("CMainWidget"));
    qRegisterMetaType<CommandMessage>("CommandMessage");
    m_handOver = new ThreadHandOver();
    m_labTitle = new QLabel(QCoreApplication::applicationName(), this);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_labTitle);
    CreateGrids();
    auto* grids = new QHBoxLayout;
    grids->addWidget(m_liveGrid, 1);
    grids->addWidget(m_monitorOption);
    grids->addWidget(m_playbackGrid, 1);
    layout->addLayout(grids, 1);
    resize(1024, 700);
    // The play-window registry lives in the GUI thread: its first use is here.
    NewPlayer::GetInstance();
    RecordStorageManager::GetInstance();
    // The microphone capture service exists from here on; nothing in the client starts it.
    CAudioCollection::GetInstance();
    ConnectDeviceModel();
    ConnectEmitters();
    ConnectDispatchSignals();
    // The facades are first made here, on the GUI thread, before the poll thread can make them.
    LiveViewHandle* live = LiveViewHandle::GetInstance();
    CConfigureHandle::GetInstance();
    MainWindowHost::Install(this);
    // The poll thread runs before the bus can call back.
    StartPollThread();
    InitLogic();
    connect(this, &CMainWidget::sig_showTipMessage, this, &CMainWidget::slot_showTipMessage);
    for (int id : DataCenter::GetInstance()->GetDeviceIds())
        live->AddReconnectDevice(id);
}

void CMainWidget::CreateGrids() {
    m_liveGrid = new CVideoPane(this, WND_TYPE_MONITOR, RuntimeState::kLivePanes);
    m_liveGrid->setObjectName(QStringLiteral("liveGrid"));
    m_alarmVideoDlg = new CAlarmVideoDlg(this);
    m_emapDlg = new CEMapDlg(this);
    m_monitorOption = new CRTMonitorOption(this);
    m_playbackGrid = new CVideoPane(this, WND_TYPE_PLAYBACK, RuntimeState::kPlaybackPanes);
    m_playbackGrid->setObjectName(QStringLiteral("playbackGrid"));
    // The page stand-in installs itself in the playback facade, made here on the GUI thread.
    m_playbackDlg = new CPlayBackDlg(this);
    m_playbackDlg->hide();
    m_playbackDlg->SetGrid(m_playbackGrid);
    RuntimeState* state = RuntimeState::GetInstance();
    auto lock = state->LockPlayWnds();
    for (int i = 0; i < RuntimeState::kLivePanes; ++i) {
        auto* surface = static_cast<QWidget*>(m_liveGrid->GetHWND(i));
        state->BindPreviewWnd(surface, uint64_t(surface->winId()), i);
    }
    for (int i = 0; i < RuntimeState::kAlarmPanes; ++i) {
        auto* surface = static_cast<QWidget*>(m_alarmVideoDlg->Grid()->GetHWND(i));
        state->BindAlarmWnd(surface, uint64_t(surface->winId()), i);
    }
    for (int i = 0; i < RuntimeState::kPlaybackPanes; ++i) {
        auto* surface = static_cast<QWidget*>(m_playbackGrid->GetHWND(i));
        state->BindPlaybackWnd(surface, uint64_t(surface->winId()), i);
    }
    lock.unlock();
    m_liveGrid->SetShowWndNo(kLivePageSize);
    state->m_nLiveWndCount = kLivePageSize;
    connect(m_liveGrid, &CVideoPane::sig_wndNumberChanged, this,
            [state](int count) { state->m_nLiveWndCount = count; });
    connect(m_liveGrid, &CVideoPane::sig_activeWnd, this, [state](int pane) { state->m_nActiveLiveWnd = pane; });
    connect(m_playbackGrid, &CVideoPane::sig_activeWnd, this,
            [state](int pane) { state->m_nActivePlaybackWnd = pane; });
}

void CMainWidget::ConnectEmitters() {
    connect(this, &CMainWidget::sig_ResetWnd, this, &CMainWidget::slot_ResetWnd);
    connect(this, &CMainWidget::sig_SetWndTitle, this, &CMainWidget::slot_SetWndTitle);
    connect(this, &CMainWidget::sig_SetWndMessage, this, &CMainWidget::slot_SetWndMessage);
    connect(this, &CMainWidget::sig_SetWndBtnState, this, &CMainWidget::slot_SetWndBtnState);
    connect(this, &CMainWidget::sig_SetActiveWnd, this, &CMainWidget::slot_SetActiveWnd);
    connect(this, &CMainWidget::sig_ShowAlarmVideoDlg, this, &CMainWidget::slot_ShowAlarmVideoDlg);
    // The rest are kept until their pages exist.
    connect(this, &CMainWidget::sig_FreshRtMonitor, this, [this](int pane) {
        Keep({QStringLiteral("FreshRtMonitor"), Args({pane}), {}});
    });
    connect(this, &CMainWidget::sig_StartReconnectTimer, this, [this] {
        Keep({QStringLiteral("StartReconnectTimer"), {}, {}});
    });
    connect(this, &CMainWidget::sig_ShowEmapRequest, this, [this] {
        Keep({QStringLiteral("ShowEmapRequest"), {}, {}});
    });
    connect(this, &CMainWidget::sig_InsertAlarmInfo, this, [this](CommandMessage e) {
        Keep({QStringLiteral("InsertAlarmInfo"), Args({e.deviceId, e.param1, e.param2, e.param7}), {}});
    });
    connect(this, &CMainWidget::sig_InsertOperateInfo, this, [this](CommandMessage e) {
        Keep({QStringLiteral("InsertOperateInfo"), Args({e.param2, e.param7}), QString::fromUtf8(e.text)});
    });
    connect(this, &CMainWidget::sig_InsertDeviceToPlaybackDlg, this, [this](int deviceId, int flag) {
        Keep({QStringLiteral("InsertDeviceToPlaybackDlg"), Args({deviceId, flag}), {}});
    });
    connect(this, &CMainWidget::sig_DelGroupDevFromPlaybackDlg, this, [this](int deviceId, int groupId, int kind) {
        Keep({QStringLiteral("DelGroupDevFromPlaybackDlg"), Args({deviceId, groupId, kind}), {}});
    });
    connect(this, &CMainWidget::sig_UpdateDevice, this, [this](long deviceId) {
        Keep({QStringLiteral("NotifyDeviceUpdated"), Args({deviceId}), {}});
    });
    connect(this, &CMainWidget::sig_deviceLogined, this, [this](long deviceId) {
        Keep({QStringLiteral("OnDeviceLogined"), Args({deviceId}), {}});
    });
    connect(this, &CMainWidget::sig_CreateDevChannelItem, this,
            [this](void* item, long deviceId, int channels, int outputs, bool single) {
                Keep({QStringLiteral("CreateDevChannelItem"),
                      Args({qint64(intptr_t(item)), deviceId, channels, outputs, single}),
                      {}});
            });
    connect(this, &CMainWidget::sig_SetDevImage, this, [this](void* item, int state, bool single) {
        Keep({QStringLiteral("SetDevImage"), Args({qint64(intptr_t(item)), state, single}), {}});
    });
    connect(
        this, &CMainWidget::sig_SetChannelImage, this,
        [this](void* item, int index, int state, bool single, bool output) {
            Keep({QStringLiteral("SetChannelImage"), Args({qint64(intptr_t(item)), index, state, single, output}), {}});
        });
}

void CMainWidget::Hand(std::function<void()> work) {
    m_handOver->Post(std::move(work));
}

CVideoPane* CMainWidget::GridOf(int grid) const {
    return grid == 1 ? m_alarmVideoDlg->Grid() : m_liveGrid;
}

void CMainWidget::slot_ResetWnd(int pane, int grid) {
    GridOf(grid)->ResetWnd(pane);
    Keep({QStringLiteral("ResetWnd"), Args({pane, grid}), {}});
}

void CMainWidget::slot_SetWndTitle(int pane, int grid, QString text) {
    GridOf(grid)->SetTitle(pane, text);
    Keep({QStringLiteral("SetWndTitle"), Args({pane, grid}), text});
}

void CMainWidget::slot_SetWndMessage(int pane, int grid, QString text) {
    GridOf(grid)->SetMessage(pane, text);
    Keep({QStringLiteral("SetWndMessage"), Args({pane, grid}), text});
}

void CMainWidget::slot_SetWndBtnState(int pane, int button, int state) {
    m_liveGrid->SetWndBtnState(pane, Btn_type_EX(button), state);
    Keep({QStringLiteral("SetWndBtnState"), Args({pane, button, state}), {}});
}

void CMainWidget::slot_SetActiveWnd(int pane) {
    RuntimeState* state = RuntimeState::GetInstance();
    if (pane >= state->m_nLiveWndCount)
        pane = 0;
    m_liveGrid->SetActiveWnd(pane);
    state->m_nActiveLiveWnd = pane;
    Keep({QStringLiteral("SetActiveWnd"), Args({pane}), {}});
    emit sig_setActiceWnd(pane);
}

void CMainWidget::slot_ShowAlarmVideoDlg() {
    m_alarmVideoDlg->show();
    m_alarmVideoDlg->raise();
    Keep({QStringLiteral("ShowAlarmVideoDlg"), {}, {}});
}

void CMainWidget::RefreshWndBtnStatus(CPlayWndInfo* record) {
    int pane = -1, recording = 0, sound = 0;
    {
        auto lock = RuntimeState::GetInstance()->LockPlayWnds();
        if (record) {
            pane = record->nWndNo;
            recording = record->m_bRecording;
            sound = record->m_bSoundOn;
        }
    }
    if (pane < 0)
        return;
    Hand([=] {
        emit sig_SetWndBtnState(pane, BTN_RECORD, recording);
        emit sig_SetWndBtnState(pane, BTN_AUDIO, sound);
    });
}

void CMainWidget::SetLiveFunctionParam(int pane, int mode) {
    // The grid queues a call from another thread to the GUI thread without waiting.
    m_liveGrid->SetFunctionParam(pane, mode);
}

void CMainWidget::ShowAlarmLink(PendingLinkage linkage) {
    m_alarmVideoDlg->ShowAlarmLink(linkage);
}

void CMainWidget::OpenAlarmVideo(int deviceId, int channel, int value, int pane, bool capture, const QString& text,
                                 int reason) {
    m_alarmVideoDlg->OpenAlarmVideo(deviceId, channel, value, pane, capture, text, reason);
}

void CMainWidget::EmitEmapAlarm(int deviceId, int channel, int flag, int state) {
    m_emapDlg->EmitEmapAlarm(deviceId, channel, flag, state);
}

void CMainWidget::EmitDeviceAlarmsCleared(int deviceId, int alarmInputs) {
    m_emapDlg->EmitDeviceAlarmsCleared(deviceId, alarmInputs);
}

void CMainWidget::MonitorOptionNotify(CommandMessage event) {
    if (m_monitorOption)
        m_monitorOption->OnNotify(event);
}

void CMainWidget::RunMonitorScheme(const XMLTask* task, bool closeFirst) {
    CProcessMonitorProject* runner = CProjectCommandHandler::GetInstance()->Runner();
    runner->SetScheme(task, closeFirst);
    runner->Start();
    RuntimeState::GetInstance()->m_nMonitorProjectRunning = 1;
}

void CMainWidget::StopMonitorScheme() {
    CProjectCommandHandler::GetInstance()->Runner()->Stop();
    RuntimeState::GetInstance()->m_nMonitorProjectRunning = 0;
}

void CMainWidget::OnDeviceLogined(int deviceId) {
    CConfigureHandle::GetInstance()->RefreshDecoderScreen(deviceId);
    Hand([=] { emit sig_deviceLogined(deviceId); });
}

void CMainWidget::ConnectDeviceModel() {
    MainWindowLink::SetWindow(this);
    CMyDeviceListModel* model = CMyDeviceListModel::GetInstance();
    connect(this, &CMainWidget::sig_AddDevice, model, &CMyDeviceListModel::slot_AddDevice);
    connect(this, &CMainWidget::sig_DelDevice, model, &CMyDeviceListModel::slot_DelDevice);
    connect(this, &CMainWidget::sig_UpdateDevice, model, &CMyDeviceListModel::slot_UpDateDevice);
    connect(this, &CMainWidget::sig_DelGroupOrg, model, &CMyDeviceListModel::slot_DelGroup);
    connect(this, &CMainWidget::sig_EditGroupOrg, model, &CMyDeviceListModel::slot_UpDateGroup);
}

CMainWidget::~CMainWidget() {
    // Answers and events stop reaching the facades before they and this window go; the scheme
    // stops while the grid and the facade it drives are still there.
    StopPollThread();
    StopMonitorScheme();
    // The device tree gives its items back to the data store while the store is there.
    delete m_monitorOption;
    m_monitorOption = nullptr;
    CProjectCommandHandler::ReleaseInstance();
    CAlarmHandle::ReleaseInstance();
    MainWindowHost::Install(nullptr);
    delete m_handOver; // what was handed over and not yet run is dropped
    m_handOver = nullptr;
    LiveViewHandle::ReleaseInstance();
    CConfigureHandle::ReleaseInstance();
    // The page stand-in lets go of the playback facade before the facade goes.
    delete m_playbackDlg;
    m_playbackDlg = nullptr;
    CPlaybackHandle::ReleaseInstance();
    MainWindowLink::SetWindow(nullptr);
    CMyDeviceListModel::ReleaseInstance();
    // The bus threads end before the window they report to; the data store goes last, writing
    // what it still had to write.
    RuntimeState::GetInstance()->ReleaseLogicMdl();
    DecodeChannelManager::ReleaseInstance();
    SdkRegistry::GetInstance()->Release();
    RecordStorageManager::ReleaseInstance();
    RuntimeState::ReleaseInstance();
    DataCenter::ReleaseInstance();
}

void CMainWidget::InitLogic() {
    SdkRegistry::GetInstance()->LoadAll();
    DecodeChannelManager::GetInstance()->CreateChannels(DecodeChannelManager::kChannels);
    // The user value only has to be non-null: the callback reaches the queue, not this window.
    RuntimeState::GetInstance()->GetLogicMdl()->SetUiCallback(UiEventCallback, this);
}

void CMainWidget::RestorePreview() {}

void CMainWidget::translation(LanguageType) {}

void CMainWidget::slot_showTipMessage(QString text) {
    auto* notice = new CTipMessageWidget(this);
    notice->SetTipText(text);
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect();
    notice->move(area.right(), area.bottom());
    notice->show();
}

void CMainWidget::on_closeBtn_clicked(bool restart, bool /*ask*/) {
    DataCenter::GetInstance()->SaveDeviceFile();
    QApplication::closeAllWindows();
    QApplication::exit(restart ? kRestartExitCode : 0);
}

// --- the backup program ---

IBackupController* CMainWidget::BackupController() {
    if (!m_backupController)
        m_backupController = IBackupController::Create(this);
    return m_backupController.get();
}

void CMainWidget::StartBackupProgram(bool timeRecord) {
    if (RuntimeState::GetInstance()->m_nBackupState == 0)
        BackupController()->StartBackupProcess(timeRecord);
    emit sig_BackStatusChange();
}

void CMainWidget::PauseBackupRecording() {
    if (RuntimeState::GetInstance()->m_nBackupState == 2)
        BackupController()->SendPauseCommand();
    emit sig_BackStatusChange();
}

void CMainWidget::ResumeBackupRecording() {
    const int state = RuntimeState::GetInstance()->m_nBackupState;
    if (state != 0 && state != 2)
        BackupController()->SendStartCommand();
    emit sig_BackStatusChange();
}

void CMainWidget::BackStatusChange() {
    emit sig_BackStatusChange();
}
