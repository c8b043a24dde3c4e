#pragma once

#include "CProcessBase.h"

#include <memory>

class DecodeChannelManager;
class SdkRegistry;
class TalkSession;

// The talk module of the command bus (module id 2): at most one talk in the whole client.
//
// 352 (request; deviceId, param1 the encoding) starts it: 0 started, -2 a talk already runs, -1 no
// such device, -3 the talk could not start. 353 (request or notification) ends it: 0, or -1 when the
// talk belongs to another device. 354 (notification from the router) ends the device's talk. A talk
// whose device stops taking its audio ends too, told to the user interface by event 17.
class CDevTalkMdl : public CProcessBase {
public:
    static constexpr int kCodeStartTalk = 352;
    static constexpr int kCodeStopTalk = 353;

    // Null registry or channels: the program's.
    explicit CDevTalkMdl(CProcessBase* router, SdkRegistry* registry = nullptr,
                         DecodeChannelManager* channels = nullptr);
    ~CDevTalkMdl() override;
    void TearDown() override;

    // The running talk, or null; read on the module's thread (or while it is stopped).
    TalkSession* Session() const { return m_session.get(); }

protected:
    int DealWithOneRequest(const RoutedMessage& request) override;
    int DealWithNotify(const RoutedMessage& notify) override;

private:
    int StartTalk(const RoutedMessage& request);
    int StopTalk(const RoutedMessage& message);
    void StopTalkOffline(int deviceId);
    // The running talk's device stopped taking its audio: the talk ends and the user interface hears
    // it (event kEventTalkEnded).
    void EndTalkByDevice(int deviceId);

    std::unique_ptr<TalkSession> m_session;
    SdkRegistry* m_registry;
    DecodeChannelManager* m_channels;
};
