// The configuration facade: the fields each request method posts through the main window and the
// signals, store changes and device-tree calls each response makes.
#include "CConfigureHandle.h"
#include "DataCenter.h"
#include "LiveViewHandle.h"
#include "RecordingHost.h"
#include "RuntimeState.h"
#include "ScratchStore.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

namespace {

// Each test gets its own signed-in scratch store and a recording host in place of the main window.
// The two facades, the runtime state and the store are shared instances, so TearDown releases all
// four; otherwise one test could find what another left in them.
class ConfigureHandle : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(SignInScratchStore(m_user));
        m_handle = CConfigureHandle::GetInstance();
        MainWindowHost::Install(&m_host);
    }
    void TearDown() override {
        // The host is taken out while m_host still exists: it is a member and dies with the
        // fixture, after TearDown, and an installed pointer to it would then dangle.
        MainWindowHost::Install(nullptr);
        CConfigureHandle::ReleaseInstance();
        LiveViewHandle::ReleaseInstance();
        RuntimeState::ReleaseInstance();
        DataCenter::ReleaseInstance();
    }

    // The one message the call posted.
    CommandMessage Posted(const std::function<void()>& call) {
        call();
        const QList<CommandMessage> posts = m_host.TakePosts();
        EXPECT_EQ(posts.size(), 1);
        // With no post, value(0) gives a default-built message instead of reading past the end, so
        // the size check above reports the failure.
        return posts.value(0);
    }
    // Kind 1 marks a response; requests have kind 0. Which result means success depends on the
    // code: 0 for 264 and 265, but 1 for 267, 268 and 270.
    static CommandMessage Response(int code, int deviceId, int result, int param2 = 0) {
        CommandMessage m;
        m.code = code;
        m.kind = 1;
        m.deviceId = deviceId;
        m.result = result;
        m.param2 = param2;
        return m;
    }

    QTemporaryDir m_user;
    CConfigureHandle* m_handle = nullptr;
    RecordingHost m_host;
};

// The expected message of one table row; param3 and param4 are left unchecked.
struct Fields {
    int code, deviceId, param1, param2;
    intptr_t param5, param6;
    int param7, param8, param9;
};

TEST_F(ConfigureHandle, RequestMethodsPostTheirFields) {
    // The requests carry the number of their bytes, never an address of the caller's.
    const std::shared_ptr<RequestBytes> in = RequestBytes::Create(std::vector<uint8_t>(8, 1), 0);
    const std::shared_ptr<RequestBytes> out = RequestBytes::Create({}, 8);
    const intptr_t inAt = in->Id(), outAt = out->Id();
    // Arguments do not go out in the order they are passed. SetDecoderOutput(4, 2, 11, 6)
    // addresses device 11 and carries 6, 4 and 2 in param7, param8 and param9; GetDevConfig(6, 2,
    // 41, out, 9) puts its last argument in param1. The two SetAlarmOutput rows tell the switch
    // from the third argument: param1 goes from 1 to 0 with the flag while param7 stays 1.
    const struct {
        const char* method;
        std::function<void(CConfigureHandle*)> call;
        Fields fields;
    } cases[] = {
        {"GetChannelNames", [](CConfigureHandle* h) { h->GetChannelNames(7); }, {264, 7, 0, 0, 0, 0, 0, 0, 0}},
        {"GetDecoderScreen", [](CConfigureHandle* h) { h->GetDecoderScreen(8); }, {270, 8, 0, 0, 0, 0, 0, 0, 0}},
        {"GetDigitalChannelTour",
         [&](CConfigureHandle* h) { h->GetDigitalChannelTour(9, 3, out); },
         {267, 9, 0, 0, outAt, 0, 3, 0, 0}},
        {"SetDigitalChannelTour",
         [&](CConfigureHandle* h) { h->SetDigitalChannelTour(9, -1, in); },
         {268, 9, 0, 0, inAt, 0, -1, 0, 0}},
        {"SetDecoderOutput",
         [](CConfigureHandle* h) { h->SetDecoderOutput(4, 2, 11, 6); },
         {269, 11, 0, 0, 0, 0, 6, 4, 2}},
        {"SetDecoderChannel",
         [](CConfigureHandle* h) { h->SetDecoderChannel(5, 1, 3); },
         {271, 5, 1, 3, 0, 0, 0, 0, 0}},
        {"GetDevConfig",
         [&](CConfigureHandle* h) { h->GetDevConfig(6, 2, 41, out, 9); },
         {262, 6, 9, 2, outAt, 0, 41, 0, 0}},
        {"SetDevConfig",
         [&](CConfigureHandle* h) { h->SetDevConfig(6, -1, 45, in, 1); },
         {263, 6, 1, -1, inAt, 0, 45, 0, 0}},
        {"SetAlarmOutput on",
         [](CConfigureHandle* h) { h->SetAlarmOutput(3, 2, 1, true); },
         {273, 3, 1, 2, 0, 0, 1, 0, 0}},
        {"SetAlarmOutput off",
         [](CConfigureHandle* h) { h->SetAlarmOutput(3, 0, 1, false); },
         {273, 3, 0, 0, 0, 0, 1, 0, 0}},
        {"LoginDevice (through the live-view facade)",
         [](CConfigureHandle* h) { h->LoginDevice(12); },
         {202, 12, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        const CommandMessage m = Posted([&] { c.call(m_handle); });
        EXPECT_EQ(m.kind, 0) << c.method;
        EXPECT_EQ(m.code, c.fields.code) << c.method;
        EXPECT_EQ(m.deviceId, c.fields.deviceId) << c.method;
        EXPECT_EQ(m.param1, c.fields.param1) << c.method;
        EXPECT_EQ(m.param2, c.fields.param2) << c.method;
        EXPECT_EQ(m.param5, c.fields.param5) << c.method;
        EXPECT_EQ(m.param6, c.fields.param6) << c.method;
        EXPECT_EQ(m.param7, c.fields.param7) << c.method;
        EXPECT_EQ(m.param8, c.fields.param8) << c.method;
        EXPECT_EQ(m.param9, c.fields.param9) << c.method;
    }
}

TEST_F(ConfigureHandle, NetworkBlocksTravelInTheTexts) {
    RQ_NET_CONFIGURE network{};
    std::strcpy(network.address, "10.0.0.5");
    network.port = 5050;
    RQ_CONFIG_NET_COMMON lan{};
    lan.bytes[143] = 0x5A;
    LOGININFO login;
    login.DevFac = 3;
    std::strcpy(login.Adress, "10.0.0.4");
    std::strcpy(login.PassWord, "pw");

    CommandMessage m = Posted([&] { m_handle->ModifyDeviceNetwork(network, login); });
    EXPECT_EQ(m.code, 274);
    // The texts hold the raw bytes of the structures, zeros included, so the full size is
    // compared; a string comparison would stop at the end of the address.
    EXPECT_EQ(std::memcmp(m.text, &network, sizeof network), 0);
    EXPECT_EQ(std::memcmp(m.text2, &login, sizeof login), 0);
    m = Posted([&] { m_handle->SetNetworkOverLan(lan, login); });
    EXPECT_EQ(m.code, 275);
    EXPECT_EQ(std::memcmp(m.text, &lan, sizeof lan), 0);
    EXPECT_EQ(std::memcmp(m.text2, &login, sizeof login), 0);
}

TEST_F(ConfigureHandle, ConfigurationRequestsReturnTheirIds) {
    const std::shared_ptr<RequestBytes> block = RequestBytes::Create({}, 4);
    const int first = m_handle->GetDevConfig(1, 0, 41, block, 0);
    const int second = m_handle->GetDevConfig(1, 0, 41, block, 0);
    const int third = m_handle->SetDevConfig(1, 0, 41, block, 0);
    EXPECT_GT(first, 0);
    // Two identical reads still get different ids, and the write does not reuse the id of the read
    // before it.
    EXPECT_NE(first, second);
    EXPECT_NE(second, third);
    const QList<CommandMessage> posts = m_host.TakePosts();
    ASSERT_EQ(posts.size(), 3);
    // The id returned to the caller is the one in the message, so an answer can be matched to its
    // request.
    EXPECT_EQ(posts[1].requestId, second);
    EXPECT_EQ(posts[2].requestId, third);
    EXPECT_EQ(posts[2].code, 263);
}

TEST_F(ConfigureHandle, WithoutAHostRequestsGoToTheBusWithAKeptCopy) {
    MainWindowHost::Install(nullptr);
    const std::shared_ptr<RequestBytes> block = RequestBytes::Create({}, 4);
    const int id = m_handle->GetDevConfig(3, 1, 41, block, 0);
    CommandMessage kept;
    // TakeRequest returns 0 when it finds the id and fills kept; without that, the checks below
    // would read only defaults.
    ASSERT_EQ(RuntimeState::GetInstance()->TakeRequest(id, &kept), 0);
    EXPECT_EQ(kept.code, 262);
    EXPECT_EQ(kept.deviceId, 3);
}

TEST_F(ConfigureHandle, ChannelNamesAreStoredBeforeTheyArePosted) {
    RQ_CHANNELNAME_CFG names{};
    std::strcpy(names.entries[0].name, "Hall");
    const CommandMessage m = Posted([&] { m_handle->SetChannelNames(21, names); });
    EXPECT_EQ(m.code, 265);
    EXPECT_EQ(m.deviceId, 21);
    // No response is delivered in this test, so the name found here was stored by SetChannelNames
    // itself, not by the answer to code 265.
    EXPECT_EQ(DataCenter::GetInstance()->GetChannelName(21, 0), QStringLiteral("Hall"));
}

TEST_F(ConfigureHandle, RefreshAfterALoginAsksForTheDivision) {
    QSignalSpy logins(m_handle, &CConfigureHandle::sig_deviceLogined);
    // One call does both: it announces the login of device 17 by signal and posts request 270 for
    // its screen division.
    const CommandMessage m = Posted([&] { m_handle->RefreshDecoderScreen(17); });
    EXPECT_EQ(m.code, 270);
    EXPECT_EQ(m.deviceId, 17);
    ASSERT_EQ(logins.size(), 1);
    EXPECT_EQ(logins[0][0].value<long>(), 17L);
}

TEST_F(ConfigureHandle, ChannelNameResponses) {
    QSignalSpy refreshed(m_handle, &CConfigureHandle::sig_RefreshChannelName);
    QSignalSpy failed(m_handle, &CConfigureHandle::sig_GetChannelNameResult);
    const CommandMessage none;
    m_handle->OnResponse(none, Response(264, 5, 0));
    ASSERT_EQ(refreshed.size(), 1);
    EXPECT_EQ(refreshed[0][0].value<long>(), 5L);
    EXPECT_EQ(failed.size(), 0);
    m_handle->OnResponse(none, Response(264, 5, -1));
    EXPECT_EQ(refreshed.size(), 1);
    ASSERT_EQ(failed.size(), 1);
    EXPECT_EQ(failed[0][0].value<long>(), 5L);
    EXPECT_EQ(failed[0][1].toInt(), -1);

    m_handle->OnResponse(none, Response(265, 6, 0));
    ASSERT_EQ(refreshed.size(), 2);
    EXPECT_EQ(refreshed[1][0].value<long>(), 6L);
    // A failed write raises neither signal, so both counts stay, whereas the failed read above
    // reported its device and result.
    m_handle->OnResponse(none, Response(265, 6, -1));
    EXPECT_EQ(refreshed.size(), 2);
    EXPECT_EQ(failed.size(), 1);
}

TEST_F(ConfigureHandle, TourResponsesCarryTrueOnlyForSuccess) {
    QSignalSpy read(m_handle, &CConfigureHandle::updateDigiChTourCfg);
    QSignalSpy written(m_handle, &CConfigureHandle::digiChTourSeted);
    const CommandMessage none;
    // A result of 0 is a failure here, although it means success for the channel names.
    for (const auto& c : {std::pair<int, bool>{1, true}, {-1, false}, {0, false}}) {
        m_handle->OnResponse(none, Response(267, 2, c.first));
        m_handle->OnResponse(none, Response(268, 2, c.first));
        // takeLast needs a non-empty list, hence the fatal checks; taking the signal out also
        // keeps the next round from passing on this one.
        ASSERT_FALSE(read.isEmpty());
        ASSERT_FALSE(written.isEmpty());
        EXPECT_EQ(read.takeLast()[0].toBool(), c.second) << c.first;
        EXPECT_EQ(written.takeLast()[0].toBool(), c.second) << c.first;
    }
}

TEST_F(ConfigureHandle, DivisionIsRecordedOnlyFromASuccessfulRead) {
    DataCenter* store = DataCenter::GetInstance();
    QSignalSpy refreshed(m_handle, &CConfigureHandle::refreshDecodeScreenDiv);
    const CommandMessage none;
    m_handle->OnResponse(none, Response(270, 30, 1, 2));
    EXPECT_EQ(store->HasDecoderScreenDivision(30), true);
    store->SetDeviceStatus(30, 2);
    // A param2 of 2 reads back as 4, and the 0 further down as 1, so the response carries a code
    // for the division and not the number itself.
    EXPECT_EQ(store->GetDecoderScreenDivision(30), 4);
    m_handle->OnResponse(none, Response(270, 30, -1, 0));
    EXPECT_EQ(store->GetDecoderScreenDivision(30), 4) << "a failed read leaves it";
    m_handle->OnResponse(none, Response(269, 30, 1, 0));
    EXPECT_EQ(store->GetDecoderScreenDivision(30), 4) << "an output change leaves it";
    m_handle->OnResponse(none, Response(270, 30, 1, 0));
    EXPECT_EQ(store->GetDecoderScreenDivision(30), 1);
    // All four responses emit the signal, the failed read and the 269 answer included; only the
    // stored division depends on the code and result.
    ASSERT_EQ(refreshed.size(), 4);
    for (const QList<QVariant>& args : refreshed)
        EXPECT_EQ(args[0].value<ulong>(), 30UL);
}

// Keeps the device-tree item of each icon change too.
class ItemHost : public RecordingHost {
public:
    void SetChannelImage(void* item, int index, int state, bool ipCamera, bool alarmOutput) override {
        items.push_back(item);
        // Passing the call on keeps it in the list that TakeCalls returns, whose arguments do not
        // include the item.
        RecordingHost::SetChannelImage(item, index, state, ipCamera, alarmOutput);
    }
    std::vector<void*> items;
};

TEST_F(ConfigureHandle, AlarmOutputSuccessSetsTheOutputIcon) {
    ItemHost host;
    MainWindowHost::Install(&host);
    DataCenter* store = DataCenter::GetInstance();
    int item = 0;
    const struct {
        int devType;
        bool ipCamera;
    } kinds[] = {{1, false}, {2, true}, {3, true}, {4, false}};
    // Types 2 and 3 must be reported as IP cameras in the icon call, types 1 and 4 not.
    for (const auto& k : kinds) {
        DEVICE_INFO d;
        std::snprintf(d.Adress, sizeof d.Adress, "10.9.9.%d", k.devType);
        d.DevType = k.devType;
        d.TreeItem = &item;
        const int id = store->AddDevice(&d);
        ASSERT_GT(id, 0);
        for (const int on : {1, 0}) {
            CommandMessage request;
            request.code = 273;
            request.deviceId = id;
            request.param1 = on;
            request.param2 = 3;
            CommandMessage failed = request;
            failed.kind = 1;
            failed.result = -1;
            m_handle->OnResponse(request, failed);
            EXPECT_TRUE(host.TakeCalls().isEmpty()) << "a failure changes nothing";
            CommandMessage done = failed;
            done.result = 0;
            m_handle->OnResponse(request, done);
            const QList<HostCall> calls = host.TakeCalls();
            ASSERT_EQ(calls.size(), 1);
            EXPECT_EQ(calls[0].name, QStringLiteral("SetChannelImage"));
            // The icon state is the reverse of the switch: on gives 0, off gives 1. For type 2
            // switched off the arguments are 3 (the output, from param2), 1 (off), 1 (IP camera)
            // and 1 (alarm output).
            EXPECT_EQ(calls[0].args, (QList<qint64>{3, on ? 0 : 1, k.ipCamera, 1})) << k.devType;
            // The items are not cleared after the failed response, so a single entry also shows
            // that the failure touched no icon.
            ASSERT_EQ(host.items.size(), 1u);
            EXPECT_EQ(host.items[0], &item);
            host.items.clear();
        }
    }
    // The local host is destroyed when this test body ends, before TearDown runs, so the fixture's
    // own host is put back first.
    MainWindowHost::Install(&m_host);
}

} // namespace
