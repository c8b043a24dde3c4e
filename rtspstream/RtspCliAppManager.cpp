/*
 * Maps handles to running sessions and supervises them in rounds. A round copies the map under the
 * registry lock and counts its sessions in m_inRound, then works on the copy with that lock
 * released. TakeCli removes a session and waits until its count is gone, after which the caller
 * may delete it. Where both locks are held together, the registry lock comes first and
 * m_roundMutex second.
 */
#include "RtspCliAppManager.h"

#include "RtspClientApp.h"
#include "RtspClock.h"
#include "RtspLog.h"

#include <mutex>
#include <vector>

namespace {
std::mutex g_instanceMutex;
CRtspCliAppManager* g_instance = nullptr;
} // namespace

CRtspCliAppManager* CRtspCliAppManager::GetInstance() {
    std::lock_guard<std::mutex> lock(g_instanceMutex);
    if (!g_instance) {
        g_instance = new CRtspCliAppManager;
        g_instance->Start();
    }
    return g_instance;
}

CRtspCliAppManager* CRtspCliAppManager::PeekInstance() {
    std::lock_guard<std::mutex> lock(g_instanceMutex);
    return g_instance;
}

void CRtspCliAppManager::DestroyInstance() {
    // GetInstance takes g_instanceMutex itself, so it must return before the lock below:
    // std::mutex is not recursive.
    CRtspCliAppManager* manager = GetInstance();
    manager->Stop();
    std::lock_guard<std::mutex> lock(g_instanceMutex);
    delete manager;
    g_instance = nullptr;
}

CRtspCliAppManager::~CRtspCliAppManager() {
    Stop();
}

int CRtspCliAppManager::AddCli(CRtspCliApp* session) {
    if (!session)
        return -1;
    CCritSecGuard guard(m_lock);
    if (m_registry.size() >= kMaxSessions) {
        RtspLog::Write(nullptr, "CRtspCliAppManager::AddCli(): reach max size [%d]\n", static_cast<int>(kMaxSessions));
        return -1;
    }
    // emplace does not replace: a handle already registered keeps its session and the call returns
    // -1.
    return m_registry.emplace(session->Handle(), session).second ? 0 : -1;
}

int CRtspCliAppManager::DelCli(RtspHandle handle) {
    CCritSecGuard guard(m_lock);
    RtspLog::Write(nullptr, "CRtspCliAppManager::DelCli(): size=%d RTSP-Handle=%ld \n",
                   static_cast<int>(m_registry.size()), static_cast<long>(handle));
    if (m_registry.erase(handle) == 0)
        return -1;
    RtspLog::Write(nullptr, "CRtspCliAppManager::DelCli(): size=%d RTSP-Handle=%ld\n",
                   static_cast<int>(m_registry.size()), static_cast<long>(handle));
    return 0;
}

CRtspCliApp* CRtspCliAppManager::FindCli(RtspHandle handle) {
    CCritSecGuard guard(m_lock);
    auto it = m_registry.find(handle);
    return it == m_registry.end() ? nullptr : it->second;
}

CRtspCliApp* CRtspCliAppManager::TakeCli(RtspHandle handle) {
    CRtspCliApp* session = nullptr;
    {
        CCritSecGuard guard(m_lock);
        auto it = m_registry.find(handle);
        if (it == m_registry.end())
            return nullptr;
        session = it->second;
        // DelCli locks m_lock again on this thread, which relies on CCritSec being re-entrant.
        DelCli(handle);
    }
    // A round that picked the session before it left the registry may still be at work on it.
    std::unique_lock<std::mutex> lock(m_roundMutex);
    m_roundChanged.wait(lock, [&] { return m_inRound.count(session) == 0; });
    return session;
}

bool CRtspCliAppManager::WithCli(RtspHandle handle, const std::function<void(CRtspCliApp*)>& fn) {
    CCritSecGuard guard(m_lock);
    auto it = m_registry.find(handle);
    if (it == m_registry.end())
        return false;
    // Runs with the registry locked, so TakeCli cannot remove the session, and its caller cannot
    // delete it, before fn returns.
    fn(it->second);
    return true;
}

void CRtspCliAppManager::Supervise() {
    std::vector<std::pair<RtspHandle, CRtspCliApp*>> round;
    {
        CCritSecGuard guard(m_lock);
        // Counted while the registry is still locked: a later TakeCli finds the count and waits,
        // an earlier one left no entry to copy.
        std::lock_guard<std::mutex> lock(m_roundMutex);
        for (auto& entry : m_registry) {
            round.push_back(entry);
            ++m_inRound[entry.second];
        }
    }
    const int64_t now = RtspMonotonicMs();
    for (auto& entry : round) {
        CRtspCliApp* session = entry.second;
        if (!session->TimedOut(now)) {
            session->KeepAlive(entry.first);
        } else {
            session->onDisconnect(0, -1);
            // The connection closes on its own thread, which may be held up in the consumer's
            // callback: nothing here waits for it. The session stays registered until stopped.
            if (session->GetState() == CRtspCliApp::kStateClosed)
                session->CloseConnection();
        }
        // The count falls only after the last use of the session in this pass; from here on a
        // waiting TakeCli may return and the session may be deleted.
        std::lock_guard<std::mutex> lock(m_roundMutex);
        if (--m_inRound[session] == 0)
            m_inRound.erase(session);
        m_roundChanged.notify_all();
    }
}

int CRtspCliAppManager::Run() {
    Supervise();
    std::unique_lock<std::mutex> lock(m_roundMutex);
    // The condition variable also signals finished sessions; the predicate ignores those. m_wake
    // also keeps a WakeUp that came during Supervise, which would otherwise be slept through.
    m_roundChanged.wait_for(lock, std::chrono::milliseconds(kRoundMs), [this] { return m_wake; });
    m_wake = false;
    return 0;
}

void CRtspCliAppManager::WakeUp() {
    std::lock_guard<std::mutex> lock(m_roundMutex);
    m_wake = true;
    m_roundChanged.notify_all();
}
