// The configuration and PTZ module through the real LumeSDK of the installation tree against the device
// simulator: presets and moves reach the simulated head, channel names come back through the facade,
// the LAN search finds the simulated devices, the clock is set and a found device is re-addressed.
#include "CConfigureHandle.h"
#include "CConfigureMdl.h"
#include "Corvane.h"
#include "DeviceNetworkRecords.h"
#include "DevsimClient.h"
#include "RunFromUi.h"
#include "SimLoginFixture.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTcpServer>
#include <QThread>

#include <ctime>
#include <functional>
#include <set>

namespace {

using namespace devsim;

// A loopback port nobody listens on right now.
int FreePort() {
    // Listening on port 0 lets the system pick a free port; closing the server gives it back so
    // that a device can take it. The result is 0 when listening fails, and the port is free only
    // as of the moment it was picked.
    QTcpServer server;
    if (!server.listen(QHostAddress::LocalHost, 0))
        return 0;
    const int port = server.serverPort();
    server.close();
    return port;
}

class ConfigureE2E : public SimLoginFixture {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(StartWithSimulator(false));
        m_configure = std::make_unique<CConfigureMdl>(&m_router, m_registry.get());
    }
    // The order matters: the module's destructor waits for its search threads, which still use the
    // adapters and the store, so it must end before the facade and the base fixture are taken
    // down.
    void TearDown() override {
        m_configure.reset();
        CConfigureHandle::ReleaseInstance();
        SimLoginFixture::TearDown();
    }

    int LoggedIn(const std::string& key) {
        const int id = AddSimDevice(key);
        // A failed login is recorded but the id is still returned. Emptying the router afterwards
        // keeps the login traffic out of what the test takes later.
        EXPECT_EQ(LoginRequest(id), 0);
        m_router.TakeAll();
        return id;
    }

    // Runs a request through the configuration module; its one response.
    CommandMessage Configure(int code, int deviceId, const std::function<void(CommandMessage&)>& fill = {}) {
        CommandMessage m;
        m.code = code;
        m.kind = kMessageRequest;
        m.requestId = 40;
        m.deviceId = deviceId;
        if (fill)
            fill(m);
        RunFromUi(m_configure.get(), m);
        const QList<CommandMessage> answers = m_router.Take(code);
        EXPECT_EQ(answers.size(), 1) << code;
        // On an empty list value(0) gives a default message, so a missing answer is reported by
        // the size check above and the caller can still read the fields.
        return answers.value(0);
    }
    void NotifyConfigure(int code, int deviceId) {
        CommandMessage m;
        m.code = code;
        m.kind = kMessageNotify;
        m.deviceId = deviceId;
        RunFromUi(m_configure.get(), m);
    }

    // A login of our own to the simulated device, for reading what it keeps.
    std::shared_ptr<DevsimSession> Session(int port) {
        // Stays null when the login is refused, which callers check before use. This login stands
        // beside the module's own, so what it reads comes from the device and not from the
        // client's store.
        std::shared_ptr<DevsimSession> session;
        EXPECT_EQ(DevsimSession::login("127.0.0.1", port, "admin", "admin", 2000, session), ResultOk);
        if (session)
            session->start([](int, int, int) {}, [] {});
        return session;
    }
    static std::vector<uint8_t> ReadConfig(DevsimSession& session, int cmd, int channel, int size) {
        // The request body is three 32-bit integers in this order: command, channel, size. A
        // failed request is reported and what was received, possibly nothing, is returned.
        Writer w;
        w.i32(cmd).i32(channel).i32(size);
        std::vector<uint8_t> data;
        EXPECT_EQ(session.request(OpGetConfig, w.data(), &data, 2000), ResultOk);
        return data;
    }

    std::unique_ptr<CConfigureMdl> m_configure;
};

TEST_F(ConfigureE2E, PresetsAndMovesReachTheSimulatedHead) {
    const int id = LoggedIn("dvr");
    // The log must be empty before the first command, so that the comparison at the end covers
    // this test's commands alone.
    ASSERT_EQ(m_sim.command("ptzlog dvr"), "OK");
    const CommandMessage set = Configure(253, id, [](CommandMessage& m) {
        m.param1 = 1;
        m.param2 = 5;
        m.param3 = 5;
        m.param7 = 3;
        std::strcpy(m.text, "Door");
    });
    EXPECT_EQ(set.result, 0);
    PtzPoint point{};
    const QByteArray key = DataCenter::ChannelKey(id, 1);
    ASSERT_TRUE(m_store->FindPreset(key, 3, &point));
    EXPECT_STREQ(point.name, "Door");

    // The native adapter cannot list a head's presets: the read fails and the store keeps preset 3.
    EXPECT_EQ(Configure(252, id, [](CommandMessage& m) { m.param1 = 1; }).result, -1);
    EXPECT_TRUE(m_store->FindPreset(key, 3, &point));

    for (const int stop : {0, 1})
        EXPECT_EQ(Configure(259, id,
                            [stop](CommandMessage& m) {
                                m.param1 = 1;
                                m.param2 = PtzPanLeft;
                                m.param3 = 4;
                                m.param8 = stop;
                            })
                      .result,
                  0);
    // Three entries, in order: preset 3, then the move and its stop, which differ just in the last
    // field (0, then 1, from param8). The failed preset read of request 252 left no entry.
    EXPECT_EQ(m_sim.command("ptzlog dvr"), "OK 1:17:3:0:0:0 1:2:3:4:0:0 1:2:3:4:0:1");

    std::shared_ptr<DevsimSession> session = Session(m_sim.devicePort("dvr"));
    ASSERT_TRUE(session);
    const std::vector<uint8_t> data = ReadConfig(*session, CORVANE_CFG_PTZ, 1, int(sizeof(CorvanePtzState)));
    auto state = std::make_unique<CorvanePtzState>();
    ASSERT_EQ(data.size(), sizeof *state);
    std::memcpy(state.get(), data.data(), sizeof *state);
    ASSERT_EQ(state->presetCount, 1);
    EXPECT_EQ(state->presets[0].number, 3);
}

TEST_F(ConfigureE2E, ChannelNamesComeBackThroughTheFacade) {
    const int id = LoggedIn("dvr");
    // Blank names go into the store first, so the CH1 and CH4 found at the end can only have come
    // from the device.
    RQ_CHANNELNAME_CFG none{};
    m_store->SetDeviceChannelNames(id, none);
    CConfigureHandle* facade = CConfigureHandle::GetInstance();
    QSignalSpy refreshed(facade, &CConfigureHandle::sig_RefreshChannelName);
    const CommandMessage answer = Configure(264, id);
    EXPECT_EQ(answer.result, 0);
    // The router only collects messages here, so the test hands the answer to the facade itself,
    // using it as the request too. That call is what raises the refresh signal.
    facade->OnResponse(answer, answer);
    ASSERT_EQ(refreshed.size(), 1);
    EXPECT_EQ(refreshed[0][0].value<long>(), long(id));
    EXPECT_EQ(m_store->GetChannelName(id, 0), QStringLiteral("CH1"));
    EXPECT_EQ(m_store->GetChannelName(id, 3), QStringLiteral("CH4"));
}

TEST_F(ConfigureE2E, LanSearchFindsEverySimulatedDevice) {
    m_store->ClearSearchResults();
    NotifyConfigure(277, 0);
    // One start event, then one event per loaded adapter.
    const int adapters = m_registry->NetSdkCount();
    QList<CommandMessage> events;
    QElapsedTimer clock;
    clock.start();
    // The searches end on their own threads after the notification has returned, so the events are
    // gathered by polling, for 30 seconds at most. The size is asserted before the list is
    // indexed.
    while (events.size() < adapters + 1 && clock.elapsed() < 30000) {
        events += m_router.Take(kEventLanSearch);
        QThread::msleep(20);
    }
    ASSERT_EQ(events.size(), adapters + 1);
    EXPECT_EQ(events[0].param1, adapters);
    EXPECT_EQ(events[0].param2, -1);
    std::set<int> makers;
    for (int i = 1; i < events.size(); ++i) {
        EXPECT_TRUE(makers.insert(events[i].param2).second) << "one event per adapter";
        // Success is required of maker 0 alone, the adapter the simulated devices answer to; the
        // other makers need only report that they ended.
        if (events[i].param2 == 0) {
            EXPECT_EQ(events[i].result, 0);
        }
    }
    EXPECT_EQ(makers.count(0), 1u);

    // Every simulated device answers from its own address: the store keeps one answer for each, with
    // the device's address and service port.
    std::set<std::pair<std::string, int>> listed, simulated;
    DeviceSearchResult found{};
    for (int more = m_store->GetFirstSearchResult(&found, 0); more == 0;
         more = m_store->GetNextSearchResult(&found, 0)) {
        EXPECT_EQ(found.fac, 0);
        listed.insert({found.address, found.port});
    }
    for (const DevsimDeviceSpec& d : m_sim.devices())
        simulated.insert({m_sim.deviceAddress(d.key), m_sim.devicePort(d.key)});
    EXPECT_EQ(listed, simulated);
}

TEST_F(ConfigureE2E, ClockSynchronisationSetsTheSimulatedClock) {
    const int id = LoggedIn("nvr");
    std::shared_ptr<DevsimSession> session = Session(m_sim.devicePort("nvr"));
    ASSERT_TRUE(session);
    // A date far in the past, 3 February 2001, 04:05:06, makes the later change unmistakable. It
    // is read back first to prove that the device took it.
    CorvaneClock old{2001, 2, 3, 0, 4, 5, 6, 0};
    Writer w;
    w.i32(CORVANE_CFG_CLOCK).i32(-1).bytes(&old, sizeof old);
    ASSERT_EQ(session->request(OpSetConfig, w.data(), nullptr, 2000), ResultOk);
    CorvaneClock now{};
    std::memcpy(&now, ReadConfig(*session, CORVANE_CFG_CLOCK, -1, 0).data(), sizeof now);
    ASSERT_EQ(now.year, 2001);

    NotifyConfigure(276, id);
    EXPECT_TRUE(m_router.TakeAll().isEmpty()) << "no response";
    std::memcpy(&now, ReadConfig(*session, CORVANE_CFG_CLOCK, -1, 0).data(), sizeof now);
    const std::time_t t = std::time(nullptr);
    std::tm local{};
    localtime_r(&t, &local);
    // tm_year counts from 1900 and tm_mon from 0, hence the additions. Finer fields are left out
    // because time passes between setting the clock and reading it.
    EXPECT_EQ(now.year, local.tm_year + 1900);
    EXPECT_EQ(now.month, local.tm_mon + 1);
}

TEST_F(ConfigureE2E, NetworkChangeOverTheLanMovesAFoundDevice) {
    m_store->ClearSearchResults();
    NotifyConfigure(277, 0);
    // The native search answers first (the held-back makers wait for it); its answers are stored before
    // its event.
    DeviceSearchResult found{};
    QElapsedTimer clock;
    clock.start();
    // Polls the store instead of counting events, so the test can go on while other makers'
    // searches are still running.
    while (m_store->GetFirstSearchResult(&found, 0) != 0 && clock.elapsed() < 20000)
        QThread::msleep(20);
    const int oldPort = found.port;
    ASSERT_GT(oldPort, 0);

    // The service port of the network block: a free one of our own choosing.
    const int newPort = FreePort();
    ASSERT_GT(newPort, 0);
    // Starting from the block the device itself reported keeps every setting but the port as it
    // was.
    RQ_CONFIG_NET_COMMON network = found.netConfig;
    const int32_t port = newPort;
    // Offset 80 is NetCommonLayout::port, a 32-bit integer; memcpy writes it into the byte array
    // without an alignment problem.
    std::memcpy(network.bytes + 80, &port, sizeof port);
    LOGININFO login;
    std::strcpy(login.Adress, "127.0.0.1");
    login.Port = oldPort;
    // The device id is 0 because the found device is not in the store: the login record in text2
    // says how to reach it, and its DevFac of 0 selects the adapter.
    CommandMessage answer = Configure(275, 0, [&](CommandMessage& m) {
        std::memcpy(m.text, &network, sizeof network);
        std::memcpy(m.text2, &login, sizeof login);
    });
    EXPECT_EQ(answer.result, 0);

    // Only now is the device added, at its new port, so a successful login proves that the change
    // took effect.
    const int id = AddDevice("127.0.0.1", newPort, "admin", "admin");
    Notify(kCodeQueueDevice, id);
    EXPECT_EQ(LoginRequest(id), 0) << "the device answers at its new port";
}

} // namespace
