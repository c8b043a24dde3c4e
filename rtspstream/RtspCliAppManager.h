#pragma once

#include "CritSec.h"
#include "RtspClientApi.h"
#include "ThreadBase.h"

#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>

class CRtspCliApp;

// Process-wide registry of running sessions with one supervision thread. A round every
// 500 ms reports a session broken once it has received no interleaved data for 10 s and
// drives its receiver reports and keep-alives, all from time stamps. It does not own the
// sessions. The round works on the sessions outside the registry lock, so that a consumer
// held up in a callback holds up no other session's calls.
class CRtspCliAppManager : public ThreadBase {
public:
    enum { kMaxSessions = 48, kRoundMs = 500 };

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
    // returns, the supervision thread no longer touches the session. Not to be called from
    // a callback that the supervision raised.
    CRtspCliApp* TakeCli(RtspHandle handle);
    // Runs fn with the registered session under the registry lock; false when unknown.
    bool WithCli(RtspHandle handle, const std::function<void(CRtspCliApp*)>& fn);

    // One supervision round.
    void Supervise();
    int Run() override;

protected:
    void WakeUp() override;

private:
    CRtspCliAppManager() = default;
    ~CRtspCliAppManager() override;

    CCritSec m_lock;
    std::map<RtspHandle, CRtspCliApp*> m_registry;

    // Sessions the current round works on outside the registry lock (taken after it).
    std::mutex m_roundMutex;
    std::condition_variable m_roundChanged;
    std::map<CRtspCliApp*, int> m_inRound;
    bool m_wake = false;
};
