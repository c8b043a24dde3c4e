// Inner state of the dhnetsdk stand-in: its logins and media channels (live streams, playbacks,
// downloads, talks) under one mutex; each media channel has its own mutex for its callback fields.
// Handlers run on the devsim client's threads and take the locks only to copy what they call.
#pragma once

#include "dhnetsdk.h"

#include "CalendarRecord.h"
#include "ContainerWriter.h"
#include "DevsimClient.h"
#include "DevsimPersonality.h"
#include "FixedText.h"

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace dhnet {

// Blocks the stand-in keeps on the simulated device beside the device's own settings: the ones
// the simulator does not model itself, stored whole for channel -1 (see PROTOCOL.md, op 1 and 2).
constexpr int kAttributeBlock = 90;  // DhAttributeBlock, when written
constexpr int kTalkFormatBlock = 91; // DhTalkFormatList
constexpr int kChannelBlocks = 92;   // 32 DhChannelConfig (their names live in the channel names)
constexpr int kNetworkBlock = 93;    // DhNetConfig (its addresses and ports live in the network settings)
constexpr int kChannelCount = 32;

struct Login {
    int id = 0;
    std::string address;
    int port = 0;
    std::shared_ptr<devsim::DevsimSession> session;
    devsim::DeviceDescription description;
    bool listening = false;
    std::map<int, std::array<uint8_t, 32>> alarmStates; // command -> state per channel
};

struct Media {
    enum Kind { Live, Playback, Download, Picture, Talk };
    Kind kind = Live;
    int id = 0;
    int login = 0;
    uint32_t total = 0; // playbacks by file: bytes of the file; pictures: KB
    int channel = 0;
    uint32_t from = 0, to = 0; // playbacks and downloads: the period

    std::mutex mutex; // the fields below
    std::shared_ptr<devsim::DevsimMedia> media;
    DhDataCallback data = nullptr;
    void* dataUser = nullptr;
    DhPositionCallback position = nullptr;
    void* positionUser = nullptr;
    DhTalkCallback talk = nullptr;
    void* talkUser = nullptr;
    bool stopped = false;
    bool paused = false;
    int speed = 0;                // playbacks: the speed step, 2^speed times normal (-3..3)
    std::condition_variable wake; // pause ends, the channel stops or a seek replaces it
    uint32_t generation = 0;      // playbacks: counts the device channels a seek replaced
    streamreader::ContainerWriter container;
    std::vector<uint8_t> pending;   // container bytes not yet handed on
    size_t chunk = 0;               // index of the next chunk size
    uint64_t handed = 0;            // container bytes handed on so far
    std::deque<uint64_t> frameEnds; // where the frames not yet wholly handed on end (as handed counts)
    FILE* file = nullptr;           // picture downloads
    uint32_t written = 0;
    bool writeFailed = false; // the file could not take the data: the download failed (-2 told)
};

struct State {
    std::mutex mutex;
    bool ready = false;
    DhDisconnectCallback disconnected = nullptr;
    void* disconnectedUser = nullptr;
    DhMessageCallback message = nullptr;
    void* messageUser = nullptr;
    DhRealPlayEndCallback realPlayEnd = nullptr;
    void* realPlayEndUser = nullptr;
    DhNetParams params{};
    std::map<int, std::shared_ptr<Login>> logins;
    std::map<int, bool> starting; // logins not kept yet -> their connection was lost meanwhile
    std::map<int, std::shared_ptr<Media>> media;
    int nextId = 1;
    std::vector<DhSearchAnswer> extraAnswers; // test hook
    bool refuseDataCallback = false;          // test hook
};

// Never destroyed: handler threads may still run while the process ends.
State& state();
// Counts one SDK call.
void countCall();
uint32_t callCount();

void setError(uint32_t error);
uint32_t lastError();
uint32_t errorOf(int32_t devsimResult);
template <typename T> T fail(uint32_t error, T result) {
    setError(error);
    return result;
}

int newId();
std::shared_ptr<Login> loginOf(int login);
std::shared_ptr<Media> mediaOf(int id);
// A request of a login: the simulator's result (the error set when it is not ResultOk).
int32_t request(int login, devsim::Op op, devsim::Writer& args, std::vector<uint8_t>* data, int timeoutMs = 5000);
// A block of the device: the record kept for cmd and channel -1 at size bytes (zeros when the
// device keeps none); false when the login is gone.
bool readBlock(int login, int cmd, size_t size, std::vector<uint8_t>& out);
bool writeBlock(int login, int cmd, const std::vector<uint8_t>& block);
// Ends a media channel: no callback of it runs once this returns (unless called from one).
void closeMedia(const std::shared_ptr<Media>& m);
// Removes the media record of the id and closes it; false when there is none.
bool stopMedia(int id);

// Local code page (GBK) and UTF-8, for channel names.
std::string gbkToUtf8(const char* text, size_t size);
std::string utf8ToGbk(const std::string& text);

using devsim::copyText;
uint32_t toSeconds(const DhTime& t);
using devsim::calendarOf;

} // namespace dhnet
