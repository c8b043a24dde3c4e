// The Dahua stream record: frames behind their private headers to the data callback, progress of
// downloads, the watchdog that ends a download whose data stopped, and the choice of writer.
#include "DahuaStreamRecord.h"

#include "ContainerFixture.h"
#include "HostCallbackLog.h"
#include "ParserModule.h"
#include "RefusingFolder.h"
#include "ScratchSdkFolder.h"
#include "StreamCallbackLog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>

using namespace streamreader;
using namespace streamreader::test;

namespace {

constexpr int kHandle = 77;
constexpr RealDataCallback kNoData = nullptr;

int IgnoreData(int, int, const uint8_t*, int, void*) {
    return 1;
}

class DahuaStreamRecordTest : public ::testing::Test {
protected:
    void SetUp() override { ParserModule::SetSdkFolder(DAHUA_SDK_FOLDER); }

    static void Feed(DahuaStreamRecord& record, const std::vector<uint8_t>& bytes) {
        record.FeedData(kHandle, bytes.data(), static_cast<int>(bytes.size()));
    }
    static std::vector<uint8_t> Frame(const ContainerHeader& header, size_t payload, uint8_t first = 0) {
        std::vector<uint8_t> out;
        Add(out, header, payload, first);
        return out;
    }

    ScratchSdkFolder scratch;
};

int PlaybackData(int handle, int type, const uint8_t* data, int length, void* user) {
    StreamCallbackLog::Callback(handle, type, data, length, user);
    return 1;
}

// Both callbacks of a record share one user: this one keeps a log of each.
struct Host {
    StreamCallbackLog data;
    ProgressLog progress;
    static void Data(int handle, int type, const uint8_t* bytes, int length, void* user) {
        StreamCallbackLog::Callback(handle, type, bytes, length, &static_cast<Host*>(user)->data);
    }
    static void Position(int handle, int total, int done, void* user) {
        ProgressLog::Callback(handle, total, done, &static_cast<Host*>(user)->progress);
    }
};

} // namespace

TEST_F(DahuaStreamRecordTest, LiveFramesInOrderWhateverTheBufferChunks) {
    const std::vector<uint8_t> stream = TwoKeysAndAudio();
    for (size_t chunk = 1; chunk <= stream.size(); ++chunk) {
        StreamCallbackLog log;
        DahuaStreamRecord record(kHandle);
        record.SetCallbacks(&StreamCallbackLog::Callback, nullptr, &log);
        for (size_t at = 0; at < stream.size(); at += chunk)
            record.FeedData(kHandle, stream.data() + at, static_cast<int>(std::min(chunk, stream.size() - at)));
        ASSERT_EQ(log.Types(), std::vector<int>({1, 1, 10})) << "chunks of " << chunk;
    }
}

TEST_F(DahuaStreamRecordTest, WholeFramesReachTheCallback) {
    StreamCallbackLog log;
    DahuaStreamRecord record(kHandle);
    record.SetCallbacks(&PlaybackData, nullptr, &log); // a playback's callback answers
    std::vector<uint8_t> stream = TwoKeysAndAudio();
    Add(stream, Video(false), 30, 4);
    Feed(record, stream);
    const std::vector<StreamCallbackLog::Call> calls = log.Calls();
    // One call per frame: its private header and its data in one block.
    const auto joined = [](std::vector<uint8_t> header, const std::vector<uint8_t>& data) {
        header.insert(header.end(), data.begin(), data.end());
        return header;
    };
    ASSERT_EQ(calls.size(), 4u);
    for (const auto& c : calls)
        EXPECT_EQ(c.handle, kHandle);
    EXPECT_EQ(calls[0].type, 1);
    EXPECT_EQ(calls[0].bytes,
              joined({0, 0, 1, 0xFD, 2, 25, 160, 90, 0x4A, 0x82, 0x4E, 0x35, 100, 0, 0, 0}, Payload(100, 1)));
    EXPECT_EQ(calls[2].type, 10);
    EXPECT_EQ(calls[2].bytes, joined({0, 0, 1, 0xF0, 14, 16, 40, 0}, Payload(40, 3)));
    EXPECT_EQ(calls[3].type, 3);
    EXPECT_EQ(calls[3].bytes, joined({0, 0, 1, 0xFC, 30, 0, 0, 0}, Payload(30, 4)));
}

TEST_F(DahuaStreamRecordTest, OtherFrameKindsGiveNothing) {
    ContainerHeader third = Video(true);
    third.type = 3;
    ContainerHeader subTwo = Video(false);
    subTwo.subType = 2;
    std::vector<uint8_t> stream = Frame(third, 20);
    Add(stream, subTwo, 20, 0);

    Host host;
    const std::string path = scratch.Bin() + "/other.dav";
    DahuaStreamRecord record(kHandle);
    ASSERT_TRUE(record.AttachWriter(path.c_str()));
    record.SetCallbacks(&Host::Data, &Host::Position, &host);
    Feed(record, stream);
    record.DetachWriter();
    EXPECT_TRUE(host.data.Calls().empty());
    EXPECT_TRUE(host.progress.Done(kHandle).empty()) << "nothing went to the writer";
    EXPECT_EQ(std::filesystem::file_size(path), 0u);
}

TEST_F(DahuaStreamRecordTest, WithoutCallbackOrWriterOneFrameIsTakenPerBuffer) {
    StreamCallbackLog log;
    DahuaStreamRecord record(kHandle);
    Feed(record, TwoKeysAndAudio()); // the first key frame is taken and dropped
    record.SetCallbacks(&StreamCallbackLog::Callback, nullptr, &log);
    record.FeedData(kHandle, nullptr, 0);
    const std::vector<StreamCallbackLog::Call> calls = log.Calls();
    ASSERT_EQ(log.Types(), std::vector<int>({1, 10}));
    const std::vector<uint8_t> data(calls[0].bytes.begin() + 16, calls[0].bytes.end());
    EXPECT_EQ(data, Payload(60, 2)) << "the second key frame waited in the parser";
}

// Download progress is the bytes written, past the total as they are (a device that sends more than
// it listed is seen doing so).
TEST_F(DahuaStreamRecordTest, DownloadProgressTellsTheBytesWritten) {
    ProgressLog progress;
    DahuaStreamRecord record(kHandle);
    ASSERT_TRUE(record.AttachWriter((scratch.Bin() + "/clip.dav").c_str()));
    record.SetCallbacks(kNoData, &ProgressLog::Callback, &progress);
    record.SetTotal(2048);
    Feed(record, Frame(Video(true), 1500 - STREAM_PARSER_HEADER_SIZE));
    Feed(record, Frame(Video(false), 1000 - STREAM_PARSER_HEADER_SIZE));
    record.DetachWriter();
    // The bytes written: each frame behind its private header (16 bytes for a key frame).
    EXPECT_EQ(progress.Done(kHandle), std::vector<int>({16 + 1500 - STREAM_PARSER_HEADER_SIZE,
                                                        16 + 1500 - STREAM_PARSER_HEADER_SIZE + 8 + 1000 -
                                                            STREAM_PARSER_HEADER_SIZE}));
    EXPECT_EQ(progress.Totals(kHandle), std::vector<int>({2048, 2048}));
}

// The first write the disk refuses ends the download as failed, whatever refused it: -2 once, and
// neither progress nor an end (-1) after it, not even when the stream then ends.
TEST_F(DahuaStreamRecordTest, TheFirstFailedWriteEndsTheDownloadAsFailed) {
    struct Case {
        const char* name;
        bool mounted;                 // the file lies in a folder made to refuse
        RefusingFolder::Kind refusal; // how, when it does
        bool raw;                     // the raw writer, else AVI
    } cases[] = {
        {"/dev/full", false, RefusingFolder::Full, true},
        {"full disk, raw", true, RefusingFolder::Full, true},
        {"full disk, AVI", true, RefusingFolder::Full, false},
        {"file-size limit, raw", true, RefusingFolder::SizeLimit, true},
        {"file-size limit, AVI", true, RefusingFolder::SizeLimit, false},
    };
    const std::vector<uint8_t> key = Frame(Video(true), 20000);
    const std::vector<uint8_t> other = Frame(Video(false), 20000);
    for (const Case& c : cases) {
        const std::string dir = scratch.Bin() + "/refusing";
        std::filesystem::create_directories(dir);
        RefusingFolder folder;
        std::string why;
        if (c.mounted && !folder.Make(c.refusal, dir, &why)) {
            std::printf("%s: skipped, %s\n", c.name, why.c_str());
            continue;
        }
        const std::string path = c.mounted ? dir + (c.raw ? "/clip.dav" : "/clip.avi") : "/dev/full";
        ProgressLog progress;
        {
            DahuaStreamRecord record(kHandle);
            ASSERT_TRUE(record.AttachWriter(path.c_str())) << c.name;
            record.SetCallbacks(kNoData, &ProgressLog::Callback, &progress);
            record.SetTotal(1u << 30);
            Feed(record, key);
            for (int i = 0; i < 200; ++i) // 4 MB, past every limit here
                Feed(record, other);
            record.EndOfStream();
            EXPECT_EQ(record.Done(), DahuaStreamRecord::kFinished) << c.name;
            record.DetachWriter();
        }
        folder.Undo();
        const std::vector<int> done = progress.Done(kHandle);
        ASSERT_FALSE(done.empty()) << c.name;
        EXPECT_EQ(done.back(), -2) << c.name;
        EXPECT_EQ(std::count(done.begin(), done.end(), -2), 1) << c.name;
        EXPECT_EQ(std::count(done.begin(), done.end(), -1), 0) << c.name;
    }
}

// The SDK's end of the stream is a download's only end, whatever the listed size (the device's whole
// KB) says of the bytes: above them, or below them (the bytes then told as they are, past it).
TEST_F(DahuaStreamRecordTest, TheEndOfTheStreamEndsADownloadAtOnce) {
    struct Case {
        const char* name;
        uint32_t total;
        std::vector<int> done;
    } cases[] = {{"listed above", 100000, {16 + 100, 16 + 100 + 8 + 50, -1}}, {"listed below", 100, {16 + 100, 16 + 100 + 8 + 50, -1}}};
    for (const Case& c : cases) {
        ProgressLog progress;
        DahuaStreamRecord record(kHandle);
        ASSERT_TRUE(record.AttachWriter((scratch.Bin() + "/ended.dav").c_str()));
        record.SetCallbacks(kNoData, &ProgressLog::Callback, &progress);
        record.SetTotal(c.total);
        Feed(record, Frame(Video(true), 100));
        Feed(record, Frame(Video(false), 50));
        EXPECT_NE(record.Done(), DahuaStreamRecord::kFinished) << c.name << ": only the SDK's end ends it";
        record.EndOfStream();
        record.EndOfStream();
        EXPECT_EQ(record.Done(), DahuaStreamRecord::kFinished) << c.name;
        record.DetachWriter();
        EXPECT_EQ(progress.Done(kHandle), c.done) << c.name;
        EXPECT_EQ(std::filesystem::file_size(scratch.Bin() + "/ended.dav"), 16u + 100u + 8u + 50u) << c.name;
    }

    // A playback (no writer) tells the host the end of each stream the SDK sent; a record that neither
    // plays nor writes has nothing to end.
    ProgressLog played;
    DahuaStreamRecord playback(kHandle);
    playback.SetCallbacks(&IgnoreData, &ProgressLog::Callback, &played);
    playback.EndOfStream();
    EXPECT_EQ(played.Done(kHandle), std::vector<int>({-1}));
    ProgressLog idle;
    DahuaStreamRecord neither(kHandle);
    neither.SetCallbacks(kNoData, &ProgressLog::Callback, &idle);
    neither.EndOfStream();
    EXPECT_TRUE(idle.Done(kHandle).empty());
}

TEST_F(DahuaStreamRecordTest, WriterChoiceAndFailedOpen) {
    struct Case {
        const char* name;
        bool attached;
    } cases[] = {
        {"new/folder/clip.avi", true},   // AVI: the folder is created
        {"new2/folder/clip.AVI", false}, // raw: the folder must exist
        {"new3/clip.dav", false},
        {"clip.dav", true},
    };
    for (const Case& c : cases) {
        ProgressLog progress;
        const std::string path = scratch.Bin() + "/" + c.name;
        DahuaStreamRecord record(kHandle);
        EXPECT_EQ(record.AttachWriter(path.c_str()), c.attached) << c.name;
        EXPECT_EQ(record.Writing(), c.attached) << c.name;
        EXPECT_EQ(std::filesystem::exists(path), c.attached) << c.name;
        record.SetCallbacks(kNoData, &ProgressLog::Callback, &progress);
        Feed(record, Frame(Video(true), 50));
        EXPECT_EQ(progress.Done(kHandle).size(), c.attached ? 1u : 0u) << c.name << ": no progress without a file";
        if (c.attached) {
            EXPECT_FALSE(record.AttachWriter((scratch.Bin() + "/second.dav").c_str())) << "one writer a record";
        }
        record.DetachWriter();
    }
}
