// The configuration and PTZ module, stepped by hand against copies of the test adapter: the parameter
// blocks and records it sends, the store mirrors, parking behind a login, the configuration blocks it
// edits, network changes and the LAN search order.
#include "CConfigureMdl.h"
#include "CollectingRouter.h"
#include "DataCenter.h"
#include "DecoderConfigBlocks.h"
#include "DeviceNetworkRecords.h"
#include "DeviceRef.h"
#include "PlayInstallation.h"
#include "RequestBytes.h"
#include "RunFromUi.h"
#include "ScratchStore.h"

#include <QElapsedTimer>
#include <QThread>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <iterator>
#include <memory>

namespace {

// A made-up login handle that AddDevice writes straight into the store, so the tests need no real
// login. It only has to be non-zero, since 0 means not logged in.
constexpr int kHandle = 1234;
constexpr int kChannel = 2;

int32_t IntAt(const std::vector<uint8_t>& bytes, size_t at) {
    // The offset may be unaligned, so the integer is copied out instead of read through a pointer.
    // The caller must make sure that four bytes exist at the offset.
    int32_t v = 0;
    std::memcpy(&v, bytes.data() + at, sizeof v);
    return v;
}

std::vector<uint8_t> Pattern(size_t size, int seed) {
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = uint8_t((i * 7 + size_t(seed)) % 251 + 1);
    return bytes;
}

class ConfigureModule : public ::testing::Test {
protected:
    // The keys of makers are the maker numbers for which a test adapter is installed. Derived
    // fixtures pass more of them; the default has maker 0 alone, so any other maker number has no
    // adapter.
    explicit ConfigureModule(std::map<int, int> makers = {{0, 0}}) : m_install({}, makers) {}

    void SetUp() override {
        ASSERT_TRUE(SignInScratchStore(m_user));
        m_store = DataCenter::GetInstance();
        m_module = std::make_unique<CConfigureMdl>(&m_router, m_install.Registry());
        m_install.ResetAll();
    }
    void TearDown() override {
        // The module goes first: its destructor waits for search threads, and those write their
        // answers to the store released on the next line.
        m_module.reset();
        DataCenter::ReleaseInstance();
    }
    TestAdapterControl& Adapter(int fac = 0) { return m_install.Adapter(fac); }

    // A device of maker fac with the login handle and status given.
    int AddDevice(int handle, int status = 2, int fac = 0, const char* address = "127.0.0.1", int port = 0) {
        DEVICE_INFO d;
        std::strncpy(d.Adress, address, sizeof d.Adress - 1);
        // Without a given port each device gets its own, 7001, 7002 and so on, so that devices
        // sharing the default address stay distinct in the store.
        d.Port = port ? port : 7000 + ++m_ports;
        d.DevFac = fac;
        d.TotalChannel = 4;
        const int id = m_store->AddDevice(&d);
        EXPECT_GT(id, 0);
        // Handle and status are set separately because the module looks at both: a handle of 0
        // makes adapter calls fail, while status 0 makes request 261 wait for a login even when a
        // handle is present.
        m_store->SetDeviceLoginHandle(id, handle);
        m_store->SetDeviceStatus(id, status);
        return id;
    }

    // Hands a request of code to the module and runs it; the responses it answered with.
    QList<CommandMessage> Request(int code, int deviceId, const std::function<void(CommandMessage&)>& fill = {}) {
        CommandMessage m;
        m.code = code;
        m.kind = kMessageRequest;
        // A fixed number that must come back in the answer; the parking test uses it to tell the
        // original request from the login sent on its behalf.
        m.requestId = 77;
        m.deviceId = deviceId;
        if (fill)
            fill(m);
        RunFromUi(m_module.get(), m);
        // Takes only messages with this code, so a login request sent on the way stays in the
        // router for the test to pick up.
        return m_router.Take(code);
    }
    // The one response's result (99 when there was not exactly one).
    int Result(int code, int deviceId, const std::function<void(CommandMessage&)>& fill = {}) {
        const QList<CommandMessage> answers = Request(code, deviceId, fill);
        EXPECT_EQ(answers.size(), 1) << code;
        // 99 is a result no test expects, so a missing or doubled answer fails the caller's
        // comparison as well as the size check.
        return answers.size() == 1 ? answers.first().result : 99;
    }
    void Notify(int code, int deviceId) {
        CommandMessage m;
        m.code = code;
        m.kind = kMessageNotify;
        m.deviceId = deviceId;
        RunFromUi(m_module.get(), m);
    }
    std::vector<TestAdapterCall> Calls(const char* name, int fac = 0) { return Adapter(fac).Calls(name); }

    QTemporaryDir m_user;
    PlayInstallation m_install;
    DataCenter* m_store = nullptr;
    CollectingRouter m_router;
    std::unique_ptr<CConfigureMdl> m_module;
    int m_ports = 0;
};

// ---- PTZ set-up ----

struct PtzSetupCase {
    int code;
    int param2, param3, param7, param8, param9;
    const char* text;
    int command;
    PtzControlParam param; // what the module sends
    bool record;           // a preset record follows the parameter block
};

TEST_F(ConfigureModule, PtzSetupSendsTheParameterBlocksAndRecords) {
    const int id = AddDevice(kHandle);
    // Each row holds the request fields and the block they must become. For 256, tour 1, preset 3,
    // stay 10, speed 4 and index 2 become the first five values in that order. For 253, preset 3
    // goes to the second value, while 5, 6 and the name travel in the record behind the block. The
    // two reads, 252 and 255, are the ones with a 1 in the trailing part.
    const PtzSetupCase cases[] = {
        {252, 0, 0, 0, 0, 0, "", PtzReadPresets, {0, 0, 0, 0, 0, 0, {1, 0, 0}}, false},
        {253, 5, 6, 3, 0, 0, "Gate", PtzSetPreset, {0, 3, 0, 0, 0, 0, {}}, true},
        {254, 0, 0, 3, 0, 0, "", PtzClearPreset, {0, 3, 0, 0, 0, 0, {}}, false},
        {255, 0, 0, 0, 0, 0, "", PtzReadTours, {0, 0, 0, 0, 0, 0, {1, 0, 0}}, false},
        {256, 1, 3, 10, 4, 2, "", PtzAddCruisePoint, {1, 3, 10, 4, 2, 0, {}}, false},
        {257, 1, 3, 0, 0, 2, "", PtzDeleteCruisePoint, {1, 3, 0, 0, 2, 0, {}}, false},
        {258, 1, 0, 0, 0, 0, "", PtzClearCruise, {1, 0, 0, 0, 0, 0, {}}, false},
    };
    for (const PtzSetupCase& c : cases) {
        // Without this, calls[0] would still be the call of the first row.
        Adapter().ClearCalls();
        EXPECT_EQ(Result(c.code, id,
                         [&](CommandMessage& m) {
                             m.param1 = kChannel;
                             m.param2 = c.param2;
                             m.param3 = c.param3;
                             m.param7 = c.param7;
                             m.param8 = c.param8;
                             m.param9 = c.param9;
                             std::strcpy(m.text, c.text);
                         }),
                  0)
            << c.code;
        const auto calls = Calls("Korv_SendPtzCtrl");
        ASSERT_EQ(calls.size(), 1u) << c.code;
        EXPECT_EQ(calls[0].args[0], kHandle);
        EXPECT_EQ(calls[0].args[1], kChannel);
        EXPECT_EQ(calls[0].args[2], c.command);
        // The adapter notes the two arguments after the block in one number, the first shifted up
        // by eight bits: 1 and 0 give 256.
        EXPECT_EQ(calls[0].args[3], 1 << 8) << "1, 0 after the block";
        // Asserted first, so that the comparison below does not look at bytes that were never
        // sent.
        ASSERT_GE(calls[0].byteCount, int(sizeof(PtzControlParam)));
        EXPECT_EQ(std::memcmp(calls[0].bytes, &c.param, sizeof c.param), 0) << c.code;
        EXPECT_EQ(calls[0].byteCount, int(sizeof(PtzControlParam) + (c.record ? sizeof(PtzPoint) : 0))) << c.code;
        if (c.record) {
            // The preset record follows the block directly: channel, a zero, preset number,
            // param2, param3, then the name from byte 5 on.
            const uint8_t* r = calls[0].bytes + sizeof(PtzControlParam);
            EXPECT_EQ(r[0], kChannel);
            EXPECT_EQ(r[1], 0);
            EXPECT_EQ(r[2], 3);
            EXPECT_EQ(r[3], 5);
            EXPECT_EQ(r[4], 6);
            EXPECT_STREQ(reinterpret_cast<const char*>(r + 5), "Gate");
        }
    }
}

TEST_F(ConfigureModule, PtzMirrorsChangeOnlyAfterSuccess) {
    const int id = AddDevice(kHandle);
    const QByteArray key = DataCenter::ChannelKey(id, kChannel);
    PtzPresetList presets{};
    // What the device will report: presets 1 and 7, and below it tour 1 running over presets 3 and
    // 7. The later steps build on this state one after another, so their order cannot be changed.
    presets.count = 2;
    presets.points[0].preset = 1;
    presets.points[1].preset = 7;
    std::strcpy(presets.points[1].name, "Seven");
    Adapter().SetBlock(TestAdapterPtzBlock, PtzReadPresets, presets);
    auto tours = std::make_unique<PtzTourList>();
    tours->tourCount = 1;
    tours->tours[0].tour = 1;
    tours->tours[0].pointCount = 2;
    tours->tours[0].points[0].preset = 3;
    tours->tours[0].points[1].preset = 7;
    Adapter().SetBlock(TestAdapterPtzBlock, PtzReadTours, *tours);
    const auto onChannel = [](CommandMessage& m) { m.param1 = kChannel; };

    // Failures first: nothing reaches the store.
    Adapter().SetResult("Korv_SendPtzCtrl", 0);
    for (int code = 252; code <= 258; ++code)
        EXPECT_EQ(Result(code, id,
                         [](CommandMessage& m) {
                             m.param1 = kChannel;
                             m.param2 = 1;
                             m.param3 = 3;
                             m.param7 = 3;
                         }),
                  -1)
            << code;
    // Not even an empty list may appear: after a failed read the store must still say that nothing
    // is known about this channel.
    EXPECT_FALSE(m_store->HasPresets(key));
    EXPECT_FALSE(m_store->HasTours(key));
    // Reset drops the forced failure and the prepared blocks with it, so both blocks are set
    // again.
    Adapter().Reset();
    Adapter().SetBlock(TestAdapterPtzBlock, PtzReadPresets, presets);
    Adapter().SetBlock(TestAdapterPtzBlock, PtzReadTours, *tours);

    ASSERT_EQ(Result(252, id, onChannel), 0);
    PtzPoint point{};
    ASSERT_TRUE(m_store->FindPreset(key, 7, &point));
    EXPECT_STREQ(point.name, "Seven");
    ASSERT_EQ(Result(255, id, onChannel), 0);
    QList<PtzPoint> points;
    EXPECT_EQ(m_store->GetTourPointList(key, 1, &points), 2);

    // Setting a preset needs no new read from the device: after the adapter call succeeds, the
    // module writes the same name and channel into the store.
    ASSERT_EQ(Result(253, id,
                     [](CommandMessage& m) {
                         m.param1 = kChannel;
                         m.param2 = 5;
                         m.param3 = 5;
                         m.param7 = 3;
                         std::strcpy(m.text, "Door");
                     }),
              0);
    ASSERT_TRUE(m_store->FindPreset(key, 3, &point));
    EXPECT_STREQ(point.name, "Door");
    EXPECT_EQ(point.channel, kChannel);

    // Appends a third point. param3 is the preset, param7 the stay, param8 the speed and param9
    // the index, so tour 1 now runs over presets 3, 7 and 9.
    ASSERT_EQ(Result(256, id,
                     [](CommandMessage& m) {
                         m.param1 = kChannel;
                         m.param2 = 1;
                         m.param3 = 9;
                         m.param7 = 15;
                         m.param8 = 4;
                         m.param9 = 2;
                     }),
              0);
    points.clear();
    ASSERT_EQ(m_store->GetTourPointList(key, 1, &points), 3);
    EXPECT_EQ(points.last().preset, 9);
    EXPECT_EQ(points.last().index, 2);
    EXPECT_EQ(points.last().speed, 4);
    EXPECT_EQ(points.last().stay, 15);

    // param9 stays 0, so this removes preset 3 at index 0 and leaves 7 and 9.
    ASSERT_EQ(Result(257, id,
                     [](CommandMessage& m) {
                         m.param1 = kChannel;
                         m.param2 = 1;
                         m.param3 = 3;
                     }),
              0);
    points.clear();
    ASSERT_EQ(m_store->GetTourPointList(key, 1, &points), 2);
    EXPECT_EQ(points.first().preset, 7);

    // Clearing a preset touches two mirrors: the preset list and each tour point that uses it. Of
    // 7 and 9 only 9 is left.
    ASSERT_EQ(Result(254, id,
                     [](CommandMessage& m) {
                         m.param1 = kChannel;
                         m.param7 = 7;
                     }),
              0);
    EXPECT_FALSE(m_store->FindPreset(key, 7, &point));
    points.clear();
    ASSERT_EQ(m_store->GetTourPointList(key, 1, &points), 1) << "the deleted preset leaves the tours too";
    EXPECT_EQ(points.first().preset, 9);

    ASSERT_EQ(Result(258, id,
                     [](CommandMessage& m) {
                         m.param1 = kChannel;
                         m.param2 = 1;
                     }),
              0);
    points.clear();
    EXPECT_EQ(m_store->GetTourPointList(key, 1, &points), 0);
}

// ---- PTZ control ----

TEST_F(ConfigureModule, PtzMovesNeedTheLoginHandle) {
    // A handle of 0 stands for a device that is stored but not logged in; id 999 stands for one
    // that is not stored. Both are answered with -1 before the adapter is reached, so no call is
    // recorded.
    const int offline = AddDevice(0);
    for (int code : {252, 259, 260}) {
        EXPECT_EQ(Result(code, offline, [](CommandMessage& m) { m.param2 = PtzTiltUp; }), -1) << code;
        EXPECT_EQ(Result(code, 999, [](CommandMessage& m) { m.param2 = PtzTiltUp; }), -1) << "no device";
    }
    EXPECT_TRUE(Calls("Korv_SendPtzCtrl").empty());

    const int id = AddDevice(kHandle);
    const auto move = [](int stop) {
        return [stop](CommandMessage& m) {
            m.param1 = kChannel;
            m.param2 = PtzPanLeft;
            m.param3 = 6;
            m.param8 = stop;
        };
    };
    EXPECT_EQ(Result(259, id, move(0)), 0);
    EXPECT_EQ(Result(259, id, move(1)), 0);
    EXPECT_EQ(Result(260, id, move(1)), 0);
    const auto calls = Calls("Korv_SendPtzCtrl");
    ASSERT_EQ(calls.size(), 3u);
    // For 259 the speed 6 fills the first two values, for 260 only the second. The sixth value is
    // the stop flag taken from param8, so starting and stopping the same move differ in that value
    // alone.
    const PtzControlParam start{6, 6, 0, 0, 0, 0, {}}, stop{6, 6, 0, 0, 0, 1, {}}, lens{0, 6, 0, 0, 0, 1, {}};
    EXPECT_EQ(std::memcmp(calls[0].bytes, &start, sizeof start), 0);
    EXPECT_EQ(std::memcmp(calls[1].bytes, &stop, sizeof stop), 0);
    EXPECT_EQ(std::memcmp(calls[2].bytes, &lens, sizeof lens), 0);
    for (const TestAdapterCall& c : calls) {
        EXPECT_EQ(c.args[2], PtzPanLeft);
        EXPECT_EQ(c.args[3], 0) << "0, 0 after the block";
    }
}

TEST_F(ConfigureModule, PtzCommandsSetTheRunState) {
    const int id = AddDevice(kHandle);
    const QByteArray key = DataCenter::ChannelKey(id, kChannel);
    struct {
        // The mode before is 9, which none of these commands sets, so a 9 afterwards means the
        // command left the mode alone, as 11 and 53 do. Command 14 depends on the stop flag: 3
        // when it starts, 0 when it stops.
        int command, stop, before, after;
    } const cases[] = {{48, 0, 9, 2}, {49, 0, 9, 0}, {40, 0, 9, 4}, {44, 0, 9, 1}, {14, 0, 9, 3},
                       {14, 1, 9, 0}, {41, 0, 9, 0}, {45, 0, 9, 0}, {11, 0, 9, 9}, {53, 0, 9, 9}};
    for (const auto& c : cases) {
        PtzRunState state;
        state.mode = c.before;
        // A value unrelated to the mode; it must still be 5 afterwards, which shows that the
        // module changes the mode inside the stored state and does not replace the whole state.
        state.value1 = 5;
        m_store->SetPtzRunState(key, state);
        EXPECT_EQ(Result(261, id,
                         [&](CommandMessage& m) {
                             m.param1 = kChannel;
                             m.param2 = c.command;
                             m.param3 = 8;
                             m.param8 = c.stop;
                         }),
                  0);
        ASSERT_EQ(m_store->GetPtzRunState(key, &state), 0);
        EXPECT_EQ(state.mode, c.after) << c.command << " stop " << c.stop;
        EXPECT_EQ(state.value1, 5);
    }
    // Where the value goes: p1 for a preset call, p0 with the stop byte for a cruise, p0 otherwise.
    const auto calls = Calls("Korv_SendPtzCtrl");
    // The indexes used below are rows of the table: 8 is command 11, 5 is command 14 with stop set
    // and 0 is command 48. The count must match for them to line up.
    ASSERT_EQ(calls.size(), std::size(cases));
    PtzControlParam p;
    std::memcpy(&p, calls[8].bytes, sizeof p);
    EXPECT_EQ(p.value0, 0);
    EXPECT_EQ(p.value1, 8);
    std::memcpy(&p, calls[5].bytes, sizeof p);
    EXPECT_EQ(p.value0, 8);
    EXPECT_EQ(p.stop, 1);
    std::memcpy(&p, calls[0].bytes, sizeof p);
    EXPECT_EQ(p.value0, 8);
    EXPECT_EQ(p.stop, 0);

    // A failed command leaves the run state alone.
    Adapter().SetResult("Korv_SendPtzCtrl", 0);
    EXPECT_EQ(Result(261, id,
                     [](CommandMessage& m) {
                         m.param1 = kChannel;
                         m.param2 = 48;
                     }),
              -1);
    PtzRunState state;
    m_store->GetPtzRunState(key, &state);
    EXPECT_EQ(state.mode, 9);
}

TEST_F(ConfigureModule, PtzCallForADeviceNotLoggedInWaitsForItsLogin) {
    // The three login results cover both outcomes: after 1 and 0 the parked request runs, after -2
    // it is answered with -1 and the adapter is not called.
    for (const int login : {1, 0, -2}) {
        // The handle is valid and only the status is 0, so it is the status that sends the request
        // into waiting. The status is still 0 when the request runs again, which shows that it is
        // not parked a second time.
        const int id = AddDevice(kHandle, 0);
        Adapter().ClearCalls();
        EXPECT_TRUE(Request(261, id, [](CommandMessage& m) { m.param2 = PtzGotoPreset; }).isEmpty());
        const QList<CommandMessage> logins = m_router.Take(kCodeLoginDevice);
        ASSERT_EQ(logins.size(), 1);
        EXPECT_EQ(logins[0].kind, kMessageRequest);
        EXPECT_EQ(logins[0].deviceId, id);
        // The link number ties the login's answer to the parked request, so it must not be 0.
        EXPECT_NE(logins[0].linkId, 0);
        EXPECT_TRUE(Calls("Korv_SendPtzCtrl").empty());

        RoutedMessage answer;
        // Copying the login request keeps its link number, without which the module could not find
        // the request that waits.
        answer.message = logins[0];
        answer.message.kind = kMessageResponse;
        answer.message.result = login;
        answer.source = kModuleLoginDevice;
        answer.destination = kModuleConfigure;
        m_module->Enqueue(answer);
        // Runs the module until its queue is empty, because handling the answer can put the parked
        // request back in line.
        while (m_module->Step() == 0) {
        }
        const QList<CommandMessage> answers = m_router.Take(261);
        ASSERT_EQ(answers.size(), 1) << login;
        EXPECT_EQ(answers[0].requestId, 77);
        EXPECT_EQ(answers[0].kind, kMessageResponse);
        EXPECT_EQ(answers[0].result, login == -2 ? -1 : 0);
        EXPECT_EQ(Calls("Korv_SendPtzCtrl").size(), login == -2 ? 0u : 1u);

        // The same answer again finds nothing parked.
        m_module->Enqueue(answer);
        while (m_module->Step() == 0) {
        }
        EXPECT_TRUE(m_router.TakeAll().isEmpty());
    }
}

// ---- device configuration ----

TEST_F(ConfigureModule, ConfigurationReadsAndWritesPassTheirFields) {
    const int id = AddDevice(kHandle);
    std::vector<uint8_t> out(4224, 0);
    // The object has two sides: 64 bytes of input for writes and room for an answer of 4224 bytes.
    // The module is given its id, not an address, and this pointer is what keeps it alive.
    std::shared_ptr<RequestBytes> lent = RequestBytes::Create(std::vector<uint8_t>(64, 1), out.size());
    Adapter().SetBlock(TestAdapterConfigBlock, 77, Pattern(16, 3));
    const QList<CommandMessage> read = Request(262, id, [&](CommandMessage& m) {
        m.param1 = 9;
        m.param2 = 3;
        m.param5 = lent->Id();
        m.param7 = 77;
    });
    ASSERT_EQ(read.size(), 1);
    EXPECT_EQ(read[0].result, 0);
    // A read keeps the number in its response because the caller still has to fetch the answer;
    // the write below clears it.
    EXPECT_EQ(read[0].param5, lent->Id());
    ASSERT_TRUE(lent->CopyAnswer(out.data(), out.size()));
    EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + 16), Pattern(16, 3));
    auto calls = Calls("Korv_GetDevConfig");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].args[0], kHandle);
    EXPECT_EQ(calls[0].args[1], 77);
    EXPECT_EQ(calls[0].args[2], 3);
    // The adapter notes two values in one 64-bit number: the time-out 1000 in the upper half and
    // param1, here 9, in the lower half.
    EXPECT_EQ(calls[0].args[3], int64_t(1000) << 32 | 9) << "time-out and extra value";

    // The prepared block has 8 zero bytes; after the write it holds 8 ones, taken from the start
    // of the 64 lent bytes.
    Adapter().SetBlock(TestAdapterConfigBlock, 78, std::vector<uint8_t>(8, 0));
    const QList<CommandMessage> write = Request(263, id, [&](CommandMessage& m) {
        m.param1 = 4;
        m.param2 = 1;
        m.param5 = lent->Id();
        m.param7 = 78;
    });
    ASSERT_EQ(write.size(), 1);
    EXPECT_EQ(write[0].result, 0);
    EXPECT_EQ(write[0].param5, 0) << "the response clears the buffer";
    calls = Calls("Korv_SetDevConfig");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].args[1], 78);
    EXPECT_EQ(calls[0].args[2], 1);
    // The lowest bit holds the raw flag and the extra value sits above it: 4 with the flag off
    // gives 8.
    EXPECT_EQ(calls[0].args[3], 4 << 1) << "extra 4, not raw";
    EXPECT_EQ(Adapter().Block(TestAdapterConfigBlock, 78), std::vector<uint8_t>(8, 1));

    Adapter().SetResult("Korv_GetDevConfig", 0);
    Adapter().SetResult("Korv_SetDevConfig", 0);
    EXPECT_EQ(Result(262, id), -1);
    EXPECT_EQ(Result(263, id), -1);
    EXPECT_EQ(Result(262, 999), -1);
    // Codes that are not served are still answered, exactly once, so a caller does not wait in
    // vain.
    EXPECT_EQ(Result(272, id), -1) << "not served";
    EXPECT_EQ(Result(266, id), -1);

    // Bytes their caller has let go of reach no device.
    Adapter().ClearCalls();
    // The id outlives the object. Once the last owner lets go, looking the id up fails, and both
    // handlers answer -1 without calling any adapter export.
    const intptr_t gone = lent->Id();
    lent.reset();
    EXPECT_EQ(Result(262, id, [gone](CommandMessage& m) { m.param5 = gone; }), -1);
    EXPECT_EQ(Result(263, id, [gone](CommandMessage& m) { m.param5 = gone; }), -1);
    EXPECT_TRUE(Adapter().Calls().empty());
}

TEST_F(ConfigureModule, ChannelNamesGoToTheStoreAndBack) {
    const int id = AddDevice(kHandle);
    // The names to write come from the store. With none there, writing would send blank names to
    // the device, so the request fails before the adapter is called.
    EXPECT_EQ(Result(265, id), -1) << "no stored names: nothing is written";
    EXPECT_TRUE(Calls("Korv_SetDevConfig").empty());

    ASSERT_EQ(Result(264, id), 0);
    EXPECT_EQ(m_store->GetChannelName(id, 1), QStringLiteral("Cam 2"));
    RQ_CHANNELNAME_CFG names{};
    ASSERT_EQ(m_store->GetDeviceChannelNames(id, &names), 0);
    std::strcpy(names.entries[1].name, "Yard");
    m_store->SetDeviceChannelNames(id, names);
    // The 55 belongs to no buffer: the module takes the names from the store by device id, so the
    // number is not needed and comes back as 0.
    const QList<CommandMessage> answers = Request(265, id, [](CommandMessage& m) { m.param5 = 55; });
    ASSERT_EQ(answers.size(), 1);
    EXPECT_EQ(answers[0].result, 0);
    EXPECT_EQ(answers[0].param5, 0);
    const std::vector<uint8_t> written = Adapter().Block(TestAdapterConfigBlock, DevConfigChannelNames);
    ASSERT_EQ(written.size(), sizeof names);
    EXPECT_STREQ(reinterpret_cast<const RQ_CHANNELNAME_CFG*>(written.data())->entries[1].name, "Yard");

    // A failed read must not overwrite what is stored, so the edited name Yard has to survive it.
    Adapter().SetResult("Korv_GetDevConfig", 0);
    EXPECT_EQ(Result(264, id), -1);
    EXPECT_EQ(m_store->GetChannelName(id, 1), QStringLiteral("Yard")) << "a failed read keeps the names";
}

TEST_F(ConfigureModule, DigitalTourReadFillsTheWholeBlockOrOneEntry) {
    namespace T = DigitalTourBlock;
    const int id = AddDevice(kHandle);
    const std::vector<uint8_t> device = Pattern(T::kBytes, 5);
    Adapter().SetBlock(TestAdapterConfigBlock, T::kCommand, device);
    std::vector<uint8_t> mine(T::kBytes, 0);
    std::shared_ptr<RequestBytes> lent;
    // Makes a new, empty answer buffer for every request, so an earlier answer cannot pass for the
    // current one. The returned function reads the id through the shared variable when the request
    // is filled in, so one made earlier would see the newest buffer.
    const auto entry = [&](int index) {
        lent = RequestBytes::Create({}, T::kBytes);
        return [&lent, index](CommandMessage& m) {
            m.param7 = index;
            m.param5 = lent->Id();
        };
    };

    // Index -1 asks for the whole block of 4 + 32 * 6872 = 219908 bytes. The digital tour requests
    // report success as 1, not 0.
    EXPECT_EQ(Result(267, id, entry(-1)), 1);
    ASSERT_TRUE(lent->CopyAnswer(mine.data(), mine.size()));
    EXPECT_EQ(mine, device);

    std::fill(mine.begin(), mine.end(), 0);
    EXPECT_EQ(Result(267, id, entry(3)), 1);
    ASSERT_TRUE(lent->CopyAnswer(mine.data(), mine.size()));
    for (size_t i = 0; i < T::kBytes; ++i) {
        // Entry 3 covers bytes 20620 to 27491, as 4 + 3 * 6872 = 20620. The rest of the answer,
        // header included, has to be zero although the device's bytes there are not.
        const bool inEntry = i >= T::EntryOffset(3) && i < T::EntryOffset(4);
        ASSERT_EQ(mine[i], inEntry ? device[i] : 0) << "byte " << i;
    }

    Adapter().ClearCalls();
    std::fill(mine.begin(), mine.end(), 0);
    // Valid entries run from 0 to 31. Index 32 is turned away before the device is read, so there
    // is neither a call nor an answer.
    EXPECT_EQ(Result(267, id, entry(32)), -1);
    EXPECT_EQ(Result(268, id, [](CommandMessage& m) { m.param7 = 0; }), -1) << "no block";
    EXPECT_TRUE(Adapter().Calls().empty());
    EXPECT_EQ(mine, std::vector<uint8_t>(T::kBytes, 0));

    EXPECT_FALSE(lent->HasAnswer());
    // A write sends the caller's whole block and does not merge it with the device's. The index 6
    // changes nothing in the block and only goes along as the channel argument.
    std::vector<uint8_t> changed = Pattern(T::kBytes, 9);
    const std::shared_ptr<RequestBytes> written = RequestBytes::Create(changed, 0);
    EXPECT_EQ(Result(268, id,
                     [&](CommandMessage& m) {
                         m.param7 = 6;
                         m.param5 = written->Id();
                     }),
              1);
    EXPECT_EQ(Adapter().Block(TestAdapterConfigBlock, T::kCommand), changed);
    EXPECT_EQ(Calls("Korv_SetDevConfig")[0].args[2], 6);

    const int offline = AddDevice(0);
    EXPECT_EQ(Result(267, offline, entry(-1)), -1);
    Adapter().SetResult("Korv_GetDevConfig", 0);
    EXPECT_EQ(Result(267, id, entry(-1)), -1);
}

TEST_F(ConfigureModule, DecoderOutputPointsOneEntryAtTheCamera) {
    namespace T = DigitalTourBlock;
    const int decoder = AddDevice(kHandle);
    DEVICE_INFO camera;
    std::strcpy(camera.DevName, "Yard");
    std::strcpy(camera.Adress, "10.1.2.3");
    camera.Port = 8000;
    // User name and password are both longer than the 32-byte fields of the block, so the test
    // shows that they are cut to 31 characters and a closing zero.
    std::memset(camera.UserName, 'u', sizeof camera.UserName - 1);
    std::strcpy(camera.PassWord, "secret-secret-secret-secret-secret-secret");
    const int cameraId = m_store->AddDevice(&camera);
    ASSERT_GT(cameraId, 0);
    // The pattern has no zero byte, so each zero found later was written by the module, and any
    // other untouched byte can be recognised as the device's.
    const std::vector<uint8_t> device = Pattern(T::kBytes, 1);
    Adapter().SetBlock(TestAdapterConfigBlock, T::kCommand, device);

    const auto output = [&](int index) {
        // param7 is the entry of the decoder, param8 the store id of the camera and param9 the
        // camera's channel, counted from 0.
        return [=](CommandMessage& m) {
            m.param7 = index;
            m.param8 = cameraId;
            m.param9 = 3;
        };
    };
    EXPECT_EQ(Result(269, decoder, output(32)), -1);
    EXPECT_EQ(Result(269, decoder, output(-1)), -1);
    EXPECT_TRUE(Adapter().Calls().empty());
    EXPECT_EQ(Result(269, decoder,
                     [](CommandMessage& m) {
                         m.param7 = 1;
                         m.param8 = 999;
                     }),
              -1)
        << "no camera";

    ASSERT_EQ(Result(269, decoder, output(5)), 1);
    const std::vector<uint8_t> written = Adapter().Block(TestAdapterConfigBlock, T::kCommand);
    ASSERT_EQ(written.size(), T::kBytes);
    // Entry 5 begins at 4 + 5 * 6872 = 34364; the offsets added below are those of
    // DigitalTourBlock.
    const size_t e = T::EntryOffset(5);
    EXPECT_EQ(IntAt(written, e + 0), 1);
    EXPECT_EQ(IntAt(written, e + 8), 0);
    EXPECT_EQ(IntAt(written, e + 16), 0);
    EXPECT_EQ(IntAt(written, e + 56), 1);
    // The entry's name follows the camera, as the TV-wall page names a source it adds.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&written[e + 60])), "Yard:4");
    // Offset 91 is the last byte of the 32-byte name. The pattern was non-zero there, so the zero
    // shows that the field was written to its end and no old text is left behind the new name.
    EXPECT_EQ(written[e + 91], 0);
    EXPECT_STREQ(reinterpret_cast<const char*>(&written[e + 92]), "10.1.2.3");
    EXPECT_EQ(IntAt(written, e + 156), 8000);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&written[e + 160])), std::string(31, 'u'));
    EXPECT_EQ(written[e + 191], 0);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&written[e + 192])), std::string(camera.PassWord, 31));
    EXPECT_EQ(written[e + 223], 0);
    EXPECT_EQ(IntAt(written, e + 224), 0);
    EXPECT_EQ(IntAt(written, e + 228), 3);
    EXPECT_EQ(IntAt(written, e + 244), 0);
    // Every byte outside the fields written stays the device's.
    for (size_t i : {size_t(0), e - 1, e + 4, e + 52, e + 248, e + T::kEntryBytes, T::kBytes - 1})
        EXPECT_EQ(written[i], device[i]) << i;
    // The module reads the block, edits one entry and writes everything back in a single call,
    // with the entry number as the channel argument.
    const auto sets = Calls("Korv_SetDevConfig");
    ASSERT_EQ(sets.size(), 1u);
    EXPECT_EQ(sets[0].args[1], T::kCommand);
    EXPECT_EQ(sets[0].args[2], 5);
}

TEST_F(ConfigureModule, DecoderDisplayModeAndChannels) {
    namespace D = DecoderDisplayBlock;
    const int id = AddDevice(kHandle);
    std::vector<uint8_t> block = Pattern(D::kBytes, 2);
    // Put over the pattern so that request 270 has a real mode to report. It returns the mode in
    // param2 and has 1 as its success result.
    const int32_t mode = 2;
    std::memcpy(&block[D::kMode], &mode, sizeof mode);
    Adapter().SetBlock(TestAdapterConfigBlock, D::kCommand, block);

    const QList<CommandMessage> division = Request(270, id);
    ASSERT_EQ(division.size(), 1);
    EXPECT_EQ(division[0].result, 1);
    EXPECT_EQ(division[0].param2, 2);

    // With param1 = 1 a single channel is shown: channel 5 gives mask 1 << 5 = 32, and channel 31
    // sets the sign bit, hence INT32_MIN. With 0 or 2 all channels are shown: 4 channels give (1
    // << 4) - 1 = 15. From 32 channels on the mask is -1, all bits set, because a 32-bit shift by
    // 32 is undefined. Channels 32 and -1 are refused.
    struct {
        int param1, param2, total;
        int result;
        int32_t mode, mask;
        uint8_t single;
    } const cases[] = {{1, 5, 4, 0, 0, 32, 5},  {1, 0, 4, 0, 0, 1, 0},   {1, 31, 4, 0, 0, INT32_MIN, 31},
                       {2, 7, 4, 0, 2, 15, 0},  {0, 0, 40, 0, 2, -1, 0}, {2, 0, 32, 0, 2, -1, 0},
                       {1, 32, 4, -1, 0, 0, 0}, {1, -1, 4, -1, 0, 0, 0}};
    for (const auto& c : cases) {
        // GetDevice hands out a held record, so it is released after the channel count has been
        // changed in place.
        DEVICE_INFO* d = m_store->GetDevice(id);
        d->TotalChannel = c.total;
        DataCenter::ReleaseDevice(d);
        // The previous row edited the block in the adapter, so each row starts again from the same
        // one.
        Adapter().SetBlock(TestAdapterConfigBlock, D::kCommand, block);
        Adapter().ClearCalls();
        EXPECT_EQ(Result(271, id,
                         [&](CommandMessage& m) {
                             m.param1 = c.param1;
                             m.param2 = c.param2;
                         }),
                  c.result)
            << c.param1 << "," << c.param2;
        const std::vector<uint8_t> written = Adapter().Block(TestAdapterConfigBlock, D::kCommand);
        if (c.result != 0) {
            // A bad channel is found before the block is read, so there is no call at all and the
            // device's block is unchanged.
            EXPECT_TRUE(Adapter().Calls().empty());
            EXPECT_EQ(written, block);
            continue;
        }
        EXPECT_EQ(IntAt(written, D::kMode), c.mode);
        EXPECT_EQ(IntAt(written, D::kMask), c.mask) << c.param1 << "," << c.param2;
        EXPECT_EQ(written[D::kSingle], c.single);
        // The pattern holds 16 * 7 + 2 + 1 = 115 at this place, so the zero is the module's doing.
        // Byte 20 lies outside the edited fields and must keep its value.
        EXPECT_EQ(written[D::kByte16], 0);
        EXPECT_EQ(written[20], block[20]);
    }
}

TEST_F(ConfigureModule, AlarmOutputServesOnlyIoTypeOne) {
    const int id = AddDevice(kHandle);
    // param7 carries the IO type. Any type but 1 is to be answered with -1 without calling the
    // adapter; type 2 stands for them here.
    EXPECT_EQ(Result(273, id,
                     [](CommandMessage& m) {
                         m.param7 = 2;
                         m.param1 = 1;
                     }),
              -1);
    EXPECT_TRUE(Adapter().Calls().empty());
    const QList<CommandMessage> answers = Request(273, id, [](CommandMessage& m) {
        m.param7 = 1;
        m.param1 = 5;
        m.param2 = 3;
        m.param5 = 99;
    });
    ASSERT_EQ(answers.size(), 1);
    EXPECT_EQ(answers[0].result, 0);
    EXPECT_EQ(answers[0].param5, 0);
    const auto calls = Calls("Korv_IoControl");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].args[0], kHandle);
    EXPECT_EQ(calls[0].args[1], 1);
    EXPECT_EQ(calls[0].args[2], 4);
    // The block is four bytes long and starts with 3, the value of param2. The 5 from param1 is
    // not passed on as it is: it appears neither here nor in the arguments above.
    const uint8_t expected[] = {3, 0, 1, 0};
    ASSERT_EQ(calls[0].byteCount, 4);
    EXPECT_EQ(std::memcmp(calls[0].bytes, expected, 4), 0);
    Adapter().SetResult("Korv_IoControl", 0);
    EXPECT_EQ(Result(273, id, [](CommandMessage& m) { m.param7 = 1; }), -1);
}

// ---- network changes and clock ----

void PutBlocks(CommandMessage& m, const void* network, size_t size, const LOGININFO& login) {
    // Both records are plain data and at most 256 bytes long, which the header checks, so they fit
    // the text fields as raw bytes. The size is passed in because requests 274 and 275 carry
    // different network records.
    std::memcpy(m.text, network, size);
    std::memcpy(m.text2, &login, sizeof login);
}

TEST_F(ConfigureModule, NetworkChangeThroughALoginAlwaysLogsOut) {
    RQ_NET_CONFIGURE network{};
    std::strcpy(network.address, "192.168.1.20");
    network.port = 9000;
    LOGININFO login;
    std::strcpy(login.Adress, "192.168.1.9");
    login.Port = 6000;
    std::strcpy(login.UserName, "admin");
    std::strcpy(login.PassWord, "good");
    const auto fill = [&](CommandMessage& m) { PutBlocks(m, &network, sizeof network, login); };

    // Device id 0 is enough: the device is not in the store, and the adapter, address and account
    // all come from the login record.
    EXPECT_EQ(Result(274, 0, fill), 0);
    const auto logins = Calls("Korv_LoginDevice");
    ASSERT_EQ(logins.size(), 1u);
    EXPECT_EQ(logins[0].args[0], 6000);
    EXPECT_EQ(logins[0].args[1], 0) << "connect type 0";
    EXPECT_STREQ(logins[0].text, "192.168.1.9");
    const auto sets = Calls("Korv_SetDevConfig");
    ASSERT_EQ(sets.size(), 1u);
    // 7000 is the handle the test adapter gave out for the login just made. The write and the
    // logout must both use it, not a handle from the store.
    EXPECT_EQ(sets[0].args[0], 7000);
    EXPECT_EQ(sets[0].args[1], DevConfigNetwork);
    EXPECT_EQ(sets[0].args[2], -1);
    EXPECT_EQ(sets[0].args[3], 1 << 1) << "extra 1, not raw";
    const std::vector<uint8_t> written = Adapter().Block(TestAdapterConfigBlock, DevConfigNetwork);
    ASSERT_EQ(written.size(), sizeof network);
    EXPECT_EQ(std::memcmp(written.data(), &network, sizeof network), 0);
    EXPECT_EQ(Calls("Korv_Logout").size(), 1u);
    EXPECT_EQ(Adapter().LastLogout(), 7000);

    Adapter().Reset();
    // The write fails after a good login. The answer is -1, but the logout must still happen, or
    // the session would stay open on the device.
    Adapter().SetResult("Korv_SetDevConfig", 0);
    EXPECT_EQ(Result(274, 0, fill), -1);
    EXPECT_EQ(Calls("Korv_Logout").size(), 1u);

    Adapter().Reset();
    std::strcpy(login.PassWord, "bad");
    // The separate result lets the caller tell a refused account from a refused change. Nothing is
    // written, yet the module still calls logout once.
    EXPECT_EQ(Result(274, 0, fill), kNetworkChangeLoginFailed) << "a failed login is told apart";
    EXPECT_TRUE(Calls("Korv_SetDevConfig").empty());
    EXPECT_EQ(Calls("Korv_Logout").size(), 1u);

    // No adapter is loaded for maker 8. That gives the plain -1, because no login was even tried.
    login.DevFac = 8;
    EXPECT_EQ(Result(274, 0, fill), -1) << "no adapter";
}

TEST_F(ConfigureModule, NetworkChangeOverTheLanCountsZeroAndOneAsSuccess) {
    RQ_CONFIG_NET_COMMON network{};
    // Fills the 144 bytes with 1 to 144, all different, so a shifted or shortened copy shows up in
    // the comparison.
    for (size_t i = 0; i < sizeof network; ++i)
        network.bytes[i] = uint8_t(i + 1);
    LOGININFO login;
    const auto fill = [&](CommandMessage& m) { PutBlocks(m, &network, sizeof network, login); };
    // The first number is what the adapter returns, the second the result expected in the answer.
    // Only 0 and 1 count as success, so a positive 2 is a failure just like -1.
    for (const auto& c : {std::pair<int, int>{1, 0}, {0, 0}, {-1, -1}, {2, -1}}) {
        Adapter().Reset();
        Adapter().SetResult("KORV_SetConfigOverNet", c.first);
        EXPECT_EQ(Result(275, 0, fill), c.second) << c.first;
        const auto calls = Calls("KORV_SetConfigOverNet");
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].args[0], 1);
        EXPECT_EQ(calls[0].args[1], -1);
        EXPECT_EQ(calls[0].args[2], 144);
        EXPECT_EQ(calls[0].args[3], 10000);
        EXPECT_EQ(std::memcmp(calls[0].bytes, &network, sizeof network), 0);
    }
}

TEST_F(ConfigureModule, ClockSynchronisationNeedsTheLoginHandle) {
    const int id = AddDevice(kHandle);
    const int offline = AddDevice(0);
    // Three notifications lead to one call: the device with handle 0 and the unknown id 999 are
    // passed over in silence, since a notification has no answer to carry an error.
    Notify(276, id);
    Notify(276, offline);
    Notify(276, 999);
    const auto calls = Calls("Korv_SynDeviceTime");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].args[0], kHandle);
    EXPECT_TRUE(m_router.TakeAll().isEmpty()) << "no response";
}

// ---- LAN search ----

struct SearchSpan {
    // Start and end of one search as the test adapter noted them. Both stay 0 when the adapter was
    // not called, so the order checks have something to compare.
    int64_t start = 0, end = 0;
};

// A device moved to another maker while it is online: its PTZ commands go with its login handle to
// the adapter that login came from until it is logged in again, never to the new maker's adapter,
// where the same handle can be another device's login.
class MovedMakerConfigure : public ConfigureModule {
protected:
    MovedMakerConfigure() : ConfigureModule({{0, 0}, {4, 0}}) {}
};

TEST_F(MovedMakerConfigure, PtzGoesToTheAdapterOfTheLogin) {
    const int id = AddDevice(kHandle);
    DEVICE_INFO edited;
    {
        // The reference holds the record only within this block, so it is released before
        // ModifyDevice changes the device.
        DeviceRef device(m_store->GetDevice(id));
        ASSERT_TRUE(device);
        edited.CopyDeviceInfo(*device);
    }
    edited.DevFac = 4;
    ASSERT_EQ(m_store->ModifyDevice(id, &edited), 0);
    Adapter(0).ClearCalls();
    Adapter(4).ClearCalls();
    // The edited record names maker 4, yet the handle was issued while the device belonged to
    // maker 0, so the command has to arrive there with that handle.
    EXPECT_EQ(Result(252, id, [](CommandMessage& m) { m.param1 = kChannel; }), 0);
    const auto calls = Calls("Korv_SendPtzCtrl", 0);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].args[0], kHandle);
    EXPECT_TRUE(Calls("Korv_SendPtzCtrl", 4).empty());
}

class LanSearch : public ConfigureModule {
protected:
    explicit LanSearch(std::map<int, int> makers = {{0, 0}, {1, 1}, {3, 3}, {5, 5}, {11, 11}})
        : ConfigureModule(std::move(makers)) {}

    DeviceSearchResult Answer(int fac, int n) {
        DeviceSearchResult r{};
        std::snprintf(r.address, sizeof r.address, "10.0.%d.%d", fac, n);
        std::snprintf(r.name, sizeof r.name, "found %d", n);
        r.fac = fac;
        r.port = 8000 + n;
        return r;
    }
    // The search events posted until endEvents per-adapter events came (bounded wait).
    QList<CommandMessage> SearchEvents(int endEvents) {
        QList<CommandMessage> events;
        QElapsedTimer clock;
        clock.start();
        int ends = 0;
        while (ends < endEvents && clock.elapsed() < 20000) {
            for (const CommandMessage& e : m_router.Take(kEventLanSearch)) {
                events.append(e);
                // The start event has -1 in param2 and is not counted; every other event reports
                // the end of one maker's search. When the time is up, the events gathered so far
                // are returned and the caller's size check fails.
                ends += e.param2 != -1 ? 1 : 0;
            }
            QThread::msleep(10);
        }
        return events;
    }
    SearchSpan Span(int fac) {
        // The adapter must have been searched exactly once. Its second and third recorded
        // arguments are the times at which the search began and ended.
        const auto calls = Calls("Korv_SearchDevice", fac);
        EXPECT_EQ(calls.size(), 1u) << fac;
        return calls.empty() ? SearchSpan() : SearchSpan{calls[0].args[1], calls[0].args[2]};
    }
};

TEST_F(LanSearch, HeldBackMakersWaitForTheirPredecessors) {
    // Search lengths in milliseconds. Makers 0 and 11 start at once; 3 waits for 11, 5 waits for
    // 0, and 1 waits for 5. Maker 0 runs longest, so if 5 did not wait, it would clearly start
    // before 0 had ended.
    const std::map<int, int> durations = {{0, 600}, {11, 250}, {3, 150}, {5, 150}, {1, 150}};
    for (const auto& d : durations)
        Adapter(d.first).SetSearch(d.second, {Answer(d.first, 1), Answer(d.first, 2)});
    // One search is made to fail, to show that it is reported as -1 and does not keep the others
    // from running.
    Adapter(3).SetResult("Korv_SearchDevice", 0);
    Notify(277, 0);
    const QList<CommandMessage> events = SearchEvents(5);
    ASSERT_EQ(events.size(), 6);
    EXPECT_EQ(events[0].param1, 5);
    EXPECT_EQ(events[0].param2, -1);
    // Keyed by maker, because searches that run side by side may end in any order.
    QMap<int, int> ends;
    for (int i = 1; i < events.size(); ++i) {
        EXPECT_EQ(events[i].kind, kMessageNotify);
        EXPECT_EQ(events[i].param1, 0);
        ends[events[i].param2] = events[i].result;
    }
    EXPECT_EQ(ends, (QMap<int, int>{{0, 0}, {1, 0}, {3, -1}, {5, 0}, {11, 0}}));

    const SearchSpan s0 = Span(0), s1 = Span(1), s3 = Span(3), s5 = Span(5), s11 = Span(11);
    // Two searches overlap exactly when each starts before the other has ended, so it takes both
    // of these checks to prove it.
    EXPECT_LT(s0.start, s11.end) << "0 and 11 start together";
    EXPECT_LT(s11.start, s0.end);
    EXPECT_GE(s3.start, s11.end);
    EXPECT_GE(s5.start, s0.end);
    EXPECT_GE(s1.start, s5.end);
    const auto first = Calls("Korv_SearchDevice", 0);
    // The time-out handed to the adapter is kSearchTimeoutMs, and the room for answers checked
    // next is kSearchAnswers.
    EXPECT_EQ(first[0].args[0], 5000);
    EXPECT_EQ(first[0].args[3], 100) << "room for 100 answers";

    DeviceSearchResult found{};
    for (int fac : {0, 1, 5, 11}) {
        // Both answers of each successful maker must be in the store: the first call finds one and
        // the next call must find another.
        ASSERT_EQ(m_store->GetFirstSearchResult(&found, fac), 0) << fac;
        EXPECT_EQ(found.fac, fac);
        EXPECT_EQ(m_store->GetNextSearchResult(&found, fac), 0);
    }
    EXPECT_NE(m_store->GetFirstSearchResult(&found, 3), 0) << "a failed search stores nothing";
}

class LanSearchOfTwelve : public LanSearch {
protected:
    static std::map<int, int> Twelve() {
        std::map<int, int> makers;
        // Makers 20 to 31 are twelve, two more than there are search slots, so the last two
        // searches have to wait until a slot is free.
        for (int fac = 20; fac < 32; ++fac)
            makers[fac] = fac;
        return makers;
    }
    LanSearchOfTwelve() : LanSearch(Twelve()) {}
};

TEST_F(LanSearchOfTwelve, EveryAdapterIsSearchedTenAtATime) {
    // Each search lasts 300 ms, long enough for the first ten to be running together while the
    // remaining two wait.
    for (int fac = 20; fac < 32; ++fac)
        Adapter(fac).SetSearch(300, {Answer(fac, 1)});
    Notify(277, 0);
    const QList<CommandMessage> events = SearchEvents(12);
    ASSERT_EQ(events.size(), 13);
    EXPECT_EQ(events[0].param1, 12);
    std::vector<SearchSpan> spans;
    for (int fac = 20; fac < 32; ++fac)
        spans.push_back(Span(fac));
    for (const SearchSpan& s : spans) {
        // Counts the searches running at the moment s starts, s itself included. The number only
        // grows when a search starts, so checking these moments finds the highest value. A search
        // that ends at that very instant is not counted, as its slot may already be in use again.
        int running = 0;
        for (const SearchSpan& other : spans)
            running += other.start <= s.start && s.start < other.end ? 1 : 0;
        EXPECT_LE(running, CConfigureMdl::kSearchSlots);
    }
}

} // namespace
