// FFmpeg's messages in the Qt log: a decoder opens and decodes without a word from FFmpeg, FFmpeg's
// warnings and errors reach the Qt message handler (the client's log file), its chatter does not, a
// decoder's lines carry the name its port was given (the device and channel), and a stream that makes
// FFmpeg complain about every frame leaves a line per kind of complaint, with the count of those held back.
#include "FfmpegLog.h"
#include "PlayApi.h"
#include "TestStream.h"
#include "VideoDecoder.h"

#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>

extern "C" {
#include <libavutil/log.h>
}

using namespace velmoplay;
using namespace velmoplay::test;

namespace {

// The Qt messages written while it lives.
class QtMessages {
public:
    QtMessages() {
        s_lines.clear();
        m_previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
            std::lock_guard<std::mutex> guard(s_lock);
            s_lines << (type == QtWarningMsg ? QStringLiteral("warning ") : QStringLiteral("other ")) + text;
        });
    }
    ~QtMessages() { qInstallMessageHandler(m_previous); }
    QStringList Lines() const {
        std::lock_guard<std::mutex> guard(s_lock);
        return s_lines;
    }

private:
    static inline std::mutex s_lock;
    static inline QStringList s_lines;
    QtMessageHandler m_previous;
};

// The frames of a short stream, every frame but the key frames damaged in the middle of its slice: FFmpeg
// complains about each of them in the same words.
std::vector<EncodedFrame> DamagedFrames() {
    std::vector<EncodedFrame> frames = TestStream::Encode(StreamShape(320, 240, 25, 30, 30));
    for (EncodedFrame& frame : frames) {
        if (frame.key || frame.data.size() < 64)
            continue;
        for (size_t i = frame.data.size() / 2; i < frame.data.size() / 2 + 16; ++i)
            frame.data[i] = 0xFF;
    }
    return frames;
}

// The FFmpeg lines among the messages.
QStringList FfmpegLines(const QStringList& lines) {
    return lines.filter(QStringLiteral("VelmoPlay: FFmpeg: "));
}

// How many lines were held back, as the lines tell.
int HeldBack(const QStringList& lines) {
    int held = 0;
    for (const QString& line : lines) {
        const int at = line.lastIndexOf(QLatin1Char('('));
        if (at >= 0 && line.indexOf(QLatin1String(" like lines held back"), at) > 0)
            held += line.mid(at + 1).section(QLatin1Char(' '), 0, 0).toInt();
    }
    return held;
}

} // namespace

TEST(FfmpegLogTest, ADecoderOpensAndDecodesWithoutAWordFromFfmpeg) {
    const std::vector<EncodedFrame> frames = TestStream::Encode(StreamShape(352, 288, 25, 10, 5));
    QtMessages messages;
    {
        VideoDecoder decoder;
        Picture picture;
        int64_t tag = 0;
        for (const EncodedFrame& frame : frames) {
            ASSERT_TRUE(decoder.Send(frame.data.data(), frame.data.size(), 0));
            while (decoder.Receive(picture, tag) == VideoDecoder::kPicture) {
            }
        }
    }
    EXPECT_EQ(messages.Lines().join(QLatin1Char('\n')).toStdString(), "");
}

TEST(FfmpegLogTest, WarningsAndErrorsReachTheQtLogAndChatterDoesNot) {
    VideoDecoder routes; // the play library routes FFmpeg's log once it decodes
    QtMessages messages;
    av_log(nullptr, AV_LOG_INFO, "chatter\n");
    av_log(nullptr, AV_LOG_VERBOSE, "more chatter\n");
    av_log(nullptr, AV_LOG_WARNING, "a test warning\n");
    av_log(nullptr, AV_LOG_ERROR, "a test error %d\n", 7);
    EXPECT_EQ(messages.Lines(), QStringList({QStringLiteral("warning VelmoPlay: FFmpeg: a test warning"),
                                             QStringLiteral("warning VelmoPlay: FFmpeg: a test error 7")}));
}

TEST(FfmpegLogTest, ADamagedStreamLeavesOneLinePerKindNamingItsCamera) {
    const std::vector<EncodedFrame> frames = DamagedFrames();
    const std::string name = "Gate (127.0.0.1:9101) channel 2";
    QtMessages messages;
    {
        VideoDecoder decoder;
        decoder.SetLogName(name);
        Picture picture;
        int64_t tag = 0;
        for (const EncodedFrame& frame : frames) {
            decoder.Send(frame.data.data(), frame.data.size(), 0);
            while (decoder.Receive(picture, tag) == VideoDecoder::kPicture) {
            }
        }
        decoder.Drain();
        while (decoder.Receive(picture, tag) == VideoDecoder::kPicture) {
        }
    }
    const QStringList lines = FfmpegLines(messages.Lines());
    ASSERT_FALSE(lines.isEmpty());
    for (const QString& line : lines)
        EXPECT_TRUE(
            line.startsWith(QStringLiteral("warning VelmoPlay: FFmpeg: Gate (127.0.0.1:9101) channel 2: h264: ")))
            << line.toStdString();
    // Far fewer lines than damaged frames; what was held back is counted when the decoder goes.
    EXPECT_LT(lines.size(), int(frames.size()) / 2) << lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_GT(HeldBack(lines.filter(QStringLiteral("held back until the stream ended"))), 0)
        << lines.join(QLatin1Char('\n')).toStdString();
}

TEST(FfmpegLogTest, ThePortsNameReachesItsDecodersLines) {
    const std::vector<EncodedFrame> frames = DamagedFrames();
    const std::vector<uint8_t> input = TestStream::ToAnnexB(frames);
    constexpr int kPort = 3;
    const char name[] = "Dock (10.0.0.9:8000) channel 4";
    QtMessages messages;
    FrameSink sink;
    ASSERT_EQ(PlayApi_OpenStreamEx(kPort, 7680000, PLAYAPI_STREAM_LIVE, &FrameSink::OnFrame, 1, &sink), 1);
    ASSERT_EQ(PlayApi_SetParam(kPort, PLAYAPI_PARAM_LOG_NAME, name), 1);
    ASSERT_EQ(PlayApi_StartPlay(kPort, 0), 1);
    ASSERT_EQ(PlayApi_InputData(kPort, input.data(), unsigned(input.size()), 3), 1);
    // Bounded, so that a fault fails the test instead of hanging it.
    const QString named = QStringLiteral("VelmoPlay: FFmpeg: Dock (10.0.0.9:8000) channel 4: h264: ");
    for (int i = 0; i < 1000 && FfmpegLines(messages.Lines()).filter(named).isEmpty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(PlayApi_CloseStream(kPort), 1);
    const QStringList lines = FfmpegLines(messages.Lines());
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_EQ(lines.filter(named).size(), lines.size()) << lines.join(QLatin1Char('\n')).toStdString();
}
