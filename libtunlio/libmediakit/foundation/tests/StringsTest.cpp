/*
 * Pins down the exact results of the small text and byte helpers: string editing and growth,
 * base64, hex dumps, shared string pointers and buffer ranges. Most checks compare complete
 * outputs or sizes, so a change of format or of allocation step shows up here. Edits out of range
 * are expected to print a failed check to stderr and carry on, which is why those tests capture
 * stderr around the calls and then look at both the message and the state left behind.
 */
#include "vantor/VAtomizer.h"
#include "vantor/VBuffer.h"
#include "vantor/VMessage.h"
#include "vantor/VString.h"
#include "vantor/base64.h"
#include "vantor/hexdump.h"

#include <gtest/gtest.h>

#include <string>

using namespace vantor;

TEST(VString, GrowthInStepsOf32) {
    VString s;
    EXPECT_EQ(s.allocSize(), 1u);
    s.append("abc");
    EXPECT_EQ(s.size(), 3u);
    EXPECT_EQ(s.allocSize(), 32u);
    // The size now is 3 + 30 = 33, which with the terminator needs 34 bytes; the next multiple of
    // 32 is 64.
    s.append(std::string(30, 'x').c_str());
    EXPECT_EQ(s.allocSize(), 64u);
    VString one;
    for (int i = 0; i < 40; ++i)
        one.append("z", 1);
    // Forty single appends need 41 bytes and end at the same 64, so the allocation depends on the
    // length and not on the number of appends.
    EXPECT_EQ(one.allocSize(), 64u);
    one.clear();
    EXPECT_EQ(one.allocSize(), 1u);
    EXPECT_STREQ(one.c_str(), "");
}

TEST(VString, EditingTable) {
    // The search starts at index 2, so the match at 1 is passed over and the result is still
    // counted from the start of the string.
    EXPECT_EQ(VString("abcb").find("b", 2), 3);
    EXPECT_EQ(VString("abcb").find("b", 4), -1);
    VString e("abcd");
    e.erase(1, 2);
    EXPECT_STREQ(e.c_str(), "ad");
    VString i1("ab"), i2("ab");
    // The arguments are text, its length and the position; position 0 puts it in front, and a
    // position equal to the size appends.
    i1.insert("XY", 2, 0);
    i2.insert("XY", 2, 2);
    EXPECT_STREQ(i1.c_str(), "XYab");
    EXPECT_STREQ(i2.c_str(), "abXY");
    VString t("  a b \t");
    t.trim();
    EXPECT_STREQ(t.c_str(), "a b");
    VString blank("   ");
    blank.trim();
    EXPECT_TRUE(blank.empty());
    EXPECT_TRUE(VString("hello").endsWith("lo"));
    EXPECT_FALSE(VString("lo").endsWith("hello"));
    EXPECT_TRUE(VString("HeLLo").endsWithIgnoreCase("llo"));
    EXPECT_TRUE(VString("HeLLo").startsWithIgnoreCase("he"));
    EXPECT_TRUE(VString("hello").startsWith("he"));
    EXPECT_EQ(VString().hash(), 0u);
    EXPECT_EQ(VString("a").hash(), 97u);
    // The byte is taken as -1, becomes 0xffffffff in 32 bits and is then widened without sign, so
    // a 64-bit size_t has zeros in its upper half.
    EXPECT_EQ(VString("\xff").hash(), size_t(uint32_t(-1))); // bytes count as signed
    VString low("MiXeD");
    low.tolower();
    EXPECT_STREQ(low.c_str(), "mixed");
    EXPECT_TRUE(VString("abc").equalsIgnoreCase(VString("ABC")));
    // The explicit length of 3 keeps the zero byte inside the string, and the next check shows
    // that comparison goes on past it.
    EXPECT_TRUE(VString("a\0b", 3) == VString("a\0b", 3));
    EXPECT_FALSE(VString("a\0b", 3) == VString("a\0c", 3));
    VString self("xy");
    // Source and target are the same object, so the text must survive its own growth: "xy" becomes
    // "xyxy", then a copy of that goes in after the first x, giving x + xyxy + yxy.
    self.append(self);
    self.insert(self, 1);
    EXPECT_STREQ(self.c_str(), "xxyxyyxy");
    EXPECT_STREQ(VString(VString("abcdef"), 2, 3).c_str(), "cde");
}

TEST(VString, OutOfRangeEditsAreReportedAndHarmless) {
    testing::internal::CaptureStderr();
    VString s("abc");
    // The end of the range is checked, not just its start: 2 + 5 = 7 is beyond the size of 3, so
    // nothing is erased, not even the last character.
    s.erase(2, 5);
    s.erase(7, 1);
    s.insert("zz", 2, 9);
    EXPECT_EQ(s.find("a", 9), -1);
    // Unlike the edits above, this one is reported and still carried out: one character from index
    // 1 of "abc" leaves "b".
    s.setTo(s, 1, 1);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("libmediakit/foundation/VString:"), std::string::npos) << err;
    EXPECT_NE(err.find(" CHECK_LE( start + n,mSize) failed: 7 vs. 3"), std::string::npos) << err;
    EXPECT_NE(err.find(" CHECK_LE( insertionPos,mSize) failed: 9 vs. 3"), std::string::npos) << err;
    EXPECT_NE(err.find(" CHECK(&from != this) failed."), std::string::npos) << err;
    EXPECT_STREQ(s.c_str(), "b");
}

TEST(VString, Numbers) {
    VString s;
    s.append(-7);
    s.append(" ");
    s.append(7u);
    s.append(" ");
    s.append(int64_t(-1) * 1234567890123LL);
    s.append(" ");
    s.append(1.5);
    EXPECT_STREQ(s.c_str(), "-7 7 -1234567890123 1.500000");
    testing::internal::CaptureStderr();
    VString big;
    big.append(1e12); // does not fit its 16-byte scratch: cut to 15 characters
    EXPECT_NE(testing::internal::GetCapturedStderr().find("failed."), std::string::npos);
    EXPECT_STREQ(big.c_str(), "1000000000000.0");
    EXPECT_STREQ(StringPrintf("%s-%d", "n", 5).c_str(), "n-5");
}

TEST(Base64, RoundTripsEveryLength) {
    std::string input;
    // The input gains one byte per round, so round len tests exactly len bytes and all three
    // remainders of a division by 3 come up.
    for (int len = 0; len < 70; ++len) {
        VString encoded;
        encodeBase64(input.data(), input.size(), &encoded);
        // Each started group of 3 bytes takes 4 characters: 4 bytes give (4 + 2) / 3 = 2 groups,
        // so 8 characters.
        EXPECT_EQ(encoded.size(), (input.size() + 2) / 3 * 4);
        sp<VBuffer> decoded = decodeBase64(encoded);
        // Null stands for malformed text, so the empty text of the first round must still give a
        // buffer.
        ASSERT_TRUE(decoded != nullptr) << len;
        EXPECT_EQ(std::string(reinterpret_cast<char*>(decoded->data()), decoded->size()), input);
        input.push_back(char(len * 37 + 11));
    }
}

TEST(Base64, DecodingTable) {
    // The bytes field counts only for valid texts. The refused ones have a length that is not a
    // multiple of 4, a character outside the alphabet, data after padding, or more than two
    // padding signs.
    struct Case {
        const char* text;
        bool valid;
        std::string bytes;
    } cases[] = {
        {"", true, ""},       {"TWFu", true, "Man"},
        {"TWE=", true, "Ma"}, {"TQ==", true, "M"},
        {"TWF", false, ""},   {"TW=u", false, ""},
        {"T!==", false, ""},  {"====", false, ""},
        {"A===", false, ""},  {"+/+/", true, "\xfb\xff\xbf"},
        {"TQ=A", false, ""},  {"TWFu====", false, ""},
    };
    for (const Case& c : cases) {
        sp<VBuffer> b = decodeBase64(VString(c.text));
        EXPECT_EQ(b != nullptr, c.valid) << c.text;
        if (b != nullptr) {
            EXPECT_EQ(std::string(reinterpret_cast<char*>(b->data()), b->size()), c.bytes) << c.text;
        }
    }
    VString out;
    encodeBase64("Ma", 2, &out);
    EXPECT_STREQ(out.c_str(), "TWE=");
}

TEST(Hexdump, RowsAndColumns) {
    VString out;
    hexdump("ABCDEFGHIJKLMNOPQ", 17, 0, &out);
    // The second row holds one byte. The 15 absent ones are filled with 3 blanks each, plus 1 for
    // the gap in the middle of the row, so that the text column stays aligned.
    const std::string expected = "00000000:  41 42 43 44 45 46 47 48  49 4a 4b 4c 4d 4e 4f 50  ABCDEFGHIJKLMNOP\n"
                                 "00000010:  51 " +
                                 std::string(15 * 3 + 1, ' ') + " Q\n";
    EXPECT_EQ(std::string(out.c_str()), expected);

    VString indented;
    const uint8_t bytes[] = {0x00, 0x7f, 0x20};
    hexdump(bytes, 3, 2, &indented);
    // The 20 characters are 2 of indent, 8 of offset, a colon, 2 blanks and 7 of hex, which cuts
    // the third byte in half.
    EXPECT_EQ(std::string(indented.c_str()).substr(0, 20), "  00000000:  00 7f 2");
    // 0x00 and 0x7f appear as dots in the text column, while the blank 0x20 appears as itself.
    EXPECT_EQ(std::string(indented.c_str()).substr(indented.size() - 5), " .. \n");

    VString none;
    hexdump(bytes, 0, 0, &none);
    EXPECT_TRUE(none.empty());
    testing::internal::CaptureStdout();
    // Without a target string the dump goes to stdout, with a tag in front.
    hexdump("x", 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout().substr(0, 21), "[hexdump] 00000000:  ");
}

TEST(VAtomizer, EqualTextsShareOnePointer) {
    std::string a = "atom-text", b = "atom-text";
    // The two strings hold equal text at different addresses, so equal results prove that the text
    // is compared and not the pointer.
    const char* pa = VAtomizer::Atomize(a.c_str());
    const char* pb = VAtomizer::Atomize(b.c_str());
    EXPECT_EQ(pa, pb);
    EXPECT_NE(pa, a.c_str());
    EXPECT_NE(VAtomizer::Atomize("other"), pa);
    EXPECT_EQ(VAtomizer::Hash("a"), 97u);
}

namespace {
// Counts references without ever deleting itself, so the test can keep it on the stack and read
// the count afterwards.
struct CountingBase : public MediaBufferBase {
    int refs = 1;
    void release() override { --refs; }
    void add_ref() override { ++refs; }
};
} // namespace

TEST(VBuffer, RangeMetaAndUserObject) {
    sp<VBuffer> b = new VBuffer(16);
    EXPECT_EQ(b->size(), 16u);
    b->setRange(4, 8);
    EXPECT_EQ(b->data(), b->base() + 4);
    testing::internal::CaptureStderr();
    b->setRange(10, 7); // past the capacity: reported, unchanged
    // An empty range is refused as well when its offset lies past the capacity of 16.
    b->setRange(17, 0);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find(" CHECK_LE( offset + size,mCapacity) failed: 17 vs. 16"), std::string::npos) << err;
    EXPECT_EQ(b->offset(), 4u);
    EXPECT_EQ(b->size(), 8u);

    sp<VMessage> meta = b->meta();
    EXPECT_EQ(meta.get(), b->meta().get());

    EXPECT_EQ(b->getMediaBufferBase(), nullptr);
    CountingBase user;
    b->setMediaBufferBase(&user);
    EXPECT_EQ(b->getMediaBufferBase(), &user);
    EXPECT_EQ(b->getMediaBufferBase(), &user);
    // The count starts at 1, setting the object adds nothing, and each of the two gets adds one
    // for its caller.
    EXPECT_EQ(user.refs, 3);
    // This must happen while user exists: user is declared after b, so at the end of the scope it
    // would be destroyed first.
    b.clear(); // releases the held object once
    EXPECT_EQ(user.refs, 2);

    char outside[4] = {'a', 'b', 'c', 'd'};
    // Wraps the array instead of copying it, so a write through the buffer changes outside, which
    // has to outlive the wrapper.
    sp<VBuffer> wrap = new VBuffer(outside, 4);
    wrap->data()[0] = 'z';
    EXPECT_EQ(outside[0], 'z');
}
