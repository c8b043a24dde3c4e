// The consumer's side of a data channel: connection events and the media of received frames.
#pragma once

#include "vantor/TunlLoginHelper.h"

#include <stdint.h>

namespace vantor {

// Callbacks through which a data channel reports connection progress, the login result and
// received media to its consumer. Media and data callbacks pass raw pointers with separate
// lengths.
class DataChannel;

// Not derived from RefCounted, so no count keeps a listener alive; its owner must do that while
// callbacks can still arrive.
class OnDataChannelListener {
public:
    virtual ~OnDataChannelListener() {}
    virtual void onConnecting(DataChannel* channel) = 0;
    virtual void onConnected(int mode, const char* address, int port) = 0;
    virtual void onModeChanged(int mode, const char* address, int port) = 0;
    virtual void onDisconnected(int errorCode) = 0;
    virtual void onLoginResult(int result) = 0;
    // The only event with a default body: an implementer may leave it out but must define the
    // others.
    virtual void onReserved() {}
    virtual void onReconnecting() = 0;
    virtual void onDeviceRecord(const _TLV_V_StreamDataFormat* format, int length) = 0;
    virtual void onAudioData(const uint8_t* data, uint32_t length, int audioWord) = 0;
    virtual void onVideoData(const uint8_t* data, uint32_t length, int word2, int word3, int keyFrame) = 0;
    // The 16-bit length caps one value at 65535 bytes.
    virtual void onTlvData(uint16_t type, const uint8_t* value, uint16_t length) = 0;
    virtual void onVideoDataWithInfo(const uint8_t* data, uint32_t length, const uint8_t* info, uint32_t infoLength,
                                     int word2, int word3, int keyFrame) = 0;
    virtual void onAudioDataWithInfo(const uint8_t* data, uint32_t length, const uint8_t* info, uint32_t infoLength,
                                     int audioWord) = 0;
    virtual void onExtData(const uint8_t* value, uint32_t length) = 0;
    virtual void onRawData(const uint8_t* data, int count) = 0;
};

} // namespace vantor
