// Talk through the real LumeSDK and the real play library, loaded by the installation's catalogue,
// with a device of the simulator: the capture (silence without a microphone) goes out as A-law
// packets at the capture rate, the simulated device echoes them, the echo is played on the sound
// port, and 353 and a device going offline (354 from the router) end the talk.
#include "SimLoginFixture.h"

#include "CDevTalkMdl.h"
#include "CLogicMdl.h"
#include "DecodeChannelManager.h"
#include "PlaySdkInterface.h"
#include "PlayTestHooks.h"
#include "TalkSession.h"

#include <QThread>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <sstream>
#include <vector>

namespace {

// What the play library's sound ports played.
struct SoundTap {
    std::mutex lock;
    std::condition_variable grown;
    std::vector<int16_t> samples;

    static void OnSamples(const int16_t* samples, size_t count, void* user) {
        auto* tap = static_cast<SoundTap*>(user);
        std::lock_guard<std::mutex> guard(tap->lock);
        tap->samples.insert(tap->samples.end(), samples, samples + count);
        tap->grown.notify_all();
    }
    std::vector<int16_t> WaitFor(size_t count) {
        std::unique_lock<std::mutex> guard(lock);
        grown.wait_for(guard, std::chrono::seconds(10), [&] { return samples.size() >= count; });
        return samples;
    }
    size_t Size() {
        std::lock_guard<std::mutex> guard(lock);
        return samples.size();
    }
};

// The items of a control-port answer "OK a b c".
std::vector<std::string> Items(const std::string& answer) {
    std::istringstream in(answer);
    std::string word;
    std::vector<std::string> items;
    in >> word;
    while (in >> word)
        items.push_back(word);
    return items;
}

class TalkE2E : public SimLoginFixture {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(StartWithSimulator(true));
        m_channels = std::make_unique<DecodeChannelManager>(m_registry.get());
        m_talk = std::make_unique<CDevTalkMdl>(&m_router, m_registry.get(), m_channels.get());
    }
    void TearDown() override {
        m_talk.reset();
        if (m_soundSdk)
            SetTap(nullptr, nullptr);
        m_channels.reset();
        SimLoginFixture::TearDown();
    }

    void SetTap(VelmoPlaySoundTap tap, void* user) {
        auto set = reinterpret_cast<decltype(&VelmoPlay_SetSoundTap)>(
            ResolveExport(m_soundSdk->Module(), QStringLiteral("VelmoPlay_SetSoundTap")));
        ASSERT_NE(set, nullptr);
        set(tap, user);
    }

    int Talk(int code, int kind, int deviceId, int encoding = 0) {
        RoutedMessage m;
        m.message.code = code;
        m.message.kind = kind;
        m.message.deviceId = deviceId;
        m.message.param1 = encoding;
        m.source = kModuleUi;
        m.destination = kModuleDevTalk;
        return Deliver(m);
    }
    // The talk module's answer to m: its result, 100 without one, 99 for several.
    int Deliver(const RoutedMessage& m) {
        m_talk->Enqueue(m);
        while (m_talk->Step() == 0) {
        }
        const QList<CommandMessage> replies = m_router.Take(m.message.code);
        return replies.size() == 1 ? replies.first().result : (replies.isEmpty() ? 100 : 99);
    }

    // Waits until the device no longer holds a talk connection.
    bool TalkClosedAtDevice() {
        for (int i = 0; i < 250; ++i) {
            if (m_sim.command("streams dvr") == "OK")
                return true;
            QThread::msleep(20);
        }
        return false;
    }

    std::unique_ptr<DecodeChannelManager> m_channels;
    std::unique_ptr<CDevTalkMdl> m_talk;
    PlaySdkInterface* m_soundSdk = nullptr;
};

} // namespace

TEST_F(TalkE2E, ALawTalkGoesOutIsEchoedAndPlayedAndEndsBy353And354) {
    const int id = AddSimDevice("dvr");
    ASSERT_EQ(LoginRequest(id), 0);
    m_soundSdk = m_registry->GetPlaySdk(m_registry->GetDecodeType(Device(id).DevFac));
    ASSERT_NE(m_soundSdk, nullptr);
    SoundTap tap;
    SetTap(&SoundTap::OnSamples, &tap);
    ASSERT_EQ(m_sim.command("talklog dvr"), "OK");

    const auto started = std::chrono::steady_clock::now();
    ASSERT_EQ(Talk(CDevTalkMdl::kCodeStartTalk, kMessageRequest, id, 2), 0);
    ASSERT_NE(m_talk->Session(), nullptr);
    EXPECT_NE(m_talk->Session()->TalkHandle(), 0);
    EXPECT_EQ(m_talk->Session()->SoundPort(), 99);
    EXPECT_EQ(m_sim.command("streams dvr"), "OK talk");

    // The echo of a few packets is played: A-law silence (0xD5) decodes to 8, at the port's volume.
    const int expectedSample = 8 * int(m_soundSdk->PlayApi_GetVolume(99)) / 65535;
    ASSERT_NE(expectedSample, 0);
    const std::vector<int16_t> played = tap.WaitFor(3 * 480);
    ASSERT_GE(played.size(), 3u * 480);
    for (int16_t s : played)
        ASSERT_EQ(s, expectedSample);

    // What the device received: well-formed A-law packets of one 60 ms chunk (480 samples) of silence,
    // no faster than the capture delivers them (one per 60 ms since the start at the most).
    const std::vector<std::string> received = Items(m_sim.command("talklog dvr"));
    const auto elapsedMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count();
    ASSERT_GE(received.size(), 3u);
    EXPECT_LE(int64_t(received.size()), elapsedMs / 60 + 1) << "faster than the capture";
    for (const std::string& packet : received)
        EXPECT_EQ(packet, "488:000001F00E02E001:D5");

    // 353 ends both directions: the device sees the talk closed, and nothing more is played.
    EXPECT_EQ(Talk(CDevTalkMdl::kCodeStopTalk, kMessageRequest, id), 0);
    const size_t afterStop = tap.Size();
    EXPECT_EQ(m_talk->Session(), nullptr);
    EXPECT_TRUE(TalkClosedAtDevice());
    m_sim.command("talklog dvr");
    QThread::msleep(100);
    EXPECT_EQ(tap.Size(), afterStop) << "played after 353";

    // The device going offline: the router turns 101 into 354 for the talk module, which ends the talk.
    ASSERT_EQ(Talk(CDevTalkMdl::kCodeStartTalk, kMessageRequest, id, 2), 0);
    ASSERT_NE(m_talk->Session(), nullptr);
    CLogicMdl router(false);
    CommandMessage offline;
    offline.code = kCodeDeviceOffline;
    offline.kind = kMessageNotify;
    offline.deviceId = id;
    router.PostFromUi(offline);
    router.Step();
    const QList<RoutedMessage> drops = static_cast<CProcessBase*>(router.DevTalkMdl())->QueuedMessages();
    ASSERT_EQ(drops.size(), 1);
    EXPECT_EQ(drops.first().message.code, kCodeTalkDropDevice);
    EXPECT_EQ(Deliver(drops.first()), 100); // not answered
    EXPECT_EQ(m_talk->Session(), nullptr);
    EXPECT_TRUE(TalkClosedAtDevice());
}
