/*
 * Hands the dispatcher's answers and events to whoever acts on them: the handles for live view,
 * configuration and alarms, the data store, or the pages and panels the main window points to. The
 * methods that reach a page or panel use its pointer unchecked, so the caller has to ask Exists
 * for that receiver first. The window is not owned and must outlive this object. Most of the work
 * is plain forwarding; the exceptions are the calls kept for a watcher and the search for the
 * panes that show a channel.
 */
#include "MainWindowReceivers.h"

#include "CAlarmHandle.h"
#include "CConfigureHandle.h"
#include "CDeviceManagePage.h"
#include "CMainWidget.h"
#include "CPlayBackDlg.h"
#include "CPlayWndInfo.h"
#include "CRTMonitorOption.h"
#include "CSubRemoteCfg.h"
#include "DataCenter.h"
#include "LiveViewHandle.h"
#include "RuntimeState.h"

// Each receiver exists once the window's pointer to it is set; a value outside the four cases
// counts as absent. The first two pointers are read through load, the other two directly.
bool MainWindowReceivers::Exists(Receiver receiver) {
    switch (receiver) {
    case DevicePage:
        return m_window->m_devicePage.load() != nullptr;
    case RemoteConfigPage:
        return m_window->m_remoteCfg.load() != nullptr;
    case PlaybackPage:
        return m_window->m_playbackDlg != nullptr;
    case MonitorPanel:
        return m_window->m_monitorOption != nullptr;
    }
    return false;
}

void MainWindowReceivers::LiveViewResponse(const CommandMessage& request, const CommandMessage& response) {
    LiveViewHandle::GetInstance()->OnResponse(request, response);
}

// Needs the MonitorPanel receiver. The panel is called before the window keeps the call, so a
// watcher told of PtzPanel knows the panel has had the answer. The kept numbers are the request's
// code, then the result, device and request id of the answer.
void MainWindowReceivers::PtzResponse(const CommandMessage& request, const CommandMessage& response) {
    m_window->m_monitorOption->OnPtzResponse(request, response);
    // Told as the dispatcher handed it on, for a watcher that follows an answer to its receiver.
    m_window->Keep(
        {QStringLiteral("PtzPanel"), {request.code, response.result, response.deviceId, response.requestId}, {}});
}

// Needs RemoteConfigPage, as SetConfigResult does. output is an integer wide enough to hold a
// pointer and is passed on untouched.
void MainWindowReceivers::GetConfigResult(int requestId, int command, intptr_t output, int result) {
    m_window->m_remoteCfg.load()->OnGetConfigResult(requestId, command, output, result);
}

void MainWindowReceivers::SetConfigResult(int requestId, int command, intptr_t output, int result) {
    m_window->m_remoteCfg.load()->OnSetConfigResult(requestId, command, output, result);
}

void MainWindowReceivers::ConfigureResponse(const CommandMessage& request, const CommandMessage& response) {
    CConfigureHandle::GetInstance()->OnResponse(request, response);
}

// Needs DevicePage, as do ChangeOverNetDevInfoResult and SearchResult.
void MainWindowReceivers::ChangeDevInfoResult(const CommandMessage& request, const CommandMessage& response) {
    m_window->m_devicePage.load()->OnChangeDevInfoResult(request, response);
}

void MainWindowReceivers::ChangeOverNetDevInfoResult(const CommandMessage& request, const CommandMessage& response) {
    m_window->m_devicePage.load()->OnChangeOverNetDevInfoResult(request, response);
}

// Needs PlaybackPage, as PlaybackEvent does.
void MainWindowReceivers::PlaybackResult(const CommandMessage& request, const CommandMessage& response) {
    m_window->m_playbackDlg->OnRequestResult(request, response);
}

void MainWindowReceivers::LiveViewEvent(const CommandMessage& event) {
    LiveViewHandle::GetInstance()->OnEvent(event);
}

void MainWindowReceivers::PostAlarm(const CommandMessage& event) {
    CAlarmHandle::GetInstance()->PostAlarm(event);
}

void MainWindowReceivers::InsertOperateInfo(const CommandMessage& event) {
    m_window->InsertOperateInfo(event);
}

void MainWindowReceivers::InsertAlarmInfo(const CommandMessage& event) {
    m_window->InsertAlarmInfo(event);
}

void MainWindowReceivers::PlaybackEvent(const CommandMessage& event) {
    m_window->m_playbackDlg->OnPlaybackEvent(event);
}

void MainWindowReceivers::SaveDevice(int deviceId) {
    DataCenter::GetInstance()->SaveDevice(deviceId);
}

void MainWindowReceivers::SearchResult(int result, int param1, int param2) {
    m_window->m_devicePage.load()->OnSearchResult(result, param1, param2);
}

void MainWindowReceivers::MonitorNotify(const CommandMessage& event) {
    m_window->m_monitorOption->OnNotify(event);
}

void MainWindowReceivers::SetAudioVoice(int volume) {
    // Reaches the window's slot on the GUI thread (a queued connection across the threads).
    emit m_window->sig_SetAudioVoice(volume);
}

// The 0 stands for the live grid, as in the (pane, grid) pairs collected below.
void MainWindowReceivers::SetLiveWndMessage(int wnd, const QString& text) {
    m_window->SetWndMessage(wnd, 0, text);
}

// A channel can be on several panes at once, and each gets the text: live in pane 3 and in alarm
// pane 0, it gives the pairs (3, 0) and (0, 1) and so two messages.
void MainWindowReceivers::SetChannelMessageUntilPicture(int deviceId, int channel, const QString& text) {
    QList<QPair<int, int>> panes; // (pane, grid)
    {
        RuntimeState* state = RuntimeState::GetInstance();
        auto lock = state->LockPlayWnds();
        for (int i = 0; i < RuntimeState::kLivePanes; ++i) {
            const CPlayWndInfo* record = state->GetPreviewWndInfo(i);
            // A pane that still carries the channel but is not in mode 1 gets no message.
            if (record->m_nMode == 1 && record->IsChannel(deviceId, channel))
                panes.append({i, 0});
        }
        for (int i = 0; i < RuntimeState::kAlarmPanes; ++i) {
            const CPlayWndInfo* record = state->GetAlarmWndInfo(i);
            if (record->m_nMode == 1 && record->IsChannel(deviceId, channel))
                panes.append({i, 1});
        }
    }
    // The inner block has ended and released the play-window lock, so the window's message code
    // runs without it and may take it itself.
    for (const auto& pane : panes)
        m_window->SetWndMessageUntilPicture(pane.first, pane.second, text);
}

void MainWindowReceivers::SetPlaybackWndMessage(int wnd, const QString& text) {
    // Only told to a watcher until the playback page shows messages over its panes.
    m_window->Keep({QStringLiteral("PlaybackWndMessage"), {wnd}, text});
}
