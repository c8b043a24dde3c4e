/*
 * Runs the pop-up that shows device channels when an alarm comes in. ShowAlarmLink copies what it
 * needs on the calling thread and hands it to the dialog's thread, where RunLinkage renews,
 * replaces or opens a picture per pane. Requests leave as messages. The state of a pane lives in a
 * record of RuntimeState, touched here only under LockPlayWnds, and the lock is released before a
 * message is posted. A one-second timer closes panes whose stay is over; the stop button and the
 * destructor close panes too.
 */
#include "CAlarmVideoDlg.h"

#include "AlarmLinkItem.h"
#include "BusCodes.h"
#include "CConfigureHandle.h"
#include "CInitLanguage.h"
#include "CPlayWndInfo.h"
#include "CVideoPane.h"
#include "CommonHelpers.h"
#include "DeviceRef.h"
#include "LiveViewHandle.h"
#include "MainWindowHost.h"
#include "PaneRecordBinding.h"
#include "RecordStorageManager.h"
#include "RuntimeState.h"
#include "ThreadHandOver.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QSoundEffect>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <cstring>
#include <iterator>

namespace {

constexpr int kCloseVideo = 152;
constexpr int kOpenVideo = 160;
constexpr int kCaptureAlarm = 162;
constexpr int kPtzGotoPreset = 11;
// Window kind of a live record opened by this pop-up; also param3 of its requests.
constexpr int kAlarmWindowKind = 2;

// Caption text per alarm type 0-3; other types have none.
const char* const kCaptionKeys[] = {"Alarm.AlarmSensor", "Alarm.Motion", "Alarm.Shelter", "Alarm.Lost"};

// AlarmKindToEventCode leaves its output alone for a type it does not know, so otherwise comes
// back then: type 1 gives 12, type 4 gives otherwise.
int DeviceAlarmCode(int alarmType, int otherwise) {
    int code = otherwise;
    AlarmKindToEventCode(alarmType, &code, true);
    return code;
}

void Post(CommandMessage* message) {
    MainWindowHost::Get()->Post(message);
}

} // namespace

// The order matters: the hooks are set before anything can call them, and the pane records are
// bound before the timer starts, because its slot reads them.
CAlarmVideoDlg::CAlarmVideoDlg(QWidget* parent) : CTitleDialog(parent) {
    setObjectName(QStringLiteral("CAlarmVideoDlg"));
    SetHooks(nullptr, nullptr, nullptr);
    m_handOver = new ThreadHandOver();
    m_handOver->setParent(this);
    m_stayTimer = new QTimer(this);
    m_stayTimer->setObjectName(QStringLiteral("stayTimer"));
    resize(768, 576);
    // The title bar says what the pop-up shows.
    SetWndTitle(LanguageText("Alarm.Alarm Video"));
    m_grid = new CVideoPane(this, WND_TYPE_ALARM, kPanes);
    m_grid->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    ContentLayout()->addWidget(m_grid);
    m_grid->SetShowWndNo(kPanes);
    BindPaneRecords(m_grid, kPanes, &RuntimeState::BindAlarmWnd);
    connect(m_stayTimer, &QTimer::timeout, this, &CAlarmVideoDlg::slot_timerOut);
    connect(this, &CAlarmVideoDlg::sig_playSound, this, &CAlarmVideoDlg::slot_playSound);
    connect(this, &CAlarmVideoDlg::sig_setWndTitle, this, &CAlarmVideoDlg::slot_ShowCaption);
    connect(CConfigureHandle::GetInstance(), &CConfigureHandle::linkWallResponse, this,
            &CAlarmVideoDlg::onLinkWallResponse);
    connect(m_grid, &CVideoPane::sig_OnWndBtnClick, this, &CAlarmVideoDlg::slot_OnWndBtnClicked);
    // Stays are counted in whole seconds, so one check per second is enough.
    m_stayTimer->start(1000);
}

// Panes with a running stay are closed while the grid still exists, since the close request
// carries the render window from the record. The lock ends before CloseAlarmWnd, which takes it
// itself.
CAlarmVideoDlg::~CAlarmVideoDlg() {
    RuntimeState* state = RuntimeState::GetInstance();
    for (int window = 0; window < kPanes; ++window) {
        bool started = false;
        {
            auto lock = state->LockPlayWnds();
            const CPlayWndInfo* record = state->GetAlarmWndInfo(window);
            started = record && record->m_nLiveGridKind == kAlarmWindowKind && record->m_tAlarmOpen != 0;
        }
        if (started)
            CloseAlarmWnd(window);
    }
    // Deleted here and not left to the QWidget parent, so the grid is gone before the base class
    // is taken down.
    delete m_grid;
    m_grid = nullptr;
    EndStayTimer();
}

// A null hook installs its default, so the three functions can be called without a check. The
// clock must count in seconds, the unit of the stay times.
void CAlarmVideoDlg::SetHooks(Clock clock, SoundPlayer player, Cleanup cleanup) {
    m_clock = clock ? std::move(clock) : [] { return int64_t(QDateTime::currentSecsSinceEpoch()); };
    m_player = player ? std::move(player) : [this](const QString& path) {
        // One player for the pop-up: without an audio device it plays nothing and reports nothing.
        if (!m_sound)
            m_sound = new QSoundEffect(this);
        m_sound->setSource(QUrl::fromLocalFile(path));
        m_sound->play();
    };
    m_cleanup = cleanup ? std::move(cleanup) : [] { RecordStorageManager::GetInstance()->StartCleanup(1, false); };
}

// On the dialog's own thread the work runs before this returns; from another thread it is handed
// over. Callers must not count on it being done, and the work must own its data.
void CAlarmVideoDlg::OnGuiThread(std::function<void()> work) {
    if (QThread::currentThread() == thread())
        work();
    else
        m_handOver->Post(std::move(work));
}

// ---- linkage ----

int CAlarmVideoDlg::ShowAlarmLink(int /*linkageId*/, int deviceId, int /*channel*/, int alarmType,
                                  AlarmLinkItem* item) {
    // -1 means that nothing was started, here for lack of an item and below for an unknown device.
    if (!item)
        return -1;
    DeviceRef device(DataCenter::GetInstance()->GetDevice(deviceId));
    if (!device)
        return -1;
    // Sent as a signal, so the player runs on the dialog's thread even when the alarm arrives on
    // another one. It sounds even if the item has no policies.
    if (item->Sound)
        emit sig_playSound(alarmType);
    // Holds copies only: the work may run after this call has returned, when item and device need
    // not be there any more.
    Linkage linkage;
    linkage.alarmType = alarmType;
    // Type 1 on a device titled Gate gives "Gate:" followed by the text of Alarm.Motion in square
    // brackets; type 4 gives just "Gate:".
    linkage.caption = DeviceTitleName(*device) + QLatin1Char(':');
    if (alarmType >= 0 && alarmType < int(std::size(kCaptionKeys)))
        linkage.caption += QStringLiteral("[%1]").arg(LanguageText(kCaptionKeys[alarmType]));
    linkage.capture = item->Capture != 0;
    AlarmLinkPolicy policy;
    // A return of 0 means that policy was filled; any other value ends the list.
    for (int more = item->FirstPolicy(&policy); more == 0; more = item->NextPolicy(&policy))
        linkage.policies.append(policy);
    OnGuiThread([this, linkage] { RunLinkage(linkage); });
    return 0;
}

// Works through the policies in order. A pane already showing the wanted channel only has its stay
// restarted, an idle one is opened, and one busy with another channel is closed first. Two
// policies for the same pane therefore leave the later one showing.
void CAlarmVideoDlg::RunLinkage(const Linkage& linkage) {
    RuntimeState* state = RuntimeState::GetInstance();
    // A type without an event code is opened with 11, the code of type 0.
    const int alarmCode = DeviceAlarmCode(linkage.alarmType, 11);
    for (const AlarmLinkPolicy& policy : linkage.policies) {
        const int window = policy.window;
        bool exists = false;
        bool idle = false;
        bool same = false;
        {
            // The comparison and the renewal share one lock, so the pane cannot change its channel
            // between them.
            auto lock = state->LockPlayWnds();
            CPlayWndInfo* record = state->GetAlarmWndInfo(window);
            exists = record != nullptr;
            if (record) {
                idle = record->m_nMode == 0;
                same = !idle && record->IsChannel(policy.deviceId, policy.channel);
                if (same) {
                    record->m_tAlarmOpen = m_clock();
                    record->m_nAlarmDuration = policy.stayTime;
                }
            }
        }
        // Without a record the window number names no pane: picture, preset and caption are
        // skipped, but the decoder output below is still set.
        if (exists) {
            if (same) {
                // Panes and channels count from 0 in the code and from 1 in the log.
                qInfo().noquote() << QStringLiteral("alarm pane %1 shows %2 channel %3 already: its stay starts again")
                                         .arg(window + 1)
                                         .arg(DeviceLogName(policy.deviceId))
                                         .arg(policy.channel + 1);
                // No open request is sent for this pane, so the capture needs its own message; a
                // new opening carries the wish in param7.
                if (linkage.capture)
                    CaptureAlarmChannel(policy, linkage.alarmType);
            } else {
                if (!idle)
                    CloseAlarmWnd(window);
                RunOpen(policy.deviceId, policy.channel, policy.stayTime, window, linkage.capture, QString(),
                        alarmCode);
            }
            // Preset 0 means that the camera is not moved. The request also goes out when the pane
            // already showed the channel.
            if (policy.preset != 0) {
                CommandMessage preset;
                preset.code = kCodePtzOther;
                preset.kind = kMessageRequest;
                preset.param1 = policy.channel;
                preset.param2 = kPtzGotoPreset;
                preset.param3 = policy.preset;
                preset.deviceId = policy.deviceId;
                Post(&preset);
            }
            emit sig_setWndTitle(window, linkage.caption);
        }
        if (policy.decoder != 0)
            CConfigureHandle::GetInstance()->SetDecoderOutput(policy.deviceId, policy.channel, policy.decoder,
                                                              policy.decoderChannel);
    }
}

// 0 says only that the opening was passed on, not that a picture will come. The lambda holds its
// own copy of text, so the caller's string may end first.
int CAlarmVideoDlg::OpenAlarmVideo(int deviceId, int channel, int stayTime, int window, bool capture,
                                   const QString& text, int alarmCode) {
    OnGuiThread([=] { RunOpen(deviceId, channel, stayTime, window, capture, text, alarmCode); });
    return 0;
}

// Takes one of two ways after closing the pane. With a device logged in, the record is filled and
// the open request posted at once. Otherwise the request is parked and a login is posted with its
// id. An unknown window or device ends it without a message, but the pane has been closed by then.
void CAlarmVideoDlg::RunOpen(int deviceId, int channel, int stayTime, int window, bool capture, const QString& text,
                             int alarmCode) {
    CloseAlarmWnd(window);
    RuntimeState* state = RuntimeState::GetInstance();
    CommandMessage open;
    open.code = kOpenVideo;
    open.kind = kMessageNotify;
    open.param1 = channel;
    open.param3 = kAlarmWindowKind;
    open.param4 = alarmCode;
    open.deviceId = deviceId;
    open.param7 = capture ? 1 : 0;
    open.param8 = window;
    {
        // Read after the close, because that resets the record.
        auto lock = state->LockPlayWnds();
        const CPlayWndInfo* record = state->GetAlarmWndInfo(window);
        if (!record)
            return;
        open.param5 = intptr_t(record->m_pRenderWnd);
        open.param6 = intptr_t(record->m_hWnd);
    }
    DeviceRef device(DataCenter::GetInstance()->GetDevice(deviceId));
    if (!device)
        return;
    // The peer-to-peer paths ask for the sub stream; the record keeps the main stream's type.
    open.param2 = device->bIp >= 3 ? 2 : 1;
    // A login handle of 0 means not logged in. The record is filled before the request is posted,
    // so whoever handles the request finds the pane already marked as in use. m_tAlarmOpen is not
    // set here.
    if (device->LoginHandle != 0) {
        {
            auto lock = state->LockPlayWnds();
            CPlayWndInfo* record = state->GetAlarmWndInfo(window);
            record->m_nDevID = deviceId;
            record->m_nChannel = channel;
            record->m_nStreamType = 1;
            record->m_nPlayStatus = 1;
            record->m_nMode = 1;
            record->m_nLiveGridKind = kAlarmWindowKind;
            record->m_nAlarmDuration = stayTime;
        }
        // Only an opening with a capture starts the cleanup, and it does so before the request
        // goes out.
        if (capture)
            m_cleanup();
        Post(&open);
        return;
    }
    // The record is not filled on this path, so the stay time has to travel in the parked request.
    open.param9 = stayTime;
    const QByteArray bytes = text.toUtf8();
    // One byte of the field is left for the terminator; a longer text is cut.
    std::strncpy(open.text, bytes.constData(), sizeof open.text - 1);
    CommandMessage login;
    login.code = kCodeLoginDevice;
    login.kind = kMessageRequest;
    login.deviceId = deviceId;
    // Parking comes before posting, because the login must carry the id that ties it to the
    // waiting request.
    login.linkId = LiveViewHandle::GetInstance()->ParkRequest(open);
    Post(&login);
}

// Does nothing unless m_nMode is 1, the value RunOpen sets. The request is filled from the record
// before Reset, and both happen under one lock, so the channel and device it names are those the
// pane was showing.
int CAlarmVideoDlg::CloseAlarmWnd(int window) {
    RuntimeState* state = RuntimeState::GetInstance();
    CommandMessage close;
    {
        auto lock = state->LockPlayWnds();
        CPlayWndInfo* record = state->GetAlarmWndInfo(window);
        if (!record || record->m_nMode != 1)
            return 0;
        close.code = kCloseVideo;
        close.kind = kMessageRequest;
        close.param1 = record->m_nChannel;
        close.param2 = window;
        close.param3 = 0;
        close.param4 = kAlarmWindowKind;
        close.param5 = intptr_t(record->m_pRenderWnd);
        close.deviceId = record->m_nDevID;
        record->Reset();
    }
    Post(&close);
    return 0;
}

// Asks for a picture of a channel that is already open. An alarm type without an event code gives
// 0 here, where an opening uses 11.
int CAlarmVideoDlg::CaptureAlarmChannel(const AlarmLinkPolicy& policy, int alarmType) {
    CommandMessage capture;
    capture.code = kCaptureAlarm;
    capture.kind = kMessageNotify;
    capture.param1 = policy.channel;
    capture.param2 = DeviceAlarmCode(alarmType, 0);
    capture.param3 = kAlarmWindowKind;
    capture.deviceId = policy.deviceId;
    Post(&capture);
    return 0;
}

void CAlarmVideoDlg::EndStayTimer() {
    if (m_stayTimer && m_stayTimer->isActive())
        m_stayTimer->stop();
}

// ---- slots ----

void CAlarmVideoDlg::slot_timerOut() {
    RuntimeState* state = RuntimeState::GetInstance();
    // Read once, so every pane is judged by the same moment.
    const int64_t now = m_clock();
    for (int window = 0; window < kPanes; ++window) {
        bool due = false;
        {
            auto lock = state->LockPlayWnds();
            const CPlayWndInfo* record = state->GetAlarmWndInfo(window);
            // A record with m_tAlarmOpen 0 has no running stay and is never due. The stay must be
            // exceeded: opened at 100 for 10 seconds, a pane is not due at 110 but at 111. The
            // unsigned comparison turns a clock set back to 95 into a huge elapsed time (2^32 -
            // 5), so the pane closes at once.
            due = record && record->m_nLiveGridKind == kAlarmWindowKind && record->m_tAlarmOpen != 0 &&
                  uint32_t(now - record->m_tAlarmOpen) > uint32_t(record->m_nAlarmDuration);
        }
        if (due)
            EndAlarmWnd(window);
    }
}

// The caption is cleared here and not in CloseAlarmWnd, which also runs when a pane is reused and
// must then leave the caption alone. The range check guards the array; the close looks up its own
// record.
void CAlarmVideoDlg::EndAlarmWnd(int window) {
    if (window >= 0 && window < kPanes)
        m_captions[window].clear();
    CloseAlarmWnd(window);
}

void CAlarmVideoDlg::slot_setActiveWnd(int window) {
    m_grid->SetActiveWnd(window);
}

void CAlarmVideoDlg::slot_resetWnd(int window) {
    m_grid->ResetWnd(window);
}

// Only the stop button ends a pane; other buttons are ignored here.
void CAlarmVideoDlg::slot_OnWndBtnClicked(int window, Btn_type_EX button) {
    if (button == BTN_STOP)
        EndAlarmWnd(window);
}

// For /opt/app/bin the result is /opt/app/Resources/sound/alarmsound.wav. cd fails when the
// Resources folder does not exist, and the bare "/sound/alarmsound.wav" is returned.
QString CAlarmVideoDlg::AlarmSoundPath(const QString& programFolder) {
    QDir resources(programFolder);
    const QString tail = QStringLiteral("/sound/alarmsound.wav");
    if (!resources.cd(QStringLiteral("../Resources")))
        return tail;
    return resources.absolutePath() + tail;
}

// One sound serves all alarm types. The file is checked on each call, so a missing one is passed
// over silently.
void CAlarmVideoDlg::slot_playSound(int /*alarmType*/) {
    const QString path = AlarmSoundPath(QCoreApplication::applicationDirPath());
    if (QFileInfo(path).isFile())
        m_player(path);
}

// Only kind 1 is meant for these panes. This slot and the three after it ignore other kinds, so a
// message for another window leaves the pop-up as it is.
void CAlarmVideoDlg::slot_SetMessage(int window, int kind, QString text) {
    if (kind == 1)
        m_grid->SetMessage(window, text);
}

void CAlarmVideoDlg::slot_SetNote(int window, int kind, QString text) {
    if (kind == 1)
        m_grid->SetNote(window, text);
}

void CAlarmVideoDlg::slot_SetPictureGone(int window, int kind, QString text) {
    if (kind == 1)
        m_grid->SetPictureGone(window, text);
}

void CAlarmVideoDlg::slot_SetWindTitle(int window, int kind, QString text) {
    if (kind != 1)
        return;
    // While a pane has an alarm caption, it is shown in place of an arriving title; after
    // EndAlarmWnd has cleared it, the arriving text is shown again.
    const bool captioned = window >= 0 && window < kPanes && !m_captions[window].isEmpty();
    m_grid->SetTitle(window, captioned ? m_captions[window] : text);
}

void CAlarmVideoDlg::slot_ShowCaption(int window, QString caption) {
    if (window < 0 || window >= kPanes)
        return;
    // Stored as well as shown, so that a later title for this pane does not replace it.
    m_captions[window] = caption;
    m_grid->SetTitle(window, caption);
}

// The result is only logged; no pane state depends on it.
void CAlarmVideoDlg::onLinkWallResponse(bool ok) {
    qDebug() << (ok ? "Link successfully" : "Link failed");
}
