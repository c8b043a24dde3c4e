/*
 * Keeps the client's one talk in m_session and starts or ends it as requests and notifications
 * arrive. Destroying the session is what ends a talk, since its destructor closes the capture, the
 * sound port and the device's talk. When the device refuses the audio, the session's handler only
 * queues a notification to this module: closing the capture waits for the capture thread, so that
 * thread must not destroy the session itself.
 */
#include "CDevTalkMdl.h"

#include "BusCodes.h"
#include "DeviceRef.h"
#include "TalkSession.h"

#include <QDebug>
#include <QtGlobal>

CDevTalkMdl::CDevTalkMdl(CProcessBase* router, SdkRegistry* registry, DecodeChannelManager* channels)
    : CProcessBase(router, false), m_registry(registry), m_channels(channels) {}

CDevTalkMdl::~CDevTalkMdl() {
    // Stopping comes first because m_session may be touched from outside the module's thread only
    // while the module is stopped.
    Stop(-1);
    TearDown();
}

void CDevTalkMdl::TearDown() {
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
    case kCodeTalkEndedByDevice:
        EndTalkByDevice(notify.message.deviceId);
        break;
    default:
        break;
    }
    return 0;
}

int CDevTalkMdl::StartTalk(const RoutedMessage& request) {
    // Checked before the device lookup, so a running talk gives -2 even for an unknown device.
    if (m_session)
        return -2;
    const int deviceId = request.message.deviceId;
    DeviceRef device(DataCenter::GetInstance()->GetDevice(deviceId));
    if (!device)
        return -1;
    m_session = std::make_unique<TalkSession>(request.message.param1, deviceId, m_registry, m_channels);
    // Set up before Start, which uses the call watch and copies the ended handler into the sender.
    m_session->SetDeviceCalls(DeviceCalls());
    // Told on the capture thread: the module's own thread ends the talk.
    m_session->SetEndedHandler([this](int ended) {
        RoutedMessage message;
        message.message.code = kCodeTalkEndedByDevice;
        message.message.kind = kMessageNotify;
        message.message.deviceId = ended;
        message.source = kModuleDevTalk;
        message.destination = kModuleDevTalk;
        Enqueue(message);
    });
    if (!m_session->Start()) {
        // Read before the reset, which destroys the session holding the reason.
        const int failed = m_session->Failed();
        m_session.reset();
        qWarning().noquote() << QStringLiteral("talk failed to start: %1: %2")
                                    .arg(DeviceLogName(deviceId), TalkSession::FailureWords(failed));
        return failed;
    }
    qInfo().noquote() << QStringLiteral("talk started: %1").arg(DeviceLogName(deviceId));
    SendReply(request, 0);
    return 0;
}

int CDevTalkMdl::StopTalk(const RoutedMessage& message) {
    // With a talk on device 5, a stop for device 7 returns -1 and leaves it running; with no talk
    // at all, a stop still succeeds.
    if (m_session && m_session->DeviceId() != message.message.deviceId)
        return -1;
    if (m_session)
        qInfo().noquote() << QStringLiteral("talk stopped: %1").arg(DeviceLogName(m_session->DeviceId()));
    m_session.reset();
    // Answered also when it came as a notification: the user interface waits for the answer either way.
    SendReply(message, 0);
    return 0;
}

void CDevTalkMdl::EndTalkByDevice(int deviceId) {
    if (!m_session || m_session->DeviceId() != deviceId)
        return; // stopped or replaced meanwhile
    qInfo().noquote() << QStringLiteral("talk ended by the device: %1").arg(DeviceLogName(deviceId));
    // Released before the event goes out, so whoever reacts to it finds no talk running.
    m_session.reset();
    CommandMessage event;
    event.code = kEventTalkEnded;
    event.deviceId = deviceId;
    SendEventToUi(event, kModuleDevTalk);
}

void CDevTalkMdl::StopTalkOffline(int deviceId) {
    // A talk with another device goes on, and no event is sent from here.
    if (m_session && m_session->DeviceId() == deviceId) {
        qInfo().noquote() << QStringLiteral("talk ended: %1 is offline").arg(DeviceLogName(deviceId));
        m_session.reset();
    }
}
