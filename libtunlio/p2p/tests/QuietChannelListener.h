// A data-channel listener that ignores every call: the listeners of the tests, the fuzz targets
// and the benchmark derive from it and override what they watch.
#pragma once

#include "vantor/OnDataChannelListener.h"

namespace vantor_test {

class QuietChannelListener : public vantor::OnDataChannelListener {
public:
    void onConnecting(vantor::DataChannel*) override {}
    void onConnected(int, const char*, int) override {}
    void onModeChanged(int, const char*, int) override {}
    void onDisconnected(int) override {}
    void onLoginResult(int) override {}
    void onReconnecting() override {}
    void onDeviceRecord(const vantor::_TLV_V_StreamDataFormat*, int) override {}
    void onAudioData(const uint8_t*, uint32_t, int) override {}
    void onVideoData(const uint8_t*, uint32_t, int, int, int) override {}
    void onTlvData(uint16_t, const uint8_t*, uint16_t) override {}
    void onVideoDataWithInfo(const uint8_t*, uint32_t, const uint8_t*, uint32_t, int, int, int) override {}
    void onAudioDataWithInfo(const uint8_t*, uint32_t, const uint8_t*, uint32_t, int) override {}
    void onExtData(const uint8_t*, uint32_t) override {}
    void onRawData(const uint8_t*, int) override {}
};

} // namespace vantor_test
