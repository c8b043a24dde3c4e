// Talk through the real LumeSDK and the real play library, loaded by the installation's catalogue,
// with a device of the simulator: the capture (silence without a microphone) goes out as A-law
// packets, the simulated device echoes them into the talk callback, and 353 and 354 end the talk.
#include "LoginFixture.h"

#include "CDevTalkMdl.h"
#include "DecodeChannelManager.h"
#include "DevsimFixture.h"
#include "TalkSession.h"

#include <QThread>

namespace {

class TalkE2E : public LoginFixture {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(m_sim.start(&error)) << error;
        m_sim.exportPorts();
        StartModule(VELMO_DIST_BIN);
        ASSERT_TRUE(m_registry->IsNetSdkLoaded(0));
        ASSERT_TRUE(m_registry->IsPlaySdkLoaded(0));
        m_channels = std::make_unique<DecodeChannelManager>(m_registry.get());
        m_talk = std::make_unique<CDevTalkMdl>(&m_router, m_registry.get(), m_channels.get());
    }
    void TearDown() override {
        m_talk.reset();
        m_channels.reset();
        LoginFixture::TearDown();
        m_sim.stop();
    }

    int Talk(int code, int kind, int deviceId, int encoding = 0) {
        RoutedMessage m;
        m.message.code = code;
        m.message.kind = kind;
        m.message.deviceId = deviceId;
        m.message.param1 = encoding;
        m.source = kModuleUi;
        m.destination = kModuleDevTalk;
        m_talk->Enqueue(m);
        while (m_talk->Step() == 0) {
        }
        const QList<CommandMessage> replies = m_router.Take(code);
        return replies.size() == 1 ? replies.first().result : (replies.isEmpty() ? 100 : 99);
    }

    devsim::DevsimFixture m_sim;
    std::unique_ptr<DecodeChannelManager> m_channels;
    std::unique_ptr<CDevTalkMdl> m_talk;
};

} // namespace

TEST_F(TalkE2E, ALawTalkRunsAndEndsBy353And354) {
    const int id = AddDevice("127.0.0.1", m_sim.devicePort("dvr"), "admin", "admin");
    Notify(kCodeQueueDevice, id);
    ASSERT_EQ(LoginRequest(id), 0);

    ASSERT_EQ(Talk(CDevTalkMdl::kCodeStartTalk, kMessageRequest, id, 2), 0);
    ASSERT_NE(m_talk->Session(), nullptr);
    EXPECT_NE(m_talk->Session()->TalkHandle(), 0);
    EXPECT_EQ(m_talk->Session()->SoundPort(), 99);
    QThread::msleep(300); // a few capture chunks go out and come back
    EXPECT_EQ(Talk(CDevTalkMdl::kCodeStopTalk, kMessageRequest, id), 0);
    EXPECT_EQ(m_talk->Session(), nullptr);

    ASSERT_EQ(Talk(CDevTalkMdl::kCodeStartTalk, kMessageRequest, id, 2), 0);
    QThread::msleep(100);
    EXPECT_EQ(Talk(kCodeTalkDropDevice, kMessageNotify, id), 100); // no answer
    EXPECT_EQ(m_talk->Session(), nullptr);
}
