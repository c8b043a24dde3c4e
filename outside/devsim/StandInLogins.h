// The logins of a maker stand-in whose SDK logs lost logins in again: logging in to a device of the
// maker, out, and in again with the stored credentials, with the SDK's connect time and reconnect
// settings; a lost login is told to the SDK user's exception callback. The stand-in's state derives
// from it and keeps its own records under the same mutex; its hooks say what a session's events
// become and which media channels belong to a login.
#pragma once

#include "DevsimClient.h"
#include "DevsimPersonality.h"
#include "ReconnectWorker.h"
#include "StandInMedia.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace devsim {

// What a stand-in keeps of every login.
struct StandInLogin {
    std::string address; // as logged in to: what messages report
    int port = 0;
    std::string user, password; // for logging in again
    std::shared_ptr<DevsimSession> session;
    DeviceDescription description;
    MakerPersonality personality;
    bool lost = false;     // waiting to be logged in again
    std::set<int> streams; // live streams: opened again on a new session
};

using StandInMediaList = std::vector<std::shared_ptr<StandInMedia>>;

// Moves the media records of the handles (those it holds) from a map of records to the list.
template <typename Map, typename Handles>
void takeRecords(Map& records, const Handles& handles, StandInMediaList* out) {
    for (int h : handles) {
        auto it = records.find(h);
        if (it != records.end()) {
            out->push_back(it->second);
            records.erase(it);
        }
    }
}

// Moves every media record of a map of records to the list.
template <typename Map> void takeAllRecords(Map& records, StandInMediaList* out) {
    for (auto& entry : records)
        out->push_back(entry.second);
    records.clear();
}

// LoginT derives from StandInLogin. ExceptionCallback is the SDK's callback type for lost logins:
// (type, login, handle, user).
template <typename LoginT, typename ExceptionCallback> class StandInLogins {
public:
    static constexpr int kSilenceLimitMs = 8000; // a lost device is reported within 10 s

    // lostType: the exception type a lost login is reported with.
    explicit StandInLogins(uint32_t lostType) : m_lostType(lostType) {}
    virtual ~StandInLogins() = default;

    std::mutex mutex; // the fields below and all the stand-in keeps beside them
    bool ready = false;
    int connectWaitMs = 5000;
    std::map<int, std::shared_ptr<LoginT>> logins;
    int nextLogin = 0;
    // Logs lost logins in again: runs from start() to stop().
    ReconnectWorker reconnector;

    // The SDK's init: logins are taken, lost ones logged in again.
    void start() {
        {
            std::lock_guard<std::mutex> lock(mutex);
            ready = true;
        }
        reconnector.start([this] { reconnectRound(); });
    }

    // The SDK's clean-up: every login and media channel ends.
    void stop() {
        reconnector.stop();
        std::map<int, std::shared_ptr<LoginT>> taken;
        StandInMediaList media;
        {
            std::lock_guard<std::mutex> lock(mutex);
            taken.swap(logins);
            media = takeAll();
            m_exceptionCallback = nullptr;
            m_exceptionUser = nullptr;
            ready = false;
        }
        for (auto& m : media)
            m->release();
        for (auto& [id, login] : taken)
            login->session->close();
    }

    // The SDK's connect time; false for no wait, one over ten minutes, or no tries.
    bool setConnectTime(uint32_t waitMs, uint32_t tryTimes) {
        if (waitMs == 0 || tryTimes == 0 || waitMs > 600000)
            return false;
        std::lock_guard<std::mutex> lock(mutex);
        connectWaitMs = static_cast<int>(waitMs);
        return true;
    }

    // The SDK's reconnect setting; false when enabled without an interval.
    bool setReconnect(uint32_t intervalMs, bool enable) {
        if (enable && intervalMs == 0)
            return false;
        reconnector.setInterval(intervalMs, enable);
        return true;
    }

    // The SDK's exception callback: lost logins are reported to it (null: to nobody).
    void setExceptionCallback(ExceptionCallback callback, void* user) {
        std::lock_guard<std::mutex> lock(mutex);
        m_exceptionCallback = callback;
        m_exceptionUser = user;
    }

    // The connect wait of a login; -1 before start().
    int readyWait() {
        std::lock_guard<std::mutex> lock(mutex);
        return ready ? connectWaitMs : -1;
    }

    // Logs in to a device of the maker and keeps the login under a new id: ResultOk with *id and
    // *out set, else the simulator's result (ResultNoConnection for a device of another maker).
    int32_t login(const std::string& address, int port, const std::string& user, const std::string& password,
                  const std::string& maker, int waitMs, int* id, std::shared_ptr<LoginT>* out) {
        std::shared_ptr<DevsimSession> session;
        const int32_t r = DevsimSession::login(address, port, user, password, waitMs, session);
        if (r != ResultOk)
            return r;
        int newId;
        {
            std::lock_guard<std::mutex> lock(mutex);
            newId = nextLogin++;
            m_starting[newId] = false;
        }
        startSession(newId, session); // its handlers find nothing until the login is kept below
        auto login = std::make_shared<LoginT>();
        const bool known = requestPersonality(*session, maker, waitMs, &login->personality);
        login->address = address;
        login->port = port;
        login->user = user;
        login->password = password;
        login->session = session;
        login->description = session->description();
        bool lost;
        {
            std::lock_guard<std::mutex> lock(mutex);
            // A session lost before the login is kept fails the login: nobody would hear of it.
            lost = m_starting[newId];
            m_starting.erase(newId);
            if (known && !lost)
                logins[newId] = login;
        }
        if (!known || lost) {
            session->close(); // not a device this SDK speaks to, or its connection is gone
            return ResultNoConnection;
        }
        *id = newId;
        *out = login;
        return ResultOk;
    }

    // Ends a login and its media channels; false when there is no such login.
    bool logout(int id) {
        std::shared_ptr<LoginT> login;
        StandInMediaList media;
        {
            std::lock_guard<std::mutex> lock(mutex);
            auto it = logins.find(id);
            if (it == logins.end())
                return false;
            login = it->second;
            logins.erase(it);
            media = takeMedia(id, *login);
        }
        for (auto& m : media)
            m->release();
        login->session->request(OpLogout, {}, nullptr, login->session->boundedWait(1000));
        login->session->close();
        return true;
    }

    std::shared_ptr<LoginT> loginOf(int id) {
        std::lock_guard<std::mutex> lock(mutex);
        auto it = logins.find(id);
        return it == logins.end() ? nullptr : it->second;
    }

    // Keeps a media record under its id in records and the id in its login's handles (the set
    // handles(login) names); false when the login is gone.
    template <typename Map, typename Handles>
    bool keepMedia(Map& records, const typename Map::mapped_type& record, Handles handles) {
        std::lock_guard<std::mutex> lock(mutex);
        auto it = logins.find(record->login);
        if (it == logins.end())
            return false;
        records[record->id] = record;
        handles(*it->second).insert(record->id);
        return true;
    }

    // Takes the media record of the id out of records and its login's handles, when accept(record)
    // holds, and ends it; false when there is none.
    template <typename Map, typename Accept, typename Handles>
    bool endMedia(Map& records, int id, Accept accept, Handles handles) {
        typename Map::mapped_type record;
        {
            std::lock_guard<std::mutex> lock(mutex);
            auto it = records.find(id);
            if (it == records.end() || !accept(*it->second))
                return false;
            record = it->second;
            records.erase(it);
            auto login = logins.find(record->login);
            if (login != logins.end())
                handles(*login->second).erase(id);
        }
        record->release();
        return true;
    }

    // The login's present session; null when there is no such login.
    std::shared_ptr<DevsimSession> sessionOf(int id) {
        std::lock_guard<std::mutex> lock(mutex);
        auto it = logins.find(id);
        return it == logins.end() ? nullptr : it->second->session;
    }

    // The end handler of a media record (a StandInMedia with its login and id: a live stream or a
    // playback): a media connection that closes or breaks before its end while the record runs is told
    // to the SDK user's exception callback with the type, the login and the record's id, on the
    // channel's thread.
    template <typename MediaT>
    DevsimMedia::EndHandler brokenMediaReport(const std::shared_ptr<MediaT>& media, uint32_t type) {
        std::weak_ptr<MediaT> weak = media;
        return [this, weak, type](int32_t reason) {
            auto s = weak.lock();
            if (!s || reason == 0) // 0: everything was sent
                return;
            int login, id;
            {
                std::lock_guard<std::mutex> lock(s->mutex);
                if (s->stopped)
                    return;
                login = s->login;
                id = s->id;
            }
            ExceptionCallback call;
            void* callUser;
            {
                std::lock_guard<std::mutex> lock(mutex);
                if (!logins.count(login))
                    return; // logged out meanwhile
                call = m_exceptionCallback;
                callUser = m_exceptionUser;
            }
            if (call)
                call(type, login, id, callUser);
        };
    }

protected:
    // What a login's session reports as events (none by default).
    virtual DevsimSession::EventHandler eventHandler(int) { return nullptr; }
    // Under the mutex: removes the media channels of a login being logged out, to be ended.
    virtual StandInMediaList takeMedia(int id, LoginT& login) = 0;
    // Under the mutex, at clean-up: removes all the stand-in keeps beside the logins; the media
    // channels to be ended.
    virtual StandInMediaList takeAll() = 0;
    // A lost login is on its new session: its live streams (those it had then) open again.
    virtual void reopen(int id, const std::vector<int>& streams) = 0;

private:
    // Starts a login's session reading: a lost connection waits for the reconnector.
    void startSession(int id, const std::shared_ptr<DevsimSession>& session) {
        session->setSilenceLimit(kSilenceLimitMs);
        session->start(eventHandler(id), [this, id] { markLost(id); });
    }

    // The connection of a login was lost (dropped, device silent or gone): called once per lost
    // session, on its event thread. The SDK user's exception callback is told: the lost type, the
    // login, handle -1.
    void markLost(int id) {
        ExceptionCallback call;
        void* callUser;
        {
            std::lock_guard<std::mutex> lock(mutex);
            auto it = logins.find(id);
            if (it == logins.end()) {
                auto starting = m_starting.find(id);
                if (starting != m_starting.end())
                    starting->second = true; // the login under way fails
                return;                      // or logged out meanwhile
            }
            it->second->lost = true; // the reconnector logs it in again at its next round
            call = m_exceptionCallback;
            callUser = m_exceptionUser;
        }
        if (call)
            call(m_lostType, id, -1, callUser);
    }

    // Logs a lost login in again with its stored credentials.
    void reconnect(int id) {
        std::string address, user, password;
        int port, waitMs;
        {
            std::lock_guard<std::mutex> lock(mutex);
            auto it = logins.find(id);
            if (it == logins.end() || !it->second->lost)
                return;
            address = it->second->address;
            port = it->second->port;
            user = it->second->user;
            password = it->second->password;
            waitMs = connectWaitMs;
        }
        std::shared_ptr<DevsimSession> session;
        if (DevsimSession::login(address, port, user, password, waitMs, session) != ResultOk)
            return;
        startSession(id, session);
        std::shared_ptr<DevsimSession> old;
        std::vector<int> streams;
        {
            std::lock_guard<std::mutex> lock(mutex);
            auto it = logins.find(id);
            if (it != logins.end() && it->second->lost) {
                LoginT& login = *it->second;
                old = login.session;
                login.session = session;
                login.lost = false;
                streams.assign(login.streams.begin(), login.streams.end());
                session = nullptr;
            }
        }
        if (session) { // logged out meanwhile
            session->close();
            return;
        }
        old->close();
        reopen(id, streams);
    }

    // One round of the reconnection worker: every lost login is logged in again.
    void reconnectRound() {
        std::vector<int> lost;
        {
            std::lock_guard<std::mutex> lock(mutex);
            for (const auto& [id, login] : logins)
                if (login->lost)
                    lost.push_back(id);
        }
        for (int id : lost)
            reconnect(id);
    }

    std::map<int, bool> m_starting; // under the mutex: logins not kept yet -> their session was lost
    const uint32_t m_lostType;
    ExceptionCallback m_exceptionCallback = nullptr; // under the mutex
    void* m_exceptionUser = nullptr;
};

} // namespace devsim
