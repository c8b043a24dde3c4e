// The user interface's end of the command bus: requests out through PostRequest, answers and
// events back through UiEventCallback into RuntimeState's queue, taken one at a time by the poll
// thread and routed here to the handler that waits for them.
#include "CMainWidget.h"

#include "BusCodes.h"
#include "CInitLanguage.h"
#include "CMyThread.h"
#include "MainWindowReceivers.h"
#include "RuntimeState.h"

#include <QDebug>

namespace {
// The longest the poll thread sleeps on an empty event queue before it looks at its stop flag again
// (a stop also wakes it at once).
constexpr int kPollRestMs = 500;
// param2 of a notice (event 5) that is an operation-log entry.
constexpr int kOperationNotice = 10;
// Window numbers of event 13 from here on are playback panes.
constexpr int kFirstPlaybackWnd = 64;
// Answers above this code have no handler.
constexpr int kLastHandledResponse = 408;

enum class ResponseRoute {
    Drop,
    LiveView,
    Ptz,
    GetConfig,
    SetConfig,
    Configure,
    ChangeDevInfo,
    ChangeOverNetDevInfo,
    Playback,
};

struct ResponseRow {
    int code;
    ResponseRoute route;
};

// Who handles the answer to each request code; a code not listed is dropped (among them 155, which
// nothing sends, 276, a notification, and 407).
const ResponseRow kResponseRoutes[] = {
    {152, ResponseRoute::LiveView},
    {153, ResponseRoute::LiveView},
    {154, ResponseRoute::LiveView},
    {156, ResponseRoute::LiveView},
    {157, ResponseRoute::LiveView},
    {158, ResponseRoute::LiveView},
    {159, ResponseRoute::LiveView},
    {kCodeLoginDevice, ResponseRoute::LiveView},
    {kCodeChannelDecodeInfo, ResponseRoute::LiveView},
    {352, ResponseRoute::LiveView},
    {353, ResponseRoute::LiveView},
    {kCodeReadPresets, ResponseRoute::Ptz},
    {kCodeSetPreset, ResponseRoute::Ptz},
    {kCodeDeletePreset, ResponseRoute::Ptz},
    {kCodeReadTours, ResponseRoute::Ptz},
    {kCodeAddTourPoint, ResponseRoute::Ptz},
    {kCodeDeleteTourPoint, ResponseRoute::Ptz},
    {kCodeClearTour, ResponseRoute::Ptz},
    {kCodePtzDirection, ResponseRoute::Ptz},
    {kCodePtzLens, ResponseRoute::Ptz},
    {kCodePtzOther, ResponseRoute::Ptz},
    {kCodeGetConfig, ResponseRoute::GetConfig},
    {kCodeSetConfig, ResponseRoute::SetConfig},
    {kCodeGetChannelNames, ResponseRoute::Configure},
    // The configuration facade refreshes the device tree's channel names on this answer.
    {kCodeSetChannelNames, ResponseRoute::Configure},
    {266, ResponseRoute::Configure},
    {kCodeGetDigitalTour, ResponseRoute::Configure},
    {kCodeSetDigitalTour, ResponseRoute::Configure},
    {kCodeDecoderOutput, ResponseRoute::Configure},
    {kCodeScreenDivision, ResponseRoute::Configure},
    {kCodeDecoderChannel, ResponseRoute::Configure},
    {kCodeAlarmOutput, ResponseRoute::Configure},
    {kCodeNetworkByLogin, ResponseRoute::ChangeDevInfo},
    {kCodeNetworkOverLan, ResponseRoute::ChangeOverNetDevInfo},
    {402, ResponseRoute::Playback},
    {403, ResponseRoute::Playback},
    {404, ResponseRoute::Playback},
    {405, ResponseRoute::Playback},
    {406, ResponseRoute::Playback},
    {408, ResponseRoute::Playback},
};

ResponseRoute RouteOf(int code) {
    if (code > kLastHandledResponse)
        return ResponseRoute::Drop;
    for (const ResponseRow& row : kResponseRoutes)
        if (row.code == code)
            return row.route;
    return ResponseRoute::Drop;
}
} // namespace

int CMainWidget::PostRequest(CommandMessage* message) {
    if (!message || !RuntimeState::Exists())
        return 0;
    return MainWindowHost::PostToBus(message);
}

int CMainWidget::PollThreadProc(void* context) {
    if (auto* window = static_cast<CMainWidget*>(context)) {
        window->PollLoop();
        window->m_pollEnd.Ended();
    }
    return 0;
}

void CMainWidget::PollLoop() {
    RuntimeState* state = RuntimeState::GetInstance();
    while (!m_bStopPoll.load()) {
        CommandMessage message;
        if (state->WaitFirstEvent(&message, kPollRestMs) == 0)
            DispatchMessage(&message);
    }
}

void CMainWidget::StartPollThread() {
    m_bStopPoll = false;
    m_pollThread = new CMyThread();
    m_pollThread->SetThreadFunc(&CMainWidget::PollThreadProc, this);
    m_pollEnd.Started();
    m_pollThread->start();
    qDebug() << "Main window: poll thread started";
}

void CMainWidget::StopPollThread() {
    m_bStopPoll = true;
    if (!m_pollThread)
        return;
    if (RuntimeState::Exists())
        RuntimeState::GetInstance()->WakeEventWaiters();
    // No handler waits for this thread, so the loop sees the flag after the message in hand.
    m_pollThread->wait();
    m_pollEnd.AwaitEnd();
    delete m_pollThread;
    m_pollThread = nullptr;
}

void CMainWidget::SetDispatchReceivers(DispatchReceivers* receivers) {
    m_receivers.store(receivers ? receivers : m_ownReceivers.get());
}

void CMainWidget::ConnectDispatchSignals() {
    m_ownReceivers = std::make_unique<MainWindowReceivers>(this);
    m_receivers.store(m_ownReceivers.get());
    // Only told to a watcher until the live page sets the sound's volume.
    connect(this, &CMainWidget::sig_SetAudioVoice, this, [this](int volume) {
        Keep({QStringLiteral("SetAudioVoice"), {volume}, {}});
    });
}

int CMainWidget::DispatchMessage(const CommandMessage* message) {
    if (!message)
        return 0;
    DispatchReceivers* to = m_receivers.load();
    if (message->kind == kMessageResponse)
        DispatchResponse(to, *message);
    else if (message->kind == kMessageNotify)
        DispatchEvent(to, *message);
    return 0;
}

void CMainWidget::DispatchResponse(DispatchReceivers* to, const CommandMessage& response) {
    CommandMessage request;
    if (RuntimeState::GetInstance()->TakeRequest(response.requestId, &request) != 0)
        return;
    switch (RouteOf(response.code)) {
    case ResponseRoute::Drop:
        break;
    case ResponseRoute::LiveView:
        to->LiveViewResponse(request, response);
        break;
    case ResponseRoute::Ptz:
        if (to->Exists(DispatchReceivers::MonitorPanel))
            to->PtzResponse(request, response);
        break;
    case ResponseRoute::GetConfig:
        if (to->Exists(DispatchReceivers::RemoteConfigPage))
            to->GetConfigResult(request.requestId, response.param7, response.param5, response.result);
        break;
    case ResponseRoute::SetConfig:
        if (to->Exists(DispatchReceivers::RemoteConfigPage))
            to->SetConfigResult(request.requestId, response.param7, response.param5, response.result);
        break;
    case ResponseRoute::Configure:
        to->ConfigureResponse(request, response);
        break;
    case ResponseRoute::ChangeDevInfo:
        if (to->Exists(DispatchReceivers::DevicePage))
            to->ChangeDevInfoResult(request, response);
        break;
    case ResponseRoute::ChangeOverNetDevInfo:
        if (to->Exists(DispatchReceivers::DevicePage))
            to->ChangeOverNetDevInfoResult(request, response);
        break;
    case ResponseRoute::Playback:
        if (to->Exists(DispatchReceivers::PlaybackPage))
            to->PlaybackResult(request, response);
        break;
    }
}

void CMainWidget::DispatchEvent(DispatchReceivers* to, const CommandMessage& event) {
    switch (event.code) {
    case kEventDeviceState:
        to->LiveViewEvent(event);
        // The playback page ends what a lost device was playing or downloading.
        if (to->Exists(DispatchReceivers::PlaybackPage))
            to->PlaybackEvent(event);
        break;
    case kEventOpenVideo:
    case kEventAlarmLinkage:
    case kEventVideoClosed:
    case kEventRecordFinished:
    case kEventDiskLow:
    case kEventCaptureDone:
    case kEventLiveDelay:
    case kEventTalkEnded:
        to->LiveViewEvent(event);
        break;
    case kEventDeviceAlarm:
        to->PostAlarm(event);
        break;
    case kEventNotice:
        if (event.param2 == kOperationNotice)
            to->InsertOperateInfo(event);
        else
            to->InsertAlarmInfo(event);
        break;
    case kEventPlaybackProgress:
        if (to->Exists(DispatchReceivers::PlaybackPage))
            to->PlaybackEvent(event);
        break;
    case kEventChannelCountChanged:
        to->SaveDevice(event.deviceId);
        break;
    case kEventLanSearch:
        if (to->Exists(DispatchReceivers::DevicePage))
            to->SearchResult(event.result, event.param1, event.param2);
        break;
    case kEventVolume:
        DispatchVolume(to, event);
        break;
    case kEventDecodePassword:
        DispatchDecodePassword(to, event);
        break;
    case kEventColour:
        if (to->Exists(DispatchReceivers::MonitorPanel))
            to->MonitorNotify(event);
        break;
    default:
        break;
    }
}

void CMainWidget::DispatchVolume(DispatchReceivers* to, const CommandMessage& event) {
    RuntimeState* state = RuntimeState::GetInstance();
    bool audible = false;
    {
        auto lock = state->LockPlayWnds();
        const CPlayWndInfo* wnd = state->FindLivePreviewWnd(event.deviceId, event.param1);
        audible = wnd && wnd->m_bSoundOn && wnd->nWndNo == state->m_nActiveLiveWnd.load();
    }
    if (audible)
        to->SetAudioVoice(event.param2);
}

void CMainWidget::DispatchDecodePassword(DispatchReceivers* to, const CommandMessage& event) {
    const QString text =
        CInitLanguage::GetInstance()->GetText(QStringLiteral("Tip.Please input right decode password!"));
    // A live port names its stream: the panes showing it ask, until a picture comes out right again.
    if (event.param1 < kFirstPlaybackWnd && event.param2 != 0)
        to->SetChannelMessageUntilPicture(event.param2, event.param3, text);
    else if (event.param1 >= kFirstPlaybackWnd && to->Exists(DispatchReceivers::PlaybackPage))
        to->SetPlaybackWndMessage(event.param1 - kFirstPlaybackWnd, text);
}
