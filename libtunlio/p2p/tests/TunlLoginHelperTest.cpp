/*
 * Plays scripted reply bytes to the login helper and checks both directions of the exchange.
 * requestLogin writes one 88-byte frame and ties the helper to the connection; later haveResponse
 * calls read the queued chunks and give -1 for failure, 0 while there is no usable answer, and
 * otherwise the positive result. The stream format is available only after such a result, so the
 * tests ask for it before and after.
 */
#include "vantor/TunlLoginHelper.h"

#include "ScriptedConnection.h"

#include <gtest/gtest.h>
#include <string.h>

#include <deque>
#include <string>
#include <vector>

using namespace vantor;

namespace {

using vantor_test::Bytes;
using vantor_test::frame;
using vantor_test::ScriptedConnection;
using vantor_test::tlv;

struct LoginTest : ::testing::Test {
    sp<ScriptedConnection> conn = new ScriptedConnection;
    sp<TunlLoginHelper> helper = new TunlLoginHelper(7);

    void login() { ASSERT_TRUE(helper->requestLogin(conn, "admin", "pw", 0, 0, 0)); }
};

TEST_F(LoginTest, RequestFrameIsTheGoldenLayout) {
    ASSERT_TRUE(helper->requestLogin(conn, "operator", "s3cret", 33, 0xA1, 0xB2));
    // The 88 bytes are a 4-byte length word, a 4-byte zero word, an 8-byte TLV and a 72-byte TLV.
    // The big-endian length 84 leaves out its own 4 bytes, while tags and TLV lengths are
    // little-endian.
    Bytes expected(88, 0);
    const uint8_t head[] = {0, 0, 0, 84, 0, 0, 0, 0, 0x28, 0, 4, 0, 5, 0, 0, 0, 0x29, 0, 68, 0};
    memcpy(expected.data(), head, sizeof(head));
    memcpy(expected.data() + 21, "operator", 8);
    memcpy(expected.data() + 53, "s3cret", 6);
    expected[80] = 2; // channel 33 wraps to bit 1
    expected[84] = 0xA1;
    expected[85] = 0xB2;
    EXPECT_EQ(conn->written(), expected);
}

TEST_F(LoginTest, OverlongNamesAreCutToTheirFields) {
    const std::string user(40, 'u');
    const std::string password(20, 'p');
    ASSERT_TRUE(helper->requestLogin(conn, user.c_str(), password.c_str(), 31, 0, 0));
    ASSERT_EQ(conn->written().size(), 88u);
    const Bytes w = conn->written();
    EXPECT_EQ(std::string(w.begin() + 21, w.begin() + 53), std::string(32, 'u'));
    EXPECT_EQ(std::string(w.begin() + 53, w.begin() + 69), std::string(16, 'p'));
    EXPECT_EQ(w[69], 0);
    // Channel 31 sets the top bit of a little-endian 32-bit mask, so it lands in the last of the
    // four bytes.
    const Bytes mask(w.begin() + 80, w.begin() + 84);
    EXPECT_EQ(mask, (Bytes{0, 0, 0, 0x80}));
}

TEST_F(LoginTest, BodyInTwoReadsGivesZeroThenTheResult) {
    login();
    Bytes version(80, 0x11);
    Bytes format(40);
    for (size_t i = 0; i < format.size(); ++i)
        format[i] = uint8_t(i);
    Bytes tlvs;
    tlv(tlvs, 0x0046, version);
    // The walk has to step over this TLV by its length to reach the stream format behind it.
    tlv(tlvs, 0x0099, {1, 2, 3});
    tlv(tlvs, 0x00CB, format);
    tlv(tlvs, 0x002A, {3, 0});
    const Bytes whole = frame(tlvs);
    // The cut comes before the 80-byte version value can be complete, so the helper must keep the
    // partial body between calls.
    conn->chunks.push_back(Bytes(whole.begin(), whole.begin() + 30));
    conn->chunks.push_back(Bytes(whole.begin() + 30, whole.end()));

    _TLV_V_StreamDataFormat got{};
    EXPECT_FALSE(helper->haveStreamFormat(got));
    EXPECT_EQ(helper->haveResponse(), 0);
    EXPECT_EQ(helper->haveResponse(), 3);
    ASSERT_TRUE(helper->haveStreamFormat(got));
    EXPECT_EQ(Bytes(got.bytes, got.bytes + 40), format);
    EXPECT_EQ(Bytes(helper->versionRecord(), helper->versionRecord() + 72), Bytes(72, 0x11));
    EXPECT_EQ(helper->haveResponse(), -1) << "a parsed answer is not read again";
}

TEST_F(LoginTest, ZeroResultOrBrokenTlvsWaitForAnotherResponse) {
    login();
    Bytes refused;
    tlv(refused, 0x002A, {0, 0});
    // The complete result TLV in front, with value 1, does not count: the whole body is dropped
    // and haveResponse gives 0.
    Bytes broken = {0x2A, 0, 2, 0, 1, 0, 0x46, 0, 50, 0}; // the second TLV runs past the end
    Bytes accepted;
    tlv(accepted, 0x002A, {1, 0});
    for (const Bytes* tlvs : {&refused, &broken})
        conn->chunks.push_back(frame(*tlvs));
    conn->chunks.push_back(frame(accepted));
    EXPECT_EQ(helper->haveResponse(), 0);
    EXPECT_EQ(helper->haveResponse(), 0);
    EXPECT_EQ(helper->haveResponse(), 1);
}

TEST_F(LoginTest, Failures) {
    EXPECT_EQ(helper->haveResponse(), -1) << "no connection yet";
    login();
    EXPECT_EQ(helper->haveResponse(), 0) << "nothing waiting";

    conn->chunks.push_back({0, 0, 1, 1}); // 257
    EXPECT_EQ(helper->haveResponse(), -1);

    // A new request after each failure gives the next case a fresh start.
    login();
    conn->chunks.push_back({0, 0});
    EXPECT_EQ(helper->haveResponse(), -1) << "a cut length field";

    login();
    conn->chunks.push_back({0, 0, 0, 0});
    EXPECT_EQ(helper->haveResponse(), -1) << "an empty body";

    login();
    // Ten body bytes are promised and two arrive, so the helper is still waiting when the
    // connection breaks.
    conn->chunks.push_back({0, 0, 0, 10, 0, 0});
    EXPECT_EQ(helper->haveResponse(), 0);
    conn->broken = true;
    EXPECT_EQ(helper->haveResponse(), -1) << "the connection fails mid-body";
}

TEST(LoginVersionInfo, FormatsHexAndDate) {
    char out[64];
    const char bytes[] = {1, 2, 3, 4};
    ASSERT_EQ(TunlLoginHelper::getVersionInfo(bytes, 4, out, sizeof(out)), 0);
    EXPECT_STREQ(out, "04030201, Date:2015. 5. 1");
    // Room for eight hex digits and the terminator: the date is cut off, yet the call still
    // succeeds.
    char small[9];
    ASSERT_EQ(TunlLoginHelper::getVersionInfo(bytes, 4, small, sizeof(small)), 0);
    EXPECT_STREQ(small, "04030201");
    EXPECT_EQ(TunlLoginHelper::getVersionInfo(bytes, 3, out, sizeof(out)), -1);
    EXPECT_EQ(TunlLoginHelper::getVersionInfo(nullptr, 4, out, sizeof(out)), -1);
}

} // namespace
