// An outside consumer of libtunlio.so: it loads the library with dlopen, finds what it calls by
// name, and echoes data through a data channel to a device process on loopback. The library's
// servers are pointed at loopback through its exported settings, so nothing leaves 127.0.0.0/8.
#include "EchoDeviceProcess.h"
#include "EchoPattern.h"
#include "LibRef.h"
#include "PrivateNetwork.h"
#include "TunlioApi.h"
#include "TunlioLibrary.h"

#include "../../p2p/tests/QuietChannelListener.h"

#include <arpa/inet.h>
#include <cxxabi.h>
#include <dirent.h>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace consumer;

namespace {

using Bytes = std::vector<uint8_t>;

// The library keeps a few objects for the life of the process (the looper roster, the SCT locks,
// the empty string); once it is unmapped a leak checker can no longer see that they are held, so
// a sanitizer build keeps it mapped and does not check the unloading (the thread sanitizer also
// keeps loaded libraries and runs a thread of its own).
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kKeepMapped = true;
#else
constexpr bool kKeepMapped = false;
#endif

// What the library exports for its consumers: the service, device, data-channel and searcher
// classes with their listeners, the connectivity test, device control and login helper, and the
// plain functions of the reliable-UDP layer. OnDataChannelListener is defined wholly in its header
// (the consumer implements it without linking anything), so it has no symbol to look for.
const char* const kExports[] = {
    // TunlService and NotifyListener
    "_ZN6vantor11TunlService6CreateERKNS_2spINS_14NotifyListenerEEE",
    "_ZN6vantor11TunlService14CurrentVersionEv",
    "_ZN6vantor11TunlService5startEv",
    "_ZN6vantor11TunlService4stopEv",
    "_ZN6vantor11TunlService6addGIDEPKcS2_tt",
    "_ZN6vantor11TunlService11lookUpStateEv",
    "_ZN6vantor11TunlService11searchInLanEPKc",
    "_ZN6vantor11TunlService14setNetworkTypeEib",
    "_ZN6vantor11TunlService15networkChangeToEib",
    "_ZN6vantor11TunlService19setStatusAutoUpdateEbi",
    "_ZN6vantor11TunlService10setLocalIPEPKc",
    "_ZTIN6vantor11TunlServiceE",
    "_ZTIN6vantor14NotifyListenerE",
    // TunlDevice
    "_ZN6vantor10TunlDevice6CreateEPKc",
    "_ZTIN6vantor10TunlDeviceE",
    // DataChannel
    "_ZN6vantor11DataChannel6CreateERKNS_2spINS_11TunlServiceEEEj",
    "_ZN6vantor11DataChannel4initEv",
    "_ZN6vantor11DataChannel22setDataChannelListenerEPNS_21OnDataChannelListenerE",
    "_ZN6vantor11DataChannel11setMetaDataEPKcS2_S2_iii",
    "_ZNK6vantor11DataChannel16setSpecifiedModeEi",
    "_ZN6vantor11DataChannel16setReconnectableEb",
    "_ZN6vantor11DataChannel17setModeChangeableEb",
    "_ZN6vantor11DataChannel5startEv",
    "_ZN6vantor11DataChannel7reStartEv",
    "_ZN6vantor11DataChannel4stopEv",
    "_ZN6vantor11DataChannel8sendDataEPKhj",
    "_ZNK6vantor11DataChannel9sendData2EtPKht",
    "_ZN6vantor11DataChannel19startBackgroundModeEv",
    "_ZN6vantor11DataChannel12getModeValueEi",
    "_ZTIN6vantor11DataChannelE",
    // TunlSearcher and LanSearchListener
    "_ZN6vantor12TunlSearcherC1EPNS_11TunlServiceERKNS_2spINS_17LanSearchListenerEEE",
    "_ZN6vantor12TunlSearcher5startEv",
    "_ZN6vantor12TunlSearcher4stopEv",
    "_ZN6vantor12TunlSearcher11requestExitEv",
    "_ZTIN6vantor12TunlSearcherE",
    "_ZTIN6vantor17LanSearchListenerE",
    // TunlTest
    "_ZN6vantor8TunlTestC1EPNS_11TunlServiceE",
    "_ZN6vantor8TunlTest5startEPKc",
    "_ZN6vantor8TunlTest4stopEv",
    "_ZN6vantor8TunlTest8arriveAtEiPcm",
    "_ZTIN6vantor8TunlTestE",
    // DataChannelIOCtrl
    "_ZN6vantor17DataChannelIOCtrl10sendPTZCmdEii",
    "_ZN6vantor17DataChannelIOCtrl11sendTalkCmdEi",
    "_ZN6vantor17DataChannelIOCtrl13sendAudioDataEiPKhj",
    "_ZN6vantor17DataChannelIOCtrl19sendAudioDataByManuEPKhjS2_j",
    "_ZTIN6vantor17DataChannelIOCtrlE",
    // TunlLoginHelper
    "_ZN6vantor15TunlLoginHelperC1Ej",
    "_ZN6vantor15TunlLoginHelper12requestLoginERKNS_2spINS_10ConnectionEEEPKcS7_iii",
    "_ZN6vantor15TunlLoginHelper12haveResponseEv",
    "_ZNK6vantor15TunlLoginHelper16haveStreamFormatERNS_23_TLV_V_StreamDataFormatE",
    "_ZTIN6vantor15TunlLoginHelperE",
    // SCT socket functions
    "SCTGlobalOperate",
    "startup",
    "cleanup",
    "SCTOpen",
    "SCTBind",
    "SCTListen",
    "SCTAccept",
    "SCTAcceptTimeOut",
    "SCTConnectTimeOut",
    "SCTConnectNoBlock",
    "SCTCheckConnection",
    "SCTSend",
    "SCTSendTimeOut",
    "SCTDiscreteSend",
    "SCTDiscreteSendTimeOut",
    "SCTRecv",
    "SCTRecvTimeOut",
    "SCTRecvMsgByPort",
    "SCTClose",
    "SCTSetOption",
    "SCTGetOption",
    // loss list, ACK and packet histories
    "NAKsendloss_insert",
    "NAKsendloss_get",
    "NAKsendloss_remove",
    "ACKhistory_store",
    "ACKhistory_acknowledge",
    "PKTHistroty_Init",
    "PKTHistroty_onPktArrival",
    "PKTHistory_AddUpPkt",
    "PKTHistroty_getPktRcvSpeed",
    "PKTHistroty_probe1Arrival",
    "PKTHistroty_probe2Arrival",
    "PKTHistroty_getBandwidth",
    "PKTHistroty_onPktSent",
    // MD5
    "Mirel_md5_init",
    "Mirel_md5_append",
    "Mirel_md5_finish",
    "Mirel_md5_process",
};

std::string readable(const char* name) {
    int status = 0;
    char* plain = abi::__cxa_demangle(name, nullptr, nullptr, &status);
    std::string text = status == 0 && plain != nullptr ? plain : name;
    free(plain);
    return text;
}

TEST(TunlioConsumerTest, EveryListedExportIsFoundByName) {
    EXPECT_EQ(dlopen(TUNLIO_LIBRARY, RTLD_NOW | RTLD_NOLOAD), nullptr) << "libtunlio.so is linked at load time";
    TunlioLibrary library(TUNLIO_LIBRARY, kKeepMapped);
    ASSERT_TRUE(library.isOpen()) << library.error();
    std::vector<std::string> missing;
    for (const char* name : kExports)
        if (library.find(name) == nullptr)
            missing.push_back(readable(name));
    EXPECT_EQ(missing, std::vector<std::string>());
    EXPECT_EQ(library.close(), 0) << library.error();
}

// Holds one loopback port number on UDP (never answered) and TCP (bound, never listening, so that
// connects are refused): where the service's resolver, probe and location server are sent.
struct DeadPort {
    int udp = -1;
    int tcp = -1;
    uint16_t port = 0;
    DeadPort() {
        for (int attempt = 0; attempt < 20 && port == 0; ++attempt) {
            release();
            udp = socket(AF_INET, SOCK_DGRAM, 0);
            tcp = socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            socklen_t length = sizeof(a);
            if (bind(udp, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0 ||
                getsockname(udp, reinterpret_cast<sockaddr*>(&a), &length) != 0)
                continue;
            if (bind(tcp, reinterpret_cast<sockaddr*>(&a), sizeof(a)) == 0)
                port = ntohs(a.sin_port);
        }
    }
    ~DeadPort() { release(); }
    void release() {
        if (udp >= 0)
            close(udp);
        if (tcp >= 0)
            close(tcp);
        udp = tcp = -1;
    }
};

// The consumer's listener: connection events and every received byte, from the channel's looper.
class EchoListener : public vantor_test::QuietChannelListener {
public:
    void onConnected(int mode, const char* address, int port) override {
        record("connected " + std::to_string(mode) + " " + address + ":" + std::to_string(port));
    }
    void onModeChanged(int mode, const char*, int) override { record("mode changed " + std::to_string(mode)); }
    void onDisconnected(int code) override { record("disconnected " + std::to_string(code)); }
    void onReconnecting() override { record("reconnecting"); }
    void onRawData(const uint8_t* data, int count) override {
        std::lock_guard<std::mutex> l(mLock);
        mReceived.insert(mReceived.end(), data, data + count);
        mChanged.notify_all();
    }

    // The events so far once one has come, or after the time limit.
    std::vector<std::string> waitForEvent(int seconds) {
        std::unique_lock<std::mutex> l(mLock);
        mChanged.wait_for(l, std::chrono::seconds(seconds), [&] { return !mEvents.empty(); });
        return mEvents;
    }
    // The bytes received once there are at least count of them, or after the time limit.
    Bytes waitForBytes(size_t count, int seconds) {
        std::unique_lock<std::mutex> l(mLock);
        mChanged.wait_for(l, std::chrono::seconds(seconds), [&] { return mReceived.size() >= count; });
        return mReceived;
    }
    std::vector<std::string> events() {
        std::lock_guard<std::mutex> l(mLock);
        return mEvents;
    }

private:
    void record(const std::string& event) {
        std::lock_guard<std::mutex> l(mLock);
        mEvents.push_back(event);
        mChanged.notify_all();
    }

    std::mutex mLock;
    std::condition_variable mChanged;
    std::vector<std::string> mEvents;
    Bytes mReceived;
};

size_t threadCount() {
    size_t n = 0;
    if (DIR* tasks = opendir("/proc/self/task")) {
        while (const dirent* e = readdir(tasks))
            n += e->d_name[0] != '.';
        closedir(tasks);
    }
    return n;
}

std::string firstDifference(const Bytes& got, const Bytes& expected) {
    const auto d = std::mismatch(got.begin(), got.end(), expected.begin(), expected.end());
    return "received " + std::to_string(got.size()) + " of " + std::to_string(expected.size()) +
           " bytes, first difference at " + std::to_string(d.first - got.begin());
}

class TunlioEchoTest : public ::testing::Test {
protected:
    static constexpr const char* kGid = "ECHO-0001";
    static constexpr size_t kChunk = 65536;

    void SetUp() override {
        // Without a namespace of its own (no privilege for one) the test still talks only to
        // 127.0.0.1, but the library's sockets are then bound on every address of the host.
        if (!network.enter())
            printf("no private network namespace here: running on the host's loopback\n");
        ASSERT_TRUE(device.start(ECHO_DEVICE, kGid));
        dead = std::make_unique<DeadPort>();
        ASSERT_NE(dead->port, 0);
        library = std::make_unique<TunlioLibrary>(TUNLIO_LIBRARY, kKeepMapped);
        ASSERT_TRUE(library->isOpen()) << library->error();
        api = std::make_unique<TunlioApi>(*library);
        ASSERT_EQ(api->missing, std::vector<std::string>());
        api->setSearchTarget("127.0.0.1", device.searchPort());
        api->setNameserver("127.0.0.1");
        api->setFallbackNameserver("127.0.0.1");
        api->setNameserverPort(dead->port);
        api->setLocationServerHost("127.0.0.1");
        api->setLocationServerPort(dead->port);
        api->setProbeServer("127.0.0.1");
        api->setProbePort(dead->port);
    }

    // Stops and releases the channel and the service, ends the reliable-UDP layer and unloads the
    // library; the results of the stops and of the unloading, in that order.
    std::vector<int> shutDown() {
        std::vector<int> results;
        if (!channel.isNull()) {
            results.push_back(api->stopChannel(channel.get()));
            channel.clear();
        }
        if (!service.isNull()) {
            results.push_back(api->stopService(service.get()));
            service.clear();
        }
        if (api != nullptr && api->sctCleanup != nullptr)
            api->sctCleanup();
        api.reset();
        if (library != nullptr)
            results.push_back(library->close());
        library.reset();
        return results;
    }
    void TearDown() override {
        shutDown();
        device.stop();
        network.leave();
    }

    // Sends all of data in chunks; a refused chunk (send window full) is offered again.
    bool sendAll(const Bytes& data, int seconds) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        size_t offset = 0;
        while (offset < data.size()) {
            const uint32_t n = uint32_t(std::min(kChunk, data.size() - offset));
            if (api->sendData(channel.get(), data.data() + offset, n) == 0)
                offset += n;
            else if (std::chrono::steady_clock::now() > end)
                return false;
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }

    PrivateNetwork network;
    EchoDeviceProcess device;
    std::unique_ptr<DeadPort> dead;
    std::unique_ptr<TunlioLibrary> library;
    std::unique_ptr<TunlioApi> api;
    EchoListener listener; // outlives the channel
    LibRef<vantor::TunlService> service;
    LibRef<vantor::DataChannel> channel;
};

TEST_F(TunlioEchoTest, OneMegabyteComesBackByteExactOverTheLanPath) {
    const size_t threadsBefore = threadCount();
    service = api->createService(LibRef<vantor::NotifyListener>());
    ASSERT_FALSE(service.isNull());
    ASSERT_EQ(api->startService(service.get()), 0);
    channel = api->createChannel(service, 1);
    ASSERT_FALSE(channel.isNull());
    api->setChannelListener(channel.get(), &listener);
    ASSERT_EQ(api->setMetaData(channel.get(), kGid, "admin", "", 0, 0, 0), 0);
    ASSERT_EQ(api->startChannel(channel.get()), 0);

    const std::string direct = "connected 1 127.0.0.1:" + std::to_string(device.dataPort());
    ASSERT_EQ(listener.waitForEvent(20), std::vector<std::string>{direct});

    const Bytes sent = echoPattern(1 << 20);
    ASSERT_TRUE(sendAll(sent, 60));
    const Bytes received = listener.waitForBytes(sent.size(), 60);
    EXPECT_TRUE(received == sent) << firstDifference(received, sent);
    EXPECT_EQ(listener.events(), std::vector<std::string>{direct}) << "the link stayed up";

    EXPECT_EQ(shutDown(), (std::vector<int>{0, 0, 0})) << "channel stop, service stop, unloading";
    if (!kKeepMapped) {
        EXPECT_EQ(dlopen(TUNLIO_LIBRARY, RTLD_NOW | RTLD_NOLOAD), nullptr) << "the library stayed loaded";
        EXPECT_EQ(threadCount(), threadsBefore) << "threads of the library outlived it";
    }
    EXPECT_EQ(device.stop(), 0);
}

} // namespace
