#pragma once

// The adapter object of teksdk_adapter: the device-adapter interface over TEKSDK (TEK_ calls) and,
// for the LAN search, libdads. Adapter handles from 2000 (a pool of 1000 slots) for logins and live streams. The SDK
// delivers live video as single RTP packets; each stream's ChannelBean turns them into frames of
// the private frame format for the host. Talk, recordings, configuration (but command 42), the
// clock and I/O are not served; the SDK reports no alarms and no disconnection (it logs in again
// by itself), so the message and exception callbacks are stored and never called.
//
// Threads: exports come from the host's threads; live data and search answers arrive on the SDK's
// threads. A live delivery runs the depacketising and the host's callback without any lock of the
// adapter held but its stream's own, which a stop waits for.

#include "ChannelBean.h"
#include "PoolAdapter.h"
#include "SearchCollector.h"
#include "SearchLogin.h"

#include "TEKSDK.h"

#include <map>
#include <memory>
#include <mutex>

class TekConnect : public PoolAdapter {
public:
    static constexpr int kHandleBase = 2000;
    static constexpr int kDefaultMaker = 6;
    static constexpr uint32_t kConnectWaitMs = 2000;
    static constexpr uint32_t kReconnectMs = 30000;
    // Configuration command 42: a head of two ints (entry count, channel) and 32 entries of 168
    // bytes, each starting with its channel number; served for channels 0 to 3.
    static constexpr int kChannelBlockCommand = 42;
    static constexpr int kChannelBlockEntries = 32;
    static constexpr int kChannelBlockHead = 8;
    static constexpr int kChannelBlockEntry = 168;
    static constexpr int kChannelBlockChannels = 4;

    TekConnect() : PoolAdapter(kHandleBase, kDefaultMaker) {}
    ~TekConnect() override;

    VENDOR_CONNECTION_OPERATIONS
    bool MakeKeyFrame(int login, int channel, int streamType) override;
    bool SendPtzCtrl(int login, int channel, int command, PtzControlParam* param, void* out, int stop,
                     uint8_t speed) override;
    bool GetDevConfig(int login, int command, int channel, const void* in, void* out, int timeoutMs, int extra,
                      bool raw) override;

private:
    // SDK callbacks: user is the adapter object; the search has none (the searching adapter is kept).
    static void DataTrampoline(int32_t stream, uint32_t dataType, const uint8_t* data, uint32_t size, void* user);
    static void ExceptionTrampoline(uint32_t type, int32_t login, int32_t handle, void* user);
    static void SearchTrampoline(int32_t version, const char* model, const char* mac, const char* address,
                                 const char* mask, const char* gateway, int32_t port, int32_t httpPort,
                                 int32_t channels, int32_t alarmInputs, int32_t alarmOutputs, const char* name,
                                 const char* firmware, const char* serialNumber, int32_t deviceType,
                                 const char* reserved);

    SearchCollector m_search;
    SearchLogin m_searchLogin; // offered by search answers (teksdk_adapter.ini)
    std::mutex m_mediaLock;
    std::map<int, std::shared_ptr<ChannelBean>> m_live; // SDK stream handle -> its stream
    std::map<int, int> m_liveLogins;                    // own stream handle -> its SDK login
};
