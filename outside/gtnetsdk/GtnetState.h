// Inner state of the gtnetsdk stand-in: its logins, media channels (live streams, playbacks,
// downloads, talks) and file searches under one mutex; every media channel has its own mutex for
// its callback fields. Handlers run on the devsim client's threads and take the locks only to copy
// what they call.
#pragma once

#include "GtnetSdk.h"

#include "DevsimClient.h"
#include "FoundFiles.h"
#include "StandInMedia.h"

#include <array>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace gtnet {

struct Login {
    std::shared_ptr<devsim::DevsimSession> session;
    devsim::DeviceDescription description;
    bool alarms = false;                              // after GTNET_AfterLogin
    std::map<int, std::array<int32_t, 16>> alarmRows; // alarm type -> state per channel or disk
};

// A live stream, a playback, a download or a talk: one media channel of the simulator.
struct Media : devsim::StandInMedia {
    enum Kind { Live, Playback, Download, Talk };
    Kind kind = Live;
    int id = 0;
    int login = 0;
    int channel = 0;

    // Under the mutex:
    GtnetDataCallback callback = nullptr;
    TalkDataCallback talkCallback = nullptr;
    uint8_t talkFlag = 0;     // handed back with the device's audio
    std::thread sender;       // talks: the computer's side
    bool callerVoice = false; // talks: the caller sends its own audio
};

// The numbering a media handle belongs to: live streams, playbacks with downloads, talks.
enum class Numbering { Live, Play, Talk };
Numbering numberingOf(Media::Kind kind);
using MediaKey = std::pair<Numbering, int>;

using Find = devsim::FoundFiles;

struct State {
    std::mutex mutex;
    bool ready = false;
    GtnetAlarmCallback alarmCallback = nullptr;
    void* alarmUser = nullptr;
    GtnetExceptionCallback exceptionCallback = nullptr;
    void* exceptionUser = nullptr;
    std::map<int, std::shared_ptr<Login>> logins;
    std::map<int, bool> starting; // logins not kept yet -> their connection was lost meanwhile
    std::map<MediaKey, std::shared_ptr<Media>> media;
    devsim::FileSearches finds{GTNET_SEARCH_BASE};
    int nextLogin = 1, nextStream = 1, nextPlay = 0, nextTalk = 1;
    // Test hooks.
    std::vector<std::string> calls;
    int searchCopies = 1, searchBlankMacs = 0;
};

// Never destroyed: handler threads may still run while the process ends.
State& state();

// Adds a line to the call log.
void logCall(const char* format, ...) __attribute__((format(printf, 1, 2)));

void setError(int error);
int lastError();
int errorOf(int32_t devsimResult);
template <typename T> T fail(int error, T result) {
    setError(error);
    return result;
}

std::shared_ptr<Login> loginOf(int login);
std::shared_ptr<Media> mediaOf(int id, Media::Kind kind);
// A request of a login: the simulator's result (the error set when it is not ResultOk).
int32_t request(int login, devsim::Op op, devsim::Writer& args, std::vector<uint8_t>* data, int timeoutMs = 5000);
// Opens a media channel of a login on the simulator; false (error set) when it cannot.
bool openMedia(int login, devsim::MediaKind kind, const std::vector<uint8_t>& args,
               std::shared_ptr<devsim::DevsimMedia>& out, uint32_t* total = nullptr);
// Gives the record the next handle of its numbering and registers it; false when the login is gone.
bool addMedia(const std::shared_ptr<Media>& m);
// Ends a media channel: no handler of it runs once this returns (unless called from one).
void closeMedia(const std::shared_ptr<Media>& m);
// Removes the media record of the id and kind and closes it; false (error set) when there is none.
bool stopMedia(int id, Media::Kind kind);
// The end handler of a live stream or a playback: a connection that closes or breaks before its end
// is told to the exception callback with the code and the record's handle.
devsim::DevsimMedia::EndHandler brokenReport(const std::shared_ptr<Media>& m, int code);
// The data handler of a live stream or a playback: each block goes to the record's callback (with
// its type), nothing once the record has stopped.
devsim::DevsimMedia::DataHandler dataHandler(const std::shared_ptr<Media>& m);

} // namespace gtnet
