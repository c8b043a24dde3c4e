/*
 * Holds at most one talk session and lets bus messages start and end it. The presence of m_session
 * is the whole state: StartTalk fills it only once the device is found, StopTalk answers and
 * clears it, and StopTalkOffline clears it without an answer. Failures are returned as negative
 * codes.
 */
#include "CDevTalkMdl.h"

#include "BusCodes.h"
#include "DeviceRef.h"
#include "TalkSession.h"

#include <QtGlobal>

CDevTalkMdl::CDevTalkMdl(CProcessBase* router, SdkRegistry* registry, DecodeChannelManager* channels)
    : CProcessBase(router, false), m_registry(registry), m_channels(channels) {}

CDevTalkMdl::~CDevTalkMdl() {
    Stop(-1);
    m_session.reset();
}

int CDevTalkMdl::DealWithOneRequest(const RoutedMessage& request) {
    switch (request.message.code) {
    case kCodeStartTalk:
        return StartTalk(request);
    case kCodeStopTalk:
        return StopTalk(request);
    default:
        return -1;
    }
}

int CDevTalkMdl::DealWithNotify(const RoutedMessage& notify) {
    switch (notify.message.code) {
    case kCodeStopTalk:
        StopTalk(notify);
        break;
    case kCodeTalkDropDevice:
        StopTalkOffline(notify.message.deviceId);
        break;
    default:
        break;
    }
    return 0;
}

int CDevTalkMdl::StartTalk(const RoutedMessage& request) {
    // A second start is refused with -2, even for the same device, and leaves the running talk as
    // it is.
    if (m_session)
        return -2;
    const int deviceId = request.message.deviceId;
    DeviceRef device(DataCenter::GetInstance()->GetDevice(deviceId));
    if (!device)
        return -1;
    m_session = std::make_unique<TalkSession>(request.message.param1, deviceId, m_registry, m_channels);
    // A session that did not start is dropped at once; if it stayed, later starts would be refused
    // with -2.
    if (!m_session->Start()) {
        m_session.reset();
        qWarning("talk failed to start: device %d", deviceId);
        return -3;
    }
    qInfo("talk started: device %d", deviceId);
    SendReply(request, 0);
    return 0;
}

int CDevTalkMdl::StopTalk(const RoutedMessage& message) {
    // A stop that names another device must not end the running talk. With no session at all, the
    // stop still succeeds with 0.
    if (m_session && m_session->DeviceId() != message.message.deviceId)
        return -1;
    if (m_session)
        qInfo("talk stopped: device %d", m_session->DeviceId());
    m_session.reset();
    // Answered also when it came as a notification: the user interface waits for the answer either way.
    SendReply(message, 0);
    return 0;
}

void CDevTalkMdl::StopTalkOffline(int deviceId) {
    if (m_session && m_session->DeviceId() == deviceId) {
        qInfo("talk ended: device %d is offline", deviceId);
        m_session.reset();
    }
}
