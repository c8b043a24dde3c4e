// ChannelBean with RTP packets of a libx264 stream: which SDK data types reach the receiver, when
// the host hears of a frame, and a stop against a delivery that is still running.
#include "ChannelBean.h"

#include "H264RtpPacketiser.h"
#include "TestStream.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using velmoplay::test::EncodedFrame;
using velmoplay::test::StreamShape;
using velmoplay::test::TestStream;
using Packet = H264RtpPacketiser::Packet;

struct HostLog {
    std::mutex mutex;
    std::vector<std::pair<int, std::vector<uint8_t>>> frames; // data type, data
    int stream = 0;
    static void Callback(int stream, int dataType, const uint8_t* data, int length, void* user) {
        auto* self = static_cast<HostLog*>(user);
        std::lock_guard<std::mutex> lock(self->mutex);
        self->stream = stream;
        self->frames.emplace_back(dataType, std::vector<uint8_t>(data, data + length));
    }
    size_t Count() {
        std::lock_guard<std::mutex> lock(mutex);
        return frames.size();
    }
};

// The packets of each access unit of a small stream (a key frame every 5 frames), as the SDK sends
// them: parameter sets and the encoder's SEI as single NAL units, IDR slices as FU-A.
std::vector<std::vector<Packet>> StreamPackets(int frames = 10) {
    StreamShape shape(176, 144, 25, frames, 5);
    const std::vector<EncodedFrame> encoded = TestStream::Encode(shape);
    H264RtpPacketiser::Options options;
    options.parameterSetsAsStapA = false; // as the SDK sends them (a STAP-A of them is skipped)
    options.idrAsFuA = true;
    H264RtpPacketiser packetiser(options);
    std::vector<std::vector<Packet>> units;
    uint32_t ticks = 0;
    for (const EncodedFrame& frame : encoded) {
        units.push_back(packetiser.Packetise(frame.data.data(), frame.data.size(), ticks));
        ticks += 3600;
    }
    return units;
}

void Deliver(ChannelBean& bean, int dataType, const Packet& p) {
    bean.Deliver(dataType, reinterpret_cast<const char*>(p.data()), static_cast<int>(p.size()));
}

bool IsPrivateHead(const std::vector<uint8_t>& data, uint8_t kind) {
    return data.size() > 16 && data[0] == 0 && data[1] == 0 && data[2] == 1 && data[3] == kind;
}

TEST(ChannelBean, OnlyRtpPacketsReachTheReceiver) {
    const auto units = StreamPackets(2);
    for (int dataType : {1, 5, 0, 2, 3, 6}) {
        SCOPED_TRACE(dataType);
        HostLog log;
        ChannelBean bean(2001);
        bean.SetCallback(&HostLog::Callback, &log);
        for (const auto& unit : units)
            for (const Packet& p : unit)
                Deliver(bean, dataType, p);
        EXPECT_EQ(log.Count(), 0u);
    }
}

// A frame is complete once a packet of the next frame follows its last one: that packet's delivery
// hands the key frame to the host before it returns.
TEST(ChannelBean, ThePacketCompletingAKeyFrameDeliversItBeforeItsDeliveryReturns) {
    const auto units = StreamPackets(6);
    HostLog log;
    ChannelBean bean(2042);
    bean.SetCallback(&HostLog::Callback, &log);
    const std::vector<Packet>& key = units[0];
    ASSERT_GT(key.size(), 3u); // parameter sets and an IDR slice in fragments
    for (size_t i = 0; i < key.size(); ++i) {
        Deliver(bean, ChannelBean::kRtpPacket, key[i]);
        EXPECT_EQ(log.Count(), 0u) << "packet " << i;
    }
    Deliver(bean, ChannelBean::kRtpPacket, units[1].front());
    ASSERT_EQ(log.Count(), 1u);
    EXPECT_EQ(log.stream, 2042);
    EXPECT_EQ(log.frames[0].first, 1);
    const std::vector<uint8_t>& frame = log.frames[0].second;
    ASSERT_TRUE(IsPrivateHead(frame, 0xFD));
    EXPECT_EQ(frame[6] * 8, 176);
    EXPECT_EQ(frame[7] * 8, 144);
    // Annex B after the 16-byte head: the SPS first.
    EXPECT_EQ(frame[16], 0);
    EXPECT_EQ(frame[17], 0);
    EXPECT_EQ(frame[18], 0);
    EXPECT_EQ(frame[19], 1);
    EXPECT_EQ(frame[20] & 0x1F, 7);

    for (size_t u = 1; u < units.size(); ++u)
        for (size_t i = u == 1 ? 1 : 0; i < units[u].size(); ++i)
            Deliver(bean, ChannelBean::kRtpPacket, units[u][i]);
    ASSERT_EQ(log.Count(), units.size() - 1); // the last frame waits for a later one
    for (size_t u = 1; u + 1 < units.size(); ++u) {
        const bool keyFrame = u % 5 == 0;
        EXPECT_EQ(log.frames[u].first, keyFrame ? 1 : 3) << u;
        EXPECT_TRUE(IsPrivateHead(log.frames[u].second, keyFrame ? 0xFD : 0xFC)) << u;
    }
}

// A host callback that blocks on the SDK's thread while another thread stops the stream: the stop
// waits for it, and nothing reaches the host after the stop.
TEST(ChannelBean, CloseWaitsForTheRunningDeliveryAndNothingFollowsIt) {
    const auto units = StreamPackets(10);
    struct Blocking {
        std::mutex mutex;
        std::condition_variable cond;
        bool inCallback = false, release = false;
        std::atomic<int> calls{0}, afterClose{0};
        std::atomic<bool> closed{false};
        static void Callback(int, int, const uint8_t*, int, void* user) {
            auto* self = static_cast<Blocking*>(user);
            if (self->closed)
                ++self->afterClose;
            if (self->calls++ > 0)
                return;
            std::unique_lock<std::mutex> lock(self->mutex);
            self->inCallback = true;
            self->cond.notify_all();
            self->cond.wait(lock, [self] { return self->release; });
        }
    } host;
    auto bean = std::make_shared<ChannelBean>(2003);
    bean->SetCallback(&Blocking::Callback, &host);
    std::thread sdk([&] {
        for (const auto& unit : units)
            for (const Packet& p : unit)
                Deliver(*bean, ChannelBean::kRtpPacket, p);
    });
    {
        std::unique_lock<std::mutex> lock(host.mutex);
        ASSERT_TRUE(host.cond.wait_for(lock, std::chrono::seconds(10), [&] { return host.inCallback; }));
    }
    std::atomic<bool> closeReturned{false};
    std::thread stopper([&] {
        bean->Close();
        closeReturned = true;
        host.closed = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(closeReturned) << "the stop did not wait for the delivery";
    {
        std::lock_guard<std::mutex> lock(host.mutex);
        host.release = true;
    }
    host.cond.notify_all();
    stopper.join();
    sdk.join();
    EXPECT_TRUE(closeReturned);
    EXPECT_EQ(host.afterClose, 0);
    EXPECT_EQ(host.calls, 1);
    bean.reset(); // destroyed with its receiver once nothing delivers
}

// A host that stops the stream from inside its own callback is not waited for.
TEST(ChannelBean, CloseFromTheHostsCallbackReturnsAndEndsTheStream) {
    const auto units = StreamPackets(6);
    struct Stopping {
        ChannelBean* bean = nullptr;
        int calls = 0;
        static void Callback(int, int, const uint8_t*, int, void* user) {
            auto* self = static_cast<Stopping*>(user);
            ++self->calls;
            self->bean->Close();
        }
    } host;
    ChannelBean bean(2004);
    host.bean = &bean;
    bean.SetCallback(&Stopping::Callback, &host);
    for (const auto& unit : units)
        for (const Packet& p : unit)
            Deliver(bean, ChannelBean::kRtpPacket, p);
    EXPECT_EQ(host.calls, 1);
}

} // namespace

namespace {

// A frame the receiver lends in several buffers (one larger than a pool buffer) reaches the host
// whole, in one call; a frame in one buffer goes as it is.
TEST(ChannelBeanFrames, AFrameInSeveralBuffersReachesTheHostWhole) {
    HostLog log;
    ChannelBean bean(2001);
    bean.SetCallback(&HostLog::Callback, &log);
    std::vector<uint8_t> key = {0, 0, 1, 0xFD, 2, 25, 88, 72, 0, 0, 0, 0, 100, 0, 0, 0};
    key.resize(16 + 100, 0x11);
    const auto lend = [&](const std::vector<uint8_t>& bytes, size_t from, size_t to) {
        bean.OnFrame(1, reinterpret_cast<const char*>(bytes.data() + from), static_cast<int>(to - from));
    };
    lend(key, 0, 40);
    lend(key, 40, 90);
    EXPECT_EQ(log.Count(), 0u) << "not before its last buffer";
    lend(key, 90, key.size());
    std::vector<uint8_t> other = {0, 0, 1, 0xFC, 20, 0, 0, 0};
    other.resize(8 + 20, 0x22);
    lend(other, 0, other.size());
    ASSERT_EQ(log.Count(), 2u);
    EXPECT_EQ(log.frames[0], std::make_pair(1, key));
    EXPECT_EQ(log.frames[1], std::make_pair(1, other));
    EXPECT_EQ(log.stream, 2001);
}

} // namespace
