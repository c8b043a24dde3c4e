// Start-up, logins, alarm messages, configuration, PTZ and I/O control of the dhnetsdk stand-in.
#include "DhState.h"

#include "Corvane.h"

#include <arpa/inet.h>
#include <cstring>

using namespace devsim;
using namespace dhnet;

namespace {

constexpr int kSilenceLimitMs = 8000; // a lost device is reported within 10 s

// The callback and its user pointer are read under the state mutex but called after it is
// released. The mutex is not recursive, so a callback that calls back into an API function taking
// it would otherwise lock up.
void deliverMessage(int login, int command, const char* buffer, uint32_t length) {
    DhMessageCallback callback;
    void* user;
    {
        std::lock_guard<std::mutex> lock(state().mutex);
        callback = state().message;
        user = state().messageUser;
    }
    auto l = loginOf(login);
    if (!callback || !l)
        return;
    // The callback takes non-const pointers, so it gets copies of the address and the payload that
    // it may write to. Both are gone once it returns, so a callback that needs them later has to
    // copy them.
    std::string address = l->address;
    std::vector<char> copy(buffer, buffer + length);
    callback(command, login, copy.data(), length, &address[0], l->port, user);
}

// Maps a simulator event kind to the SDK's alarm command. 0 means the kind has no command, and
// onEvent drops such events.
int commandOfEvent(int kind) {
    switch (kind) {
    case EventAlarmInput:
        return DHSDK_ALARM_INPUT;
    case EventMotion:
        return DHSDK_ALARM_MOTION;
    case EventVideoLoss:
        return DHSDK_ALARM_VIDEO_LOSS;
    case EventVideoBlind:
        return DHSDK_ALARM_SHELTER;
    default:
        return 0;
    }
}

// Turns one channel's event into a message carrying the state of 32 channels, one byte each. An
// event state of 0 is stored as 1 (active) and any other as 0: state 0 on channel 3 sets byte 3 to
// 1 and leaves the other 31 as they were.
void onEvent(int login, int kind, int channel, int eventState) {
    const int command = commandOfEvent(kind);
    auto l = loginOf(login);
    if (!command || !l || channel < 0 || channel >= 32)
        return;
    std::array<uint8_t, 32> states;
    {
        std::lock_guard<std::mutex> lock(state().mutex);
        // Events that arrive while the login is not listening are dropped before the row is
        // touched, so a later message does not show them.
        if (!l->listening)
            return;
        auto& row = l->alarmStates[command];
        row[static_cast<size_t>(channel)] = eventState == 0 ? 1 : 0;
        // The row is copied under the mutex, so the message holds one consistent state even if
        // another event changes the row before the callback runs.
        states = row;
    }
    deliverMessage(login, command, reinterpret_cast<const char*>(states.data()), states.size());
}

// A lost connection meets one of three cases: a registered login is reported to the disconnect
// callback, a login still under way is only flagged, and an unknown id is ignored. The registered
// login stays in the map, so its handle still has to be logged out.
void onLost(int login) {
    DhDisconnectCallback callback;
    void* user;
    std::shared_ptr<Login> l;
    {
        std::lock_guard<std::mutex> lock(state().mutex);
        auto it = state().logins.find(login);
        if (it == state().logins.end()) {
            auto starting = state().starting.find(login);
            // DHSDK_Login reads this flag under the same mutex when it is about to register the
            // login, and fails if it is set.
            if (starting != state().starting.end())
                starting->second = true; // the login under way fails
            return;                      // or logged out meanwhile
        }
        l = it->second;
        callback = state().disconnected;
        user = state().disconnectedUser;
    }
    if (!callback)
        return;
    std::string address = l->address;
    callback(login, &address[0], l->port, user);
}

// Takes the address in network byte order, as inet_ntop expects it. The buffer starts zeroed, so a
// failed conversion gives an empty string.
std::string ipText(uint32_t networkOrder) {
    char text[INET_ADDRSTRLEN] = {};
    in_addr a{};
    a.s_addr = networkOrder;
    inet_ntop(AF_INET, &a, text, sizeof text);
    return text;
}

// Reverse of ipText. The field may fill its whole size without a terminating zero, hence strnlen.
// Text that is not a dotted IPv4 address gives 0, the same value as 0.0.0.0.
uint32_t ipValue(const char* text, size_t size) {
    const std::string t(text, strnlen(text, size));
    in_addr a{};
    return inet_pton(AF_INET, t.c_str(), &a) == 1 ? a.s_addr : 0;
}

// Builds the SDK's network block from two sources: the kept block supplies the fields the device
// has no place for, and the device's current values are then laid over it. Both reads must
// succeed, otherwise out is left untouched.
bool readNetwork(int login, DhNetConfig* out) {
    std::vector<uint8_t> kept, sim;
    if (!readBlock(login, kNetworkBlock, sizeof(DhNetConfig), kept))
        return false;
    Writer w;
    w.i32(CORVANE_CFG_NETWORK).i32(0).i32(sizeof(CorvaneNetBlock));
    // The length is checked before the memcpy below, which reads a whole CorvaneNetBlock from the
    // answer.
    if (request(login, OpGetConfig, w, &sim) != ResultOk || sim.size() < sizeof(CorvaneNetBlock))
        return false;
    CorvaneNetBlock net;
    memcpy(&net, sim.data(), sizeof net);
    memcpy(out, kept.data(), sizeof *out);
    out->size = sizeof *out;
    copyText(out->deviceName, sizeof out->deviceName, std::string(net.deviceName, strnlen(net.deviceName, 64)));
    out->tcpPort = static_cast<uint16_t>(net.servicePort);
    // The device's HTTP port travels in the SDK's UDP port field. writeNetwork maps it back the
    // same way, so the two must be changed together.
    out->udpPort = static_cast<uint16_t>(net.httpPort);
    DhNetInterface& i = out->interfaces[0];
    copyText(i.address, sizeof i.address, ipText(net.ipAddress));
    copyText(i.mask, sizeof i.mask, ipText(net.subnetMask));
    copyText(i.gateway, sizeof i.gateway, ipText(net.gateway));
    copyText(i.mac, sizeof i.mac, std::string(net.mac, strnlen(net.mac, sizeof net.mac)));
    return true;
}

// Read, change, write: the device's current block is fetched first, so the fields not set below,
// the device name among them, go back as the device had them.
bool writeNetwork(int login, const DhNetConfig& in) {
    std::vector<uint8_t> sim;
    Writer r;
    r.i32(CORVANE_CFG_NETWORK).i32(0).i32(sizeof(CorvaneNetBlock));
    if (request(login, OpGetConfig, r, &sim) != ResultOk || sim.size() < sizeof(CorvaneNetBlock))
        return false;
    CorvaneNetBlock net;
    memcpy(&net, sim.data(), sizeof net);
    const DhNetInterface& i = in.interfaces[0];
    net.ipAddress = ipValue(i.address, sizeof i.address);
    net.subnetMask = ipValue(i.mask, sizeof i.mask);
    net.gateway = ipValue(i.gateway, sizeof i.gateway);
    net.servicePort = in.tcpPort;
    net.httpPort = in.udpPort;
    copyText(net.mac, sizeof net.mac, std::string(i.mac, strnlen(i.mac, sizeof i.mac)));
    Writer w;
    w.i32(CORVANE_CFG_NETWORK).i32(0).bytes(&net, sizeof net);
    if (request(login, OpSetConfig, w, nullptr) != ResultOk)
        return false;
    // The caller's whole block is kept only after the device has taken its part, so a refused
    // change does not show up in later reads. readNetwork takes the remaining fields from this
    // copy.
    const auto* bytes = reinterpret_cast<const uint8_t*>(&in);
    return writeBlock(login, kNetworkBlock, std::vector<uint8_t>(bytes, bytes + sizeof in));
}

// Channel names of the device (UTF-8, 64 bytes each) with the rest of the channel blocks.
bool readChannels(int login, std::vector<DhChannelConfig>& out) {
    std::vector<uint8_t> kept, names;
    if (!readBlock(login, kChannelBlocks, kChannelCount * sizeof(DhChannelConfig), kept))
        return false;
    Writer w;
    w.i32(CORVANE_CFG_CHANNEL_NAMES).i32(-1).i32(kChannelCount * 64);
    if (request(login, OpGetConfig, w, &names) != ResultOk)
        return false;
    // A shorter answer is padded with zeros, so channels it does not cover get empty names and the
    // loop below can index each 64-byte slot.
    names.resize(kChannelCount * 64, 0);
    out.resize(kChannelCount);
    memcpy(out.data(), kept.data(), kept.size());
    for (size_t c = 0; c < kChannelCount; ++c) {
        if (out[c].size == 0) // never written
            out[c].size = sizeof(DhChannelConfig);
        const char* name = reinterpret_cast<const char*>(&names[c * 64]);
        const std::string gbk = utf8ToGbk(std::string(name, strnlen(name, 64)));
        memset(out[c].name, 0, sizeof out[c].name);
        // At most one byte less than the field is copied. After the memset this leaves a
        // terminating zero even when the GBK name is too long.
        memcpy(out[c].name, gbk.data(), std::min(gbk.size(), sizeof out[c].name - 1));
    }
    return true;
}

} // namespace

// DHSDK_Login refuses to work until this has set the ready flag. A second call replaces the
// callback and its user pointer, and a null callback means lost connections are not reported.
DHSDK_API int DHSDK_Init(DhDisconnectCallback disconnected, void* user) {
    countCall();
    std::lock_guard<std::mutex> lock(state().mutex);
    state().ready = true;
    state().disconnected = disconnected;
    state().disconnectedUser = user;
    return 1;
}

// Both maps are emptied under the mutex but closed after it is released, because the handlers of a
// closing channel or session take the same mutex. With the logins already out of the map, onLost
// finds nothing to report for these closes.
DHSDK_API void DHSDK_Cleanup(void) {
    countCall();
    std::map<int, std::shared_ptr<Login>> logins;
    std::map<int, std::shared_ptr<Media>> media;
    {
        std::lock_guard<std::mutex> lock(state().mutex);
        state().ready = false;
        state().disconnected = nullptr;
        state().message = nullptr;
        state().realPlayEnd = nullptr;
        logins.swap(state().logins);
        media.swap(state().media);
    }
    for (auto& [id, m] : media)
        closeMedia(m);
    for (auto& [id, l] : logins)
        l->session->close();
}

// Connects, starts the session, checks the device's personality, fills info, and only then
// registers the login. The result is the new handle, or 0 on failure with the reason in error
// (when given) and in the last error.
DHSDK_API int32_t DHSDK_Login(const char* address, uint16_t port, const char* user, const char* password,
                              DhDeviceInfo* info, int* error) {
    countCall();
    auto answer = [error](int e) {
        setError(static_cast<uint32_t>(e));
        if (error)
            *error = e;
        return 0;
    };
    {
        std::lock_guard<std::mutex> lock(state().mutex);
        if (!state().ready)
            return answer(DHSDK_ERROR_ARGUMENT);
    }
    if (!address || !user || !password || !info)
        return answer(DHSDK_ERROR_ARGUMENT);
    std::shared_ptr<DevsimSession> session;
    const int32_t r = DevsimSession::login(address, port, user, password, 5000, session);
    if (r != ResultOk)
        return answer(static_cast<int>(errorOf(r)));
    // The session reads from here on; its events wait for the login to be registered.
    const int id = newId();
    {
        std::lock_guard<std::mutex> lock(state().mutex);
        // The entry must exist before the session starts: onLost looks here for an id that is not
        // yet among the logins, and without it an early loss would go unnoticed.
        state().starting[id] = false;
    }
    session->setSilenceLimit(kSilenceLimitMs);
    // The handlers capture only the id and look the login up at each event. An event arriving
    // after logout therefore finds nothing and is dropped, and the session holds no reference back
    // to its Login.
    session->start([id](int kind, int channel, int st) { onEvent(id, kind, channel, st); }, [id] { onLost(id); });
    MakerPersonality personality;
    if (!requestPersonality(*session, "dahua", 5000, &personality)) {
        {
            std::lock_guard<std::mutex> lock(state().mutex);
            // Each way out after the session has started removes the starting entry, so no flag is
            // left behind for an id that will not be used.
            state().starting.erase(id);
        }
        session->close();
        return answer(DHSDK_ERROR_REFUSED);
    }
    auto l = std::make_shared<Login>();
    l->id = id;
    l->address = address;
    l->port = port;
    l->session = session;
    l->description = session->description();
    memset(info, 0, sizeof *info);
    // A device without an id of its own is identified by its MAC address.
    copyText(info->serialNumber, sizeof info->serialNumber,
             l->description.deviceId.empty() ? l->description.mac : l->description.deviceId);
    // The counts are capped before being narrowed to a byte: 300 becomes 255, where a plain cast
    // would give 44.
    info->alarmInputs = static_cast<uint8_t>(std::min(l->description.alarmInputs, 255));
    info->alarmOutputs = static_cast<uint8_t>(std::min(l->description.alarmOutputs, 255));
    info->disks = static_cast<uint8_t>(std::min(l->description.disks, 255));
    info->deviceType = static_cast<uint8_t>(personality.typeCode & 0xFF);
    info->channels = static_cast<uint8_t>(std::min(l->description.channels, 255));
    bool lost;
    {
        // Reading the flag and registering the login happen under one lock. A loss comes either
        // before it, and is seen in the flag, or after it, when onLost finds the registered login
        // and calls the callback.
        std::lock_guard<std::mutex> lock(state().mutex);
        // A connection lost before the login is kept fails the login: nobody would hear of it.
        lost = state().starting[id];
        state().starting.erase(id);
        if (!lost)
            state().logins[l->id] = l;
    }
    if (lost) {
        session->close();
        return answer(static_cast<int>(errorOf(ResultNoConnection)));
    }
    if (error)
        *error = DHSDK_ERROR_NONE;
    return id;
}

// The login leaves the map before the session is closed, so the close is not reported as a lost
// connection and a second logout gets a handle error.
DHSDK_API int DHSDK_Logout(int32_t login) {
    countCall();
    std::shared_ptr<Login> l;
    {
        std::lock_guard<std::mutex> lock(state().mutex);
        auto it = state().logins.find(login);
        if (it == state().logins.end())
            return fail(DHSDK_ERROR_HANDLE, 0);
        l = it->second;
        state().logins.erase(it);
    }
    Writer w;
    // The request goes straight to the session because the handle can no longer be looked up. Its
    // result is ignored: the logout succeeds here even if the device does not answer in time.
    l->session->request(OpLogout, w.data(), nullptr, l->session->boundedWait(2000));
    l->session->close();
    return 1;
}

// The callback and its user pointer change together under the mutex, so deliverMessage cannot pair
// a new callback with an old pointer. A null callback turns messages off.
DHSDK_API void DHSDK_SetMessageCallback(DhMessageCallback callback, void* user) {
    countCall();
    std::lock_guard<std::mutex> lock(state().mutex);
    state().message = callback;
    state().messageUser = user;
}

// Shared by starting and stopping; returns 1 only when the device accepted the request.
static int listen(int32_t login, bool on) {
    auto l = loginOf(login);
    if (!l)
        return fail(DHSDK_ERROR_HANDLE, 0);
    Writer w;
    w.u8(on ? 1 : 0);
    // Stopping only tidies up: a device that stopped answering is not waited for.
    const int waitMs = on ? 5000 : l->session->boundedWait(5000);
    // The device's events may follow its answer before this thread hears it: listening starts with
    // the request, and ends again when the device did not take it.
    if (on) {
        std::lock_guard<std::mutex> lock(state().mutex);
        l->listening = true;
    }
    // The mutex is not held during the request, since onEvent needs it to handle events that
    // arrive meanwhile. A stop the device does not take leaves listening on, as taken and on are
    // then both false.
    const bool taken = request(login, OpAlarmChannel, w, nullptr, waitMs) == ResultOk;
    std::lock_guard<std::mutex> lock(state().mutex);
    if (taken != on) // a start the device refused, or a stop it took
        l->listening = false;
    return taken ? 1 : 0;
}

DHSDK_API int DHSDK_StartListen(int32_t login) {
    countCall();
    return listen(login, true);
}

DHSDK_API int DHSDK_StartListenAgain(int32_t login) {
    countCall();
    return listen(login, true);
}

DHSDK_API int DHSDK_StopListen(int32_t login) {
    countCall();
    return listen(login, false);
}

DHSDK_API void DHSDK_SetNetworkParams(const DhNetParams* params) {
    countCall();
    if (!params)
        return;
    std::lock_guard<std::mutex> lock(state().mutex);
    state().params = *params;
}

// Each case checks the buffer size for its own block and builds the result in out; the copy to the
// caller at the end is shared. A new command must make the same check, because that copy does not
// look at size.
DHSDK_API int DHSDK_GetConfig(int32_t login, int command, int channel, void* buffer, uint32_t size, uint32_t* returned,
                              int) {
    countCall();
    auto l = loginOf(login);
    if (!l)
        return fail(DHSDK_ERROR_HANDLE, 0);
    if (!buffer)
        return fail(DHSDK_ERROR_ARGUMENT, 0);
    std::vector<uint8_t> out;
    switch (command) {
    case DHSDK_CONFIG_ATTRIBUTES: {
        if (size < sizeof(DhAttributeBlock) || !readBlock(login, kAttributeBlock, sizeof(DhAttributeBlock), out))
            return fail(DHSDK_ERROR_ARGUMENT, 0);
        DhAttributeBlock a;
        memcpy(&a, out.data(), sizeof a);
        // The block's own size field tells whether it was ever written: any value other than the
        // struct's size makes the device's values replace it.
        if (a.size != sizeof a) { // never written: the device's own values
            memset(&a, 0, sizeof a);
            a.size = sizeof a;
            a.audioChannels = static_cast<uint8_t>(l->description.talkChannels);
            a.vendorValue = static_cast<uint8_t>(l->description.disks);
        }
        // Model and firmware come from the device in either case, so values stored through
        // DHSDK_SetConfig do not show here.
        copyText(a.model, sizeof a.model, l->description.model);
        copyText(a.firmware, sizeof a.firmware, l->description.firmware);
        out.assign(reinterpret_cast<uint8_t*>(&a), reinterpret_cast<uint8_t*>(&a) + sizeof a);
        break;
    }
    case DHSDK_CONFIG_NETWORK: {
        DhNetConfig net;
        if (size < sizeof net || !readNetwork(login, &net))
            return fail(DHSDK_ERROR_ARGUMENT, 0);
        out.assign(reinterpret_cast<uint8_t*>(&net), reinterpret_cast<uint8_t*>(&net) + sizeof net);
        break;
    }
    case DHSDK_CONFIG_CHANNELS: {
        std::vector<DhChannelConfig> channels;
        const bool all = channel == -1;
        // Channel -1 asks for all channels and needs room for kChannelCount blocks, while a single
        // channel needs room for one. The range is checked before the channel is used as an index
        // below.
        if (channel < -1 || channel >= kChannelCount || size < (all ? kChannelCount : 1) * sizeof(DhChannelConfig) ||
            !readChannels(login, channels))
            return fail(DHSDK_ERROR_ARGUMENT, 0);
        const auto* first = reinterpret_cast<const uint8_t*>(&channels[all ? 0 : static_cast<size_t>(channel)]);
        out.assign(first, first + (all ? kChannelCount : 1) * sizeof(DhChannelConfig));
        break;
    }
    default:
        return fail(DHSDK_ERROR_NOT_SUPPORTED, 0);
    }
    memcpy(buffer, out.data(), out.size());
    if (returned)
        *returned = static_cast<uint32_t>(out.size());
    return 1;
}

// Changes go to the device first where it has a matching setting, and the full block is kept
// afterwards for the next DHSDK_GetConfig.
DHSDK_API int DHSDK_SetConfig(int32_t login, int command, int channel, const void* buffer, uint32_t size, int) {
    countCall();
    if (!loginOf(login))
        return fail(DHSDK_ERROR_HANDLE, 0);
    if (!buffer)
        return fail(DHSDK_ERROR_ARGUMENT, 0);
    switch (command) {
    case DHSDK_CONFIG_NETWORK: {
        if (size < sizeof(DhNetConfig))
            return fail(DHSDK_ERROR_ARGUMENT, 0);
        DhNetConfig net;
        memcpy(&net, buffer, sizeof net);
        return writeNetwork(login, net) ? 1 : 0;
    }
    case DHSDK_CONFIG_CHANNELS: {
        const bool all = channel == -1;
        const size_t count = all ? kChannelCount : 1;
        std::vector<DhChannelConfig> channels;
        // All channels are read even when one is set, since names and blocks are written back as a
        // whole. Setting channel 5 replaces only channels[5], and the others are sent again as
        // they were read.
        if (channel < -1 || channel >= kChannelCount || size < count * sizeof(DhChannelConfig) ||
            !readChannels(login, channels))
            return fail(DHSDK_ERROR_ARGUMENT, 0);
        const size_t first = all ? 0 : static_cast<size_t>(channel);
        memcpy(&channels[first], buffer, count * sizeof(DhChannelConfig));
        // The names go to the device's channel names (UTF-8), the rest is kept as written.
        std::vector<uint8_t> names(kChannelCount * 64, 0);
        for (size_t c = 0; c < kChannelCount; ++c) {
            const std::string utf8 = gbkToUtf8(channels[c].name, sizeof channels[c].name);
            copyText(reinterpret_cast<char*>(&names[c * 64]), 64, utf8);
        }
        Writer w;
        w.i32(CORVANE_CFG_CHANNEL_NAMES).i32(-1).bytes(names.data(), names.size());
        // If the device refuses the names, the function returns before the blocks are kept, so the
        // two do not drift apart.
        if (request(login, OpSetConfig, w, nullptr) != ResultOk)
            return 0;
        const auto* bytes = reinterpret_cast<const uint8_t*>(channels.data());
        return writeBlock(login, kChannelBlocks,
                          std::vector<uint8_t>(bytes, bytes + kChannelCount * sizeof(DhChannelConfig)))
                   ? 1
                   : 0;
    }
    case DHSDK_CONFIG_ATTRIBUTES:
        if (size < sizeof(DhAttributeBlock))
            return fail(DHSDK_ERROR_ARGUMENT, 0);
        // Stored as given, including the size field. DHSDK_GetConfig uses the block only if that
        // field equals the struct's size.
        return writeBlock(login, kAttributeBlock,
                          std::vector<uint8_t>(static_cast<const uint8_t*>(buffer),
                                               static_cast<const uint8_t*>(buffer) + sizeof(DhAttributeBlock)))
                   ? 1
                   : 0;
    default:
        return fail(DHSDK_ERROR_NOT_SUPPORTED, 0);
    }
}

DHSDK_API int DHSDK_QueryDevState(int32_t login, int st, char* buffer, int size, int* returned, int) {
    countCall();
    auto l = loginOf(login);
    if (!l)
        return fail(DHSDK_ERROR_HANDLE, 0);
    if (st != DHSDK_STATE_TALK_FORMATS)
        return fail(DHSDK_ERROR_NOT_SUPPORTED, 0);
    std::vector<uint8_t> list;
    // The struct's size is cast to int so that a negative size fails the check. Compared as
    // unsigned it would become a huge number and pass.
    if (!buffer || size < static_cast<int>(sizeof(DhTalkFormatList)) ||
        !readBlock(login, kTalkFormatBlock, sizeof(DhTalkFormatList), list))
        return fail(DHSDK_ERROR_ARGUMENT, 0);
    DhTalkFormatList formats;
    memcpy(&formats, list.data(), sizeof formats);
    // A device whose list was never written talks in its one format, as the simulator echoes it:
    // A-law (encoding 2), 16 bits, 8000 Hz.
    if (formats.count == 0 && l->description.talkChannels > 0) {
        formats.count = 1;
        formats.formats[0].encoding = 2;
        formats.formats[0].bitsPerSample = 16;
        formats.formats[0].sampleRate = 8000;
        // The filled-in format goes back into list so that the copy below serves both cases. It is
        // not stored, so the default is worked out anew on each query.
        memcpy(list.data(), &formats, sizeof formats);
    }
    memcpy(buffer, list.data(), list.size());
    if (returned)
        *returned = static_cast<int>(list.size());
    return 1;
}

// There is no handle check of its own here: the outcome rests on the request's result. Any nonzero
// subStream counts as 1.
DHSDK_API int DHSDK_MakeKeyFrame(int32_t login, int channel, int subStream) {
    countCall();
    Writer w;
    w.i32(channel).i32(subStream ? 1 : 0);
    return request(login, OpKeyFrame, w, nullptr) == ResultOk ? 1 : 0;
}

// Command and parameters are passed on unchanged, without a range check; only stop is reduced to 0
// or 1.
DHSDK_API int DHSDK_PtzControl(int32_t login, int channel, int command, int param1, int param2, int param3, int stop) {
    countCall();
    Writer w;
    w.i32(channel).i32(command).i32(param1).i32(param2).i32(param3).u8(stop ? 1 : 0);
    return request(login, OpPtz, w, nullptr) == ResultOk ? 1 : 0;
}

DHSDK_API int DHSDK_IoControl(int32_t login, int type, void* buffer, int size) {
    countCall();
    auto l = loginOf(login);
    if (!l)
        return fail(DHSDK_ERROR_HANDLE, 0);
    if (type != DHSDK_IO_ALARM_OUTPUT) // the simulated devices have alarm outputs only
        return fail(DHSDK_ERROR_NOT_SUPPORTED, 0);
    if (!buffer || size < 4)
        return fail(DHSDK_ERROR_ARGUMENT, 0);
    // The buffer holds two 16-bit values in the machine's byte order: the output number, then its
    // state. On a little-endian machine the bytes 2, 0, 1, 0 switch output 2 on. memcpy is used
    // because the caller's pointer need not be aligned.
    uint16_t output, on;
    memcpy(&output, buffer, 2);
    memcpy(&on, static_cast<const uint8_t*>(buffer) + 2, 2);
    Writer w;
    w.i32(output).i32(on ? 1 : 0);
    return request(login, OpAlarmOutput, w, nullptr) == ResultOk ? 1 : 0;
}

// Runs the message callback on the calling thread, whether or not the login is listening. A null
// buffer is accepted with length 0, and the result is 1 even when no callback is set. Unlike the
// other entry points here, it is not counted as a call.
DHSDK_API int DHSDK_TestPostMessage(int32_t login, int command, const char* buffer, uint32_t length) {
    if (!loginOf(login) || (!buffer && length > 0))
        return 0;
    deliverMessage(login, command, buffer, length);
    return 1;
}

DHSDK_API uint32_t DHSDK_GetLastError(void) {
    countCall();
    return lastError();
}
