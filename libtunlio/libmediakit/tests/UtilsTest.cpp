/*
 * Checks the conversion between MetaData and VMessage in both directions, mainly how codec setup
 * data changes its form. AVC records are split into start-code buffers and rebuilt from them, AAC
 * setup data is wrapped in a descriptor, and Vorbis needs two separate blocks. Expected results
 * are written out byte by byte, so a change in layout shows up as a failed comparison. Captured
 * output is either searched for a report or dropped to keep the test log short.
 */
#include "vantor/Utils.h"
#include "vantor/MediaDefs.h"
#include "vantor/MetaData.h"
#include "vantor/VBuffer.h"
#include "vantor/VMessage.h"
#include "vantor/avc_parse.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace vantor;

typedef std::vector<uint8_t> Bytes;

namespace {
Bytes bytesOf(const sp<VBuffer>& b) {
    return Bytes(b->data(), b->data() + b->size());
}
sp<VBuffer> bufferOf(const Bytes& b) {
    return VBuffer::CreateAsCopy(b.data(), b.size());
}
} // namespace

TEST(Utils, AvcRecordToCodecData) {
    const Bytes sps = {0x67, 0x42, 0, 0x1e, 1, 2, 3, 4, 5, 6};
    const Bytes pps = {0x68, 0xce, 0x3c, 0x80};
    // AVC record header: version 1, then profile, compatibility and level repeated from SPS bytes
    // 1 to 3. The low two bits of 0xff give NAL length fields of 3 + 1 = 4 bytes, the low five
    // bits of 0xe1 give one SPS, and 0, 10 is its 16-bit length.
    Bytes avcc = {1, 0x42, 0, 0x1e, 0xff, 0xe1, 0, 10};
    avcc.insert(avcc.end(), sps.begin(), sps.end());
    // One PPS follows, with the 16-bit length 4.
    avcc.insert(avcc.end(), {1, 0, 4});
    avcc.insert(avcc.end(), pps.begin(), pps.end());

    sp<MetaData> meta = new MetaData;
    meta->setCString(kKeyMIMEType, "Video/AVC");
    meta->setInt32(kKeyWidth, 640);
    meta->setInt32(kKeyHeight, 480);
    meta->setInt32(kKeySARWidth, 4);
    meta->setInt32(kKeySARHeight, 3);
    meta->setInt64(kKeyDuration, 5000);
    meta->setInt32(kKeyRotation, 90);
    meta->setData(kKeyAVCC, kTypeAVCC, avcc.data(), avcc.size());

    sp<VMessage> msg;
    ASSERT_EQ(convertMetaDataToMessage(meta, &msg), OK);
    int32_t v;
    EXPECT_TRUE(msg->findInt32("width", &v) && v == 640); // capitals still count as video here
    EXPECT_TRUE(msg->findInt32("sar-height", &v) && v == 3);
    EXPECT_TRUE(msg->findInt32("rotation-degrees", &v) && v == 90);
    int64_t d;
    EXPECT_TRUE(msg->findInt64("durationUs", &d) && d == 5000);
    sp<VBuffer> csd0, csd1;
    ASSERT_TRUE(msg->findBuffer("csd-0", &csd0));
    ASSERT_TRUE(msg->findBuffer("csd-1", &csd1));
    // Each parameter set loses its two-byte length and gains a four-byte start code, so csd-0 has
    // 4 + 10 = 14 bytes and csd-1 has 4 + 4 = 8.
    Bytes want0 = {0, 0, 0, 1};
    want0.insert(want0.end(), sps.begin(), sps.end());
    Bytes want1 = {0, 0, 0, 1};
    want1.insert(want1.end(), pps.begin(), pps.end());
    EXPECT_EQ(bytesOf(csd0), want0);
    EXPECT_EQ(bytesOf(csd1), want1);
    int32_t csdFlag;
    EXPECT_TRUE(csd0->meta()->findInt32("csd", &csdFlag) && csdFlag == 1);

    // Back: the same mime text is not video there (case-sensitive), so no picture size.
    sp<MetaData> back = new MetaData;
    testing::internal::CaptureStdout();
    convertMessageToMetaData(msg, back);
    testing::internal::GetCapturedStdout();
    EXPECT_FALSE(back->hasData(kKeyWidth));
    EXPECT_FALSE(back->hasData(kKeyAVCC));
}

TEST(Utils, CodecDataToAvcRecord) {
    sp<VMessage> msg = new VMessage;
    msg->setString("mime", MEDIA_MIMETYPE_VIDEO_AVC);
    msg->setInt32("width", 320);
    msg->setInt32("height", 240);
    // Two SPS units share one buffer and are told apart by their start codes: 0x67 1 2 with length
    // 3 and 0x67 3 with length 2.
    msg->setBuffer("csd-0", bufferOf({0, 0, 0, 1, 0x67, 1, 2, 0, 0, 0, 1, 0x67, 3}));
    msg->setBuffer("csd-1", bufferOf({0, 0, 0, 1, 0x68, 9, 9}));
    msg->setInt32("time-scale", 90000);
    sp<MetaData> meta = new MetaData;
    convertMessageToMetaData(msg, meta);
    uint32_t type;
    const void* data;
    size_t size;
    ASSERT_TRUE(meta->findData(kKeyAVCC, &type, &data, &size));
    EXPECT_EQ(type, uint32_t(kTypeAVCC));
    const uint8_t* r = static_cast<const uint8_t*>(data);
    // The SPS has 1 and 2 where the profile bytes would be, so 0x64, 0, 0x0D are supplied by the
    // converter and not read from the SPS. 0xE2 carries the count of two SPS in its low five bits;
    // each set then follows its 16-bit length, giving 21 bytes in all.
    const Bytes want = {1, 0x64, 0, 0x0D, 0xFF, 0xE2, 0, 3, 0x67, 1, 2, 0, 2, 0x67, 3, 1, 0, 3, 0x68, 9, 9};
    EXPECT_EQ(Bytes(r, r + size), want);
    int32_t v;
    EXPECT_TRUE(meta->findInt32(kKeyWidth, &v) && v == 320);
    EXPECT_TRUE(meta->findInt32(kKeyTimeScale, &v) && v == 90000);

    // Parameter sets beyond the 1024-byte record are refused, not written past it.
    Bytes huge = {0, 0, 0, 1};
    // Four start-code bytes plus 2996 bytes of payload, well beyond what the record can hold;
    // csd-1 stays in the message from before.
    huge.resize(3000, 0x55);
    msg->setBuffer("csd-0", bufferOf(huge));
    sp<MetaData> none = new MetaData;
    testing::internal::CaptureStdout();
    convertMessageToMetaData(msg, none);
    testing::internal::GetCapturedStdout();
    EXPECT_FALSE(none->hasData(kKeyAVCC));
}

TEST(Utils, AacRoundTripThroughTheDescriptor) {
    sp<MetaData> aac = MakeAACCodecSpecificData(1, 4, 2);
    sp<VMessage> msg;
    ASSERT_EQ(convertMetaDataToMessage(aac, &msg), OK);
    int32_t v;
    EXPECT_TRUE(msg->findInt32("sample-rate", &v) && v == 44100);
    EXPECT_TRUE(msg->findInt32("channel-count", &v) && v == 2);
    sp<VBuffer> csd0;
    ASSERT_TRUE(msg->findBuffer("csd-0", &csd0));
    // In bits 00010 0100 0010 000: object type 2, which is the profile argument 1 plus one, then
    // frequency index 4 for 44100 Hz, then two channels.
    EXPECT_EQ(bytesOf(csd0), (Bytes{0x12, 0x10}));

    sp<MetaData> back = new MetaData;
    convertMessageToMetaData(msg, back);
    uint32_t type;
    const void* data;
    size_t size;
    ASSERT_TRUE(back->findData(kKeyESDS, &type, &data, &size));
    // The two setup bytes gain 31 bytes of descriptor. Working inwards, 20 = 13 fixed bytes + 5
    // for the inner tag and length + 2 of payload, and 28 = 3 + 5 + 20. The outer tag and its four
    // length bytes make 5 + 28 = 33.
    ASSERT_EQ(size, 2u + 31u);
    const uint8_t* e = static_cast<const uint8_t*>(data);
    const Bytes want = {0x03, 0x80, 0x80, 0x80, 28, 0, 0, 0,    0x04, 0x80, 0x80, 0x80, 20,   0x40, 0x15, 0x00, 0x18,
                        0x00, 0,    0,    0xfa, 0,  0, 0, 0xfa, 0,    0x05, 0x80, 0x80, 0x80, 2,    0x12, 0x10};
    EXPECT_EQ(Bytes(e, e + size), want);
}

TEST(Utils, VorbisNeedsItsBooks) {
    sp<MetaData> meta = new MetaData;
    meta->setCString(kKeyMIMEType, MEDIA_MIMETYPE_AUDIO_VORBIS);
    meta->setInt32(kKeyChannelCount, 2);
    meta->setInt32(kKeySampleRate, 48000);
    const uint8_t info[] = {1, 2, 3};
    meta->setData(kKeyVorbisInfo, 0, info, 3);
    // Starts out non-null so that the check below can show a failed conversion resetting the
    // caller's pointer.
    sp<VMessage> msg = new VMessage;
    EXPECT_EQ(convertMetaDataToMessage(meta, &msg), BAD_VALUE);
    EXPECT_TRUE(msg == nullptr);
    // Two bytes against the three of the info block, so the size of csd-1 tells which of them it
    // holds.
    meta->setData(kKeyVorbisBooks, 0, info, 2);
    ASSERT_EQ(convertMetaDataToMessage(meta, &msg), OK);
    sp<VBuffer> csd1;
    ASSERT_TRUE(msg->findBuffer("csd-1", &csd1));
    EXPECT_EQ(csd1->size(), 2u);
}

TEST(Utils, MissingRequiredKeysAreReported) {
    sp<MetaData> meta = new MetaData;
    meta->setCString(kKeyMIMEType, MEDIA_MIMETYPE_VIDEO_AVC);
    // The record ends right after the length field, so zero bytes remain where 9 are announced.
    const uint8_t bad[] = {2, 0, 0, 0, 0, 0xE1, 0, 9}; // wrong version, SPS longer than the record
    meta->setData(kKeyAVCC, kTypeAVCC, bad, sizeof bad);
    sp<VMessage> msg;
    testing::internal::CaptureStderr();
    // Both messages are expected from this one call, so a failed check reports and lets the
    // conversion go on.
    convertMetaDataToMessage(meta, &msg);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("[Utils] libmediakit/Utils:"), std::string::npos) << err;
    EXPECT_NE(err.find("CHECK(hasWidth) failed."), std::string::npos) << err;
    EXPECT_NE(err.find("CHECK(size >= length) failed."), std::string::npos) << err;
}
