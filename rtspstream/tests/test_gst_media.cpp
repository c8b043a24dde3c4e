// Frames from the GStreamer RTSP server: H.264 with and without G.711 audio, decoded with
// libavcodec, and the broken report when the server goes away.
#include "GstServer.h"
#include "RtspClientApi.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <fstream>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

struct Frame {
    int type;
    // Copied inside the callback, so it does not depend on the client's buffer after the callback
    // returns.
    Bytes data;
};

// Receives the client's callbacks and lets the test wait for them. The static functions get the
// object back from the user value, so it must outlive the delivery of callbacks. The mutex guards
// both lists, since callbacks can arrive while the test thread waits.
class Collector {
public:
    static void OnData(RtspHandle, int32_t type, const unsigned char* data, int32_t length, intptr_t user) {
        Collector* self = reinterpret_cast<Collector*>(user);
        std::lock_guard<std::mutex> lock(self->m_mutex);
        self->m_frames.push_back({type, Bytes(data, data + length)});
        self->m_cond.notify_all();
    }
    static void OnBroken(RtspHandle, int32_t reason, intptr_t user) {
        Collector* self = reinterpret_cast<Collector*>(user);
        std::lock_guard<std::mutex> lock(self->m_mutex);
        self->m_broken.push_back(reason);
        self->m_cond.notify_all();
    }
    // Waits up to timeoutSec for the given number of video frames.
    std::vector<Frame> WaitVideo(size_t count, int timeoutSec) {
        std::unique_lock<std::mutex> lock(m_mutex);
        // The condition runs with the mutex held, which VideoCount relies on because it does not
        // lock. After a timeout the frames received so far are returned, audio included, so the
        // caller has to check the count.
        m_cond.wait_for(lock, std::chrono::seconds(timeoutSec), [&] { return VideoCount() >= count; });
        return m_frames;
    }
    std::vector<int> WaitBroken(int timeoutSec) {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_cond.wait_for(lock, std::chrono::seconds(timeoutSec), [&] { return !m_broken.empty(); });
        return m_broken;
    }

private:
    size_t VideoCount() const {
        size_t n = 0;
        // The fourth header byte tells the kinds apart: 0xF0 marks audio, and every other frame of
        // at least four bytes counts as video.
        for (const Frame& f : m_frames)
            n += f.data.size() > 3 && f.data[3] != 0xF0;
        return n;
    }
    std::mutex m_mutex;
    std::condition_variable m_cond;
    std::vector<Frame> m_frames;
    std::vector<int> m_broken;
};

// NAL unit types of an Annex B stream, in order.
std::vector<int> NalTypes(const Bytes& data, size_t from) {
    std::vector<int> types;
    // Stops while a byte is still left after the three-byte start code, because that byte is read
    // as the NAL header. A four-byte start code needs no case of its own: it matches one position
    // later, at its last three bytes.
    for (size_t i = from; i + 3 < data.size(); ++i) {
        if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1) {
            // The low five bits hold the type: 0x67 gives 7 (SPS), 0x68 gives 8 (PPS) and 0x65
            // gives 5 (IDR slice).
            types.push_back(data[i + 3] & 0x1F);
            i += 3;
        }
    }
    return types;
}

struct DecodeResult {
    int packets = 0;
    int pictures = 0;
    // Counts both packets the decoder refuses and pictures it returns with error flags.
    int errors = 0;
    int width = 0;
    int height = 0;
};

// Decodes every video frame (its body after the frame header) as one access unit.
DecodeResult Decode(const std::vector<Frame>& frames, const std::string& dumpPath) {
    DecodeResult r;
    std::ofstream dump(dumpPath, std::ios::binary);
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
    AVCodecContext* context = avcodec_alloc_context3(codec);
    // Makes the decoder report damaged data as an error, where it might otherwise conceal it and
    // let a broken frame pass.
    context->err_recognition = AV_EF_EXPLODE | AV_EF_BITSTREAM | AV_EF_BUFFER;
    if (avcodec_open2(context, codec, nullptr) != 0)
        return r;
    AVPacket* packet = av_packet_alloc();
    AVFrame* picture = av_frame_alloc();
    // Takes out pictures until the decoder has none ready. It runs after each packet, because a
    // decoder with undelivered pictures may refuse the next one, which would count as an error
    // here.
    auto drain = [&] {
        while (avcodec_receive_frame(context, picture) == 0) {
            ++r.pictures;
            r.errors += picture->decode_error_flags != 0;
            r.width = picture->width;
            r.height = picture->height;
        }
    };
    for (const Frame& f : frames) {
        if (f.data.size() < 8 || f.data[3] == 0xF0)
            continue;
        const size_t header = f.data[3] == 0xFD ? 16 : 8;
        dump.write(reinterpret_cast<const char*>(f.data.data() + header), static_cast<long>(f.data.size() - header));
        // av_new_packet also allocates the padding that libavcodec needs behind the data, so the
        // frame is copied rather than pointed to.
        av_new_packet(packet, static_cast<int>(f.data.size() - header));
        memcpy(packet->data, f.data.data() + header, f.data.size() - header);
        ++r.packets;
        r.errors += avcodec_send_packet(context, packet) < 0;
        av_packet_unref(packet);
        drain();
    }
    // The null packet starts the flush; pictures the decoder still holds back come out in the
    // drain that follows.
    avcodec_send_packet(context, nullptr);
    drain();
    av_frame_free(&picture);
    av_packet_free(&packet);
    avcodec_free_context(&context);
    return r;
}

void CheckStream(const std::string& audioOption, int audio) {
    GstServer server;
    ASSERT_TRUE(server.Start({"--audio", audioOption}));
    RtspRealPlayParam param{};
    strncpy(param.url, server.Url().c_str(), sizeof(param.url) - 1);
    param.audio = audio;
    int32_t error = 0;
    const RtspHandle handle = RtspClient_StartRealPlay(param, "127.0.0.1", server.Port(), "", "", &error);
    ASSERT_NE(handle, 0) << error;
    Collector collector;
    ASSERT_TRUE(RtspClient_SetRealDataCallback(handle, &Collector::OnData, reinterpret_cast<intptr_t>(&collector)));
    ASSERT_TRUE(RtspClient_SetRealBroken(handle, &Collector::OnBroken, reinterpret_cast<intptr_t>(&collector)));
    const std::vector<Frame> frames = collector.WaitVideo(30, 20);

    ASSERT_FALSE(frames.empty());
    // The first frame handed on is an I frame: its parameter sets come before the IDR slice.
    const Frame& first = frames.front();
    EXPECT_EQ(first.type, RTSP_FRAME_I);
    ASSERT_GE(first.data.size(), 16u);
    EXPECT_EQ(Bytes(first.data.begin(), first.data.begin() + 4), (Bytes{0, 0, 1, 0xFD}));
    // The header carries the size in units of eight pixels: 320 becomes 40 and 240 becomes 30.
    EXPECT_EQ(first.data[6], 320 / 8);
    EXPECT_EQ(first.data[7], 240 / 8);
    const std::vector<int> types = NalTypes(first.data, 16);
    // Gives the position of the first NAL unit of a type, or the list size if there is none. A
    // missing SPS or PPS therefore compares as later than the IDR slice and fails the checks
    // below.
    auto at = [&](int type) { return std::find(types.begin(), types.end(), type) - types.begin(); };
    ASSERT_LT(at(5), static_cast<long>(types.size())) << "an IDR slice";
    EXPECT_LT(at(7), at(5)) << "SPS before the IDR slice";
    EXPECT_LT(at(8), at(5)) << "PPS before the IDR slice";

    size_t audioFrames = 0;
    for (const Frame& f : frames) {
        ASSERT_GE(f.data.size(), 8u);
        // The length is little-endian in each header but its place differs: four bytes at 12 for
        // 0xFD, two bytes at 6 for audio, four bytes at 4 for other video.
        const uint32_t length = f.data[3] == 0xFD ? (f.data[12] | f.data[13] << 8 | f.data[14] << 16 | f.data[15] << 24)
                                : f.data[3] == 0xF0 ? static_cast<uint32_t>(f.data[6] | f.data[7] << 8)
                                                    : (f.data[4] | f.data[5] << 8 | f.data[6] << 16 | f.data[7] << 24);
        EXPECT_EQ(length, f.data.size() - (f.data[3] == 0xFD ? 16 : 8)) << "the header counts the frame";
        if (f.data[3] == 0xF0) {
            ++audioFrames;
            EXPECT_EQ(f.type, RTSP_FRAME_OTHER);
            EXPECT_EQ(f.data[4], audioOption == "pcma" ? 0x0E : 0x16);
            EXPECT_EQ(f.data[5], 0x02);
        } else {
            EXPECT_EQ(f.type, f.data[3] == 0xFD ? RTSP_FRAME_I : RTSP_FRAME_OTHER);
        }
    }
    if (audio)
        EXPECT_GT(audioFrames, 5u);
    else
        EXPECT_EQ(audioFrames, 0u);

    TempDir dir;
    const DecodeResult decoded = Decode(frames, dir.File("video.h264"));
    EXPECT_GE(decoded.packets, 30);
    // Allows for two packets without a picture of their own.
    EXPECT_GE(decoded.pictures, decoded.packets - 2) << "every frame decodes to a picture";
    EXPECT_EQ(decoded.errors, 0);
    EXPECT_EQ(decoded.width, 320);
    EXPECT_EQ(decoded.height, 240);

    // The server going away is reported as a broken connection.
    server.Stop();
    const std::vector<int> broken = collector.WaitBroken(5);
    // The wait ends with the first report, so this checks what had arrived by then.
    ASSERT_EQ(broken.size(), 1u);
    EXPECT_EQ(broken[0], -1);
    // A broken session keeps its handle and still has to be stopped.
    EXPECT_TRUE(RtspClient_StopRealPlay(handle));
}

} // namespace

TEST(GstMedia, VideoOnly) {
    CheckStream("none", 0);
}
TEST(GstMedia, VideoWithMuLawAudio) {
    CheckStream("pcmu", 1);
}
TEST(GstMedia, VideoWithALawAudio) {
    CheckStream("pcma", 1);
}
TEST(GstMedia, AudioOfferedButNotAskedFor) {
    // The stream has an audio track, yet with audio 0 in the parameters no audio frame may arrive.
    CheckStream("pcmu", 0);
}
