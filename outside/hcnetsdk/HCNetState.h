// Inner state of the HCNetSDK stand-in: its logins, streams, playbacks, downloads, talks and file
// searches, under one mutex; every media channel has its own mutex for its callback fields.
// Handlers run on the devsim client's threads and take the locks only to copy what they call.
#pragma once

#include "HCNetSDK.h"

#include "DevsimClient.h"
#include "DevsimPersonality.h"
#include "FoundFiles.h"
#include "StandInLogins.h"
#include "StandInMedia.h"

#include <array>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace hcnet {

// The address is the dotted IPv4 text messages report.
struct Login : devsim::StandInLogin {
    int alarmHandle = -1;                             // -1: the alarm channel is not set up
    std::map<int, std::array<uint8_t, 32>> alarmRows; // alarm type -> state per channel or input
    std::set<int> plays, voices;
};

// A live stream, a playback, a download or a talk: one media channel of the simulator.
struct Media : devsim::StandInMedia {
    enum Kind { Live, Playback, Download, Voice };
    Kind kind = Live;
    int id = -1;
    int login = -1;
    int deviceChannel = 0;
    bool sub = false;
    uint32_t from = 0, to = 0; // playback and download period

    // Under the mutex:
    HCNetRealDataCallback liveCallback = nullptr;
    HCNetPlayDataCallback playCallback = nullptr;
};

using Find = devsim::FoundFiles;

struct State : devsim::StandInLogins<Login, HCNetExceptionCallback> {
    State() : StandInLogins(HCNET_EXCEPTION_LOST) {}

    HCNetMessageCallback messageCallback = nullptr;
    void* messageUser = nullptr;
    std::map<int, std::shared_ptr<Media>> media;
    std::map<int, int> alarms; // alarm handle -> login
    devsim::FileSearches finds{0};
    int nextStream = 0, nextPlay = 0, nextVoice = 0, nextAlarm = 0;

protected:
    devsim::DevsimSession::EventHandler eventHandler(int id) override;
    devsim::StandInMediaList takeMedia(int id, Login& login) override;
    devsim::StandInMediaList takeAll() override;
    void reopen(int id, const std::vector<int>& liveStreams) override;
};

// Never destroyed: handler threads may still run while the process ends.
State& state();

// Sets the calling thread's last error and answers result.
template <typename T> T fail(uint32_t error, T result);
void setError(uint32_t error);
uint32_t lastError();
uint32_t errorOf(int32_t devsimResult);

std::shared_ptr<Media> mediaOf(int id, Media::Kind kind);
// A request of a login: the simulator's result (the error set when it is not ResultOk).
int32_t request(int login, devsim::Op op, devsim::Writer& args, std::vector<uint8_t>* data, int timeoutMs = 5000);
// Registers a media record under its id on its login; false when the login is gone.
bool addMedia(const std::shared_ptr<Media>& m);
// Removes the media record of the id and kind and closes it; false when there is none.
bool stopMedia(int id, Media::Kind kind);
// Opens a live media channel for the record on the login's present session and starts it.
bool openLive(const std::shared_ptr<Media>& m);
// The data handler of a live stream or a playback: each block goes to the record's callback (with
// its type), nothing once the record has stopped.
devsim::DevsimMedia::DataHandler dataHandler(const std::shared_ptr<Media>& m);

devsim::Writer periodArgs(int deviceChannel, uint32_t from, uint32_t to);

template <typename T> T fail(uint32_t error, T result) {
    setError(error);
    return result;
}

} // namespace hcnet
