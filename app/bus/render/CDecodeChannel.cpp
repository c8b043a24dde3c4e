/*
 * Keeps the window bindings of one decoder port and hands the window work to NewPlayer. A binding
 * enters m_windows in AddWindow, is played at once, and later is stopped, removed and released, in
 * that order. The map is touched only under m_lock, since the derived channel walks it for each
 * picture on the library's thread. RecordError takes no lock and asks the play library through the
 * derived channel's QueryInfo.
 */
#include "CDecodeChannel.h"

#include "NewPlayer.h"
#include "SdkRegistry.h"
#include "WindowBinding.h"

CDecodeChannel::CDecodeChannel(int port, SdkRegistry* registry)
    : m_port(port), m_registry(registry ? registry : SdkRegistry::GetInstance()) {}

// Uses RemoveAllLocked because RemoveAllWindows would lock the non-recursive m_lock a second time.
CDecodeChannel::~CDecodeChannel() {
    std::lock_guard<std::mutex> lock(m_lock);
    RemoveAllLocked(&m_windows);
    RemoveAllLocked(&m_windows2);
}

void CDecodeChannel::AddWindow(void* window, uint64_t /*nativeHandle*/) {
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_windows.count(window))
        return;
    auto* binding = new WindowBinding(window);
    m_windows[window] = binding;
    NewPlayer::GetInstance()->AddWindow(binding);
    NewPlayer::GetInstance()->PlayWnd(binding);
}

int CDecodeChannel::RemoveWindow(void* window, int) {
    std::lock_guard<std::mutex> lock(m_lock);
    auto it = m_windows.find(window);
    if (it != m_windows.end()) {
        WindowBinding* binding = it->second;
        m_windows.erase(it);
        NewPlayer::GetInstance()->StopWindow(binding);
        NewPlayer::GetInstance()->RemoveWindow(binding);
        // Gives up the channel's reference last, as both player calls above still need the
        // binding.
        binding->Release();
    }
    return int(m_windows.size());
}

void CDecodeChannel::RemoveAllLocked(Bindings* bindings) {
    for (const auto& entry : *bindings) {
        NewPlayer::GetInstance()->StopWindow(entry.second);
        NewPlayer::GetInstance()->RemoveWindow(entry.second);
        entry.second->Release();
    }
    bindings->clear();
}

void CDecodeChannel::RemoveAllWindows() {
    std::lock_guard<std::mutex> lock(m_lock);
    RemoveAllLocked(&m_windows);
}

bool CDecodeChannel::HasWindow(void* window) {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_windows.count(window) != 0;
}

int CDecodeChannel::WindowCount() {
    std::lock_guard<std::mutex> lock(m_lock);
    return int(m_windows.size());
}

void CDecodeChannel::DrawRect(void* window, QPoint first, QPoint second) {
    std::lock_guard<std::mutex> lock(m_lock);
    auto it = m_windows.find(window);
    if (it != m_windows.end())
        NewPlayer::GetInstance()->SetDrawRect(it->second, first, second);
}

void CDecodeChannel::SetZoomRegion(void* window, QPoint first, QPoint second, uint8_t enable) {
    std::lock_guard<std::mutex> lock(m_lock);
    auto it = m_windows.find(window);
    if (it != m_windows.end())
        NewPlayer::GetInstance()->SetZoomRegion(it->second, first, second, enable != 0);
}

int CDecodeChannel::RecordError() {
    int32_t error = 0;
    int length = 0;
    // An answer counts only if it is exactly four bytes long; otherwise the result is 0, the same
    // as no error.
    if (!QueryInfo(0, PLAYAPI_QUERY_RECORD_ERROR, reinterpret_cast<char*>(&error), int(sizeof error), &length) ||
        length != int(sizeof error))
        return 0;
    return error;
}
