// The VIZO login exchange over an open connection: one request frame, then the owner polls
// haveResponse until the device's answer is read and parsed.
#pragma once

#include "vantor/Connection.h"
#include "vantor/Export.h"
#include "vantor/RefCounted.h"
#include "vantor/VBuffer.h"
#include "vantor/sp.h"

#include <stdint.h>

namespace vantor {

// The device's stream data format record, kept as received.
struct _TLV_V_StreamDataFormat {
    uint8_t bytes[40];
};
static_assert(sizeof(_TLV_V_StreamDataFormat) == 40, "stream data format record is 40 bytes");

// Writes the login TLV (header and 68-byte value) at buffer: 72, or -1 when the buffer is too small.
// user and password are texts of at most 32 and 16 bytes; longer texts are cut.
VANTOR_EXPORT int packLoginPacket(uint8_t* buffer, uint32_t bufferSize, const char* user, const char* password,
                                  uint32_t channelMask, uint8_t flag1, uint8_t flag2);

class VANTOR_EXPORT TunlLoginHelper : public RefCounted {
public:
    static constexpr uint32_t kRequestSize = 88;
    static constexpr uint32_t kVersionSize = 72;

    explicit TunlLoginHelper(uint32_t id);

    // Writes the request frame; true when the whole frame was written.
    bool requestLogin(const sp<Connection>& connection, const char* user, const char* password, int channel, int flag1,
                      int flag2);
    // -1 failure, 0 not complete yet, above 0 the device's login result.
    int haveResponse();
    bool haveStreamFormat(_TLV_V_StreamDataFormat& out) const;
    const uint8_t* versionRecord() const { return mVersion; }

    // "%02x%02x%02x%02x, Date:%d.%2d.%2d" of four version bytes: 0, or -1 when there are not exactly
    // four bytes or no room for the text.
    static int getVersionInfo(const char* text, int length, char* out, uint32_t outSize);

protected:
    ~TunlLoginHelper() override = default;

private:
    enum State { kIdle = 0, kWaitLength = 1, kReadBody = 2, kDone = 3 };

    int readLength();
    int readBody();
    int parse();

    sp<Connection> mConnection;
    sp<VBuffer> mBody;
    int mState = kIdle;
    uint32_t mId;
    uint8_t mVersion[kVersionSize] = {};
    _TLV_V_StreamDataFormat mFormat = {};
    bool mHaveFormat = false;
};

} // namespace vantor
