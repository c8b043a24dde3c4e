// Inner state of the TEKSDK stand-in: its logins and live streams under one mutex; every stream has
// its own mutex for its callback fields and another for its packet source. Handlers run on the
// devsim client's threads and take the locks only to copy what they call.
#pragma once

#include "TEKSDK.h"
#include "TekRtpSource.h"

#include "DevsimClient.h"
#include "ReconnectWorker.h"

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>

namespace tek {

struct Login {
    std::string address, user, password; // for logging in again
    int port = 0;
    std::shared_ptr<devsim::DevsimSession> session;
    devsim::DeviceDescription description;
    bool lost = false; // waiting to be logged in again
    std::set<int> streams;
};

struct Stream {
    int id = -1;
    int login = -1;
    int channel = 0;
    bool sub = false;

    std::mutex mutex; // the fields below
    std::shared_ptr<devsim::DevsimMedia> media;
    TekStandardDataCallback callback = nullptr;
    void* user = nullptr;
    bool stopped = false;

    std::mutex sourceMutex; // the packet source (a resumed stream's old reader may still run)
    std::unique_ptr<TekRtpSource> source;
};

struct State {
    std::mutex mutex;
    bool ready = false;
    int connectWaitMs = 5000;
    std::map<int, std::shared_ptr<Login>> logins;
    std::map<int, std::shared_ptr<Stream>> streams;
    int nextLogin = 0, nextStream = 0;
    // Logs lost logins in again: started by TEK_Init, stopped by TEK_Cleanup.
    devsim::ReconnectWorker reconnector;
    // Test hooks.
    TekTestStream testStream{1, 0, 0, 0, 0, 1};
    bool unknownCounts = false;
};

// Never destroyed: handler threads may still run while the process ends.
State& state();

void setError(uint32_t error);
uint32_t lastError();
uint32_t errorOf(int32_t devsimResult);
template <typename T> T fail(uint32_t error, T result) {
    setError(error);
    return result;
}

std::shared_ptr<Login> loginOf(int login);
// A request of a login: the simulator's result (the error set when it is not ResultOk).
int32_t request(int login, devsim::Op op, devsim::Writer& args, int timeoutMs = 5000);
// Opens the stream's media channel on its login's present session and starts delivering.
bool openStream(const std::shared_ptr<Stream>& s);
// Ends a stream: no callback of it runs once this returns (unless called from one).
void closeStream(const std::shared_ptr<Stream>& s);

// Starts a login's session reading: a lost connection waits for the reconnector.
void startSession(int id, const std::shared_ptr<devsim::DevsimSession>& session);
// Starts the reconnection worker (TEK_Init).
void startReconnector();

} // namespace tek
