// Inner state of the TEKSDK stand-in: its logins and live streams under one mutex; every stream has
// its own mutex for its callback fields and another for its packet source. Handlers run on the
// devsim client's threads and take the locks only to copy what they call.
#pragma once

#include "TEKSDK.h"
#include "TekRtpSource.h"

#include "DevsimClient.h"
#include "StandInLogins.h"

#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace tek {

using Login = devsim::StandInLogin;

struct Stream : devsim::StandInMedia {
    int id = -1;
    int login = -1;
    int channel = 0;
    bool sub = false;

    // Under the mutex:
    TekStandardDataCallback callback = nullptr;

    std::mutex sourceMutex; // the packet source (a resumed stream's old reader may still run)
    std::unique_ptr<TekRtpSource> source;
};

struct State : devsim::StandInLogins<Login, TekExceptionCallback> {
    State() : StandInLogins(TEK_EXCEPTION_LOST) {}

    std::map<int, std::shared_ptr<Stream>> streams;
    int nextStream = 0;
    // Test hooks.
    TekTestStream testStream{1, 0, 0, 0, 0, 1};
    bool unknownCounts = false;

protected:
    devsim::StandInMediaList takeMedia(int id, Login& login) override;
    devsim::StandInMediaList takeAll() override;
    void reopen(int id, const std::vector<int>& liveStreams) override;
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

// A request of a login: the simulator's result (the error set when it is not ResultOk).
int32_t request(int login, devsim::Op op, devsim::Writer& args, int timeoutMs = 5000);
// Opens the stream's media channel on its login's present session and starts delivering.
bool openStream(const std::shared_ptr<Stream>& s);

} // namespace tek
