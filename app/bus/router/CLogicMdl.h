#pragma once

#include "CProcessBase.h"
#include "CommandRouter.h"

#include <QString>

#include <mutex>
#include <utility>
#include <vector>

class CRealPlayMdl;
class CLoginDeviceMdl;
class CConfigureMdl;
class CDevTalkMdl;
class CPlayBackMdl;
class DecodeChannelManager;
class SdkRegistry;

// The router of the command bus. It owns and starts the five module threads, takes every message
// the user interface posts, moves messages between modules by destination and hands messages for
// the user interface to the one registered callback. Its end waits a few seconds for the modules;
// a module whose thread is still in a device call then is left behind (DeviceCallWatch).
class CLogicMdl : public CProcessBase, public CommandRouter {
public:
    // Thread priority of every bus thread: QThread's "inherit the creator's priority".
    static constexpr int kBusThreadPriority = 7;
    // How long the end of the bus waits for modules whose threads are in device calls.
    static constexpr int kModuleEndMs = 3000;

    // startThreads false builds the modules without starting their threads (tests step them by hand;
    // the login module's pollers run). Null registry or channels: the program's.
    explicit CLogicMdl(bool startThreads = true, SdkRegistry* registry = nullptr,
                       DecodeChannelManager* channels = nullptr);
    ~CLogicMdl() override;
    // Lets the run-time state start a router with its module threads on its first GetLogicMdl.
    static void InstallFactory();

    // Wraps the message with source kModuleUi and the destination of its code, and queues it.
    void PostFromUi(const CommandMessage& message) override;
    // Set once at start-up, before messages flow.
    void SetUiCallback(UiCallback callback, void* user) override;

    CRealPlayMdl* RealPlayMdl() const { return m_realPlay; }
    CLoginDeviceMdl* LoginDeviceMdl() const { return m_loginDevice; }
    CConfigureMdl* ConfigureMdl() const { return m_configure; }
    CDevTalkMdl* DevTalkMdl() const { return m_devTalk; }
    CPlayBackMdl* PlayBackMdl() const { return m_playBack; }

protected:
    int RouteMessage(const RoutedMessage& message) override;
    int DealWithOneRequest(const RoutedMessage& request) override;
    int DealWithNotify(const RoutedMessage& notify) override;

private:
    void CallUi(const RoutedMessage& message);
    // Ends the modules side by side (each its thread, then its destructor) and waits kModuleEndMs for
    // them; a module still in a device call then is left behind (DeviceCallWatch) and kept.
    static void EndModules(const std::vector<std::pair<CProcessBase*, QString>>& modules);

    CRealPlayMdl* m_realPlay = nullptr;
    CLoginDeviceMdl* m_loginDevice = nullptr;
    CConfigureMdl* m_configure = nullptr;
    CDevTalkMdl* m_devTalk = nullptr;
    CPlayBackMdl* m_playBack = nullptr;

    std::mutex m_callbackMutex;
    UiCallback m_callback = nullptr;
    void* m_callbackUser = nullptr;
};
