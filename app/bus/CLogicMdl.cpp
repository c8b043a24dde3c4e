/*
 * Owns the five modules of the bus and passes messages between them and the user interface.
 * PostFromUi derives the destination from the message code and queues the message; RouteMessage
 * then hands it to the queue of the module named as destination, or to the callback when it is
 * meant for the user interface. A device that went offline is announced to the live and talk
 * modules by separate notifications.
 */
#include "CLogicMdl.h"

#include "BusCodes.h"

#include "CConfigureMdl.h"
#include "CDevTalkMdl.h"
#include "CLoginDeviceMdl.h"
#include "CPlayBackMdl.h"
#include "CRealPlayMdl.h"
#include "RuntimeState.h"

CLogicMdl::CLogicMdl(bool startThreads, SdkRegistry* registry, DecodeChannelManager* channels)
    : CProcessBase(this, true) {
    m_realPlay = new CRealPlayMdl(this, registry, channels);
    m_loginDevice = new CLoginDeviceMdl(this, registry);
    m_configure = new CConfigureMdl(this, registry);
    m_devTalk = new CDevTalkMdl(this, registry, channels);
    m_playBack = new CPlayBackMdl(this, registry, channels);
    if (!startThreads)
        return;
    // The modules start before the router, so that their threads are started by the time the
    // router's own thread begins to pass messages on.
    for (CProcessBase* module : {static_cast<CProcessBase*>(m_realPlay), static_cast<CProcessBase*>(m_loginDevice),
                                 static_cast<CProcessBase*>(m_configure), static_cast<CProcessBase*>(m_devTalk),
                                 static_cast<CProcessBase*>(m_playBack)})
        module->Start(kBusThreadPriority);
    Start(kBusThreadPriority);
}

void CLogicMdl::InstallFactory() {
    RuntimeState::GetInstance()->SetLogicMdlFactory([]() -> CommandRouter* { return new CLogicMdl(); });
}

CLogicMdl::~CLogicMdl() {
    // The router stops first, as it feeds the modules. The modules are deleted only after each has
    // been stopped, because they hold a pointer to this router and RouteMessage uses the pointers
    // to them.
    Stop(-1);
    m_realPlay->Stop(-1);
    m_loginDevice->Stop(-1);
    m_configure->Stop(-1);
    m_devTalk->Stop(-1);
    m_playBack->Stop(-1);
    {
        // Nothing reaches the user interface any more.
        std::lock_guard<std::mutex> locker(m_callbackMutex);
        m_callback = nullptr;
        m_callbackUser = nullptr;
    }
    delete m_realPlay;
    delete m_configure;
    delete m_devTalk;
    delete m_playBack;
    delete m_loginDevice;
}

void CLogicMdl::PostFromUi(const CommandMessage& message) {
    RoutedMessage routed;
    routed.message = message;
    routed.source = kModuleUi;
    routed.destination = DestinationOfCode(message.code);
    Enqueue(routed);
}

void CLogicMdl::SetUiCallback(UiCallback callback, void* user) {
    std::lock_guard<std::mutex> locker(m_callbackMutex);
    m_callback = callback;
    m_callbackUser = user;
}

void CLogicMdl::CallUi(const RoutedMessage& message) {
    // The callback runs with the lock held, so once SetUiCallback returns, the previous callback
    // is no longer running. For the same reason a callback must not call SetUiCallback itself.
    std::lock_guard<std::mutex> locker(m_callbackMutex);
    if (m_callback)
        m_callback(&message.message, m_callbackUser);
}

int CLogicMdl::RouteMessage(const RoutedMessage& message) {
    switch (message.destination) {
    case kModuleRealPlay:
        return m_realPlay->Enqueue(message);
    case kModuleDevTalk:
        return m_devTalk->Enqueue(message);
    case kModulePlayBack:
        return m_playBack->Enqueue(message);
    case kModuleConfigure:
        return m_configure->Enqueue(message);
    case kModuleLoginDevice:
        // A logout passes the live module first, which stops the device's streams: the adapter's
        // logout ends the login, and a stop after it would carry a handle that may by then name a
        // stream of another device.
        if (message.message.code == kCodeLogoutDevice && message.source != kModuleRealPlay) {
            // Only the copy is redirected; its source stays the same. A logout whose source is the
            // live module skips this branch, otherwise it would be sent back there again and
            // again.
            RoutedMessage first = message;
            first.destination = kModuleRealPlay;
            return m_realPlay->Enqueue(first);
        }
        return m_loginDevice->Enqueue(message);
    case kModuleUi:
        CallUi(message);
        return 0;
    default:
        break;
    }
    // No module serves this code: a request is answered with a failure so that the sender never
    // waits for ever.
    const int result = DispatchByKind(message);
    if (message.message.kind == kMessageRequest && result != 0 && message.source != kModuleRouter &&
        message.source != kModuleNone) {
        RoutedMessage reply;
        MakeReply(message, &reply, result);
        RouteMessage(reply);
    }
    return 0;
}

int CLogicMdl::DealWithOneRequest(const RoutedMessage&) {
    return -1;
}

// Turns one offline notification into two, one for live streams and one for talk. Other
// notifications are ignored.
int CLogicMdl::DealWithNotify(const RoutedMessage& notify) {
    if (notify.message.code != kCodeDeviceOffline)
        return 0;
    RoutedMessage drop;
    drop.message.kind = kMessageNotify;
    drop.message.code = kCodeLiveDropDevice;
    drop.message.deviceId = notify.message.deviceId;
    drop.source = kModuleRouter;
    drop.destination = kModuleRealPlay;
    m_realPlay->Enqueue(drop);
    drop.message.code = kCodeTalkDropDevice;
    drop.destination = kModuleDevTalk;
    m_devTalk->Enqueue(drop);
    return 0;
}
