#pragma once

// JovisionConnect: the adapter object of jovision_adapter. Logins and live streams are links of
// the JCSDK: a login's link carries no video, and each live stream is a link of its own (main or
// sub-stream of one channel), so a stop ends exactly that stream at the device. A connect answers
// through the SDK's event callback, which a login and a live open wait for (their own link's
// answer only). Handles handed to the host come from the adapter's pool and are looked up before
// use.

#include "JCSDK.h"
#include "JovisionRecords.h"
#include "PoolAdapter.h"
#include "SearchLogin.h"

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class JovisionConnect : public PoolAdapter {
public:
    static constexpr int kHandleBase = 1000;
    static constexpr int kDefaultMaker = 12;
    static constexpr int kStreamRefused = -11200;

    // The waits of a login (by address, by device number) and of a LAN search; tests shorten them.
    struct Waits {
        int loginMs = 5000;
        int numberLoginMs = 10000;
        int searchMs = 8000;
    };
    static void SetWaits(const Waits& waits);
    static Waits CurrentWaits();

    JovisionConnect();
    ~JovisionConnect() override;

    VENDOR_CONNECTION_OPERATIONS
    bool GetDevConfig(int login, int command, int channel, const void* in, void* out, int timeoutMs, int extra,
                      bool raw) override;
    bool SendPtzCtrl(int login, int channel, int command, PtzControlParam* param, void* extra, int stop,
                     uint8_t speed) override;

private:
    static void EventTrampoline(int link, int eventType);
    static void DataTrampoline(int link, const JCFrame* frame);
    static void SearchTrampoline(const JCSearchAnswer* answer);

    void OnEvent(int link, int eventType);
    // A stream's link that is gone: the host's stream exception callback hears of the stream.
    void ReportStreamLink(int link);
    void OnFrame(int link, const JCFrame* frame);
    void OnSearchAnswer(const JCSearchAnswer* answer);
    // Waits up to ms for the connect answer of the link; -1 when none came.
    int WaitConnectAnswer(int link, int ms);
    void ForgetConnectAnswer(int link);
    // Takes the link's loss when it is the answer kept for it; false when none is kept.
    bool TakeLossAnswer(int link);
    // Ends a link and forgets its answer; called under none of the adapter's locks, since the SDK
    // waits there for the link's callbacks to end.
    void EndLink(int link);
    // Ends the stream's link; false for an unknown stream handle.
    bool StopStream(int stream);
    // A link of the login's device: -1 when the SDK refused it or its answer was not a connect
    // (*answer: the answer, -1 for none; 0 when the SDK refused the link itself).
    int ConnectLink(const JovisionLoginRecord& record, int number, int streamKind, int waitMs, int* answer = nullptr);

    std::mutex m_streamLock;                                        // the stream map and its records
    std::map<int, std::unique_ptr<JovisionStreamRecord>> m_streams; // link -> record of a live stream

    std::mutex m_loginLock;                                       // the login map; never held across an SDK call
    std::map<int, std::unique_ptr<JovisionLoginRecord>> m_logins; // login handle -> record

    std::mutex m_eventLock; // the connect answers
    std::condition_variable m_eventWake;
    std::map<int, int> m_connectAnswers; // link -> last connect answer (event 1 to 8)

    std::mutex m_searchLock; // the results of the running search
    std::vector<DeviceSearchResult> m_results;
    SearchLogin m_searchLogin;

    std::mutex m_cacheLock;
    std::map<std::string, JCSearchAnswer> m_cache; // device number -> last answer
};
