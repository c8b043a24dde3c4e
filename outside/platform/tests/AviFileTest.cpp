// The AVI file functions: the RIFF structure of what they write (headers, chunks, index, the
// counts patched at the end), their refusals, full disks, wide-character paths, and COM's count.
#include "AviFile.h"
#include "ComInit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

using namespace platform;

namespace {

// The bytes 65 00 00 00 read as 101. The top byte is cast before its shift because a value of 0x80
// or more would otherwise run into the sign bit of an int. The caller keeps at + 4 within the
// vector; there is no check here.
uint32_t Le32(const std::vector<uint8_t>& b, size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}
uint16_t Le16(const std::vector<uint8_t>& b, size_t at) {
    return static_cast<uint16_t>(b[at] | b[at + 1] << 8);
}
// All four characters count, including a trailing space as in "AVI ".
std::string Id(const std::vector<uint8_t>& b, size_t at) {
    return std::string(b.begin() + at, b.begin() + at + 4);
}

// The chunks of a RIFF list's body: id (with the list type for lists) → offset of the body.
std::multimap<std::string, size_t> Chunks(const std::vector<uint8_t>& b, size_t from, size_t to) {
    // A multimap, since ids such as "00dc" repeat; entries with equal ids keep the order they have
    // in the file.
    std::multimap<std::string, size_t> out;
    while (from + 8 <= to) {
        const std::string id = Id(b, from);
        const uint32_t size = Le32(b, from + 4);
        // A chunk that claims to reach past the end stops the walk, so it and all that follows are
        // absent from the result and the callers' counts fail.
        if (from + 8 + size > to)
            break;
        // A list's body is taken to start after its type, 12 bytes in. Callers thus find a list's
        // size field at body - 8 and subtract 4 for the type, while a plain chunk's size is at
        // body - 4.
        out.emplace(id == "LIST" ? "LIST " + Id(b, from + 8) : id, id == "LIST" ? from + 12 : from + 8);
        // Chunks start on even offsets: a size of 101 advances by 8 + 101 + 1 = 110, the padding
        // byte not being counted in the size.
        from += 8 + size + (size & 1);
    }
    return out;
}

// A missing file gives an empty vector, which the size check in the test catches before any offset
// is read.
std::vector<uint8_t> ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Widens byte by byte, which is right only for ASCII; text beyond it has to be added as a wide
// literal.
std::wstring Wide(const std::string& ascii) {
    return std::wstring(ascii.begin(), ascii.end());
}

// Rate over scale is the frame rate, 25 / 1. The sample size stays 0, so the stream's length
// counts frames and not bytes. The quality of -1 is stored as 0xFFFFFFFF.
AviStreamInfoW VideoInfo() {
    AviStreamInfoW info{};
    info.type = AviFourCC('v', 'i', 'd', 's');
    info.handler = AviFourCC('h', '2', '6', '4');
    info.scale = 1;
    info.rate = 25;
    info.quality = -1;
    info.frame = {0, 0, 352, 288};
    return info;
}

// Here rate over scale is 16000 / 2 = 8000 samples a second, and the sample size of 2 makes the
// length a count of 2-byte samples. The remaining fields, the frame rectangle among them, are
// those of VideoInfo.
AviStreamInfoW AudioInfo() {
    AviStreamInfoW info = VideoInfo();
    info.type = AviFourCC('a', 'u', 'd', 's');
    info.handler = AviFourCC('.', 'p', 'c', 'm');
    info.scale = 2;
    info.rate = 16000;
    info.sampleSize = 2;
    return info;
}

// The leading 40 is the structure's own size; the image size is 352 * 288 * 3 = 304128 bytes at 24
// bits a pixel.
const AviBitmapInfoHeader kBitmap{40, 352, 288, 1, 24, AviFourCC('h', '2', '6', '4'), 352 * 288 * 3, 0, 0, 0, 0};
// One channel of 16 bits at 8000 Hz gives blocks of 2 bytes and 16000 bytes a second; the final 0
// says that no extra bytes follow.
const AviWaveFormat kWave{1, 1, 8000, 16000, 2, 16, 0};

class AviFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        char folder[] = "/tmp/velmo-avi-XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        dir = folder;
    }
    void TearDown() override { std::system(("rm -rf '" + dir + "'").c_str()); }
    std::string dir;
};

} // namespace

TEST_F(AviFileTest, WritesHeadersChunksAndIndex) {
    // A non-ASCII name goes to the file system as UTF-8.
    const std::wstring name = Wide(dir + "/clip-") + L"\u00e9t\u00e9.avi";
    // The expected name is spelled out in bytes, so the check does not depend on the conversion
    // under test.
    const std::string utf8 = dir + "/clip-\xc3\xa9t\xc3\xa9.avi";
    AVIFileInit();
    AviFile* file = nullptr;
    ASSERT_EQ(AVIFileOpenW(&file, name.c_str(), kAviOpenCreate | kAviOpenWrite, nullptr), AVIERR_OK);
    AviStream* video = nullptr;
    AviStream* audio = nullptr;
    const AviStreamInfoW videoInfo = VideoInfo();
    const AviStreamInfoW audioInfo = AudioInfo();
    // The order of creation numbers the streams: video becomes 00 and audio 01, which gives the
    // chunk ids 00dc and 01wb checked below.
    ASSERT_EQ(AVIFileCreateStreamW(file, &video, &videoInfo), AVIERR_OK);
    ASSERT_EQ(AVIStreamSetFormat(video, 0, &kBitmap, sizeof kBitmap), AVIERR_OK);
    ASSERT_EQ(AVIFileCreateStreamW(file, &audio, &audioInfo), AVIERR_OK);
    EXPECT_EQ(AVIStreamWrite(audio, 0, 1, "ab", 2, 0, nullptr, nullptr), AVIERR_BADFORMAT) << "no format yet";
    ASSERT_EQ(AVIStreamSetFormat(audio, 0, &kWave, sizeof kWave), AVIERR_OK);

    // The key frame has an odd size on purpose, so that the chunk after it is found only if a
    // padding byte was written.
    const std::vector<uint8_t> key(101, 0x11), other(40, 0x22), samples(640, 0x33);
    int32_t written = 0, bytes = 0;
    ASSERT_EQ(AVIStreamWrite(video, 0, 1, key.data(), 101, kAviKeyFrame, &written, &bytes), AVIERR_OK);
    EXPECT_EQ(written, 1);
    EXPECT_EQ(bytes, 101);
    // The counts of samples and bytes written are optional; null pointers are accepted for both.
    ASSERT_EQ(AVIStreamWrite(audio, 0, 1, samples.data(), 640, 0, nullptr, nullptr), AVIERR_OK);
    ASSERT_EQ(AVIStreamWrite(video, 1, 1, other.data(), 40, 0, nullptr, nullptr), AVIERR_OK);
    ASSERT_EQ(AVIStreamWrite(audio, 1, 1, samples.data(), 640, 0, nullptr, nullptr), AVIERR_OK);
    // The format is fixed once the stream has samples.
    EXPECT_EQ(AVIStreamSetFormat(video, 0, &kBitmap, sizeof kBitmap), AVIERR_BADFORMAT) << "after samples";
    // Both streams go before the file, so its release drops the last reference and returns 0. The
    // file is read back only after that, when the sizes and counts have been patched in.
    AVIStreamRelease(video);
    AVIStreamRelease(audio);
    EXPECT_EQ(AVIFileRelease(file), 0u);

    const std::vector<uint8_t> b = ReadAll(utf8);
    ASSERT_GT(b.size(), 12u);
    EXPECT_EQ(Id(b, 0), "RIFF");
    // The RIFF size leaves out its own 8 bytes of id and size.
    EXPECT_EQ(Le32(b, 4), b.size() - 8);
    EXPECT_EQ(Id(b, 8), "AVI ");
    const auto top = Chunks(b, 12, b.size());
    ASSERT_EQ(top.count("LIST hdrl"), 1u);
    ASSERT_EQ(top.count("LIST movi"), 1u);
    ASSERT_EQ(top.count("idx1"), 1u);

    const size_t hdrl = top.find("LIST hdrl")->second;
    const auto headers = Chunks(b, hdrl, hdrl + Le32(b, hdrl - 8) - 4);
    ASSERT_EQ(headers.count("avih"), 1u);
    const size_t avih = headers.find("avih")->second;
    // One second is 1000000 microseconds, divided by 25 frames.
    EXPECT_EQ(Le32(b, avih), 40000u) << "microseconds a frame";
    EXPECT_EQ(Le32(b, avih + 12) & 0x10, 0x10u) << "has an index";
    // Four chunks were written, but only the two of the video stream count as frames.
    EXPECT_EQ(Le32(b, avih + 16), 2u) << "video frames";
    EXPECT_EQ(Le32(b, avih + 24), 2u) << "streams";
    EXPECT_EQ(Le32(b, avih + 32), 352u);
    EXPECT_EQ(Le32(b, avih + 36), 288u);
    ASSERT_EQ(headers.count("LIST strl"), 2u);
    auto strl = headers.equal_range("LIST strl");
    std::vector<size_t> lists;
    for (auto it = strl.first; it != strl.second; ++it)
        lists.push_back(it->second);
    // Ascending offsets put the lists in stream order: video first, then audio.
    std::sort(lists.begin(), lists.end());
    // Video: its header with the frame count, then the bitmap header.
    const auto videoParts = Chunks(b, lists[0], lists[0] + Le32(b, lists[0] - 8) - 4);
    const size_t strh = videoParts.find("strh")->second;
    EXPECT_EQ(Id(b, strh), "vids");
    EXPECT_EQ(Id(b, strh + 4), "h264");
    EXPECT_EQ(Le32(b, strh + 20), 1u) << "scale";
    EXPECT_EQ(Le32(b, strh + 24), 25u) << "rate";
    EXPECT_EQ(Le32(b, strh + 32), 2u) << "length";
    EXPECT_EQ(Le32(b, strh + 40), 0xFFFFFFFFu) << "quality";
    // The frame rectangle starts at offset 48 with 16-bit left and top, so its right edge is at
    // 52.
    EXPECT_EQ(Le16(b, strh + 52), 352u);
    const size_t strf = videoParts.find("strf")->second;
    EXPECT_EQ(Le32(b, strf - 4), 40u);
    EXPECT_EQ(Id(b, strf + 16), "h264");
    // Audio: the length counts samples of the sample size.
    const auto audioParts = Chunks(b, lists[1], lists[1] + Le32(b, lists[1] - 8) - 4);
    const size_t astrh = audioParts.find("strh")->second;
    EXPECT_EQ(Id(b, astrh), "auds");
    // The length comes from the bytes written, not from the sample count passed: each audio write
    // said 1 sample, yet 2 * 640 bytes / 2 gives 640.
    EXPECT_EQ(Le32(b, astrh + 32), 640u) << "1280 bytes of 2-byte samples";
    EXPECT_EQ(Le32(b, astrh + 44), 2u) << "sample size";
    EXPECT_EQ(Le32(b, audioParts.find("strf")->second - 4), 18u);

    // The samples in order, odd sizes padded.
    const size_t movi = top.find("LIST movi")->second;
    const auto samplesFound = Chunks(b, movi, movi + Le32(b, movi - 8) - 4);
    EXPECT_EQ(samplesFound.count("00dc"), 2u);
    EXPECT_EQ(samplesFound.count("01wb"), 2u);
    // The index: id, flags, offset from "movi", size.
    const size_t idx = top.find("idx1")->second;
    ASSERT_EQ(Le32(b, idx - 4), 4u * 16);
    // Audio chunks carry the key frame flag 0x10 although they were written with flags 0; a video
    // chunk has it only when the caller passed kAviKeyFrame. Sizes are those without padding, so
    // 101 and not 102.
    const struct {
        const char* id;
        uint32_t flags, size;
    } expected[] = {{"00dc", 0x10, 101}, {"01wb", 0x10, 640}, {"00dc", 0, 40}, {"01wb", 0x10, 640}};
    for (size_t i = 0; i < 4; ++i) {
        const size_t e = idx + 16 * i;
        EXPECT_EQ(Id(b, e), expected[i].id) << i;
        EXPECT_EQ(Le32(b, e + 4), expected[i].flags) << i;
        EXPECT_EQ(Le32(b, e + 12), expected[i].size) << i;
        // Offsets count from the "movi" type itself, which lies 4 bytes before the list's body.
        // The first chunk therefore has offset 4, and movi - 4 + 4 leads back to the body's start.
        const size_t chunk = movi - 4 + Le32(b, e + 8);
        EXPECT_EQ(Id(b, chunk), expected[i].id) << i;
        EXPECT_EQ(Le32(b, chunk + 4), expected[i].size) << i;
    }
}

TEST_F(AviFileTest, Refusals) {
    AviFile* file = nullptr;
    const std::wstring path = Wide(dir + "/r.avi");
    EXPECT_EQ(AVIFileOpenW(&file, path.c_str(), kAviOpenWrite, nullptr), AVIERR_UNSUPPORTED) << "no create";
    EXPECT_EQ(AVIFileOpenW(nullptr, path.c_str(), kAviOpenCreate | kAviOpenWrite, nullptr), AVIERR_BADPARAM);
    EXPECT_EQ(AVIFileOpenW(&file, Wide(dir + "/missing/r.avi").c_str(), kAviOpenCreate | kAviOpenWrite, nullptr),
              AVIERR_FILEOPEN);
    // None of the failed opens may leave a handle behind in the caller's pointer.
    EXPECT_EQ(file, nullptr);
    // A lone surrogate has no UTF-8 form, so the path is refused as a bad parameter before any
    // file is opened.
    const wchar_t notText[] = {L'/', static_cast<wchar_t>(0xD800), 0};
    EXPECT_EQ(AVIFileOpenW(&file, notText, kAviOpenCreate | kAviOpenWrite, nullptr), AVIERR_BADPARAM);

    ASSERT_EQ(AVIFileOpenW(&file, path.c_str(), kAviOpenCreate | kAviOpenWrite, nullptr), AVIERR_OK);
    AviStream* streams[5] = {};
    const AviStreamInfoW info = VideoInfo();
    for (int i = 0; i < 4; ++i)
        ASSERT_EQ(AVIFileCreateStreamW(file, &streams[i], &info), AVIERR_OK) << i;
    EXPECT_EQ(AVIFileCreateStreamW(file, &streams[4], &info), AVIERR_UNSUPPORTED) << "four streams at the most";
    std::vector<uint8_t> big(2000);
    EXPECT_EQ(AVIStreamSetFormat(streams[0], 0, big.data(), 2000), AVIERR_BADFORMAT);
    EXPECT_EQ(AVIStreamSetFormat(streams[0], 0, nullptr, 40), AVIERR_BADPARAM);
    for (int i = 0; i < 4; ++i)
        AVIStreamRelease(streams[i]);
    // Streams that never got a format or a sample do not keep the file from being released.
    EXPECT_EQ(AVIFileRelease(file), 0u);
}

TEST_F(AviFileTest, FullDisk) {
    AviFile* file = nullptr;
    // The device /dev/full opens normally and fails each write for want of space, so the open
    // succeeds and the error can come only from writing.
    ASSERT_EQ(AVIFileOpenW(&file, L"/dev/full", kAviOpenCreate | kAviOpenWrite, nullptr), AVIERR_OK);
    AviStream* video = nullptr;
    const AviStreamInfoW info = VideoInfo();
    ASSERT_EQ(AVIFileCreateStreamW(file, &video, &info), AVIERR_OK);
    ASSERT_EQ(AVIStreamSetFormat(video, 0, &kBitmap, sizeof kBitmap), AVIERR_OK);
    // Five bytes would fit in an output buffer, so this also requires that the failure is told by
    // the write itself and not held back until the release.
    EXPECT_EQ(AVIStreamWrite(video, 0, 1, "frame", 5, kAviKeyFrame, nullptr, nullptr), AVIERR_DISKFULL);
    AVIStreamRelease(video);
    AVIFileRelease(file);
}

TEST(ComInit, CountsInitialisations) {
    // The count is shared by the whole process, so the test measures from its present value and
    // not from 0.
    const int before = ComInitBalance();
    EXPECT_EQ(CoInitialize(nullptr), 0);
    EXPECT_EQ(CoInitialize(nullptr), 0);
    EXPECT_EQ(ComInitBalance(), before + 2);
    CoUninitialize();
    CoUninitialize();
    EXPECT_EQ(ComInitBalance(), before);
}
