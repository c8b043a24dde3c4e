/*
 * Exercises file reading and writing on a temporary file, then the answers of the DataSource base
 * class and the seek options passed to a MediaSource. The file test writes bytes equal to their
 * own offsets, so a read at a wrong position shows up in the value. Failure paths are checked for
 * their status and for what they leave in the output arguments.
 */
#include "vantor/FileSource.h"
#include "vantor/FileWriter.h"
#include "vantor/MediaSource.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using namespace vantor;

namespace {
std::string tempPath(const char* leaf) {
    // Must be a writable array, since mkdtemp replaces the X characters in place. If it fails, the
    // file goes directly into /tmp.
    char dir[] = "/tmp/vantor-ds-XXXXXX";
    const char* made = mkdtemp(dir);
    return std::string(made ? made : "/tmp") + "/" + leaf;
}

// Overrides just these two methods, so the other calls in the Defaults test reach the base class.
class Plain : public DataSource {
public:
    status_t initCheck() const override { return OK; }
    ssize_t readAt(int64_t, void*, size_t) override { return 0; }
};
} // namespace

TEST(FileSource, ReadsTheWholeFileOrAWindow) {
    const std::string path = tempPath("data.bin");
    {
        // The scope drops the only reference to the writer before the file is examined and read
        // back.
        sp<FileWriter> w = new FileWriter(path.c_str());
        ASSERT_EQ(w->initCheck(), OK);
        std::string bytes;
        for (int i = 0; i < 200; ++i)
            bytes.push_back(char(i));
        EXPECT_EQ(w->writeAt(0, bytes.data(), bytes.size()), 200);
    }
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    // The mode is compared exactly: the owner may read and write, group and others get nothing.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    sp<FileSource> src = new FileSource(path.c_str());
    ASSERT_EQ(src->initCheck(), OK);
    int64_t size = 0;
    EXPECT_EQ(src->getSize(&size), OK);
    EXPECT_EQ(size, 200);
    char buf[32];
    // Reading at the end returns 0, not an error, and a read across the end is shortened: 5 bytes
    // are left from offset 195.
    EXPECT_EQ(src->readAt(200, buf, 10), 0);
    EXPECT_EQ(src->readAt(195, buf, 10), 5);
    EXPECT_EQ(buf[0], char(195));

    const int fd = open(path.c_str(), O_RDONLY);
    // The source covers 10 bytes from file offset 100. Its offsets are relative to that start, so
    // offset 8 is file byte 108 and only two bytes remain there.
    sp<FileSource> window = new FileSource(fd, 100, 10);
    for (int off = 0; off < 10; ++off) {
        ASSERT_EQ(window->readAt(off, buf, 1), 1);
        EXPECT_EQ(buf[0], char(100 + off));
    }
    EXPECT_EQ(window->readAt(10, buf, 1), 0);
    EXPECT_EQ(window->readAt(8, buf, 5), 2);
    EXPECT_EQ(window->getSize(&size), OK);
    EXPECT_EQ(size, 10);

    // A writer on an existing file empties it first.
    sp<FileWriter> again = new FileWriter(path.c_str());
    again.clear();
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 0);
    unlink(path.c_str());
}

TEST(FileSource, MissingFile) {
    testing::internal::CaptureStderr();
    sp<FileSource> src = new FileSource("/nonexistent/vantor/file");
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "[] Failed to open file '/nonexistent/vantor/file'. (No such file or directory)\n");
    // A failed open surfaces here and in each later call as NO_INIT, since the constructor can't
    // return a status.
    EXPECT_EQ(src->initCheck(), NO_INIT);
    char c;
    EXPECT_EQ(src->readAt(0, &c, 1), NO_INIT);
    int64_t size;
    EXPECT_EQ(src->getSize(&size), NO_INIT);
    testing::internal::CaptureStderr();
    sp<FileWriter> w = new FileWriter("/nonexistent/vantor/out");
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(w->writeAt(0, "x", 1), NO_INIT);
}

TEST(DataSource, Defaults) {
    sp<DataSource> d = new Plain;
    // The preset 5 shows that the unsupported call still sets the size to 0.
    int64_t size = 5;
    EXPECT_EQ(d->getSize(&size), ERROR_UNSUPPORTED);
    EXPECT_EQ(size, 0);
    EXPECT_EQ(d->flags(), 0u);
    EXPECT_EQ(d->reconnectAtOffset(1), ERROR_UNSUPPORTED);
    EXPECT_TRUE(d->getUri().isEmpty());
    EXPECT_STREQ(d->getMIMEType().string(), "application/octet-stream");
}

TEST(MediaSource, ReadOptions) {
    MediaSource::ReadOptions o;
    // Values other than the defaults, to show that getSeekTo fills both outputs even when it
    // returns false.
    int64_t t = 9;
    MediaSource::ReadOptions::SeekMode mode = MediaSource::ReadOptions::SEEK_NEXT_SYNC;
    EXPECT_FALSE(o.getSeekTo(&t, &mode));
    EXPECT_EQ(t, 0);
    EXPECT_EQ(mode, MediaSource::ReadOptions::SEEK_CLOSEST_SYNC);
    EXPECT_FALSE(o.getNonBlocking());
    o.setSeekTo(1000, MediaSource::ReadOptions::SEEK_CLOSEST);
    o.setNonBlocking();
    o.setLateBy(42);
    EXPECT_TRUE(o.getSeekTo(&t, &mode));
    EXPECT_EQ(t, 1000);
    EXPECT_EQ(mode, MediaSource::ReadOptions::SEEK_CLOSEST);
    EXPECT_TRUE(o.getNonBlocking());
    EXPECT_EQ(o.getLateBy(), 42);
    // Clearing removes the seek request and puts the mode back to its default. The reset below
    // also clears the non-blocking flag and the lateness.
    o.clearSeekTo();
    EXPECT_FALSE(o.getSeekTo(&t, &mode));
    EXPECT_EQ(t, 0);
    EXPECT_EQ(mode, MediaSource::ReadOptions::SEEK_CLOSEST_SYNC);
    o.reset();
    EXPECT_FALSE(o.getNonBlocking());
    EXPECT_EQ(o.getLateBy(), 0);
}
