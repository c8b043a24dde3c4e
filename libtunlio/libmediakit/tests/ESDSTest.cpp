/*
 * Feeds elementary stream descriptors to the ESDS parser, first one built by
 * MakeAACCodecSpecificData and then a table of handmade ones. Parsing takes place in the
 * constructor, and the status it leaves is what InitCheck and both getters return. Malformed input
 * must therefore be refused by each of them.
 */
#include "vantor/ESDS.h"
#include "vantor/MediaErrors.h"
#include "vantor/MetaData.h"
#include "vantor/avc_parse.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace vantor;

typedef std::vector<uint8_t> Bytes;

TEST(ESDS, ParsesTheAacDescriptor) {
    sp<MetaData> meta = MakeAACCodecSpecificData(1, 4, 2);
    uint32_t type;
    const void* data;
    size_t size;
    ASSERT_TRUE(meta->findData(kKeyESDS, &type, &data, &size));
    ESDS esds(data, size);
    ASSERT_EQ(esds.InitCheck(), OK);
    uint8_t objectType = 0;
    EXPECT_EQ(esds.getObjectTypeIndication(&objectType), OK);
    EXPECT_EQ(objectType, 0x40);
    const void* csd;
    size_t csdSize;
    EXPECT_EQ(esds.getCodecSpecificInfo(&csd, &csdSize), OK);
    EXPECT_EQ(csdSize, 2u);
    EXPECT_EQ(static_cast<const uint8_t*>(csd)[0], 0x12);
    EXPECT_EQ(static_cast<const uint8_t*>(csd)[1], 0x10);
}

TEST(ESDS, StructureTable) {
    // Tag 4, length 13 and exactly the fixed fields, with no codec specific descriptor behind
    // them; the parser must accept this and report 0 bytes of it.
    const Bytes dcd13 = {0x04, 13, 0x6B, 0x15, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    // An ES_Descriptor: ES_ID 1, the flags, the optional fields and what follows them.
    auto es = [](uint8_t flags, const Bytes& middle, const Bytes& tail) {
        Bytes d;
        d.push_back(0x03);
        // The 3 counts the two id bytes and the flags. The length is a single byte, so the
        // contents must stay below 128: without optional fields it is 3 + 15 = 18.
        d.push_back(uint8_t(3 + middle.size() + tail.size()));
        d.push_back(0x00);
        d.push_back(0x01);
        d.push_back(flags);
        for (uint8_t b : middle)
            d.push_back(b);
        for (uint8_t b : tail)
            d.push_back(b);
        return d;
    };
    // Flag 0x80 announces a two-byte id, 0x40 a URL with a length byte in front and 0x20 another
    // two-byte id. The malformed rows break tags, lengths or required sizes, such as a length of
    // 20 with three bytes left.
    struct Case {
        const char* name;
        Bytes data;
        status_t result;
        size_t csdSize;
    } cases[] = {
        {"13-byte decoder config", es(0, {}, dcd13), OK, 0},
        {"dependsOn id", es(0x80, {0, 7}, dcd13), OK, 0},
        {"url", es(0x40, {3, 'a', 'b', 'c'}, dcd13), OK, 0},
        {"ocr id", es(0x20, {0, 9}, dcd13), OK, 0},
        {"ocr id missing", es(0x20, {}, dcd13), OK, 0},
        {"outer tag not 3", {0x05, 0x00}, ERROR_MALFORMED, 0},
        {"length byte 0x80 at the end", {0x03, 0x80}, ERROR_MALFORMED, 0},
        {"length beyond data", {0x03, 20, 0, 0, 0}, ERROR_MALFORMED, 0},
        {"too many length bytes", {0x03, 0x80, 0x80, 0x80, 0x80, 0x01, 0}, ERROR_MALFORMED, 0},
        {"url past the end", es(0x40, {200}, {}), ERROR_MALFORMED, 0},
        {"short es payload", {0x03, 2, 0, 0}, ERROR_MALFORMED, 0},
        {"inner tag not 4", es(0, {}, {0x05, 0}), ERROR_MALFORMED, 0},
        {"short decoder config", es(0, {}, {0x04, 2, 0x40, 0}), ERROR_MALFORMED, 0},
        {"empty", {}, ERROR_MALFORMED, 0},
    };
    for (const Case& c : cases) {
        testing::internal::CaptureStdout();
        ESDS esds(c.data.data(), c.data.size());
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(esds.InitCheck(), c.result) << c.name;
        const void* csd = nullptr;
        // Not a size any row expects, so it reveals whether a failed call wrote to its output.
        size_t csdSize = 99;
        uint8_t objectType = 0;
        EXPECT_EQ(esds.getCodecSpecificInfo(&csd, &csdSize), c.result) << c.name;
        EXPECT_EQ(esds.getObjectTypeIndication(&objectType), c.result) << c.name;
        if (c.result == OK) {
            EXPECT_EQ(csdSize, c.csdSize) << c.name;
            EXPECT_EQ(objectType, 0x6B) << c.name;
        } else {
            EXPECT_EQ(csdSize, 99u) << c.name;
        }
        // Here flag 0x20 is set but the decoder descriptor follows at once. The parser accepts
        // that, and the message proves it took this path.
        if (std::string(c.name) == "ocr id missing") {
            EXPECT_NE(out.find("[ESDS] Found malformed 'esds' atom, ignoring missing OCR_ES_Id."), std::string::npos);
        }
    }
}
