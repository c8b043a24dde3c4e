#include "RtspCliAppManager.h"

#include "RtspClientApp.h"

#include <cstdio>
#include <mutex>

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
        printf("CRtspCliAppManager::AddCli(): reach max size [%d]\n", static_cast<int>(kMaxSessions));
        return -1;
    }
    return m_registry.emplace(session->Handle(), session).second ? 0 : -1;
}

int CRtspCliAppManager::DelCli(RtspHandle handle) {
    CCritSecGuard guard(m_lock);
    printf("CRtspCliAppManager::DelCli(): size=%d RTSP-Handle=%ld \n", static_cast<int>(m_registry.size()),
           static_cast<long>(handle));
    if (m_registry.erase(handle) == 0)
        return -1;
    printf("CRtspCliAppManager::DelCli(): size=%d RTSP-Handle=%ld\n", static_cast<int>(m_registry.size()),
           static_cast<long>(handle));
    return 0;
}

CRtspCliApp* CRtspCliAppManager::FindCli(RtspHandle handle) {
    CCritSecGuard guard(m_lock);
    auto it = m_registry.find(handle);
    return it == m_registry.end() ? nullptr : it->second;
}

CRtspCliApp* CRtspCliAppManager::TakeCli(RtspHandle handle) {
    CCritSecGuard guard(m_lock);
    auto it = m_registry.find(handle);
    if (it == m_registry.end())
        return nullptr;
    CRtspCliApp* session = it->second;
    DelCli(handle);
    return session;
}

bool CRtspCliAppManager::WithCli(RtspHandle handle, const std::function<void(CRtspCliApp*)>& fn) {
    CCritSecGuard guard(m_lock);
    auto it = m_registry.find(handle);
    if (it == m_registry.end())
        return false;
    fn(it->second);
    return true;
}

void CRtspCliAppManager::Supervise() {
    CCritSecGuard guard(m_lock);
    for (auto& entry : m_registry) {
        CRtspCliApp* session = entry.second;
        if (session->CountInactiveRound() != 0) {
            session->KeepAlive(entry.first);
            continue;
        }
        session->onDisconnect(0, -1);
        if (session->GetState() == CRtspCliApp::kStateClosed)
            session->StopPlay(false);
    }
}

int CRtspCliAppManager::Run() {
    Supervise();
    RtspSleepMs(kRoundSleepMs);
    return 0;
}
