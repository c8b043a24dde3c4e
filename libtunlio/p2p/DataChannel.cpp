#define LOG_TAG "DataChannel"
#include "vantor/DataChannel.h"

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

uint16_t readLE16(const uint8_t* p) {
    return uint16_t(p[0] | p[1] << 8);
}

} // namespace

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
    {
        Mutex::Autolock l(mLock);
        if (mCurrentConnection != nullptr)
            mCurrentConnection->disconnect();
        mStarted = false;
    }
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

int DataChannel::sendingData(const uint8_t* data, uint32_t length) {
    if (mCurrentConnection == nullptr || mPendingRemainder != nullptr || data == nullptr || length == 0)
        return -1;
    const int written = mCurrentConnection->writeData(data, length, kWriteTimeoutMs);
    if (written <= 0)
        return -1;
    if (uint32_t(written) >= length)
        return 0;
    mPendingRemainder = VBuffer::CreateAsCopy(data + written, length - uint32_t(written));
    (new VMessage(kWhatSendRemaining, mReflector->id()))->post(kSendRetryUs);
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
        mPendingRemainder->setRange(mPendingRemainder->offset() + size_t(written), left - size_t(written));
    }
    (new VMessage(kWhatSendRemaining, mReflector->id()))->post(kSendRetryUs);
}

void DataChannel::onMessageReceived(const sp<VMessage>& msg) {
    switch (msg->what()) {
    case kWhatSendRemaining:
        sendRemainingData();
        break;
    default:
        break;
    }
}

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
        const uint16_t type = readLE16(frame + offset);
        const uint16_t valueLength = readLE16(frame + offset + 2);
        const uint8_t* value = frame + offset + 4;
        if (type == 0 || valueLength == 0 || valueLength > length - offset - 4)
            break;
        const uint32_t toEnd = length - offset - 4;
        switch (type) {
        case kTlvAudioInfo:
            memcpy(audioInfo, value, valueLength < sizeof(audioInfo) ? valueLength : sizeof(audioInfo));
            break;
        case kTlvVideoInfo1:
        case kTlvVideoInfo2:
        case kTlvVideoInfo3:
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
            int32_t audioWord;
            memcpy(&audioWord, audioInfo + 4, sizeof(audioWord));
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

} // namespace vantor
