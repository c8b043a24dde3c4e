#pragma once

// What the login-module tests share: the store signed in over a scratch user folder, a registry
// with one adapter, a router that only collects, and a hand-driven clock.

#include "CLoginDeviceMdl.h"
#include "CollectingRouter.h"
#include "DataCenter.h"
#include "RunFromUi.h"
#include "SdkRegistry.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <set>

class LoginFixture : public ::testing::Test {
protected:
    // baseFolder holds SDK/SDKInfo.xml and the adapters; with pollers the module's three pollers run
    // as in the program, else the test steps them.
    void StartModule(const std::string& baseFolder, bool pollers = false) {
        ASSERT_TRUE(QDir(m_user.path()).mkpath(QStringLiteral("admin")));
        const QString data = m_user.filePath(QStringLiteral("admin/data.xml"));
        ASSERT_TRUE(QFile::copy(QStringLiteral(VELMO_INSTALLTREE_DIR "/User/admin/data.xml"), data));
        QFile(data).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        m_store = DataCenter::GetInstance();
        m_store->SetCurrentUser(QStringLiteral("admin"), m_user.filePath(QStringLiteral("admin")));
        m_store->LoadOrgs();
        m_store->LoadDevices();
        m_registry = std::make_unique<SdkRegistry>(baseFolder);
        m_registry->LoadAll();
        m_module = std::make_unique<CLoginDeviceMdl>(&m_router, m_registry.get(), pollers);
        m_module->SetClock([this] { return m_now.load(); });
    }
    void TearDown() override {
        m_module.reset();
        DataCenter::ReleaseInstance();
    }

    int AddDevice(const char* address, int port, const char* user, const char* password, int bIp = 0,
                  const char* ddnsId = "") {
        DEVICE_INFO d;
        std::strncpy(d.Adress, address, sizeof d.Adress - 1);
        std::strncpy(d.UserName, user, sizeof d.UserName - 1);
        std::strncpy(d.PassWord, password, sizeof d.PassWord - 1);
        std::strncpy(d.MAC, ddnsId, sizeof d.MAC - 1);
        d.Port = port;
        d.bIp = bIp;
        d.OrgID = 0;
        return m_store->AddDevice(&d);
    }

    void Notify(int code, int deviceId, int param7 = 0, int param2 = 0) {
        CommandMessage m;
        m.code = code;
        m.kind = kMessageNotify;
        m.deviceId = deviceId;
        m.param7 = param7;
        m.param2 = param2;
        RunFromUi(m_module.get(), m);
    }

    // Posts request 202 and returns the result of its one response.
    int LoginRequest(int deviceId, int32_t flags = 0) {
        CommandMessage m;
        m.code = kCodeLoginDevice;
        m.kind = kMessageRequest;
        m.deviceId = deviceId;
        m.param2 = flags;
        m.requestId = 31;
        m.linkId = 5;
        RunFromUi(m_module.get(), m);
        // Answered from the maker's worker once its login has returned.
        EXPECT_TRUE(m_module->AwaitCalls(kCallWaitMs));
        const QList<CommandMessage> replies = m_router.Take(kCodeLoginDevice);
        EXPECT_EQ(replies.size(), 1);
        if (replies.size() != 1)
            return 99;
        EXPECT_EQ(replies.first().kind, kMessageResponse);
        EXPECT_EQ(replies.first().linkId, 5);
        return replies.first().result;
    }

    // One turn of the reconnect poller as the program has it: a pass, and the pass that the answers
    // of its probes wake, each awaited with the logins it handed to a maker's worker.
    void Pass() {
        for (int pass = 0; pass < 2; ++pass) {
            m_module->ReconnectPass();
            EXPECT_TRUE(m_module->AwaitCalls(kCallWaitMs));
        }
    }
    // The same, without waiting for the logins.
    void Turn() {
        m_module->ReconnectPass();
        EXPECT_TRUE(m_module->AwaitProbes(kCallWaitMs));
        m_module->ReconnectPass();
    }

    // Every address answers the probe before a login at once, but those at the ports given, where
    // nothing answers (the test adapter's devices have no address of their own).
    void AnswerProbes(std::set<int> silentPorts = {}) {
        m_module->SetAddressProbe([this, silentPorts](int deviceId, uint32_t probe, const QString&, int port) {
            m_module->ProbeAnswered(deviceId, probe,
                                    silentPorts.count(port) ? LoginSchedule::Answer::Silent
                                                            : LoginSchedule::Answer::Taken);
            return true;
        });
    }

    DEVICE_INFO Device(int id) {
        DEVICE_INFO copy;
        DEVICE_INFO* d = m_store->GetDevice(id);
        if (d) {
            copy.CopyDeviceInfo(*d);
            DataCenter::ReleaseDevice(d);
        }
        return copy;
    }

    static constexpr int kCallWaitMs = 20000;

    QTemporaryDir m_user;
    DataCenter* m_store = nullptr;
    std::unique_ptr<SdkRegistry> m_registry;
    CollectingRouter m_router;
    std::unique_ptr<CLoginDeviceMdl> m_module;
    std::atomic<int64_t> m_now{1700000000};
};
