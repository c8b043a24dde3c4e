#pragma once

// One live stream of the teksdk adapter: the SDK's RTP packets go through the stream's receiver,
// and every frame it completes goes whole to the host's stream callback, on the SDK's data thread.
//
// A stop closes the bean before it is destroyed: Close waits for a delivery running on another
// thread, and once it has returned no host callback of the stream follows. A host that stops the
// stream from inside its own callback is not waited for (the delivery ends when it returns).

#include "DeviceAdapterTypes.h"
#include "RTPTransListener.h"
#include "RtpReceiver.h"
#include "WholeFrame.h"

#include <atomic>
#include <mutex>
#include <thread>

class ChannelBean : public RTPTransListener {
public:
    // The SDK's data type of one RTP packet; every other type is dropped.
    static constexpr int kRtpPacket = 4;

    explicit ChannelBean(int streamHandle);

    void SetCallback(RealDataCallback callback, void* user);
    int StreamHandle() const { return m_streamHandle; }

    // One data block of the SDK, delivered to the host unless the bean is closed.
    void Deliver(int dataType, const char* data, int length);
    // After it returns no host callback of the stream runs (unless called from one).
    void Close();

    // RTPTransListener: a frame of the receiver to the host's callback.
    void OnFrame(int kind, const char* data, int length) override;

private:
    void InputData(int dataType, const char* data, int length);

    RealDataCallback m_callback = nullptr;
    void* m_user = nullptr;
    CRtpReceiver m_receiver{this};
    WholeFrame m_frame; // a frame that came in several buffers, joined
    const int m_streamHandle;

    std::mutex m_deliveryLock; // held across a delivery
    std::atomic<bool> m_closed{false};
    std::atomic<std::thread::id> m_deliverer{}; // the thread delivering now
};
