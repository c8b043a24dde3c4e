// The recording writers on a simulated clip: the AVI file as FFmpeg reads it, the raw file as the
// play library plays it, the A-law expansion, full disks, missing folders and COM's balance.
#include "CAVIConver.h"
#include "CFileNoConvert.h"
#include "ComInit.h"
#include "ContainerFixture.h"
#include "DahuaStreamRecord.h"
#include "ParserModule.h"
#include "PlayApi.h"
#include "ScratchSdkFolder.h"
#include "StreamCallbackLog.h"
#include "TestStream.h"

#include <gtest/gtest.h>

#include <filesystem>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

using namespace streamreader;
using namespace streamreader::test;
using namespace velmoplay::test;

namespace {

// Only a label here: the tests feed the records by hand, and the record hands this value on to its
// callbacks.
constexpr int kHandle = 5;
constexpr RealDataCallback kNoData = nullptr;

// What libavformat finds in a file, and whether libavcodec decodes every video packet.
struct Probe {
    struct Stream {
        AVMediaType type;
        AVCodecID codec;
        int width, height, sampleRate, channels;
    };
    // Stays false both when the file cannot be opened and when its streams cannot be analysed, so
    // tests assert it before they index streams.
    bool opened = false;
    std::vector<Stream> streams;
    // 0/1 stands for "no video stream seen".
    AVRational videoRate{0, 1};
    struct Packet {
        int stream, size;
        bool key;
        // A copy, because ProbeFile releases each AVPacket before it reads the next one.
        std::vector<uint8_t> data;
    };
    std::vector<Packet> packets;
    // decoded counts pictures that came out, decodeErrors counts packets the decoder refused. One
    // packet need not give one picture at once, so compare decoded with the packet count only
    // after the final flush.
    int decoded = 0, decodeErrors = 0;

    // Picks the packets of one media type in file order, taking them out of the interleaving of
    // video and audio. A packet's stream number indexes streams directly, as ProbeFile pushes the
    // streams in libavformat's order.
    std::vector<Packet> Of(AVMediaType type) const {
        std::vector<Packet> out;
        for (const Packet& p : packets)
            if (streams[static_cast<size_t>(p.stream)].type == type)
                out.push_back(p);
        return out;
    }
};

// Reads the file from start to end once: stream parameters first, then each packet is stored and,
// if it is video, decoded too. A file that does not open gives an empty Probe, not a test failure,
// so the caller must check opened.
Probe ProbeFile(const std::string& path) {
    Probe probe;
    AVFormatContext* format = nullptr;
    // On failure avformat_open_input leaves no context behind, so returning here leaks nothing.
    if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0)
        return probe;
    probe.opened = avformat_find_stream_info(format, nullptr) >= 0;
    const AVCodecParameters* video = nullptr;
    int videoIndex = -1;
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        const AVStream* s = format->streams[i];
        const AVCodecParameters* p = s->codecpar;
        probe.streams.push_back(
            {p->codec_type, p->codec_id, p->width, p->height, p->sample_rate, p->ch_layout.nb_channels});
        if (s->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) {
            video = s->codecpar;
            videoIndex = static_cast<int>(i);
            probe.videoRate = s->avg_frame_rate;
        }
    }
    AVCodecContext* decoder = nullptr;
    if (video) {
        decoder = avcodec_alloc_context3(avcodec_find_decoder(video->codec_id));
        avcodec_parameters_to_context(decoder, video);
        // Has to be set before avcodec_open2. With a single thread a bad packet is refused by its
        // own send call and not reported at a later one.
        decoder->thread_count = 1;
        avcodec_open2(decoder, decoder->codec, nullptr);
    }
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    // Takes out every picture that is ready. It has to run after each packet: a decoder whose
    // output is full refuses the next packet, which would then count as a decode error.
    auto drain = [&] {
        while (avcodec_receive_frame(decoder, frame) == 0)
            ++probe.decoded;
    };
    while (av_read_frame(format, packet) >= 0) {
        probe.packets.push_back({packet->stream_index, packet->size, (packet->flags & AV_PKT_FLAG_KEY) != 0,
                                 std::vector<uint8_t>(packet->data, packet->data + packet->size)});
        if (decoder && packet->stream_index == videoIndex) {
            if (avcodec_send_packet(decoder, packet) < 0)
                ++probe.decodeErrors;
            drain();
        }
        av_packet_unref(packet);
    }
    if (decoder) {
        // A null packet starts the flush. Pictures the decoder still holds back come out in the
        // last drain; without it decoded could fall short of the number of packets.
        avcodec_send_packet(decoder, nullptr);
        drain();
        avcodec_free_context(&decoder);
    }
    av_frame_free(&frame);
    av_packet_free(&packet);
    avformat_close_input(&format);
    return probe;
}

// Encoding is done once for the suite, and the tests share the resulting frames through the static
// pointers, so no test may change them. The scratch folder is a member and therefore new for each
// test.
class DahuaWriterTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Has to come before any test creates a writer or a record, since these need the parser
        // library from that folder.
        ParserModule::SetSdkFolder(DAHUA_SDK_FOLDER);
        // 320 by 240 at 25 pictures a second. The tests below rely on frames 0 and 10 being key
        // frames.
        shape = new StreamShape{320, 240, 25, 30, 10};
        frames = new std::vector<EncodedFrame>(TestStream::Encode(*shape));
    }
    static void TearDownTestSuite() {
        delete frames;
        delete shape;
    }

    // The clip from its frame first on, with one A-law frame of 320 bytes behind each video frame,
    // in the recorders' container.
    static std::vector<uint8_t> Container(size_t first = 0) {
        const std::vector<EncodedFrame> tail(frames->begin() + static_cast<std::ptrdiff_t>(first), frames->end());
        const std::vector<uint8_t> privateStream = TestStream::ToPrivate(tail, *shape, 1367914150, true);
        std::vector<uint8_t> out;
        ContainerWriter writer;
        // EXPECT and not ASSERT, because ASSERT returns without a value and does not compile in a
        // function that returns one.
        EXPECT_TRUE(writer.AppendPrivateStream(out, privateStream.data(), privateStream.size()));
        return out;
    }

    // Downloads the container into a file at path through a stream record, in buffers of 4000.
    static void Download(const std::vector<uint8_t>& container, const std::string& path,
                         StreamCallbackLog* alsoShown = nullptr) {
        DahuaStreamRecord record(kHandle);
        // A failure here leaves only Download, not the calling test, which goes on and then fails
        // on the file it cannot read.
        ASSERT_TRUE(record.AttachWriter(path.c_str()));
        if (alsoShown)
            record.SetCallbacks(&StreamCallbackLog::Callback, nullptr, alsoShown);
        // Buffers of 4000 bytes end wherever they happen to, also inside a frame, so the record
        // has to join the pieces. The last buffer is the remainder.
        for (size_t at = 0; at < container.size(); at += 4000)
            record.FeedData(kHandle, container.data() + at,
                            static_cast<int>(std::min<size_t>(4000, container.size() - at)));
        // Done before returning, so that callers read the file only after the record has let go of
        // it.
        record.DetachWriter();
    }

    static StreamShape* shape;
    static std::vector<EncodedFrame>* frames;
    ScratchSdkFolder scratch;
};

StreamShape* DahuaWriterTest::shape = nullptr;
std::vector<EncodedFrame>* DahuaWriterTest::frames = nullptr;

// The result points into data and does not own it: the vector must outlive it and must not be
// resized. Fields not set here are zero, so a caller that needs a size or rate fills them in.
const StreamFrameInfo KeyFrame(const std::vector<uint8_t>& data) {
    StreamFrameInfo f{};
    f.frameData = data.data();
    f.frameLength = static_cast<int32_t>(data.size());
    f.frameType = STREAM_FRAME_VIDEO;
    f.frameSubType = STREAM_VIDEO_KEY;
    return f;
}

} // namespace

TEST_F(DahuaWriterTest, AviOfTheClipReadsAsH264AndPcm) {
    // Taken before the writer exists and compared after Download has destroyed its record, so one
    // initialisation left open shows as a difference.
    const int comBefore = platform::ComInitBalance();
    const std::string path = scratch.Bin() + "/missing/folder/clip.avi";
    Download(Container(), path);
    EXPECT_EQ(platform::ComInitBalance(), comBefore) << "every COM initialisation was undone";

    const Probe probe = ProbeFile(path);
    ASSERT_TRUE(probe.opened);
    ASSERT_EQ(probe.streams.size(), 2u);
    const Probe::Stream& video = probe.streams[0];
    const Probe::Stream& audio = probe.streams[1];
    EXPECT_EQ(video.type, AVMEDIA_TYPE_VIDEO);
    EXPECT_EQ(video.codec, AV_CODEC_ID_H264);
    EXPECT_EQ(video.width, 320);
    EXPECT_EQ(video.height, 240);
    // Compared as a ratio, so an equal rate written with other terms, such as 50/2, passes too.
    EXPECT_EQ(av_cmp_q(probe.videoRate, AVRational{25, 1}), 0) << probe.videoRate.num << "/" << probe.videoRate.den;
    EXPECT_EQ(audio.type, AVMEDIA_TYPE_AUDIO);
    EXPECT_EQ(audio.codec, AV_CODEC_ID_PCM_S16LE);
    EXPECT_EQ(audio.sampleRate, 8000);
    EXPECT_EQ(audio.channels, 1);
    EXPECT_EQ(av_get_bits_per_sample(audio.codec), 16);

    const auto videoPackets = probe.Of(AVMEDIA_TYPE_VIDEO);
    ASSERT_EQ(videoPackets.size(), frames->size());
    for (size_t i = 0; i < videoPackets.size(); ++i) {
        // Byte for byte what the encoder produced: the writer strips the container's headers and
        // does not touch the H.264 data.
        EXPECT_EQ(videoPackets[i].data, (*frames)[i].data) << i;
        EXPECT_EQ(videoPackets[i].key, (*frames)[i].key) << i;
    }
    EXPECT_EQ(probe.decodeErrors, 0);
    EXPECT_EQ(probe.decoded, static_cast<int>(frames->size()));
    const auto audioPackets = probe.Of(AVMEDIA_TYPE_AUDIO);
    ASSERT_EQ(audioPackets.size(), frames->size());
    EXPECT_EQ(audioPackets[0].size, 640) << "320 A-law bytes become 640 bytes of samples";
    // The samples are little-endian: bytes 08 00 give 8 | 0 << 8 = 8.
    EXPECT_EQ(audioPackets[0].data[0] | audioPackets[0].data[1] << 8, 8) << "A-law 0xD5";
}

TEST_F(DahuaWriterTest, AviStartsAtTheFirstKeyFrame) {
    const std::string path = scratch.Bin() + "/late.avi";
    Download(Container(3), path); // frames 3 to 9 and their audio come before a key frame
    const Probe probe = ProbeFile(path);
    ASSERT_TRUE(probe.opened);
    const auto videoPackets = probe.Of(AVMEDIA_TYPE_VIDEO);
    // Container(3) already leaves out frames 0 to 2, and the writer drops 3 to 9, which makes 10
    // missing in all.
    ASSERT_EQ(videoPackets.size(), frames->size() - 10);
    EXPECT_TRUE(videoPackets[0].key);
    EXPECT_EQ(videoPackets[0].data, (*frames)[10].data);
    // The audio behind the dropped frames is dropped as well, so sound and picture start together.
    EXPECT_EQ(probe.Of(AVMEDIA_TYPE_AUDIO).size(), frames->size() - 10);
    EXPECT_EQ(probe.decodeErrors, 0);
    EXPECT_EQ(probe.decoded, static_cast<int>(frames->size() - 10));
}

TEST_F(DahuaWriterTest, ALawExpansion) {
    // Codes are XORed with 0x55 first, and a clear top bit means negative. 0x2A becomes 0x7F,
    // segment 7 and step 15: (15 * 16 + 8 + 256) << 6 = 32256, negated. 0x54 becomes 1: 1 * 16 + 8
    // = 24, negated. Each pair differs in the top bit alone.
    const struct {
        uint8_t code;
        int16_t sample;
    } points[] = {{0x55, -8}, {0xD5, 8}, {0x2A, -32256}, {0xAA, 32256}, {0x54, -24}, {0xD4, 24}};
    for (const auto& p : points)
        EXPECT_EQ(CAVIConver::ALawSample(p.code), p.sample) << int(p.code);
}

TEST_F(DahuaWriterTest, WriterAnswers) {
    const std::vector<uint8_t> data = (*frames)[0].data;
    StreamFrameInfo key = KeyFrame(data);
    key.width = 320;
    key.height = 240;
    key.frameRate = 25;
    // Still carries the key frame's bytes; only the subtype differs, so the answers below depend
    // on that field and not on the data.
    StreamFrameInfo other = key;
    other.frameSubType = STREAM_VIDEO_OTHER;
    StreamFrameInfo audio{};
    const std::vector<uint8_t> alaw(320, 0xD5);
    audio.frameData = alaw.data();
    audio.frameLength = 320;
    audio.frameType = STREAM_FRAME_AUDIO;
    audio.bitsPerSample = 16;
    audio.samplesPerSecond = 8000;
    // The writers live in the block below, so their destructors have run when the balance is
    // compared again.
    const int comBefore = platform::ComInitBalance();
    {
        CAVIConver avi;
        EXPECT_EQ(avi.Write(nullptr, 0, 320, 240, 25, &key), -1) << "not open";
        ASSERT_EQ(avi.Open((scratch.Bin() + "/answers.avi").c_str(), false), 0);
        EXPECT_EQ(avi.Write(nullptr, 0, 320, 240, 25, &other), -1) << "before the first key frame";
        EXPECT_EQ(avi.Write(nullptr, 0, 320, 240, 25, &audio), -1) << "audio before the first key frame";
        // From this key frame on, the same two frames that were refused above are accepted.
        EXPECT_EQ(avi.Write(nullptr, 0, 320, 240, 25, &key), 0);
        EXPECT_EQ(avi.Write(nullptr, 0, 320, 240, 25, &other), 0);
        EXPECT_EQ(avi.Write(nullptr, 0, 320, 240, 25, &audio), 0);
        // A frame type the writer does not know is answered with 0, so a caller does not take it
        // for a failed write.
        StreamFrameInfo unknown = key;
        unknown.frameType = 7;
        EXPECT_EQ(avi.Write(nullptr, 0, 320, 240, 25, &unknown), 0);
        EXPECT_EQ(avi.Close(), 0);
        // Closing twice is allowed and answers 0 again.
        EXPECT_EQ(avi.Close(), 0);
        EXPECT_EQ(avi.Write(nullptr, 0, 320, 240, 25, &key), -1) << "closed";

        CAVIConver full;
        // /dev/full opens like any file and refuses the data with "no space left", so the failure
        // first shows in Write: -2, apart from the -1 of a writer that is not ready.
        ASSERT_EQ(full.Open("/dev/full", false), 0);
        EXPECT_EQ(full.Write(nullptr, 0, 320, 240, 25, &key), -2) << "the disk is full";

        CFileNoConvert raw;
        const uint8_t header[8] = {0, 0, 1, 0xFC, 1, 0, 0, 0};
        EXPECT_EQ(raw.Write(header, 8, 0, 0, 0, &key), -1) << "not open";
        // Unlike the AVI writer, the raw writer does not create missing folders.
        EXPECT_EQ(raw.Open((scratch.Bin() + "/no/such/folder/clip.dav").c_str(), false), -1);
        EXPECT_EQ(raw.Write(header, 8, 0, 0, 0, &key), -1) << "a failed open stays new";
        CFileNoConvert rawFull;
        ASSERT_EQ(rawFull.Open("/dev/full", false), 0);
        EXPECT_EQ(rawFull.Write(header, 8, 0, 0, 0, &key), -2) << "the disk is full";
        // Starts at -1 so that the 0 checked below must have been set by the call: bytes that
        // could not be written are not reported as consumed.
        int consumed = -1;
        EXPECT_EQ(rawFull.InputData(data.data(), static_cast<int>(data.size()), consumed), -2);
        EXPECT_EQ(consumed, 0);
    }
    EXPECT_EQ(platform::ComInitBalance(), comBefore);
}

TEST_F(DahuaWriterTest, AviWriterTakesContainerBytesThroughItsOwnParser) {
    const std::string path = scratch.Bin() + "/own-parser.avi";
    const std::vector<uint8_t> container = Container();
    {
        CAVIConver avi;
        int consumed = -1;
        EXPECT_EQ(avi.InputData(container.data(), 100, consumed), -1) << "opened without a parser";
        ASSERT_EQ(avi.Open(path.c_str(), true), 0);
        // Each buffer is consumed whole even when it ends inside a frame; the writer's parser
        // keeps the beginning until the rest arrives.
        for (size_t at = 0; at < container.size(); at += 1000) {
            const int n = static_cast<int>(std::min<size_t>(1000, container.size() - at));
            ASSERT_EQ(avi.InputData(container.data() + at, n, consumed), 0) << at;
            EXPECT_EQ(consumed, n);
        }
        // A full header's length, zero after the four letters, so there is enough to be judged as
        // a header and refused. Nothing is consumed then.
        const uint8_t junk[STREAM_PARSER_HEADER_SIZE] = {'j', 'u', 'n', 'k'};
        EXPECT_EQ(avi.InputData(junk, sizeof junk, consumed), -1) << "the parser's refusal";
        EXPECT_EQ(consumed, 0);
    }
    // No Close was called: the file has to be complete through the writer's destructor at the end
    // of the block.
    const Probe probe = ProbeFile(path);
    ASSERT_TRUE(probe.opened);
    EXPECT_EQ(probe.Of(AVMEDIA_TYPE_VIDEO).size(), frames->size());
    EXPECT_EQ(probe.Of(AVMEDIA_TYPE_AUDIO).size(), frames->size());
}

TEST_F(DahuaWriterTest, RawFileHoldsWhatTheClientIsShownAndPlaysBack) {
    const std::string path = scratch.Bin() + "/clip.dav";
    StreamCallbackLog shown;
    Download(Container(), path, &shown);
    const std::vector<uint8_t> file = TestStream::ReadFile(path);
    ASSERT_FALSE(file.empty());
    // The log's blocks joined in order equal the file, so a recording holds exactly what a live
    // viewer was given.
    EXPECT_EQ(file, shown.Stream()) << "each frame's header, then the frame";

    FrameSink sink;
    constexpr int kPort = 12;
    ASSERT_EQ(PlayApi_OpenFileEx(kPort, path.c_str(), nullptr, &FrameSink::OnFrame, &sink), 1);
    // Registered before playing starts, so the end of this short clip cannot be missed.
    ASSERT_EQ(PlayApi_SetFileEndCallBack(kPort, &FrameSink::OnFileEnd, &sink), 1);
    for (int i = 0; i < 4; ++i)
        PlayApi_PlayFast(kPort);
    ASSERT_EQ(PlayApi_StartPlay(kPort, 0), 1);
    // The picture list is complete only after the end of the file, so it is read after this wait.
    ASSERT_TRUE(sink.WaitFileEnd());
    const auto decoded = sink.Frames();
    // Decoded straight from the encoder's output, without container or file, so a difference
    // points to the recording or its playback.
    const std::vector<uint64_t> reference = TestStream::ReferenceChecksums(TestStream::Units(*frames));
    ASSERT_EQ(decoded.size(), reference.size());
    for (size_t i = 0; i < decoded.size(); ++i)
        EXPECT_EQ(decoded[i].checksum, reference[i]) << "picture " << i;
    EXPECT_EQ(decoded[0].width, 320);
    EXPECT_EQ(decoded[0].height, 240);
    // Frame 0 is a key frame and decodes alone, which allows comparing its whole picture and not
    // just a checksum.
    EXPECT_EQ(decoded[0].data, TestStream::ReferenceDecode((*frames)[0]));
    EXPECT_EQ(PlayApi_StopPlay(kPort), 1);
    EXPECT_EQ(PlayApi_CloseFile(kPort), 1);
}
