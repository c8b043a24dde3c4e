// The consumer's handle on one logical connection to one device. Its state machine runs on its own
// looper thread; received frames fed to its receive buffer are handed to the listener as media.
#pragma once

#include "vantor/BrinSvrHandler.h"
#include "vantor/Condition.h"
#include "vantor/Connection.h"
#include "vantor/Connection1.h"
#include "vantor/DataChannelIOCtrl.h"
#include "vantor/DeviceTask.h"
#include "vantor/Export.h"
#include "vantor/Mutex.h"
#include "vantor/OnDataChannelListener.h"
#include "vantor/RefCounted.h"
#include "vantor/TunlDevice.h"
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
    enum : uint32_t {
        kWhatStart = 1,
        kWhatStop = 2,
        kWhatWaitingFlowFinish = 4,
        kWhatReconnecting = 5,
        kWhatCheckChannelConn = 6,
        kWhatOpenForwardTask = 8,
        kWhatOpenForwardConnection = 9,
        kWhatCheckForwardConn = 10,
        kWhatSendRemaining = 12,
        kWhatReading = 13,
        kWhatReStart = 14,
        kWhatDisconnected = 16,
        kWhatOnConnected = 19,
        kWhatOnModeChanged = 20,
    };
    enum ConnectingFlow { kConnectingNone = 0, kConnectingLan = 1, kConnectingPreconnected = 2 };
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

    // -2 the service is not started, else 0 (a second start does nothing).
    int start();
    // -1 when not started, else 0: a new connect attempt.
    int reStart();
    // Ends the started state; waits up to 2 s for the looper. Not from the channel's own looper.
    int stop();
    // Lets the relay path count as already requested; false when it cannot.
    bool startBackgroundMode();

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

    void post(uint32_t what, int64_t delayUs = 0);
    void onStart();
    void onReStart(int64_t delayUs);
    void onWaitingFlowFinish();
    void selectConnMode();
    int openChannelConnection(const sp<Connection1>& carrier);
    void onChannelConnectedCheck();
    void failConnected();
    void channelConnected(int kind, const sp<Connection>& connection);
    void onReconnecting();
    void setCurrentConnection(const sp<Connection>& connection);
    // Disconnects the current connection (it stays in its field) with its unsent remainder.
    void closeCurrentConnection();
    void postConnected(uint32_t what, int mode, const char* address, int port);
    void reportConnected(const sp<VMessage>& msg);
    void reportDisconnected(const sp<VMessage>& msg);
    void flowDisconnect(int code);
    void setFlowConnectMode(uint32_t mode);
    void stopFlowMode();
    void nextConnectingFlow(ConnectingFlow flow);
    void startReading();
    bool fallbackToForward() const;
    void removeFromLanList();
    int networkType() const;

    void openForwardTask();
    static void onOpenForwardHandle(int result, sp<DeviceTask>& task);
    void onOpenForwardHandle0(int result);
    void onOpenForwardConnection(int result);
    void onForwardConnectedCheck();
    void fwdDisconnect(int code);
    void stopFwdMode();
    static void stoppingBrinSvrHandler(sp<RefCounted>& channel, sp<RefCounted>& handler);
    void onReading();
    void readClosed(int code);
    void onStop();

    Condition mCondition;
    Mutex mLock;
    sp<VHandlerReflector<DataChannel>> mReflector;
    sp<VLooper> mLooper;
    sp<TunlService> mService;
    OnDataChannelListener* mListener = nullptr;
    sp<TunlDevice> mDevice;
    sp<DeviceTask> mForwardTask;
    sp<Connection> mFlowConnection;
    sp<Connection> mForwardConnection;
    sp<Connection> mCurrentConnection;
    sp<VBuffer> mPendingRemainder;
    sp<DataChannelIOCtrl> mIOCtrl;
    sp<IBrinSvrHandler> mRelayHandler;
    int64_t mLastDataUs = 0;
    int64_t mFlowStartUs = 0;
    uint32_t mId;
    uint32_t mFlowMode = 0;
    uint32_t mForwardMode = 0;
    ConnectingFlow mConnectingFlow = kConnectingNone;
    int32_t mFlowBudget = 0;
    int32_t mForwardBudget = 0;
    int64_t mIdleTimeoutUs = 40000000;
    int mForwardState = 0;
    int mFlowState = 0;
    int mPreconnectRetried = 0;
    int mChannelNo = 0;
    int mStreamType = 0;
    int mExtra = 0;
    char mGid[33] = {};
    char mUser[33] = {};
    char mPassword[17] = {};
    uint16_t mPort = 0;
    char mAddress[16] = {};
    uint32_t mVideoInfo[3] = {};
    bool mConnected = false;
    bool mReading = false;
    bool mReconnectable = true;
    bool mReconnectNotified = false;
    bool mModeChangeable = true;
    bool mDisconnectReported = false;
    bool mStarted = false;
    bool mDestroying = false;
};

} // namespace vantor
