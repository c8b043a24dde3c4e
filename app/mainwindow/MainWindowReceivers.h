#pragma once

#include "DispatchReceivers.h"

class CMainWidget;

// The main window's own receivers: the facades, the data store and the window's pages and panels.
// What is meant for a page whose operation is not built yet is kept by the window (its kept calls).
class MainWindowReceivers : public DispatchReceivers {
public:
    explicit MainWindowReceivers(CMainWidget* window) : m_window(window) {}

    bool Exists(Receiver receiver) override;

    void LiveViewResponse(const CommandMessage& request, const CommandMessage& response) override;
    void PtzResponse(const CommandMessage& request, const CommandMessage& response) override;
    void GetConfigResult(int requestId, int command, intptr_t output, int result) override;
    void SetConfigResult(int requestId, int command, intptr_t output, int result) override;
    void ConfigureResponse(const CommandMessage& request, const CommandMessage& response) override;
    void ChangeDevInfoResult(const CommandMessage& request, const CommandMessage& response) override;
    void ChangeOverNetDevInfoResult(const CommandMessage& request, const CommandMessage& response) override;
    void PlaybackResult(const CommandMessage& request, const CommandMessage& response) override;

    void LiveViewEvent(const CommandMessage& event) override;
    void PostAlarm(const CommandMessage& event) override;
    void InsertOperateInfo(const CommandMessage& event) override;
    void InsertAlarmInfo(const CommandMessage& event) override;
    void PlaybackEvent(const CommandMessage& event) override;
    void SaveDevice(int deviceId) override;
    void SearchResult(int result, int param1, int param2) override;
    void MonitorNotify(const CommandMessage& event) override;
    void SetAudioVoice(int volume) override;
    void SetLiveWndMessage(int wnd, const QString& text) override;
    void SetChannelMessageUntilPicture(int deviceId, int channel, const QString& text) override;
    void SetPlaybackWndMessage(int wnd, const QString& text) override;

private:
    CMainWidget* const m_window;
};
