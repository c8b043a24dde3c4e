// The container parser through its exports: framing across any cut of the input, refusal of what
// cannot be framed, the record's fields, and the container writer's conversion of a clip.
#include "ContainerFixture.h"
#include "DynamicLibrary.h"
#include "StreamReaderModule.h"
#include "TestStream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

using namespace streamreader;
using namespace streamreader::test;

namespace {

// Lets unique_ptr own the opaque handle, so a parser is freed even when an ASSERT leaves the test
// early.
struct ParserDeleter {
    void operator()(void* p) const { STREAM_PARSER_Destroy(p); }
};
using Parser = std::unique_ptr<void, ParserDeleter>;

Parser NewParser() {
    return Parser(STREAM_PARSER_Create(0, 0));
}

// What a frame record said, copied before the next call on the parser.
struct Seen {
    int type, subType, length;
    std::vector<uint8_t> data;
    bool operator==(const Seen& o) const {
        return type == o.type && subType == o.subType && length == o.length && data == o.data;
    }
};

// Takes frames until no whole one is left. The bytes are copied inside the loop because the next
// call overwrites the record f points to.
std::vector<Seen> TakeAll(void* parser) {
    std::vector<Seen> out;
    while (StreamFrameInfo* f = STREAM_PARSER_GetNextFrame(parser))
        out.push_back({f->frameType, f->frameSubType, f->frameLength,
                       std::vector<uint8_t>(f->frameData, f->frameData + f->frameLength)});
    return out;
}

// Must stay in step with TwoKeysAndAudio: type 1 with sub-type 0 is a key frame, and type 2 is
// audio, whose sub-type stays 0.
std::vector<Seen> Expected() {
    return {{1, 0, 100, Payload(100, 1)}, {1, 0, 60, Payload(60, 2)}, {2, 0, 40, Payload(40, 3)}};
}

} // namespace

// Every chunk size from 1 to the whole 284 bytes is tried, so cuts fall inside magic, length
// fields and payloads as well as between frames.
TEST(ContainerParser, FramesTheSameWhateverTheInputChunks) {
    const std::vector<uint8_t> stream = TwoKeysAndAudio();
    for (size_t chunk = 1; chunk <= stream.size(); ++chunk) {
        Parser parser = NewParser();
        std::vector<Seen> seen;
        for (size_t at = 0; at < stream.size(); at += chunk) {
            const size_t n = std::min(chunk, stream.size() - at);
            ASSERT_EQ(STREAM_PARSER_InputData(parser.get(), stream.data() + at, static_cast<int>(n)), 0);
            // Draining after each input makes the parser erase taken frames while it holds part of
            // the next: a chunk of 200 bytes gives the 128-byte first frame and leaves 72 bytes
            // waiting.
            for (const Seen& s : TakeAll(parser.get()))
                seen.push_back(s);
        }
        EXPECT_EQ(seen, Expected()) << "chunks of " << chunk;
    }
}

TEST(ContainerParser, KeepsItsOwnCopyOfTheInput) {
    std::vector<uint8_t> stream;
    Add(stream, Video(true), 10, 0);
    Parser parser = NewParser();
    EXPECT_EQ(STREAM_PARSER_GetStreamType(parser.get()), STREAM_TYPE_UNKNOWN);
    ASSERT_EQ(STREAM_PARSER_InputData(parser.get(), stream.data(), static_cast<int>(stream.size())), 0);
    EXPECT_EQ(STREAM_PARSER_GetStreamType(parser.get()), STREAM_TYPE_CONTAINER);
    std::fill(stream.begin(), stream.end(), 0xEE); // the caller reuses its buffer
    const StreamFrameInfo* v = STREAM_PARSER_GetNextFrame(parser.get());
    ASSERT_NE(v, nullptr);
    // A parser that kept only the caller's pointer would hand out 0xEE bytes here.
    EXPECT_EQ(std::vector<uint8_t>(v->frameData, v->frameData + v->frameLength), Payload(10, 0));
}

TEST(ContainerParser, RecordFieldsInOrder) {
    std::vector<uint8_t> stream;
    Add(stream, Video(true), 10, 0);
    Add(stream, Audio(), 8, 0);
    Parser parser = NewParser();
    ASSERT_EQ(STREAM_PARSER_InputData(parser.get(), stream.data(), static_cast<int>(stream.size())), 0);
    const StreamFrameInfo* v = STREAM_PARSER_GetNextFrame(parser.get());
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(std::vector<int>({v->frameType, v->frameSubType, v->frameLength, v->year, v->month, v->day, v->hour,
                                v->minute, v->second, v->frameRate, v->width, v->height}),
              std::vector<int>({1, 0, 10, 2013, 5, 7, 8, 9, 10, 25, 1280, 720}));
    // Both v and a point to the parser's single record, so v is checked in full before this call
    // refills it.
    const StreamFrameInfo* a = STREAM_PARSER_GetNextFrame(parser.get());
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(std::vector<int>({a->frameType, a->frameLength, a->audioCode, a->bitsPerSample, a->samplesPerSecond}),
              std::vector<int>({2, 8, 14, 16, 8000}));
    EXPECT_EQ(STREAM_PARSER_GetNextFrame(parser.get()), nullptr);
}

// Each case is refused with -1, keeps just the whole frames before the bad header, and leaves the
// parser able to frame a good stream afterwards.
TEST(ContainerParser, RefusesWhatItCannotFrame) {
    const std::vector<uint8_t> good = TwoKeysAndAudio();
    std::vector<uint8_t> badMagic = good;
    badMagic[0] = 'X';
    std::vector<uint8_t> tooLong;
    Add(tooLong, Video(true), 4, 0);
    // One above the limit, 4194305, is written little-endian over the length at offset 8 as 01 00
    // 40 00. The header alone brings the refusal; the payload is not waited for.
    const uint32_t huge = STREAM_PARSER_MAX_FRAME + 1;
    for (int i = 0; i < 4; ++i)
        tooLong[8 + i] = static_cast<uint8_t>(huge >> (8 * i));
    // A whole frame, then a header that is not one, in the same input.
    std::vector<uint8_t> frameThenBad;
    Add(frameThenBad, Video(true), 20, 9);
    // The first 48 bytes are framed before the bad header is reached, so that frame survives
    // although the call returns -1.
    frameThenBad.insert(frameThenBad.end(), badMagic.begin(), badMagic.end());

    struct Case {
        const char* name;
        std::vector<uint8_t> input;
        size_t framesKept;
    } cases[] = {
        {"bad magic", badMagic, 0},
        {"payload over the limit", tooLong, 0},
        {"whole frame before a bad header", frameThenBad, 1},
    };
    for (const Case& c : cases) {
        Parser parser = NewParser();
        EXPECT_EQ(STREAM_PARSER_InputData(parser.get(), c.input.data(), static_cast<int>(c.input.size())), -1)
            << c.name;
        EXPECT_EQ(STREAM_PARSER_GetStreamType(parser.get()), STREAM_TYPE_REFUSED) << c.name;
        EXPECT_EQ(TakeAll(parser.get()).size(), c.framesKept) << c.name;
        // Framing starts afresh with the next input.
        ASSERT_EQ(STREAM_PARSER_InputData(parser.get(), good.data(), static_cast<int>(good.size())), 0) << c.name;
        EXPECT_EQ(TakeAll(parser.get()), Expected()) << c.name;
    }
}

// Bad bytes can be too few to judge: 10 of them wait as a possible header, and the next 30 make
// 40, past the 28 needed. The refusal therefore falls on the second input and takes all 40 away.
TEST(ContainerParser, PartialHeaderFoundBadLaterIsDropped) {
    const std::vector<uint8_t> good = TwoKeysAndAudio();
    std::vector<uint8_t> first(good.begin(), good.begin() + STREAM_PARSER_HEADER_SIZE + 100);
    const char junk[] = "junk and more junk, longer than a header";
    first.insert(first.end(), junk, junk + 10); // too short to judge yet
    Parser parser = NewParser();
    ASSERT_EQ(STREAM_PARSER_InputData(parser.get(), first.data(), static_cast<int>(first.size())), 0);
    EXPECT_EQ(STREAM_PARSER_InputData(parser.get(), reinterpret_cast<const uint8_t*>(junk + 10), 30), -1);
    ASSERT_EQ(STREAM_PARSER_InputData(parser.get(), good.data(), static_cast<int>(good.size())), 0);
    std::vector<Seen> expected = Expected();
    // The first frame was never taken, so it is handed out ahead of the three frames of the later
    // input, four in all.
    expected.insert(expected.begin(), expected[0]);
    EXPECT_EQ(TakeAll(parser.get()), expected) << "the first frame stays, the junk went, framing starts afresh";
}

TEST(ContainerParser, KeyFramesResetAndWrongArguments) {
    std::vector<uint8_t> stream;
    Add(stream, Video(false), 5, 0);
    Add(stream, Audio(), 5, 0);
    Add(stream, Video(true), 7, 0);
    Add(stream, Video(false), 9, 0);
    Parser parser = NewParser();
    ASSERT_EQ(STREAM_PARSER_InputData(parser.get(), stream.data(), static_cast<int>(stream.size())), 0);
    const StreamFrameInfo* key = STREAM_PARSER_GetNextKeyFrame(parser.get());
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(key->frameLength, 7);
    EXPECT_EQ(STREAM_PARSER_GetNextKeyFrame(parser.get()), nullptr) << "the other frame after it is dropped";
    EXPECT_EQ(STREAM_PARSER_GetNextFrame(parser.get()), nullptr);

    // These 40 bytes are the whole 33-byte first frame and 7 bytes of the next header. If Reset
    // left those 7 behind, the following input would be read out of step and refused.
    ASSERT_EQ(STREAM_PARSER_InputData(parser.get(), stream.data(), 40), 0);
    EXPECT_EQ(STREAM_PARSER_Reset(parser.get()), 0);
    EXPECT_EQ(STREAM_PARSER_GetStreamType(parser.get()), STREAM_TYPE_UNKNOWN);
    ASSERT_EQ(STREAM_PARSER_InputData(parser.get(), stream.data(), static_cast<int>(stream.size())), 0);
    EXPECT_EQ(TakeAll(parser.get()).size(), 4u) << "the partial frame went with the reset";

    EXPECT_EQ(STREAM_PARSER_Create(1, 0), nullptr);
    EXPECT_EQ(STREAM_PARSER_InputData(parser.get(), nullptr, 4), -1);
    EXPECT_EQ(STREAM_PARSER_InputData(parser.get(), stream.data(), -1), -1);
    EXPECT_EQ(STREAM_PARSER_InputData(nullptr, stream.data(), 4), -1);
    // Null is accepted with a length of 0, since there is nothing to read.
    EXPECT_EQ(STREAM_PARSER_InputData(parser.get(), nullptr, 0), 0);
    EXPECT_EQ(STREAM_PARSER_GetNextFrame(nullptr), nullptr);
    EXPECT_EQ(STREAM_PARSER_Reset(nullptr), -1);
    STREAM_PARSER_Destroy(nullptr);
}

// Looks the names up in the loaded library as a caller binding at run time does, so a renamed or
// hidden export fails here even if everything still compiles.
TEST(ContainerParser, LibraryExportsEveryNameItIsBoundBy) {
    std::string error;
    void* module = platform::LoadLibraryFile(STREAM_READER_LIBRARY, &error);
    ASSERT_NE(module, nullptr) << error;
    for (const char* name :
         {"STREAM_PARSER_Create", "STREAM_PARSER_Destroy", "STREAM_PARSER_InputData", "STREAM_PARSER_Reset",
          "STREAM_PARSER_GetNextFrame", "STREAM_PARSER_GetNextKeyFrame", "STREAM_PARSER_GetStreamType"})
        EXPECT_NE(platform::FindExport(module, name), nullptr) << name;
    // This is the mangled name of ContainerParser::Next(); finding it would mean that internal C++
    // symbols are visible to users.
    EXPECT_EQ(platform::FindExport(module, "_ZN12streamreader15ContainerParser4NextEv"), nullptr)
        << "only the C functions are exported";
}

TEST(ContainerWriter, BuildsTheContainerOfASimulatedClip) {
    using namespace velmoplay::test;
    const StreamShape shape{320, 240, 25, 12, 6};
    const std::vector<EncodedFrame> frames = TestStream::Encode(shape);
    const time_t start = 1367914150; // a time of 2013-05-07
    const std::vector<uint8_t> privateStream = TestStream::ToPrivate(frames, shape, start, true);
    std::vector<uint8_t> container;
    // One writer takes the whole stream, so frames between key frames get the size, rate and date
    // of the last key frame, which the loop checks on every video frame.
    ContainerWriter writer;
    ASSERT_TRUE(writer.AppendPrivateStream(container, privateStream.data(), privateStream.size()));

    Parser parser = NewParser();
    ASSERT_EQ(STREAM_PARSER_InputData(parser.get(), container.data(), static_cast<int>(container.size())), 0);
    // The expected date is converted from start rather than written out, since the local calendar
    // day depends on the machine's time zone.
    const velmoplay::FrameTime first = velmoplay::FrameHeaderCodec::FromLocalTime(start);
    // Video and audio frames alternate. 320 audio bytes are 320 A-law samples, 40 ms at 8000 a
    // second, which is the length of one frame at 25 a second.
    for (size_t i = 0; i < frames.size(); ++i) {
        const StreamFrameInfo* v = STREAM_PARSER_GetNextFrame(parser.get());
        ASSERT_NE(v, nullptr) << i;
        EXPECT_EQ(v->frameType, STREAM_FRAME_VIDEO);
        EXPECT_EQ(v->frameSubType, frames[i].key ? STREAM_VIDEO_KEY : STREAM_VIDEO_OTHER) << i;
        EXPECT_EQ(std::vector<uint8_t>(v->frameData, v->frameData + v->frameLength), frames[i].data) << i;
        EXPECT_EQ(std::vector<int>({v->width, v->height, v->frameRate, v->year, v->month, v->day}),
                  std::vector<int>({320, 240, 25, first.year, first.month, first.day}))
            << i;
        const StreamFrameInfo* a = STREAM_PARSER_GetNextFrame(parser.get());
        ASSERT_NE(a, nullptr) << i;
        EXPECT_EQ(std::vector<int>({a->frameType, a->frameLength, a->audioCode, a->bitsPerSample, a->samplesPerSecond}),
                  std::vector<int>({2, 320, 14, 16, 8000}));
    }
    EXPECT_EQ(STREAM_PARSER_GetNextFrame(parser.get()), nullptr);

    // The head announces 10 payload bytes and only 2 follow, so the bytes are not one whole unit.
    const uint8_t cut[] = {0, 0, 1, 0xFC, 10, 0, 0, 0, 1, 2};
    EXPECT_FALSE(writer.AppendPrivate(container, cut, sizeof cut)) << "a unit cut short";
    // 0xAB is none of the three unit kinds the writer knows, so the unit is refused although it
    // starts with 00 00 01.
    const uint8_t unknown[] = {0, 0, 1, 0xAB, 0, 0, 0, 0};
    EXPECT_FALSE(writer.AppendPrivate(container, unknown, sizeof unknown));
}
