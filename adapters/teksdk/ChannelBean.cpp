#include "ChannelBean.h"

ChannelBean::ChannelBean(int streamHandle) : m_streamHandle(streamHandle) {}

void ChannelBean::SetCallback(RealDataCallback callback, void* user) {
    std::lock_guard<std::mutex> lock(m_deliveryLock);
    m_callback = callback;
    m_user = user;
}

void ChannelBean::Deliver(int dataType, const char* data, int length) {
    std::lock_guard<std::mutex> lock(m_deliveryLock);
    if (m_closed)
        return;
    m_deliverer = std::this_thread::get_id();
    InputData(dataType, data, length);
    m_deliverer = std::thread::id();
}

void ChannelBean::Close() {
    m_closed = true;
    if (m_deliverer.load() == std::this_thread::get_id())
        return;                                       // the host stops the stream from inside its callback
    std::lock_guard<std::mutex> lock(m_deliveryLock); // waits for a running delivery
}

void ChannelBean::InputData(int dataType, const char* data, int length) {
    if (dataType != kRtpPacket)
        return;
    m_receiver.InputData(dataType, data, length);
}

void ChannelBean::OnFrame(int kind, const char* data, int length) {
    if (!m_callback || m_closed || length <= 0)
        return;
    const auto* bytes = reinterpret_cast<const uint8_t*>(data);
    // A frame in one buffer goes as it is; a frame the receiver lends in several is joined first.
    if (!m_frame.Gathering() && WholeFrame::FrameSizeOf(bytes, static_cast<size_t>(length)) == size_t(length)) {
        m_callback(m_streamHandle, kind, bytes, length, m_user);
        return;
    }
    if (m_frame.Add(bytes, static_cast<size_t>(length)))
        m_callback(m_streamHandle, kind, m_frame.Data(), m_frame.Size(), m_user);
}
