// YncStreamConnect: initialisation, login and logout, live video and the SDK's callbacks.
#include "YncStreamConnect.h"

#include "ComInit.h"
#include "LoginFailureCodes.h"
#include "PrivateFrameHeader.h"
#include "ReportedCounts.h"

#include <atomic>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

std::atomic<YncStreamConnect*> g_self{nullptr}; // the SDK's callbacks carry the login handle only

constexpr int kStartRefusedLogin = -11202;
// What the SDK's login errors say about the device.
constexpr LoginFailureCode kLoginFailures[] = {
    {YNC_ERR_LOGIN, LoginFailureCredentials},
    {YNC_ERR_REFUSED, LoginFailureRefused},
    {YNC_ERR_UNREACHABLE, LoginFailureUnreachable},
};
constexpr int kKeyFrameType = 1, kVideoFrameType = 3; // data types of the frames handed to the host

// The number itself travels in the pointer, so nothing is allocated or freed, and a late callback
// is checked against the maps before a record is touched.
void* HandleUser(int handle) {
    return reinterpret_cast<void*>(
        static_cast<intptr_t>(handle)); // the callbacks carry the handle of their login or stream
}

int HandleOf(void* user) {
    return static_cast<int>(reinterpret_cast<intptr_t>(user));
}

// Text that does not fit is cut and still terminated: a 4-byte field given "admin" holds "adm".
// size must be at least 1, since size - 1 is unsigned and would wrap.
void CopyText(char* field, size_t size, const char* text) {
    const size_t n = std::min(size - 1, strlen(text));
    memcpy(field, text, n);
    field[n] = 0;
}

} // namespace

VendorAdapter* CreateVendorAdapter() {
    return new YncStreamConnect;
}

YncStreamConnect::YncStreamConnect() : PoolAdapter(kHandleBase, kDefaultMaker) {
    platform::CoInitialize(nullptr);
    // The trampolines reach the object through this one pointer, so a second adapter would take
    // over the callbacks of the first.
    g_self.store(this);
}

YncStreamConnect::~YncStreamConnect() {
    // Cleared before the rest is torn down: a trampoline that runs later loads null and drops its
    // event.
    g_self.store(nullptr);
    platform::CoUninitialize();
}

bool YncStreamConnect::InitSDK(int fac) {
    m_fac = fac;
    YNC_Init(0);
    ASD_Init();
    if (!m_searcher)
        m_searcher = ASD_CreateSearcher();
    return true;
}

void YncStreamConnect::UnInitSDK() {
    if (m_searcher)
        ASD_DestroySearcher(m_searcher);
    m_searcher = nullptr;
    ASD_Release();
    YNC_Release();
}

const char* YncStreamConnect::StreamNameOf(int streamType) {
    return streamType >= StreamSub && streamType <= StreamSubAlt2 ? "stream.sdp2" : "stream.sdp1";
}

// Returns the login handle, or 0 on failure. Pool handle, callback and map entry come before the
// login itself, so a loss can be matched to a handle at once; a failure undoes these steps.
int YncStreamConnect::LoginDevice(const char* address, int port, const char* user, const char* password,
                                  LoginDeviceInfo* info, int) {
    if (!address || !user || !password)
        return 0;
    const LoginUnderWay underWay(m_loginLosses);
    YNC_HANDLE connection = YNC_CreateConnection();
    if (!connection)
        return 0;
    auto record = std::make_unique<YncLoginRecord>();
    YNCConnectInfo& connect = record->connect;
    CopyText(connect.address, sizeof connect.address, address);
    connect.port = port;
    CopyText(connect.user, sizeof connect.user, user);
    CopyText(connect.password, sizeof connect.password, password);
    YNC_SetTransport(0);
    YNC_SetConnectInfo(connection, connect);
    YNC_SetRetries(connection, 5);
    YNC_SetProtocol(connection, 1);
    const int login = m_pool.AllocHandle();
    if (!login) {
        // The records hold a bare YNC_HANDLE and do not close it, so each exit after
        // YNC_CreateConnection has to destroy the connection itself.
        YNC_DestroyConnection(connection);
        return 0;
    }
    // The device is asked: a wrong password or a device that does not answer gives no handle.
    YNC_RegisterCallback(connection, YNC_CALLBACK_DISCONNECT, reinterpret_cast<void*>(&DisconnectTrampoline),
                         HandleUser(login), 8);
    // Kept before the login, so that a loss from its first moment is reported with the handle.
    record->connection = connection;
    {
        std::lock_guard<std::recursive_mutex> lock(m_streamLock);
        m_logins[login] = std::move(record);
    }
    YNCDeviceInfo device{};
    // Runs without the stream lock: the login may wait for as long as kLoginWaitMs, and
    // OnDisconnect needs that lock to recognise the handle.
    const int loggedIn = YNC_Login(connection, kLoginWaitMs, &device);
    // A loss during the login was told with the handle before the host held it: the login fails.
    if (loggedIn != 0 || !m_loginLosses.Keep(underWay, login, [] {})) {
        {
            std::lock_guard<std::recursive_mutex> lock(m_streamLock);
            m_logins.erase(login);
        }
        YNC_DestroyConnection(connection);
        m_pool.FreeHandle(login);
        if (loggedIn != 0)
            NoteLoginFailure(info, loggedIn, kLoginFailures);
        else
            NoteLoginFailure(info, LoginFailureUnreachable);
        return 0;
    }
    if (info) {
        // Copied before the fields are overwritten, because BoundReportedCounts is given the
        // caller's original values beside the device's.
        const LoginDeviceInfo given = *info;
        info->deviceKind = DeviceKindIpc;
        info->totalChannels = device.channels;
        info->audioChannels = device.audioChannels;
        info->alarmInputs = device.alarmInputs;
        info->alarmOutputs = device.alarmOutputs;
        BoundReportedCounts(info, given, address, port);
    }
    return login;
}

// Opens a further connection with the login's data and returns its stream handle, or 0. error is
// written only once YNC_Start has been tried; an unknown login, an exhausted pool or a failed
// connection leaves it untouched.
int YncStreamConnect::StartRealPlay(int login, int channel, int streamType, int, RealDataCallback callback, void* user,
                                    int* error) {
    YNCConnectInfo connect;
    {
        std::lock_guard<std::recursive_mutex> lock(m_streamLock);
        auto it = m_logins.find(login);
        if (it == m_logins.end())
            return 0;
        // Copied by value under the lock, so the setup below does not depend on the login's
        // record, which a Logout may erase meanwhile.
        connect = it->second->connect;
    }
    const int stream = m_pool.AllocHandle();
    if (!stream)
        return 0;
    // Each stream has a connection of its own.
    YNC_HANDLE connection = YNC_CreateConnection();
    if (!connection) {
        m_pool.FreeHandle(stream);
        return 0;
    }
    YNC_SetTransport(0);
    YNC_SetConnectInfo(connection, connect);
    YNC_SetRetries(connection, 5);
    YNC_SetProtocol(connection, 1);
    YNC_SelectChannel(connection, channel);
    YNC_SetVideoEnabled(connection, 1);
    YNC_SetFrameMode(connection, 1);
    YNC_SetAudioEnabled(connection, 1);
    YNC_SetTimestampMode(connection, 1);
    YNC_RegisterCallback(connection, YNC_CALLBACK_VIDEO, reinterpret_cast<void*>(&VideoTrampoline), HandleUser(stream),
                         8);
    YNC_RegisterCallback(connection, YNC_CALLBACK_AUDIO, reinterpret_cast<void*>(&AudioTrampoline), HandleUser(stream),
                         8);
    YNC_RegisterCallback(connection, YNC_CALLBACK_DISCONNECT, reinterpret_cast<void*>(&DisconnectTrampoline),
                         HandleUser(stream), 8);
    YNC_SetMulticast(connection, 0);
    YNC_SetBuffering(connection, 0);
    YNC_SetStreamName(connection, StreamNameOf(streamType));
    auto record = std::make_unique<YncStreamRecord>();
    record->handle = stream;
    record->login = login;
    record->callback = callback;
    record->user = user;
    record->connection = connection;
    {
        // Entered before the start, so the first frames find it.
        std::lock_guard<std::recursive_mutex> lock(m_streamLock);
        m_streams[stream] = std::move(record);
    }
    const int started = YNC_Start(connection, 0);
    bool kept = false;
    if (started == 0) {
        YNC_SetKeepAlive(connection, 1, 0);
        std::lock_guard<std::recursive_mutex> lock(m_streamLock);
        kept = m_logins.count(login) != 0; // not logged out meanwhile
    }
    if (!kept) {
        {
            std::lock_guard<std::recursive_mutex> lock(m_streamLock);
            m_streams.erase(stream);
        }
        YNC_DestroyConnection(connection);
        m_pool.FreeHandle(stream);
        if (error)
            *error = started == YNC_ERR_LOGIN || started == YNC_ERR_REFUSED ? kStartRefusedLogin : kLiveStartFailed;
        return 0;
    }
    return stream;
}

bool YncStreamConnect::StopStream(int stream) {
    // The SDK's stop waits for its frame callbacks, which take the stream lock: it runs without it.
    YNC_HANDLE connection;
    {
        std::lock_guard<std::recursive_mutex> lock(m_streamLock);
        auto it = m_streams.find(stream);
        if (it == m_streams.end())
            return false;
        connection = it->second->connection;
    }
    // On a refusal the entry stays in the map, so frames still find their record and a later stop
    // can try again.
    if (YNC_Stop(connection) != 0)
        return false;
    {
        std::lock_guard<std::recursive_mutex> lock(m_streamLock);
        // Searched again because the lock was released: the entry may be gone, or the number may
        // by now belong to a new stream, which is why the connection is compared too.
        auto it = m_streams.find(stream);
        if (it == m_streams.end() || it->second->connection != connection)
            return false; // stopped by another caller meanwhile
        m_streams.erase(it);
    }
    YNC_DestroyConnection(connection);
    // Given back last: freed earlier, the number could go to a new stream while the old
    // connection's callbacks still carry it.
    m_pool.FreeHandle(stream);
    return true;
}

bool YncStreamConnect::StopRealPlay(int stream, int, int) {
    return stream != 0 && StopStream(stream);
}

bool YncStreamConnect::Logout(int login) {
    std::vector<int> streams;
    {
        std::lock_guard<std::recursive_mutex> lock(m_streamLock);
        if (login == 0 || !m_logins.count(login))
            return false;
        // Handles are gathered first because StopStream erases from m_streams, which would
        // invalidate this loop's iterator, and because it has to run without the lock held.
        for (const auto& entry : m_streams)
            if (entry.second->login == login)
                streams.push_back(entry.first);
    }
    // The login's streams end at the device first; nothing of them is delivered afterwards.
    for (int stream : streams)
        StopStream(stream);
    std::unique_ptr<YncLoginRecord> record;
    {
        std::lock_guard<std::recursive_mutex> lock(m_streamLock);
        auto it = m_logins.find(login);
        if (it == m_logins.end())
            return false;
        // Moved out so the connection can be destroyed after the lock is released; of two
        // concurrent logouts, only the one that finds the entry gets here.
        record = std::move(it->second);
        m_logins.erase(it);
    }
    YNC_DestroyConnection(record->connection);
    m_pool.FreeHandle(login);
    return true;
}

// Registered for logins and streams alike. The handle is enough to tell them apart, since both
// kinds come from one pool.
void YncStreamConnect::DisconnectTrampoline(int event, void* user) {
    if (YncStreamConnect* self = g_self.load())
        self->OnDisconnect(HandleOf(user), event);
}

void YncStreamConnect::VideoTrampoline(const YNCVideoFrame* frame, void* user) {
    YncStreamConnect* self = g_self.load();
    if (self && frame)
        self->OnVideo(HandleOf(user), *frame);
}

void YncStreamConnect::AudioTrampoline(const YNCAudioFrame* frame, void*) {
    if (!frame)
        return;
    // Audio gets its header and goes no further.
    uint8_t header[kAudioFrameHeaderSize];
    BuildAudioHeader(*frame, header);
}

// Acts on event 1 only and looks the handle up as a login first, then as a stream; an unknown one
// is ignored. The record stays in its map, so the host still has to call Logout or StopRealPlay to
// release it.
void YncStreamConnect::OnDisconnect(int handle, int event) {
    if (event != 1)
        return;
    int port = 0;
    bool login = false, stream = false;
    {
        std::lock_guard<std::recursive_mutex> lock(m_streamLock);
        auto it = m_logins.find(handle);
        login = it != m_logins.end();
        if (login)
            port = it->second->connect.port;
        else
            stream = m_streams.count(handle) != 0; // a stream's own connection: the stream broke off
    }
    if (stream)
        m_callbacks.ReportStreamBroken(handle);
    if (!login)
        return;
    m_loginLosses.NoteLost(handle, [](int) { return false; });
    const auto exception = m_callbacks.ExceptionSlot();
    // The second value would be the address text, which an int cannot carry here.
    if (exception.callback)
        exception.callback(handle, 0, port, exception.user);
}

void YncStreamConnect::OnVideo(int stream, const YNCVideoFrame& frame) {
    // A negative length would turn into a huge one in the cast to uint32_t below: -1 becomes
    // 4294967295.
    if (!frame.data || frame.length < 0)
        return;
    // Held through the host's callback as well, so another thread cannot erase the record while
    // its frame is in use. A slow callback therefore holds up the other streams' frames, and
    // starts and stops too.
    std::lock_guard<std::recursive_mutex> lock(m_streamLock);
    auto it = m_streams.find(stream);
    if (it == m_streams.end())
        return;
    YncStreamRecord& record = *it->second;
    const auto length = static_cast<uint32_t>(frame.length);
    // Sized for the key frame header and used for both kinds, so kVideoFrameHeaderSize must not
    // exceed kKeyFrameHeaderSize.
    uint8_t header[kKeyFrameHeaderSize];
    size_t headerSize;
    int dataType;
    if (frame.keyFrame) {
        record.frameRate.Update(frame.timestamp);
        record.keyFrameSeen = true;
        // The frame's second field is divided by 1000000 before packing, so 42000000 goes in as
        // 42.
        const uint32_t packed =
            PackFrameTime(frame.year, frame.month, frame.day, frame.hour, frame.minute, frame.second / 1000000);
        WriteKeyFrameHeader(header, record.frameRate.FrameRate(), frame.width, frame.height, packed, length);
        headerSize = kKeyFrameHeaderSize;
        dataType = kKeyFrameType;
    } else {
        // A decoder cannot start on a frame that builds on earlier ones, so these are dropped
        // until the first key frame and do not count for the rate either.
        if (!record.keyFrameSeen)
            return;
        record.frameRate.Update(frame.timestamp);
        WriteVideoFrameHeader(header, length);
        headerSize = kVideoFrameHeaderSize;
        dataType = kVideoFrameType;
    }
    if (!record.callback)
        return;
    const uint8_t* whole = record.frame.Join(header, headerSize, frame.data, length);
    record.callback(record.handle, dataType, whole, record.frame.Size(), record.user);
}

void YncStreamConnect::BuildAudioHeader(const YNCAudioFrame& frame, uint8_t header[8]) {
    static const int kRates[] = {4000, 8000, 11025, 16000, 20000, 22050, 32000, 44100, 48000};
    uint8_t rate = 0;
    // Rates are numbered from 1 by their place in kRates: 8000 gives 2 and 48000 gives 9, while an
    // unlisted rate leaves 0.
    for (uint8_t i = 0; i < 9; ++i)
        if (frame.samplesPerSecond == kRates[i])
            rate = static_cast<uint8_t>(i + 1);
    const uint8_t codec = frame.codec == 0 ? 13 : frame.codec == 1 ? 14 : frame.codec == 3 ? 8 : 0;
    // The header has two bytes for the length, low byte first: 320 is 0x0140 and is written as
    // 0x40, 0x01. Only the low 16 bits are kept, so 65535 is the largest length it can express.
    const auto length = static_cast<uint16_t>(frame.length);
    header[0] = 0;
    header[1] = 0;
    header[2] = 1;
    header[3] = 0xF0;
    header[4] = static_cast<uint8_t>(length & 0xFF);
    header[5] = static_cast<uint8_t>(length >> 8);
    header[6] = rate;
    header[7] = codec;
}
