// Runs one data channel to a device as a state machine on its own looper: start leads to a device
// search, then to a direct connection, a forwarded one, or both side by side. Polling messages
// watch each attempt, and channelConnected decides which connection carries the data. onReading
// then reposts itself until the connection closes, after which readClosed reports the end or
// begins a reconnect. mLock guards the state shared with callers, and most steps hold it, so
// results are posted as messages. Separately, onParse splits a frame into type-length-value items
// for the listener.
#define LOG_TAG "DataChannel"
#include "vantor/DataChannel.h"

#include "vantor/ByteUtils.h"
#include "vantor/Connection0.h"
#include "vantor/SctConnection.h"
#include "vantor/TunlService.h"
#include "vantor/TunlUtils.h"
#include "vantor/log.h"

#include <string.h>

namespace vantor {

namespace {

constexpr uint16_t kTlvAudioInfo = 0x0061;
constexpr uint16_t kTlvAudioData = 0x0062;
constexpr uint16_t kTlvVideoInfo1 = 0x0063;
constexpr uint16_t kTlvKeyFrame = 0x0064;
constexpr uint16_t kTlvFrame = 0x0065;
constexpr uint16_t kTlvVideoInfo2 = 0x0066;
constexpr uint16_t kTlvVideoInfo3 = 0x006D;
constexpr uint16_t kTlvInfo1 = 0x006E;
constexpr uint16_t kTlvInfo2 = 0x0070;
constexpr uint16_t kTlvExt1 = 0x01B5;
constexpr uint16_t kTlvExt2 = 0x01B6;

} // namespace

// init hands this to the reflector, so it runs only once a strong pointer holds the channel.
sp<DataChannel> DataChannel::Create(const sp<TunlService>& service, unsigned id) {
    sp<DataChannel> channel = new DataChannel(service, id);
    channel->init();
    return channel;
}

DataChannel::DataChannel(const sp<TunlService>& service, unsigned id)
    : VIZOParser(kReceiveBufferSize), mLooper(new VLooper), mService(service), mId(id) {
    mIOCtrl = new DataChannelIOCtrl(this);
}

DataChannel::~DataChannel() {
    // Must be set before onStop, which reaches stopFwdMode; that method reads it to decide whether
    // it may take a reference to the channel.
    mDestroying = true;
    onStop();
    if (mReflector != nullptr)
        mLooper->unregisterHandler(mReflector->id());
    mLooper->stop();
    VLOGD("id: %d, exit", mId);
}

int DataChannel::init() {
    mReflector = new VHandlerReflector<DataChannel>(this);
    mLooper->setName("TunlDChannel");
    mLooper->start(false, false, 0);
    mLooper->registerHandler(mReflector);
    return 0;
}

void DataChannel::setDataChannelListener(OnDataChannelListener* listener) {
    Mutex::Autolock l(mLock);
    mListener = listener;
}

// Also puts the reconnect and mode-change switches back to their defaults, so setReconnectable and
// setModeChangeable have to be called after it. A channel number outside 0 to 31 becomes 0.
int DataChannel::setMetaData(const char* gid, const char* user, const char* password, int channelNo, int streamType,
                             int extra) {
    Mutex::Autolock l(mLock);
    copyText(mGid, sizeof(mGid), gid);
    copyText(mUser, sizeof(mUser), user);
    copyText(mPassword, sizeof(mPassword), password);
    mChannelNo = channelNo >= 0 && channelNo < 32 ? channelNo : 0;
    mReconnectable = false;
    mModeChangeable = true;
    mStreamType = streamType;
    mExtra = extra;
    return 0;
}

int DataChannel::setSpecifiedMode(int) const {
    return -1;
}

int DataChannel::setReconnectable(bool reconnectable) {
    Mutex::Autolock l(mLock);
    mReconnectable = reconnectable;
    return 0;
}

int DataChannel::setModeChangeable(bool changeable) {
    Mutex::Autolock l(mLock);
    mModeChangeable = changeable;
    return 0;
}

// Maps internal modes to the numbers the listener sees: up to 0xFF gives 1, 0x100 and 0x200 give
// 2, 0x400 gives 3, and other values pass through unchanged.
int DataChannel::getModeValue(int mode) {
    if (mode <= 0xFF)
        return 1;
    if (mode == 0x100 || mode == 0x200)
        return 2;
    if (mode == 0x400)
        return 3;
    return mode;
}

int DataChannel::sendData(const uint8_t* data, uint32_t length) {
    Mutex::Autolock l(mLock);
    if (!mStarted)
        return -1;
    return sendingData(data, length);
}

int DataChannel::sendData2(uint16_t, const uint8_t*, uint16_t) const {
    return -1;
}

// The caller holds mLock. While the rest of an earlier message waits, new data is refused with -1,
// since it would otherwise land in the middle of that message. A result of 0 means accepted, not
// fully written.
int DataChannel::sendingData(const uint8_t* data, uint32_t length) {
    if (mCurrentConnection == nullptr || mPendingRemainder != nullptr || data == nullptr || length == 0)
        return -1;
    const int written = mCurrentConnection->writeData(data, length, kWriteTimeoutMs);
    if (written <= 0)
        return -1;
    if (uint32_t(written) >= length)
        return 0;
    // If 600 of 1000 bytes were written, the last 400 are copied, because the caller's buffer need
    // not outlive this call.
    mPendingRemainder = VBuffer::CreateAsCopy(data + written, length - uint32_t(written));
    post(kWhatSendRemaining, kSendRetryUs);
    VLOGE("id: %d, write a part", mId);
    return 0;
}

void DataChannel::sendRemainingData() {
    Mutex::Autolock l(mLock);
    if (!mStarted || mCurrentConnection == nullptr || mPendingRemainder == nullptr)
        return;
    const size_t left = mPendingRemainder->size();
    const int written = mCurrentConnection->writeData(mPendingRemainder->data(), uint32_t(left), kWriteTimeoutMs);
    if (written <= 0) {
        VLOGE("id: %d, write failure", mId);
    } else if (size_t(written) >= left) {
        mPendingRemainder.clear();
        return;
    } else {
        // With 400 bytes left and 150 written, the range moves on by 150 and keeps 250. A failed
        // write leaves the range as it is, and both cases try again later.
        mPendingRemainder->setRange(mPendingRemainder->offset() + size_t(written), left - size_t(written));
    }
    post(kWhatSendRemaining, kSendRetryUs);
}

void DataChannel::onMessageReceived(const sp<VMessage>& msg) {
    switch (msg->what()) {
    case kWhatStart:
        onStart();
        break;
    case kWhatStop:
        onStop();
        {
            // onStop has released mLock by now; it is taken again to wake a caller waiting in
            // stop.
            Mutex::Autolock l(mLock);
            mCondition.broadcast();
        }
        break;
    case kWhatWaitingFlowFinish:
        onWaitingFlowFinish();
        break;
    case kWhatReconnecting:
        onReconnecting();
        break;
    case kWhatCheckChannelConn:
        onChannelConnectedCheck();
        break;
    case kWhatOpenForwardTask:
        openForwardTask();
        break;
    case kWhatOpenForwardConnection: {
        int32_t result = -1;
        msg->findInt32("fwdRs", &result);
        onOpenForwardConnection(result);
        break;
    }
    case kWhatCheckForwardConn:
        onForwardConnectedCheck();
        break;
    case kWhatSendRemaining:
        sendRemainingData();
        break;
    case kWhatReading:
        onReading();
        break;
    case kWhatReStart:
        onReStart(0);
        break;
    case kWhatDisconnected:
        reportDisconnected(msg);
        break;
    case kWhatOnConnected:
    case kWhatOnModeChanged:
        reportConnected(msg);
        break;
    default:
        break;
    }
}

// Items start after the first 8 bytes; each has a 2-byte type, a 2-byte length, both
// little-endian, and its value. Info items must come before the media item they describe, because
// the media item ends the walk. The listener is copied under mLock and called without it, and the
// pointers it gets lead into the frame.
int DataChannel::onParse(const uint8_t* frame, uint32_t length) {
    OnDataChannelListener* listener;
    {
        Mutex::Autolock l(mLock);
        listener = mListener;
    }
    uint8_t audioInfo[8] = {};
    const uint8_t* info = nullptr;
    uint32_t infoLength = 0;
    uint32_t offset = 8;
    while (offset < length) {
        if (length - offset < 4)
            break;
        const uint16_t type = U16LE_AT(frame + offset);
        const uint16_t valueLength = U16LE_AT(frame + offset + 2);
        const uint8_t* value = frame + offset + 4;
        // A zero type or length, or a value reaching past the frame, ends the walk. The
        // subtraction cannot wrap, because at least 4 bytes are known to be left.
        if (type == 0 || valueLength == 0 || valueLength > length - offset - 4)
            break;
        // Media is handed over up to the end of the frame, not by its 16-bit length, so it may
        // exceed 65535 bytes. In a frame of 100 bytes with the item at offset 20, toEnd is 76.
        const uint32_t toEnd = length - offset - 4;
        switch (type) {
        case kTlvAudioInfo:
            memcpy(audioInfo, value, valueLength < sizeof(audioInfo) ? valueLength : sizeof(audioInfo));
            break;
        case kTlvVideoInfo1:
        case kTlvVideoInfo2:
        case kTlvVideoInfo3:
            // Kept in a member, unlike the audio info, so later frames without such an item still
            // use it until onReStart clears it.
            memcpy(mVideoInfo, value, valueLength < sizeof(mVideoInfo) ? valueLength : sizeof(mVideoInfo));
            break;
        case kTlvInfo1:
        case kTlvInfo2:
            info = value;
            infoLength = valueLength;
            break;
        case kTlvExt1:
        case kTlvExt2:
            if (listener != nullptr)
                listener->onExtData(value, valueLength);
            break;
        case kTlvAudioData: {
            const int audioWord = int(U32LE_AT(audioInfo + 4));
            if (listener != nullptr && info != nullptr)
                listener->onAudioDataWithInfo(value, toEnd, info, infoLength, audioWord);
            else if (listener != nullptr)
                listener->onAudioData(value, toEnd, audioWord);
            return 0;
        }
        case kTlvKeyFrame:
        case kTlvFrame: {
            const int key = type == kTlvKeyFrame ? 1 : 0;
            if (listener != nullptr && info != nullptr)
                listener->onVideoDataWithInfo(value, toEnd, info, infoLength, int(mVideoInfo[1]), int(mVideoInfo[2]),
                                              key);
            else if (listener != nullptr)
                listener->onVideoData(value, toEnd, int(mVideoInfo[1]), int(mVideoInfo[2]), key);
            return 0;
        }
        default:
            if (listener != nullptr)
                listener->onTlvData(type, value, valueLength);
            break;
        }
        offset += 4u + valueLength;
    }
    return 0;
}

void DataChannel::post(uint32_t what, int64_t delayUs) {
    (new VMessage(what, mReflector->id()))->post(delayUs);
}

// Returns -2 unless the service is running. A second call while started posts nothing and also
// returns 0.
int DataChannel::start() {
    Mutex::Autolock l(mLock);
    if (mService == nullptr || !mService->started())
        return -2;
    if (!mStarted) {
        mStarted = true;
        post(kWhatStart);
    }
    return 0;
}

int DataChannel::reStart() {
    Mutex::Autolock l(mLock);
    if (!mStarted)
        return -1;
    post(kWhatReStart);
    return 0;
}

// Tells whether a forwarded connection may be tried beside the direct one. mFlowState 1 marks that
// this has been arranged, so the answer is then false and the task is not posted twice; after a
// reconnect notice it is false as well.
bool DataChannel::fallbackToForward() const {
    return mModeChangeable && !mReconnectNotified && mFlowState != 1;
}

bool DataChannel::startBackgroundMode() {
    if (!fallbackToForward())
        return false;
    mFlowState = 1;
    return true;
}

int DataChannel::networkType() const {
    const sp<INetEnvironment>& net = mService->getNetEnvironment();
    return net != nullptr ? net->getNetworkType() : -1;
}

void DataChannel::removeFromLanList() {
    const sp<ISearchHandler>& search = mService->getSearchHandler();
    if (search != nullptr)
        search->removeInList(mGid);
}

void DataChannel::onStart() {
    VLOGD("id: %d, onStart, %s, streamType: %d", mId, mGid, mStreamType);
    Mutex::Autolock l(mLock);
    if (!mStarted)
        return;
    const int rs = mService->connect2(mDevice, mGid, true);
    if (rs < 0) {
        flowDisconnect(-12);
        return;
    }
    if (mListener != nullptr)
        mListener->onConnecting(this);
    mReconnectNotified = false;
    // A result of 0 from connect2 gives the search 200 ms before the first look; a positive one
    // goes on at once.
    post(kWhatReStart, rs == 0 ? 200000 : 0);
}

// Clears the state of one attempt but leaves mReconnectNotified alone, so an attempt after a
// reconnect is still known as one. mDisconnectReported is cleared so that the new attempt can
// report its own end.
void DataChannel::onReStart(int64_t delayUs) {
    Mutex::Autolock l(mLock);
    if (!mStarted)
        return;
    mFlowStartUs = VLooper::GetNowUs();
    mForwardState = 0;
    mFlowState = 0;
    mFlowMode = 0;
    mConnectingFlow = kConnectingNone;
    mPreconnectRetried = 0;
    mConnected = false;
    mReading = false;
    mDisconnectReported = false;
    memset(mVideoInfo, 0, sizeof(mVideoInfo));
    post(kWhatWaitingFlowFinish, delayUs);
}

// Polls the search every 100 ms until it has a usable outcome. mFlowState -1, set by stopFlowMode,
// ends the polling.
void DataChannel::onWaitingFlowFinish() {
    Mutex::Autolock l(mLock);
    if (mFlowState == -1 || !mStarted || mDevice == nullptr)
        return;
    if (networkType() == -1) {
        flowDisconnect(-5400);
        return;
    }
    const SearchFlow flow = mDevice->getCurrentFlow();
    // Tested before the search result, so a device found on the local network is used without
    // waiting for the search to end.
    if (mService->inLanDevice(mDevice)) {
        mDevice->getLanDeviceAddr(kModeLanSct, mAddress, sizeof(mAddress), mPort);
        setFlowConnectMode(kModeLanSct);
        nextConnectingFlow(kConnectingLan);
        openChannelConnection(nullptr);
        return;
    }
    if (flow < kFlowEnd) {
        post(kWhatWaitingFlowFinish, 100000);
    } else if (flow == kFlowEnd) {
        flowDisconnect(mDevice->getErrCode());
    } else if (flow == kFlowPreconnect) {
        if (fallbackToForward()) {
            // Setting state 1 makes fallbackToForward false, so the later polls do not post the
            // task again.
            mFlowState = 1;
            post(kWhatOpenForwardTask);
            VLOGD("id: %d, onWaitingFlowFinish, ConnMode using fwd.", mId);
        }
        post(kWhatWaitingFlowFinish, 100000);
    } else {
        selectConnMode();
    }
}

// Prefers a prepared UDP path, then a prepared TCP one, and turns to forwarding alone when neither
// exists.
void DataChannel::selectConnMode() {
    sp<Connection1> carrier;
    uint32_t mode = 0;
    if (mService->getUDPPreConnectRs(mDevice, carrier, mode, mAddress, sizeof(mAddress), mPort)) {
        VLOGD("id: %d, selectConnMode, ConnMode using %d", mId, int(mode));
        setFlowConnectMode(mode);
        nextConnectingFlow(kConnectingPreconnected);
        openChannelConnection(carrier);
    } else if (mService->getTCPPreConnectRs(mDevice, mode, mAddress, sizeof(mAddress), mPort)) {
        VLOGD("id: %d, selectConnMode, ConnMode using %d", mId, int(mode));
        setFlowConnectMode(mode);
        nextConnectingFlow(kConnectingPreconnected);
        openChannelConnection(nullptr);
    } else {
        post(kWhatOpenForwardTask);
        VLOGD("id: %d, selectConnMode, ConnMode using fwd.", mId);
        return;
    }
    if (fallbackToForward()) {
        mFlowState = 1;
        // The direct connection has 4 seconds to itself; openForwardTask does nothing if it is
        // connected by then.
        post(kWhatOpenForwardTask, 4000000);
    }
}

// Chooses the transport from mFlowMode, so setFlowConnectMode must run first. The modes that use a
// carrier fail with 5001 when none was passed in.
int DataChannel::openChannelConnection(const sp<Connection1>& carrier) {
    sp<Connection> connection;
    switch (mFlowMode) {
    case kModeLanSct:
        connection = new SctConnection(mService->envir(), mAddress, mPort, mId);
        break;
    case kModeDirectTcp:
    case kModeTcpPreconnect:
    case kModeFwdTcp:
        connection = new Connection0(mService->envir(), mAddress, mPort, mId);
        break;
    case kModeLocalSct:
    case kModePunch1:
    case kModePunch2:
        if (carrier != nullptr)
            connection = new SctConnection(mService->envir(), carrier, mAddress, mPort, mId);
        break;
    default:
        break;
    }
    if (connection == nullptr) {
        VLOGD("id: %d, openConnection, mode:%d, %s:%d, rs: %d", mId, int(mFlowMode), mAddress, mPort, -1);
        flowDisconnect(5001);
        return -1;
    }
    mFlowConnection = connection;
    const int rs = connection->openConnection(0);
    VLOGD("id: %d, openConnection, mode:%d, %s:%d, rs: %d", mId, int(mFlowMode), mAddress, mPort, rs);
    // 1 is a TCP connect that completed at once: the check finds it connected.
    if (rs < 0) {
        flowDisconnect(5001);
        return -1;
    }
    post(kWhatCheckChannelConn, 100000);
    return 0;
}

void DataChannel::onChannelConnectedCheck() {
    Mutex::Autolock l(mLock);
    if (mFlowState == -1 || mFlowConnection == nullptr)
        return;
    if (networkType() == -1) {
        stopFlowMode();
        flowDisconnect(-5400);
        return;
    }
    if (mFlowBudget <= 0) {
        failConnected();
        return;
    }
    // Below -1 means still in progress, 0 means connected, and anything else is a failure.
    const int rs = mFlowConnection->waitConnected(1);
    if (rs < -1) {
        // The budget is in milliseconds and pays for the 80 ms delay of the next poll: 30000 for
        // the local network allows 375 polls, about 30 seconds.
        mFlowBudget -= 80;
        post(kWhatCheckChannelConn, 80000);
    } else if (rs == 0) {
        channelConnected(6, mFlowConnection);
    } else {
        failConnected();
    }
}

void DataChannel::failConnected() {
    if (mConnectingFlow == kConnectingLan) {
        // Without this the next attempt would find the device in the list and choose the same
        // local address again.
        removeFromLanList();
        stopFlowMode();
        flowDisconnect(5110);
    } else if (mConnectingFlow == kConnectingPreconnected) {
        // The first failure asks the service to prepare a new path and looks again after 2
        // seconds; the second one goes to forwarding.
        if (mPreconnectRetried == 0) {
            mService->postPreconnectTask(mDevice, true);
            mPreconnectRetried = 1;
            post(kWhatWaitingFlowFinish, 2000000);
        } else {
            post(kWhatOpenForwardTask);
        }
    }
}

// Runs with mLock held. Kind 6 is the direct connection and the other kind the forwarded one. A
// direct connection takes over from a forwarded one, while a forwarded one that completes second
// is closed.
void DataChannel::channelConnected(int kind, const sp<Connection>& connection) {
    if (kind == 6) {
        if (mForwardState == 0 && mConnected) {
            VLOGD("id: %d, kWhatCheckChannelConn, have connected", mId);
            connection->disconnect();
            return;
        }
        // Restarted here so that readClosed can tell a direct connection that ended within 2
        // seconds of being made.
        mLastDataUs = mFlowStartUs = VLooper::GetNowUs();
        setCurrentConnection(connection);
        if (!mConnected) {
            mConnected = true;
            postConnected(kWhatOnConnected, int(mFlowMode), mAddress, mPort);
            startReading();
        } else {
            // The direct connection is already current at this point, so closing the forwarded one
            // leaves the read loop with a live connection.
            stopFwdMode();
            postConnected(kWhatOnModeChanged, int(mFlowMode), mAddress, mPort);
        }
        return;
    }
    if (mConnected) {
        stopFwdMode();
        return;
    }
    mConnected = true;
    mLastDataUs = VLooper::GetNowUs();
    setCurrentConnection(connection);
    startReading();
    postConnected(kWhatOnConnected, int(mForwardMode), connection->getRemoteIP(), connection->getRemotePort());
}

void DataChannel::setCurrentConnection(const sp<Connection>& connection) {
    // The unsent rest of a message belongs to the connection it was begun on: on another one it
    // would arrive without its start.
    if (connection != mCurrentConnection)
        mPendingRemainder.clear();
    mCurrentConnection = connection;
}

void DataChannel::closeCurrentConnection() {
    if (mCurrentConnection != nullptr)
        mCurrentConnection->disconnect();
    mPendingRemainder.clear();
    mConnected = false;
}

void DataChannel::postConnected(uint32_t what, int mode, const char* address, int port) {
    sp<VMessage> msg = new VMessage(what, mReflector->id());
    msg->setInt32("connectMode", mode);
    msg->setString("connectingIp", address != nullptr ? address : "");
    msg->setInt32("connectingPort", port);
    msg->post();
}

void DataChannel::reportConnected(const sp<VMessage>& msg) {
    int32_t mode = 0;
    int32_t port = 0;
    VString address;
    msg->findInt32("connectMode", &mode);
    msg->findString("connectingIp", &address);
    msg->findInt32("connectingPort", &port);
    OnDataChannelListener* listener;
    {
        Mutex::Autolock l(mLock);
        listener = mListener;
    }
    const bool changed = msg->what() == kWhatOnModeChanged;
    if (listener != nullptr && changed)
        listener->onModeChanged(getModeValue(mode), address.c_str(), port & 0xFFFF);
    else if (listener != nullptr)
        listener->onConnected(getModeValue(mode), address.c_str(), port & 0xFFFF);
    VLOGD(changed ? "id: %d, kWhatOnModeChanged(%d)" : "id: %d, kWhatOnConnected(%d)", mId, mode);
}

void DataChannel::reportDisconnected(const sp<VMessage>& msg) {
    OnDataChannelListener* listener;
    {
        Mutex::Autolock l(mLock);
        // Several failures in one attempt may each post a message; only the first to be handled
        // reaches the listener.
        if (mDisconnectReported)
            return;
        mDisconnectReported = true;
        listener = mListener;
    }
    int32_t code = 0;
    if (msg->findInt32("errcode", &code) && listener != nullptr)
        listener->onDisconnected(code);
    VLOGD("id: %d, kWhatDisconnected(%d)", mId, code);
}

void DataChannel::onReconnecting() {
    Mutex::Autolock l(mLock);
    if (!mStarted)
        return;
    // Gives the device time to show up on the local network again: a budget of 10000 allows 50
    // polls of 200 ms. Its appearance, or a spent budget, starts the new attempt.
    if (mFlowBudget > 0) {
        mFlowBudget -= 200;
        if (mDevice == nullptr || !mService->inLanDevice(mDevice)) {
            post(kWhatReconnecting, 200000);
            return;
        }
    }
    mReconnectNotified = true;
    if (mListener != nullptr)
        mListener->onReconnecting();
    post(kWhatReStart, 10000);
}

// Only queues the report, so it can be called with mLock held; closing connections is left to the
// caller.
void DataChannel::flowDisconnect(int code) {
    sp<VMessage> msg = new VMessage(kWhatDisconnected, mReflector->id());
    msg->setInt32("errcode", code);
    msg->post();
}

void DataChannel::setFlowConnectMode(uint32_t mode) {
    mFlowMode = mode;
    // A connection left from an earlier try is closed before the new mode opens its own.
    if (mFlowConnection != nullptr) {
        mFlowConnection->disconnect();
        mFlowConnection.clear();
    }
}

// State -1 also makes search and connection checks still in the queue return at once, until
// onReStart sets it to 0.
void DataChannel::stopFlowMode() {
    mFlowState = -1;
    if (mFlowConnection != nullptr) {
        mFlowConnection->disconnect();
        mFlowConnection.clear();
    }
}

void DataChannel::nextConnectingFlow(ConnectingFlow flow) {
    mConnectingFlow = flow;
    if (flow == kConnectingLan)
        mFlowBudget = 30000;
    else if (flow == kConnectingPreconnected)
        mFlowBudget = mReconnectNotified && mPreconnectRetried == 0 ? 10000 : 20000;
}

void DataChannel::startReading() {
    // mReading keeps a single read loop going, since a second message would start another one on
    // the same buffer.
    if (!mReading) {
        mReading = true;
        post(kWhatReading);
    }
}

// Does nothing when a connection exists or a forward request is already under way, which matters
// because several steps post it.
void DataChannel::openForwardTask() {
    Mutex::Autolock l(mLock);
    if (!mStarted || mConnected || mForwardState == 1 || mDevice == nullptr)
        return;
    mForwardState = 1;
    mRelayHandler = new BrinSvrHandler(mService.get(), mId);
    mRelayHandler->start();
    mForwardTask = new DeviceTask(kTaskConnect, mDevice, mId);
    mForwardTask->setReqType(0xA013);
    mForwardTask->setCallback(&DataChannel::onOpenForwardHandle, this, nullptr);
    mRelayHandler->postTask(mForwardTask);
}

void DataChannel::onOpenForwardHandle(int result, sp<DeviceTask>& task) {
    sp<DataChannel> channel = static_cast<DataChannel*>(task->getOriginalObj().get());
    // stopFwdMode cancels the task, and a result that still arrives after that is dropped here.
    if (channel == nullptr || task->getState() == kTaskCancelled)
        return;
    channel->onOpenForwardHandle0(result);
}

void DataChannel::onOpenForwardHandle0(int result) {
    sp<IBrinSvrHandler> handler;
    {
        Mutex::Autolock l(mLock);
        mForwardTask.clear();
        handler = mRelayHandler;
    }
    // The handler was copied under mLock so that it can be stopped without holding it. The result
    // then travels as a message, and the connection is opened on the looper.
    if (handler != nullptr)
        handler->stop();
    sp<VMessage> msg = new VMessage(kWhatOpenForwardConnection, mReflector->id());
    msg->setInt32("fwdRs", result);
    msg->post();
}

void DataChannel::onOpenForwardConnection(int result) {
    Mutex::Autolock l(mLock);
    if (mDevice == nullptr)
        return;
    if (result != 0) {
        VLOGE("id: %d, open fwd connection: %d", mId, result);
        fwdDisconnect(mDevice->getErrCode());
        return;
    }
    // Forwarding was stopped, or another connection was made, while the result was on its way.
    if (mForwardState == -1 || mConnected)
        return;
    bool have = false;
    sp<DevConnInfo> info;
    mDevice->getFwdSvrInfo(have, info);
    if (!have || info == nullptr) {
        VLOGE("id: %d, have not fwdInfo", mId);
        fwdDisconnect(mDevice->getErrCode());
        return;
    }
    if (info->mStatus != 0) {
        fwdDisconnect(info->mStatus == -1 ? -5000 : -2);
        mService->stateChanged(mDevice, -2);
        return;
    }
    if (info->mMode != 1) {
        VLOGE("id: %d, Not FORWARD mode", mId);
        return;
    }
    sp<Connection> connection = new Connection0(mService->envir(), info->mAddress, info->mPort, mId);
    if (connection->openConnection(0) < 0) {
        fwdDisconnect(5001);
        return;
    }
    mForwardConnection = connection;
    // Paid off at 80 per poll, this allows 125 polls, about 10 seconds.
    mForwardBudget = 10000;
    mForwardMode = kModeFwd;
    post(kWhatCheckForwardConn, 100000);
}

void DataChannel::onForwardConnectedCheck() {
    Mutex::Autolock l(mLock);
    if (mForwardState == -1 || mForwardConnection == nullptr)
        return;
    if (mForwardBudget <= 0) {
        fwdDisconnect(6110);
        return;
    }
    const int rs = mForwardConnection->waitConnected(1);
    if (rs < -1) {
        mForwardBudget -= 80;
        post(kWhatCheckForwardConn, 80000);
    } else if (rs == 0) {
        channelConnected(10, mForwardConnection);
    } else {
        fwdDisconnect(5002);
    }
}

// While mFlowState is 1 the direct attempt goes on beside this one, so a forwarding failure is not
// reported as the end of the channel.
void DataChannel::fwdDisconnect(int code) {
    stopFwdMode();
    if (mFlowState != 1)
        flowDisconnect(code);
}

void DataChannel::stopFwdMode() {
    if (mForwardTask != nullptr) {
        mForwardTask->setState(kTaskCancelled);
        mForwardTask.clear();
    }
    mForwardState = -1;
    if (mForwardConnection != nullptr) {
        mForwardConnection->disconnect();
        mForwardConnection.clear();
    }
    if (mRelayHandler != nullptr && mService != nullptr && mService->envir() != nullptr) {
        // While the channel is destroyed it cannot be referenced again; the handler alone is kept.
        sp<RefCounted> channel = mDestroying ? nullptr : static_cast<RefCounted*>(this);
        // The handler is stopped by a task on the environment, not here, where callers hold mLock.
        // The channel reference goes along only to keep the channel alive until then.
        sp<RefCounted> handler = mRelayHandler.get();
        mService->envir()->triggerTask2_l(&DataChannel::stoppingBrinSvrHandler, channel, handler);
    }
}

void DataChannel::stoppingBrinSvrHandler(sp<RefCounted>&, sp<RefCounted>& handler) {
    static_cast<IBrinSvrHandler*>(handler.get())->stop();
}

// Does one round of the read loop and posts the next. Waiting and reading happen without mLock so
// that sendData and stop are not held up, which is why mStarted is tested again afterwards.
void DataChannel::onReading() {
    sp<Connection> connection;
    {
        Mutex::Autolock l(mLock);
        connection = mCurrentConnection;
        if (!mStarted || connection == nullptr) {
            mReading = false;
            return;
        }
    }
    int count;
    const int ready = connection->waitData(200);
    if (ready > 0)
        count = connection->readData(getDataBuffer(), kReceiveBufferSize, 200);
    else
        count = ready == -1 ? -1 : 0;
    Mutex::Autolock l(mLock);
    if (!mStarted) {
        mReading = false;
        return;
    }
    if (count > 0) {
        // The listener is called with mLock held here, so it must not call sendData or stop from
        // this callback. The buffer is reused by the next read.
        if (mListener != nullptr)
            mListener->onRawData(getDataBuffer(), count);
        mLastDataUs = VLooper::GetNowUs();
        post(kWhatReading);
    } else if (count == 0) {
        // Empty rounds are tolerated until no data has come for mIdleTimeoutUs; then the
        // connection is treated as closed.
        if (VLooper::GetNowUs() - mLastDataUs >= mIdleTimeoutUs)
            readClosed(5540);
        else
            post(kWhatReading);
    } else {
        readClosed(0);
    }
}

// The caller holds mLock. Both paths are shut first, whatever follows. An end within 2 seconds of
// mFlowStartUs is reported as 5530 and not reconnected, which avoids a tight loop of short
// connections.
void DataChannel::readClosed(int code) {
    stopFlowMode();
    stopFwdMode();
    closeCurrentConnection();
    mReading = false;
    if (VLooper::GetNowUs() - mFlowStartUs < 2000000) {
        flowDisconnect(5530);
        return;
    }
    if (!mReconnectable) {
        flowDisconnect(code);
        return;
    }
    // mFlowMode is still 0 when no direct mode was chosen, so that case lands here too. The device
    // is taken off the local list, and onReconnecting waits up to 10 seconds for it to return;
    // higher modes do not wait.
    if (mFlowMode <= 8) {
        removeFromLanList();
        mFlowBudget = 10000;
    } else {
        mFlowBudget = 0;
    }
    post(kWhatReconnecting, 2000000);
}

// Lets the looper do the stopping and waits up to 2 seconds for it. If onStop ran before the lock
// was taken, mStarted is already false and there is no wait.
int DataChannel::stop() {
    post(kWhatStop);
    Mutex::Autolock l(mLock);
    if (mStarted)
        mCondition.waitRelative(mLock, 2000000000LL);
    if (mStarted) {
        // onStop takes mLock itself, so it must be released before the work is done on this
        // thread.
        mLock.unlock();
        VLOGD("id: %d, go onStop", mId);
        onStop();
        mLock.lock();
    }
    return 0;
}

// A second call finds mStarted false and returns, so the looper, stop and the destructor may each
// call it. Messages still queued test mStarted or the -1 states set here.
void DataChannel::onStop() {
    Mutex::Autolock l(mLock);
    if (!mStarted)
        return;
    if (mDevice != nullptr && mService != nullptr)
        mService->disconnecting(mDevice);
    stopFlowMode();
    stopFwdMode();
    closeCurrentConnection();
    mStarted = false;
}

} // namespace vantor
