// Video downloads of dahua_adapter against a simulated Dahua device: written by the adapter as
// AVI or raw files, with progress ending in one -1 when the device's stream ends.
#include "DahuaBed.h"
#include "HostCallbackLog.h"
#include "PlayApi.h"
#include "TestStream.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavformat/avformat.h>
}

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <mutex>
#include <vector>

#include <sys/stat.h>

namespace {

std::string TempPath(const char* suffix) {
    char name[] = "/tmp/dahua-download-XXXXXX";
    const int fd = mkstemp(name);
    if (fd >= 0)
        close(fd);
    unlink(name);
    return std::string(name) + suffix;
}

} // namespace

TEST(DahuaDownload, VideoFilesAsAviAndRawWithProgress) {
    DahuaBed bed;
    std::string error;
    ASSERT_TRUE(bed.Start("", &error)) << error;
    AdapterLibrary& adapter = bed.Adapter();
    const int login = bed.Login("dvr");
    ASSERT_NE(login, 0);

    RecordQueryInfo query{};
    query.login = login;
    query.channel = 0;
    query.startTime = YesterdayStart() + 3600;
    query.endTime = query.startTime + 3600;
    query.maxResults = 20;
    QueryAnswer result;
    ASSERT_EQ(adapter.Korv_QueryRecrodFile(&query, &QueryAnswer::Callback, &result), 0);
    ASSERT_TRUE(WaitUntil([&] {
        std::lock_guard<std::mutex> lock(result.mutex);
        return result.count != -99;
    }));
    std::vector<RecordFileEntry> videos;
    for (const RecordFileEntry& e : result.entries) {
        EXPECT_FALSE(e.typeAboveTen); // a video search lists videos
        if (e.endTime - e.startTime == 120)
            videos.push_back(e);
    }
    ASSERT_GE(videos.size(), 2u);

    // A path the writer cannot open: no download, and the SDK's playback is stopped again.
    const uint32_t calls = bed.CallCount();
    EXPECT_EQ(adapter.Korv_DownLoadByRecordFile(login, 0, &videos[0], "/nonexistent-folder/x.dav", nullptr, nullptr),
              0);
    EXPECT_EQ(bed.CallCount() - calls, 2u); // the playback and its stop

    ProgressLog progress;
    const std::string avi = TempPath(".avi"), raw = TempPath(".dav");
    const int first =
        adapter.Korv_DownLoadByRecordFile(login, 0, &videos[0], avi.c_str(), &ProgressLog::Callback, &progress);
    const int second =
        adapter.Korv_DownLoadByRecordFile(login, 0, &videos[1], raw.c_str(), &ProgressLog::Callback, &progress);
    ASSERT_NE(first, 0);
    ASSERT_NE(second, 0);
    // Ended by the end of the stream, the only end a download has.
    EXPECT_TRUE(progress.WaitFor(first, -1, 20000));
    EXPECT_TRUE(progress.WaitFor(second, -1, 20000));
    for (int handle : {first, second}) {
        const std::vector<int> done = progress.Done(handle);
        EXPECT_EQ(std::count(done.begin(), done.end(), -1), 1) << handle;
        ASSERT_GE(done.size(), 2u);
        EXPECT_EQ(done.back(), -1);
        EXPECT_TRUE(adapter.Korv_StopDownLoad(handle, 0, 0));
    }
    // The whole file came: the raw file holds the bytes the progress counted, and the size the
    // query listed is what the device's record says, the whole KB that hold those bytes.
    const std::vector<int> done = progress.Done(second);
    struct stat st {};
    ASSERT_EQ(stat(raw.c_str(), &st), 0);
    EXPECT_EQ(done[done.size() - 2], st.st_size);
    EXPECT_EQ(videos[1].fileSize, (st.st_size + 1023) / 1024);

    AVFormatContext* format = nullptr;
    ASSERT_EQ(avformat_open_input(&format, avi.c_str(), nullptr, nullptr), 0);
    EXPECT_GE(avformat_find_stream_info(format, nullptr), 0);
    ASSERT_GE(format->nb_streams, 1u);
    EXPECT_EQ(format->streams[0]->codecpar->codec_type, AVMEDIA_TYPE_VIDEO);
    EXPECT_EQ(format->streams[0]->codecpar->width, 352);
    avformat_close_input(&format);

    std::ifstream in(raw, std::ios::binary);
    std::vector<uint8_t> head(16);
    ASSERT_TRUE(in.read(reinterpret_cast<char*>(head.data()), 16));
    EXPECT_EQ(head[3], 0xFD); // a key frame behind its private header first
    EXPECT_EQ(head[6] * 8, 352);
    // The play library opens the raw file and decodes its pictures.
    velmoplay::test::FrameSink sink;
    constexpr int kPort = 9;
    ASSERT_EQ(PlayApi_OpenFileEx(kPort, raw.c_str(), nullptr, &velmoplay::test::FrameSink::OnFrame, &sink), 1);
    for (int i = 0; i < 4; ++i)
        PlayApi_PlayFast(kPort);
    ASSERT_EQ(PlayApi_StartPlay(kPort, 0), 1);
    EXPECT_TRUE(sink.WaitFrames(25));
    const auto decoded = sink.Frames();
    ASSERT_GE(decoded.size(), 25u);
    for (const auto& frame : decoded) {
        EXPECT_EQ(frame.width, 352);
        EXPECT_EQ(frame.height, 288);
    }
    EXPECT_EQ(PlayApi_StopPlay(kPort), 1);
    EXPECT_EQ(PlayApi_CloseFile(kPort), 1);
    unlink(avi.c_str());
    unlink(raw.c_str());
    EXPECT_TRUE(adapter.Korv_Logout(login));
}
