#include "CLogicMdl.h"

#include "BusCodes.h"

#include "CConfigureMdl.h"
#include "CDevTalkMdl.h"
#include "CLoginDeviceMdl.h"
#include "CPlayBackMdl.h"
#include "CRealPlayMdl.h"
#include "RuntimeState.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <thread>

CLogicMdl::CLogicMdl(bool startThreads, SdkRegistry* registry, DecodeChannelManager* channels)
    : CProcessBase(this, true) {
    m_realPlay = new CRealPlayMdl(this, registry, channels);
    m_loginDevice = new CLoginDeviceMdl(this, registry);
    m_configure = new CConfigureMdl(this, registry);
    m_devTalk = new CDevTalkMdl(this, registry, channels);
    m_playBack = new CPlayBackMdl(this, registry, channels);
    if (!startThreads)
        return;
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
    Stop(-1);
    for (CProcessBase* module : {static_cast<CProcessBase*>(m_realPlay), static_cast<CProcessBase*>(m_loginDevice),
                                 static_cast<CProcessBase*>(m_configure), static_cast<CProcessBase*>(m_devTalk),
                                 static_cast<CProcessBase*>(m_playBack)})
        module->RequestStop();
    {
        // Nothing reaches the user interface any more.
        std::lock_guard<std::mutex> locker(m_callbackMutex);
        m_callback = nullptr;
        m_callbackUser = nullptr;
    }
    // The live module's streams stop before the logouts: the login module ends last.
    EndModules({{m_realPlay, QStringLiteral("live module")},
                {m_configure, QStringLiteral("configuration module")},
                {m_devTalk, QStringLiteral("talk module")},
                {m_playBack, QStringLiteral("playback module")}});
    EndModules({{m_loginDevice, QStringLiteral("device login module")}});
}

void CLogicMdl::EndModules(const std::vector<std::pair<CProcessBase*, QString>>& modules) {
    struct Ending {
        std::mutex mutex;
        std::condition_variable ended;
        std::vector<bool> done;
    };
    const auto ending = std::make_shared<Ending>();
    ending->done.assign(modules.size(), false);
    std::vector<std::shared_ptr<DeviceCallWatch>> watches;
    std::vector<std::thread> threads;
    for (size_t i = 0; i < modules.size(); ++i) {
        CProcessBase* module = modules[i].first;
        watches.push_back(module->DeviceCalls());
        // Each module ends on a thread of its own: its thread ends, then its destructor stops what it
        // runs. A module left behind with its thread in a device call is torn down without its thread.
        const std::shared_ptr<DeviceCallWatch> watch = watches.back();
        threads.emplace_back([ending, module, watch, i] {
            bool ended = false;
            while (!(ended = module->Stop(10)) && !(watch->IsLeftBehind() && watch->CallsUnderWay() > 0)) {
            }
            if (ended)
                delete module;
            else
                module->TearDown();
            std::lock_guard<std::mutex> locker(ending->mutex);
            ending->done[i] = true;
            ending->ended.notify_all();
        });
    }
    const auto allDone = [&ending] {
        return std::all_of(ending->done.begin(), ending->done.end(), [](bool done) { return done; });
    };
    {
        std::unique_lock<std::mutex> locker(ending->mutex);
        ending->ended.wait_for(locker, std::chrono::milliseconds(kModuleEndMs), allDone);
        if (!allDone()) {
            locker.unlock();
            // A module still in a device call is left behind with it: its thread stays there once
            // the call returns. A module that is not is waited for; it ends, or reaches a device
            // call and stays before it.
            for (size_t i = 0; i < modules.size(); ++i)
                watches[i]->LeaveBehind(modules[i].second);
        }
    }
    for (size_t i = 0; i < modules.size(); ++i) {
        std::unique_lock<std::mutex> locker(ending->mutex);
        while (!ending->done[i] && watches[i]->CallsUnderWay() == 0)
            ending->ended.wait_for(locker, std::chrono::milliseconds(10));
        // A module left in a device call is torn down by its ending thread: the call's late answer
        // must find it detached from the bus before the bus goes, so that is waited for too (a
        // tear-down itself stuck in a device is left after another kModuleEndMs).
        ending->ended.wait_for(locker, std::chrono::milliseconds(kModuleEndMs),
                               [&ending, i] { return bool(ending->done[i]); });
        if (ending->done[i]) {
            locker.unlock();
            threads[i].join();
        } else {
            threads[i].detach(); // the module stays allocated: a thread of it is kept in a device call
        }
    }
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
