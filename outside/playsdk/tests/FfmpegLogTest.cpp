// FFmpeg's messages in the Qt log: a decoder opens and decodes without a word from FFmpeg, FFmpeg's
// warnings and errors reach the Qt message handler (the client's log file), its chatter does not, and a
// stream that makes FFmpeg complain about every frame leaves a bounded number of lines.
#include "FfmpegLog.h"
#include "TestStream.h"
#include "VideoDecoder.h"

#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <mutex>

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

TEST(FfmpegLogTest, AMessageForEveryFrameLeavesABoundedNumberOfLines) {
    FfmpegLog log;
    int dropped = -1;
    int passed = 0;
    for (int i = 0; i < 100; ++i)
        passed += log.Admit(1000 + i, &dropped) ? 1 : 0;
    EXPECT_EQ(passed, FfmpegLog::kBurst);
    EXPECT_EQ(dropped, 0);
    // The first message of the next minute passes and tells what was held back.
    EXPECT_TRUE(log.Admit(1000 + FfmpegLog::kWindowMs, &dropped));
    EXPECT_EQ(dropped, 100 - FfmpegLog::kBurst);
    EXPECT_TRUE(log.Admit(1001 + FfmpegLog::kWindowMs, &dropped));
    EXPECT_EQ(dropped, 0);
}
