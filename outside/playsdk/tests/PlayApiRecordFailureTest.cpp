// A recording whose file stops taking data: it ends at the failed open or write, keeps what was
// written, and the port tells the error until the next start.
#include "FileSizeLimit.h"
#include "PlayApi.h"
#include "ScratchMount.h"
#include "TestStream.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <sys/stat.h>

using namespace velmoplay;
using namespace velmoplay::test;

namespace {

// Runs one test body over three ways in which a recording can fail: at the open on a read-only
// folder, or at a write on a full disk or past a file-size limit. The stream goes into a live port
// that is not started, so the recording depends on the input alone. The test then follows the
// error through its life: 0 before the first start, the errno value after the failure and after a
// vain stop, and 0 again once a new recording starts.
constexpr time_t kStart = 1709280309;
constexpr int kPort = 22;

// Returns the port's recording error, or -1 if the query itself fails, which keeps that case apart
// from 0 for no error.
int RecordError(int port) {
    int32_t error = -1;
    int length = 0;
    if (PlayApi_QueryInfo(port, PLAYAPI_QUERY_RECORD_ERROR, reinterpret_cast<char*>(&error), 4, &length) != 1 ||
        length != 4)
        return -1;
    return error;
}

off_t SizeOf(const std::string& path) {
    struct stat s {};
    return stat(path.c_str(), &s) == 0 ? s.st_size : -1;
}

struct FailureCase {
    const char* name;
    enum { ReadOnlyFolder, FullDisk, FileSizeLimit } kind;
    int error;        // what the port tells
    bool startsWrite; // the file is created and takes the stream's beginning
};

class PlayApiRecordFailureTest : public ::testing::TestWithParam<FailureCase> {};

TEST_P(PlayApiRecordFailureTest, TheFailureEndsTheRecordingAndIsTold) {
    const FailureCase c = GetParam();
    // Key frame every 10 frames: the stream is well beyond the 24 KiB the file may take.
    const StreamShape shape(320, 240, 25, 60, 10);
    const std::vector<EncodedFrame> frames = TestStream::Encode(shape);
    const std::vector<uint8_t> stream = TestStream::ToPrivate(frames, shape, kStart, true);
    constexpr size_t kRoom = 24 * 1024;
    // The stream must exceed 72 KiB, three times the room; a stream that fitted would let the
    // write succeed and test nothing.
    ASSERT_GT(stream.size(), 3 * kRoom);

    const bool readOnly = c.kind == FailureCase::ReadOnlyFolder;
    ScratchMount disk(readOnly ? ScratchMount::ReadOnly : ScratchMount::Sized, 256 * 1024);
    // The size-limit case writes to a temporary path and not to the mount, so it runs even where
    // no scratch disk can be made.
    if (c.kind != FailureCase::FileSizeLimit && !disk.Valid())
        GTEST_SKIP() << disk.Why();
    const std::string path =
        c.kind == FailureCase::FileSizeLimit ? TestStream::TempPath("limited.h264") : disk.Path() + "/record.h264";
    if (c.kind == FailureCase::FullDisk) {
        // Everything but the room taken, in one file.
        const std::string filler = disk.Path() + "/filler";
        FILE* f = std::fopen(filler.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        // 262144 - 24576 = 237568 bytes, which leaves the recording 24 KiB at the most.
        const std::vector<char> block(256 * 1024 - kRoom, 'x');
        ASSERT_EQ(std::fwrite(block.data(), 1, block.size(), f), block.size());
        std::fclose(f);
    }

    ASSERT_EQ(PlayApi_OpenStreamEx(kPort, 7680000, PLAYAPI_STREAM_LIVE, nullptr, 1, nullptr), 1);
    EXPECT_EQ(RecordError(kPort), 0) << "nothing recorded yet";
    {
        // Held in this block so that the limit is lifted at its end, before the files are read
        // back and the second recording is made.
        std::unique_ptr<FileSizeLimit> limit;
        if (c.kind == FailureCase::FileSizeLimit)
            limit = std::make_unique<FileSizeLimit>(kRoom);
        // A read-only folder fails right here; the other two cases start well and fail in the loop
        // below.
        const int started = PlayApi_StartDataRecord(kPort, path.c_str(), 0);
        EXPECT_EQ(started, c.startsWrite ? 1 : 0);
        for (size_t at = 0; at < stream.size(); at += 4096) {
            const size_t n = std::min<size_t>(4096, stream.size() - at);
            PlayApi_InputData(kPort, stream.data() + at, unsigned(n), 3);
        }
    }
    EXPECT_EQ(RecordError(kPort), c.error) << c.name;
    if (c.startsWrite) {
        // What the file took is kept: the stream's beginning, from its key frame.
        const std::vector<uint8_t> kept = TestStream::ReadFile(path);
        ASSERT_GT(kept.size(), 16u);
        EXPECT_LE(kept.size(), kRoom);
        EXPECT_TRUE(std::equal(kept.begin(), kept.end(), stream.begin()));
        // The recording has ended: more stream leaves the file as it is.
        PlayApi_InputData(kPort, stream.data(), unsigned(std::min<size_t>(stream.size(), 65536)), 3);
        // The bytes fed again open with a key frame, at which a recording still running would have
        // gone on writing.
        EXPECT_EQ(SizeOf(path), off_t(kept.size()));
        EXPECT_EQ(PlayApi_StopDataRecord(kPort), 0) << "no recording runs any more";
    }
    EXPECT_EQ(RecordError(kPort), c.error) << "told until the next start";
    EXPECT_EQ(PlayApi_StopDataRecord(kPort), 0);
    const std::string fine = TestStream::TempPath("fine.h264");
    ASSERT_EQ(PlayApi_StartDataRecord(kPort, fine.c_str(), 0), 1);
    EXPECT_EQ(RecordError(kPort), 0) << "a new recording starts without the old error";
    EXPECT_EQ(PlayApi_StopDataRecord(kPort), 1);
    EXPECT_EQ(PlayApi_CloseStream(kPort), 1);
    std::remove(fine.c_str());
    if (c.kind == FailureCase::FileSizeLimit)
        std::remove(path.c_str());
}

INSTANTIATE_TEST_SUITE_P(Disks, PlayApiRecordFailureTest,
                         ::testing::Values(FailureCase{"read-only folder", FailureCase::ReadOnlyFolder, EROFS, false},
                                           FailureCase{"full disk", FailureCase::FullDisk, ENOSPC, true},
                                           FailureCase{"file-size limit", FailureCase::FileSizeLimit, EFBIG, true}),
                         [](const ::testing::TestParamInfo<FailureCase>& info) {
                             // GoogleTest accepts only letters, digits and underscores here, so
                             // "read-only folder" becomes "read_only_folder". The cast matters
                             // because isalnum is undefined for negative char values.
                             std::string name = info.param.name;
                             for (char& ch : name)
                                 if (!std::isalnum(static_cast<unsigned char>(ch)))
                                     ch = '_';
                             return name;
                         });

} // namespace
