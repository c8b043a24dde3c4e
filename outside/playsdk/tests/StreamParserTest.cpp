/*
 * Feeds StreamParser well-formed, damaged and random input and checks which units come out and how
 * much memory stays held. The fixture encodes one set of frames for the whole suite; TestStream
 * wraps them as a private or an Annex B stream, and the tests compare the parser's units with
 * those frames. Most input goes through Parse, which takes out the ready units after each piece,
 * so the same stream can be cut in many ways and the results compared. The last test drives a
 * parser itself, because it has to look at the parser between inputs.
 */
#include "StreamParser.h"
#include "TestStream.h"

#include <gtest/gtest.h>

#include <random>

using namespace velmoplay;
using namespace velmoplay::test;

namespace {

// What the tests compare of a unit when its bytes do not matter; offset is the unit's position in
// the stream as the parser reports it.
struct Cut {
    FrameKind kind;
    size_t size;
    uint64_t offset;
};

// Feeds the input in pieces of the given sizes (cycled) and collects every unit.
std::vector<Cut> Parse(const std::vector<uint8_t>& input, std::vector<size_t> pieces, bool finish = true,
                       std::vector<MediaUnit>* units = nullptr) {
    StreamParser parser;
    std::vector<Cut> cuts;
    MediaUnit unit;
    size_t pos = 0, i = 0;
    // One piece can complete several units, so Next is called until it has no more.
    auto collect = [&] {
        while (parser.Next(unit)) {
            cuts.push_back({unit.header.kind, unit.bytes.size(), unit.streamOffset});
            if (units)
                units->push_back(unit);
        }
    };
    while (pos < input.size()) {
        // Sizes {3, 7} cut 3, 7, 3, 7 and so on; the last piece shrinks to what is left. A size of
        // 0 would never move pos on.
        const size_t n = std::min(pieces[i++ % pieces.size()], input.size() - pos);
        parser.Feed(input.data() + pos, n);
        pos += n;
        collect();
    }
    // Tells the parser that nothing follows, so a unit whose end was still open can come out in
    // the collect below.
    if (finish)
        parser.Finish();
    collect();
    return cuts;
}

class StreamParserTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // 24 frames with a key frame every 8 puts the key frames at 0, 8 and 16. The shape must be
        // set before Encode reads it.
        shape.frames = 24;
        shape.keyInterval = 8;
        frames = new std::vector<EncodedFrame>(TestStream::Encode(shape));
    }
    static void TearDownTestSuite() { delete frames; }

    static StreamShape shape;
    static std::vector<EncodedFrame>* frames;
};

StreamShape StreamParserTest::shape;
std::vector<EncodedFrame>* StreamParserTest::frames = nullptr;

} // namespace

TEST_F(StreamParserTest, PrivateFramesComeOutWholeHoweverTheInputIsCut) {
    const std::vector<uint8_t> input = TestStream::ToPrivate(*frames, shape, 1700000000, true);
    const std::vector<Cut> whole = Parse(input, {input.size()});
    // Each video frame is followed by an audio frame, so video sits at even indexes and audio at
    // odd ones.
    ASSERT_EQ(whole.size(), frames->size() * 2);
    for (size_t i = 0; i < frames->size(); ++i) {
        EXPECT_EQ(whole[2 * i].kind, (*frames)[i].key ? FrameKind::KeyVideo : FrameKind::Video);
        // A unit keeps its header: 16 bytes on a key frame, 8 on another video frame.
        EXPECT_EQ(whole[2 * i].size, (*frames)[i].data.size() + ((*frames)[i].key ? 16 : 8));
        EXPECT_EQ(whole[2 * i + 1].kind, FrameKind::Audio);
    }
    // Single bytes split every header; the other cuttings put the borders at changing places
    // within headers and payloads.
    const std::vector<std::vector<size_t>> cuttings = {{1}, {3, 7}, {8, 16}, {1000, 1}, {4096}};
    for (const auto& pieces : cuttings) {
        const std::vector<Cut> cut = Parse(input, pieces);
        ASSERT_EQ(cut.size(), whole.size()) << "piece " << pieces[0];
        for (size_t i = 0; i < cut.size(); ++i)
            EXPECT_EQ(cut[i].offset, whole[i].offset);
    }
}

TEST_F(StreamParserTest, DamagedPrivateInputIsSkippedToTheNextFrame) {
    const std::vector<uint8_t> clean = TestStream::ToPrivate(*frames, shape, 1700000000);
    std::vector<MediaUnit> units;
    Parse(clean, {clean.size()}, true, &units);
    ASSERT_EQ(units.size(), frames->size());

    struct Case {
        const char* what;
        std::vector<uint8_t> input;
        size_t expected; // units that come out
    };
    auto join = [](std::initializer_list<std::vector<uint8_t>> parts) {
        std::vector<uint8_t> out;
        for (const auto& p : parts)
            out.insert(out.end(), p.begin(), p.end());
        return out;
    };
    // An 8-byte header and 32 bytes of payload, while the header still announces the full length.
    // Only this frame may be lost, not the ones after it.
    std::vector<uint8_t> truncated(units[1].bytes.begin(), units[1].bytes.begin() + 40);
    std::vector<uint8_t> badVersion = units[0].bytes;
    badVersion[4] = 0x07;
    std::vector<uint8_t> hugeLength = units[1].bytes;
    // Four bytes of 0xFF make the length 4294967295 in either byte order.
    hugeLength[4] = hugeLength[5] = hugeLength[6] = hugeLength[7] = 0xFF;
    // Near misses: a 00 00 01 followed by 0x99, and a 0xFD that has no 00 00 01 before it. Neither
    // may count as a frame.
    const std::vector<uint8_t> garbage = {0x12, 0x00, 0x00, 0x01, 0x99, 0x00, 0x00, 0x00, 0xFD, 0x33};
    const Case cases[] = {
        {"garbage before the first frame", join({garbage, units[0].bytes, units[1].bytes}), 2},
        {"garbage between frames", join({units[0].bytes, garbage, units[1].bytes}), 2},
        {"a video frame cut short", join({units[0].bytes, truncated, units[2].bytes, units[3].bytes}), 3},
        {"a key header of unknown version", join({badVersion, units[1].bytes}), 1},
        {"a length beyond any frame", join({hugeLength, units[2].bytes}), 1},
        {"only garbage", garbage, 0},
    };
    for (const Case& c : cases) {
        // A first piece of 5 bytes is shorter than any video header, so recovery is also tried
        // across piece borders.
        const std::vector<Cut> cuts = Parse(c.input, {5, 300});
        EXPECT_EQ(cuts.size(), c.expected) << c.what;
    }
}

TEST_F(StreamParserTest, AnnexBIsCutIntoAccessUnits) {
    const std::vector<uint8_t> input = TestStream::ToAnnexB(*frames);
    for (const auto& pieces : std::vector<std::vector<size_t>>{{input.size()}, {1}, {17, 1000}}) {
        std::vector<MediaUnit> units;
        Parse(input, pieces, true, &units);
        ASSERT_EQ(units.size(), frames->size()) << "piece " << pieces[0];
        for (size_t i = 0; i < units.size(); ++i) {
            // Raw units carry no added header, so they must equal the encoder's packets byte for
            // byte.
            EXPECT_EQ(units[i].bytes, (*frames)[i].data) << i;
            EXPECT_EQ(units[i].IsKey(), (*frames)[i].key) << i;
            EXPECT_TRUE(units[i].raw);
        }
    }
    // Without the end of input the last unit stays open: its end is not known yet.
    EXPECT_EQ(Parse(input, {input.size()}, false).size(), frames->size() - 1);
}

TEST_F(StreamParserTest, RandomBytesNeverMakeUnitsLargerThanTheInput) {
    // The fixed seed gives the same bytes on every run.
    std::mt19937 random(7);
    std::vector<uint8_t> input(200000);
    // Forcing about a quarter of the bytes to zero makes runs that resemble start codes far more
    // frequent than in even noise.
    for (auto& b : input)
        b = uint8_t(random() % 4 == 0 ? 0 : random());
    size_t total = 0;
    // Summing all units also catches bytes handed out twice, which a check of single units would
    // miss.
    for (const Cut& cut : Parse(input, {1, 999, 64}))
        total += cut.size;
    EXPECT_LE(total, input.size());
}

// A port's parser lives as long as the library: what a stream made it hold must not stay. Megabytes of frames
// leave it holding about twice what had to wait, a frame announced long (a length field flipped on the way)
// leaves nothing behind once it has gone, and a reset stream keeps nothing.
TEST_F(StreamParserTest, HoldsOnlyWhatTheWaitingInputNeeds) {
    const std::vector<uint8_t> clean = TestStream::ToPrivate(*frames, shape, 1700000000, true);
    StreamParser parser;
    MediaUnit unit;
    size_t units = 0, largest = 0;
    auto feed = [&](const std::vector<uint8_t>& input) {
        for (size_t pos = 0; pos < input.size(); pos += 4096) {
            parser.Feed(input.data() + pos, std::min<size_t>(4096, input.size() - pos));
            while (parser.Next(unit)) {
                ++units;
                largest = std::max(largest, unit.bytes.size());
            }
        }
    };
    size_t fed = 0;
    // Whole copies of the stream are fed until at least 8 MiB have gone in, so growth with the
    // amount fed would show against the 256 KiB limit below.
    while (fed < (8u << 20)) {
        feed(clean);
        fed += clean.size();
    }
    ASSERT_GT(units, 100u);
    EXPECT_LE(parser.Held(), 256u * 1024) << "frames of at most " << largest << " bytes";

    // A key frame whose header announces 3 MB, and 3 MB with no frame start in them: the parser waits for all.
    std::vector<uint8_t> longFrame(16 + (3u << 20), 0xAA);
    // The announced length leaves out the 16 header bytes: 3145728 of 3145744.
    FrameHeaderCodec::WriteKey(longFrame.data(), 320, 240, 25, FrameHeaderCodec::FromLocalTime(1700000000),
                               uint32_t(longFrame.size() - 16));
    const size_t before = units;
    feed(longFrame);
    feed(clean);
    // More than one new unit: the long frame itself and at least one from the clean stream after
    // it.
    ASSERT_GT(units, before + 1);
    EXPECT_EQ(largest, longFrame.size());
    // The limit is a third of the long frame, so the room made for it must have been given up by
    // now.
    EXPECT_LE(parser.Held(), 1024u * 1024);

    parser.Reset();
    EXPECT_EQ(parser.Held(), 0u);
}
