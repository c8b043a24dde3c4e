#pragma once

#include "CritSec.h"
#include "RtspClientApi.h"
#include "ThreadBase.h"

#include <functional>
#include <map>

class CRtspCliApp;

// Process-wide registry of running sessions with one supervision thread that walks them
// every 5 ms and reports a session broken after 2,000 rounds without interleaved data.
// It does not own the sessions.
class CRtspCliAppManager : public ThreadBase {
public:
    enum { kMaxSessions = 48, kRoundSleepMs = 5 };

    // The singleton, created (and its thread started) on first use.
    static CRtspCliAppManager* GetInstance();
    // The singleton when it exists, without creating it.
    static CRtspCliAppManager* PeekInstance();
    // Stops the thread and deletes the singleton (creating it first when there is none).
    static void DestroyInstance();

    int AddCli(CRtspCliApp* session);
    int DelCli(RtspHandle handle);
    CRtspCliApp* FindCli(RtspHandle handle);
    // Removes the session from the registry and returns it (null when unknown). Once this
    // returns, the supervision thread no longer touches the session.
    CRtspCliApp* TakeCli(RtspHandle handle);
    // Runs fn with the registered session under the registry lock; false when unknown.
    bool WithCli(RtspHandle handle, const std::function<void(CRtspCliApp*)>& fn);

    // One supervision round.
    void Supervise();
    int Run() override;

private:
    CRtspCliAppManager() = default;
    ~CRtspCliAppManager() override;

    CCritSec m_lock;
    std::map<RtspHandle, CRtspCliApp*> m_registry;
};
