/*
 * Exercises a typed key-value store: overwriting, lookups by the wrong type, strings, removal,
 * copying, values of an unexpected size and the dump text. Every test builds its own MetaData, so
 * nothing carries over between them. Within the first test the steps build on each other: the
 * title stored early is what the copy is compared with at the end.
 */
#include "vantor/MetaData.h"
#include "vantor/MediaDefs.h"

#include <gtest/gtest.h>

#include <string>

using namespace vantor;

TEST(MetaData, TypedValues) {
    sp<MetaData> m = new MetaData;
    // The setters tell whether the key already held a value, so the first store gives false and
    // the overwrite true.
    EXPECT_FALSE(m->setInt32(kKeyWidth, 1));
    EXPECT_TRUE(m->setInt32(kKeyWidth, 2));
    int32_t i32 = 0;
    EXPECT_TRUE(m->findInt32(kKeyWidth, &i32));
    EXPECT_EQ(i32, 2);
    // 77 is a marker: a lookup with the wrong type must fail and leave the output as it was.
    int64_t i64 = 77;
    EXPECT_FALSE(m->findInt64(kKeyWidth, &i64));
    EXPECT_EQ(i64, 77);

    m->setCString(kKeyMIMEType, "ab");
    const std::string longText(300, 'x');
    m->setCString(kKeyTitle, longText.c_str());
    const char* s;
    EXPECT_TRUE(m->findCString(kKeyMIMEType, &s));
    EXPECT_STREQ(s, "ab");
    EXPECT_TRUE(m->findCString(kKeyTitle, &s));
    EXPECT_EQ(std::string(s), longText);

    m->setInt64(kKeyDuration, -5);
    m->setFloat(kKeyFrameRate, 2.5f);
    m->setPointer(kKeyPlatformPrivate, m.get());
    m->setRect(kKeyCropRect, 1, 2, 3, 4);
    float f;
    void* p;
    int32_t l, t, r, b;
    EXPECT_TRUE(m->findInt64(kKeyDuration, &i64) && i64 == -5);
    EXPECT_TRUE(m->findFloat(kKeyFrameRate, &f) && f == 2.5f);
    EXPECT_TRUE(m->findPointer(kKeyPlatformPrivate, &p) && p == m.get());
    EXPECT_TRUE(m->findRect(kKeyCropRect, &l, &t, &r, &b) && l == 1 && b == 4);

    EXPECT_TRUE(m->remove(kKeyDuration));
    EXPECT_FALSE(m->remove(kKeyDuration));
    EXPECT_FALSE(m->hasData(kKeyDuration));

    // The source is cleared before the copy is read, so a copy that merely pointed at the source's
    // storage would fail here.
    sp<MetaData> copy = new MetaData(*m);
    m->clear();
    EXPECT_TRUE(copy->findCString(kKeyTitle, &s));
    EXPECT_EQ(std::string(s), longText);
    EXPECT_FALSE(m->hasData(kKeyTitle));
}

TEST(MetaData, ShortValuesOfAnotherSizeReadNoFurther) {
    sp<MetaData> m = new MetaData;
    const uint8_t one = 0x2A;
    // One byte is stored under an eight-byte type. The lookup still succeeds but reports the size
    // on stderr. Since v starts as -1, a result of exactly 0x2A shows that the seven absent bytes
    // come out as zero and not as leftovers of v.
    m->setData(kKeyWidth, MetaData::TYPE_INT64, &one, 1);
    int64_t v = -1;
    testing::internal::CaptureStderr();
    EXPECT_TRUE(m->findInt64(kKeyWidth, &v));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("[MetaData] libmediakit/MetaData:"), std::string::npos);
    EXPECT_EQ(v, 0x2A);
}

TEST(MetaData, FourCharacterCodesAndDump) {
    // The first character lands in the highest byte: 'm', 'i', 'm', 'e' are 0x6D, 0x69, 0x6D,
    // 0x65.
    EXPECT_EQ(uint32_t(kKeyMIMEType), 0x6D696D65u);
    EXPECT_EQ(uint32_t(kKeyLocation), FOURCC('l', 'o', 'c', ' '));
    EXPECT_EQ(uint32_t(MetaData::TYPE_POINTER), FOURCC('p', 't', 'r', ' '));
    EXPECT_STREQ(MEDIA_MIMETYPE_AUDIO_AAC, "audio/mp4a-latm");
    EXPECT_STREQ(MEDIA_MIMETYPE_CONTAINER_MPEG2TS, "video/mp2ts");

    sp<MetaData> m = new MetaData;
    // Keys go in as a, z, m, r but are dumped as z, r, m, a: descending by key, whatever the order
    // of insertion.
    m->setInt32(FOURCC('a', 'a', 'a', 'a'), 1);
    m->setCString(FOURCC('z', 'z', 'z', 'z'), "zed");
    m->setInt64(FOURCC('m', 'm', 'm', 'm'), 1234567890123LL);
    const uint8_t raw[] = {1, 2};
    m->setData(FOURCC('r', 'r', 'r', 'r'), 77, raw, 2);
    testing::internal::CaptureStdout();
    m->dumpToLog();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "[MetaData] zzzz: (char*) zed\n"
                                                      "[MetaData] rrrr: (unknown type 77, size 2)\n"
                                                      "00000000:  01 02 " +
                                                          std::string(44, ' ') +
                                                          "..\n\n"
                                                          "[MetaData] mmmm: (int64_t) 1234567890123\n"
                                                          "[MetaData] aaaa: (int32_t) 1\n");
}
