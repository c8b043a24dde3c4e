#pragma once

#include "CommandMessage.h"

#include <QString>

#include <cstdint>

// The handlers of the bus's answers and events as the main window's dispatcher reaches them, one
// operation per handler. The dispatcher decides who gets a message; a receiver only carries it
// there. Every operation runs on the poll thread and never waits for the GUI thread.
class DispatchReceivers {
public:
    // Receivers that exist only once made; the dispatcher drops what is meant for one that is not.
    enum Receiver { DevicePage, RemoteConfigPage, PlaybackPage, MonitorPanel };

    virtual ~DispatchReceivers() = default;
    virtual bool Exists(Receiver receiver) = 0;

    // --- answers, with the request as it was posted ---
    virtual void LiveViewResponse(const CommandMessage& request, const CommandMessage& response) = 0;
    virtual void PtzResponse(const CommandMessage& request, const CommandMessage& response) = 0;
    // Remote configuration: the request's id, the command, the output buffer and the result.
    virtual void GetConfigResult(int requestId, int command, intptr_t output, int result) = 0;
    virtual void SetConfigResult(int requestId, int command, intptr_t output, int result) = 0;
    virtual void ConfigureResponse(const CommandMessage& request, const CommandMessage& response) = 0;
    virtual void ChangeDevInfoResult(const CommandMessage& request, const CommandMessage& response) = 0;
    virtual void ChangeOverNetDevInfoResult(const CommandMessage& request, const CommandMessage& response) = 0;
    virtual void PlaybackResult(const CommandMessage& request, const CommandMessage& response) = 0;

    // --- events ---
    virtual void LiveViewEvent(const CommandMessage& event) = 0;
    virtual void PostAlarm(const CommandMessage& event) = 0;
    virtual void InsertOperateInfo(const CommandMessage& event) = 0;
    virtual void InsertAlarmInfo(const CommandMessage& event) = 0;
    virtual void PlaybackEvent(const CommandMessage& event) = 0;
    // Writes the device back to data.xml.
    virtual void SaveDevice(int deviceId) = 0;
    // A LAN search: its result and its first two parameters.
    virtual void SearchResult(int result, int param1, int param2) = 0;
    virtual void MonitorNotify(const CommandMessage& event) = 0;
    // The volume of the active live pane's sound.
    virtual void SetAudioVoice(int volume) = 0;
    // A message over a live pane or over a playback pane (0-8).
    virtual void SetLiveWndMessage(int wnd, const QString& text) = 0;
    // A message over every live and alarm pane showing the channel, until its next picture comes.
    virtual void SetChannelMessageUntilPicture(int deviceId, int channel, const QString& text) = 0;
    virtual void SetPlaybackWndMessage(int wnd, const QString& text) = 0;
};
