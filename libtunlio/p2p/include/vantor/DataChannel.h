// The consumer's handle on one logical connection to one device. Its state machine runs on its own
// looper thread; received frames fed to its receive buffer are handed to the listener as media.
#pragma once

#include "vantor/Condition.h"
#include "vantor/Connection.h"
#include "vantor/DataChannelIOCtrl.h"
#include "vantor/Export.h"
#include "vantor/Mutex.h"
#include "vantor/OnDataChannelListener.h"
#include "vantor/RefCounted.h"
#include "vantor/TunlService.h"
#include "vantor/VBuffer.h"
#include "vantor/VHandlerReflector.h"
#include "vantor/VIZOParser.h"
#include "vantor/VLooper.h"
#include "vantor/VMessage.h"
#include "vantor/sp.h"

#include <stdint.h>

namespace vantor {

class VANTOR_EXPORT DataChannel : public RefCounted, public VIZOParser {
public:
    static constexpr uint32_t kReceiveBufferSize = 1048576;
    static constexpr uint32_t kWhatSendRemaining = 12;
    static constexpr int64_t kSendRetryUs = 20000;
    static constexpr int kWriteTimeoutMs = 100;

    static sp<DataChannel> Create(const sp<TunlService>& service, unsigned id);

    int init();
    void setDataChannelListener(OnDataChannelListener* listener);
    int setMetaData(const char* gid, const char* user, const char* password, int channelNo, int streamType, int extra);
    int setSpecifiedMode(int mode) const;
    int setReconnectable(bool reconnectable);
    int setModeChangeable(bool changeable);
    sp<DataChannelIOCtrl>& getIOCtrl() { return mIOCtrl; }
    int getChannelNO() const { return mChannelNo; }

    // 0 written or the rest queued as the pending remainder; -1 not started, no connection, a
    // remainder still pending, or nothing written.
    int sendData(const uint8_t* data, uint32_t length);
    int sendData2(uint16_t type, const uint8_t* data, uint16_t length) const;

    // 1 direct or hole-punched, 2 relayed, 3 relayed over TCP, else the mode itself.
    static int getModeValue(int mode);

    int onParse(const uint8_t* frame, uint32_t length) override;
    void onMessageReceived(const sp<VMessage>& msg);

protected:
    DataChannel(const sp<TunlService>& service, unsigned id);
    ~DataChannel() override;

private:
    friend struct DataChannelTestAccess;

    int sendingData(const uint8_t* data, uint32_t length);
    void sendRemainingData();

    Condition mCondition;
    Mutex mLock;
    sp<VHandlerReflector<DataChannel>> mReflector;
    sp<VLooper> mLooper;
    sp<TunlService> mService;
    OnDataChannelListener* mListener = nullptr;
    sp<Connection> mCurrentConnection;
    sp<VBuffer> mPendingRemainder;
    sp<DataChannelIOCtrl> mIOCtrl;
    uint32_t mId;
    int mChannelNo = 0;
    int mStreamType = 0;
    int mExtra = 0;
    char mGid[33] = {};
    char mUser[33] = {};
    char mPassword[17] = {};
    uint32_t mVideoInfo[3] = {};
    bool mReconnectable = true;
    bool mModeChangeable = true;
    bool mStarted = false;
};

} // namespace vantor
