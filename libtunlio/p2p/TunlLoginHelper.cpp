// Logs in over an existing connection by sending one fixed-size frame and then collecting the
// reply in short polls. requestLogin packs two TLVs behind an 8-byte gap, fills that gap last and
// resets the reading state. The caller then repeats haveResponse, which reads a 4-byte length,
// gathers that many body bytes over as many calls as they take, and has parse walk the TLVs
// inside. A poll gives a negative number on failure, 0 while there is no answer yet, and the
// positive result code once one arrives. Version and stream format found on the way are kept in
// members.
#define LOG_TAG "TunlLoginHelper"
#include "vantor/TunlLoginHelper.h"

#include "vantor/ByteUtils.h"
#include "vantor/VizoFrame.h"
#include "vantor/log.h"

#include <stdio.h>
#include <string.h>

namespace vantor {

namespace {

constexpr uint16_t kTlvLoginVersion = 0x0028;
constexpr uint16_t kTlvLogin = 0x0029;
constexpr uint16_t kTlvLoginResult = 0x002A;
constexpr uint16_t kTlvVersion = 0x0046;
constexpr uint16_t kTlvStreamFormat = 0x00CB;
// Bytes 1 to 32 hold the user, 33 to 48 the password, 60 to 63 the channel mask, 64 and 65 the
// flags; the rest stay zero.
constexpr uint32_t kLoginValueSize = 68;
// Bounds the buffer that readLength allocates from a length sent by the peer.
constexpr uint32_t kMaxResponse = 256;
constexpr int kWaitMs = 100;

// Text that fills the field gets no terminator, and shorter text relies on the caller having
// zeroed the field. A null text leaves it untouched.
void copyField(uint8_t* field, size_t size, const char* text) {
    if (text != nullptr)
        memcpy(field, text, strnlen(text, size));
}

} // namespace

int packLoginPacket(uint8_t* buffer, uint32_t bufferSize, const char* user, const char* password, uint32_t channelMask,
                    uint8_t flag1, uint8_t flag2) {
    uint8_t value[kLoginValueSize] = {};
    copyField(value + 1, 32, user);
    copyField(value + 33, 16, password);
    // Written byte by byte, lowest first, so the layout doesn't depend on the host: mask 0x100
    // puts 1 into value[61].
    value[60] = uint8_t(channelMask);
    value[61] = uint8_t(channelMask >> 8);
    value[62] = uint8_t(channelMask >> 16);
    value[63] = uint8_t(channelMask >> 24);
    value[64] = flag1;
    value[65] = flag2;
    const int n = packetTLV(buffer, bufferSize, kTlvLogin, value, sizeof(value));
    memset(value, 0, sizeof(value));
    return n;
}

TunlLoginHelper::TunlLoginHelper(uint32_t id) : mId(id) {}

bool TunlLoginHelper::requestLogin(const sp<Connection>& connection, const char* user, const char* password,
                                   int channel, int flag1, int flag2) {
    uint8_t frame[kRequestSize] = {};
    const uint8_t versionValue[4] = {5, 0, 0, 0};
    const int first = packetTLV(frame + 8, sizeof(frame) - 8, kTlvLoginVersion, versionValue, sizeof(versionValue));
    // Masking keeps the shift below 32, where it would be undefined: channel 33 selects bit 1, the
    // same as channel 1.
    const uint32_t mask = 1u << (uint32_t(channel) & 31u);
    const int second = packLoginPacket(frame + 8 + first, sizeof(frame) - 8 - first, user, password, mask,
                                       uint8_t(flag1), uint8_t(flag2));
    // Comes last because it needs the combined size of both TLVs.
    vizo_head(frame, sizeof(frame), 0, nullptr, uint32_t(first + second));

    mConnection = connection;
    // Drops a half-read reply of an earlier attempt, so that polling starts again at the length
    // field.
    mBody.clear();
    mHaveFormat = false;
    mState = kWaitLength;
    const int written = connection != nullptr ? connection->writeData(frame, sizeof(frame), 0) : -1;
    memset(frame, 0, sizeof(frame)); // the password is not left on the stack
    return written == int(kRequestSize);
}

// Without a request there is no connection and the answer is -1. After a positive result parse
// leaves the state at kDone, so further polls also give -1 until requestLogin runs again.
int TunlLoginHelper::haveResponse() {
    if (mConnection == nullptr)
        return -1;
    switch (mState) {
    case kWaitLength:
        return readLength();
    case kReadBody:
        return readBody();
    default:
        return -1;
    }
}

int TunlLoginHelper::readLength() {
    const int ready = mConnection->waitData(kWaitMs);
    if (ready == -1)
        return -1;
    if (ready <= 0)
        return 0;
    uint8_t field[4];
    const int n = mConnection->readData(field, sizeof(field), kWaitMs);
    if (n == 0)
        return 0;
    // One to three bytes count as failure, since a partial length isn't kept between calls.
    if (n != 4)
        return -1;
    const uint32_t length = U32_AT(field);
    if (length < 1 || length > kMaxResponse) {
        VLOGE("id: %d, login owsp length: %d", mId, int(length));
        return -1;
    }
    mBody = new VBuffer(length);
    mBody->setRange(0, 0);
    // Switched before the body is read, so that a body arriving in pieces continues in readBody.
    // With length 40 and 16 bytes read now, readBody asks for the other 24 at base + 16.
    mState = kReadBody;
    const int got = mConnection->readData(mBody->base(), length, kWaitMs);
    if (got <= 0)
        return 0;
    mBody->setRange(0, size_t(got));
    return uint32_t(got) == length ? parse() : 0;
}

int TunlLoginHelper::readBody() {
    const int ready = mConnection->waitData(kWaitMs);
    if (ready == -1)
        return -1;
    if (ready <= 0)
        return 0;
    const size_t held = mBody->size();
    const size_t missing = mBody->capacity() - held;
    const int got = mConnection->readData(mBody->base() + held, uint32_t(missing), kWaitMs);
    if (got < 0)
        return -1;
    if (got == 0)
        return 0;
    mBody->setRange(0, held + size_t(got));
    return mBody->size() == mBody->capacity() ? parse() : 0;
}

// Skips the first 4 body bytes, then steps over type, length and value: a TLV at offset 4 with
// length 4 moves the offset to 12. A malformed TLV discards the result and waits for another
// reply, though a version or format already copied stays.
int TunlLoginHelper::parse() {
    mState = kDone;
    int result = -1;
    const uint8_t* body = mBody->base();
    const uint32_t size = uint32_t(mBody->size());
    uint32_t offset = 4;
    while (offset < size) {
        if (size - offset < 4) {
            mState = kWaitLength;
            return 0;
        }
        const uint16_t type = U16LE_AT(body + offset);
        const uint16_t length = U16LE_AT(body + offset + 2);
        // The check above ensures at least 4 bytes are left, so this subtraction can't wrap below
        // zero.
        if (type == 0 || length == 0 || length > size - offset - 4) {
            mState = kWaitLength;
            return 0;
        }
        const uint8_t* value = body + offset + 4;
        switch (type) {
        case kTlvLoginResult:
            if (length >= 2)
                result = U16LE_AT(value);
            break;
        case kTlvVersion:
            memset(mVersion, 0, sizeof(mVersion));
            // A longer value is cut to the field; a shorter one leaves zeros behind it.
            memcpy(mVersion, value, length < kVersionSize ? length : kVersionSize);
            break;
        case kTlvStreamFormat:
            memset(&mFormat, 0, sizeof(mFormat));
            memcpy(&mFormat, value, length < sizeof(mFormat) ? length : sizeof(mFormat));
            mHaveFormat = true;
            break;
        default:
            break;
        }
        offset += 4u + length;
    }
    // A result of 0, or a reply with no result TLV, isn't an answer: the next poll looks for a new
    // length field.
    if (result > 0)
        return result;
    mState = kWaitLength;
    return 0;
}

bool TunlLoginHelper::haveStreamFormat(_TLV_V_StreamDataFormat& out) const {
    if (mHaveFormat)
        out = mFormat;
    return mHaveFormat;
}

// Takes four raw bytes, not printable text. The low two form d, which packs day, month and year in
// steps of 32 and 384: d = 911 gives day 911 % 32 = 15, month 28 % 12 + 1 = 5 and year 2014 + 2.
int TunlLoginHelper::getVersionInfo(const char* text, int length, char* out, uint32_t outSize) {
    if (text == nullptr || length != 4 || out == nullptr || outSize == 0)
        return -1;
    const uint8_t* b = reinterpret_cast<const uint8_t*>(text);
    const int d = b[0] + 256 * b[1];
    snprintf(out, outSize, "%02x%02x%02x%02x, Date:%d.%2d.%2d", b[3], b[2], b[1], b[0], d / 384 + 2014,
             (d / 32) % 12 + 1, d % 32);
    return 0;
}

} // namespace vantor
