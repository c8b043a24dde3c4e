// YncStreamConnect: initialisation, login and logout, live video and the SDK's callbacks.
#include "YncStreamConnect.h"

#include "ComInit.h"
#include "PrivateFrameHeader.h"

#include <atomic>
#include <cstdint>
#include <cstring>

namespace {

std::atomic<YncStreamConnect*> g_self{nullptr}; // the SDK's callbacks carry the login handle only

constexpr int kStartRefusedLogin = -11202;

void* UserOf(int login) {
    return reinterpret_cast<void*>(static_cast<intptr_t>(login));
}

int LoginOf(void* user) {
    return static_cast<int>(reinterpret_cast<intptr_t>(user));
}

void CopyText(char* field, size_t size, const char* text) {
    const size_t n = std::min(size - 1, strlen(text));
    memcpy(field, text, n);
    field[n] = 0;
}

} // namespace

VendorAdapter* CreateVendorAdapter() {
    return new YncStreamConnect;
}

YncStreamConnect::YncStreamConnect() {
    platform::CoInitialize(nullptr);
    g_self.store(this);
}

YncStreamConnect::~YncStreamConnect() {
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

int YncStreamConnect::LoginDevice(const char* address, int port, const char* user, const char* password,
                                  LoginDeviceInfo* info, int) {
    if (!address || !user || !password)
        return 0;
    YNC_HANDLE connection = YNC_CreateConnection();
    if (!connection)
        return 0;
    const int login = m_pool.AllocHandle();
    if (!login) {
        YNC_DestroyConnection(connection);
        return 0;
    }
    YNCConnectInfo connect;
    memset(&connect, 0, sizeof connect);
    CopyText(connect.address, sizeof connect.address, address);
    connect.port = port;
    CopyText(connect.user, sizeof connect.user, user);
    CopyText(connect.password, sizeof connect.password, password);
    YNC_SetTransport(0);
    YNC_SetConnectInfo(connection, connect);
    YNC_SetRetries(connection, 5);
    YNC_SetProtocol(connection, 1);
    if (info) {
        info->deviceKind = 2;
        info->totalChannels = 1;
        info->audioChannels = 1;
        info->alarmInputs = 1;
        info->alarmOutputs = 1;
    }
    auto record = std::make_unique<YncLoginRecord>();
    record->address = connect.address;
    record->port = port;
    record->connection = connection;
    std::lock_guard<std::recursive_mutex> lock(m_streamLock);
    m_logins[login] = std::move(record);
    return login;
}

YNC_HANDLE YncStreamConnect::ConnectionOf(int login) {
    std::lock_guard<std::recursive_mutex> lock(m_streamLock);
    auto it = m_logins.find(login);
    return it == m_logins.end() ? nullptr : it->second->connection;
}

int YncStreamConnect::StartRealPlay(int login, int channel, int streamType, int, RealDataCallback callback, void* user,
                                    int* error) {
    YNC_HANDLE connection = ConnectionOf(login);
    if (!connection)
        return 0;
    YNC_SelectChannel(connection, channel);
    YNC_SetVideoEnabled(connection, 1);
    YNC_SetFrameMode(connection, 1);
    YNC_SetAudioEnabled(connection, 1);
    YNC_SetTimestampMode(connection, 1);
    YNC_RegisterCallback(connection, YNC_CALLBACK_DISCONNECT, reinterpret_cast<void*>(&DisconnectTrampoline),
                         UserOf(login), 8);
    YNC_RegisterCallback(connection, YNC_CALLBACK_VIDEO, reinterpret_cast<void*>(&VideoTrampoline), UserOf(login), 8);
    YNC_RegisterCallback(connection, YNC_CALLBACK_AUDIO, reinterpret_cast<void*>(&AudioTrampoline), UserOf(login), 8);
    YNC_SetMulticast(connection, 0);
    YNC_SetBuffering(connection, 0);
    YNC_SetStreamName(connection, streamType == 1 ? "stream.sdp1" : "stream.sdp2");
    const int started = YNC_Start(connection, 0);
    if (started != 0) {
        if (error)
            *error = started == YNC_ERR_LOGIN ? kStartRefusedLogin : kLiveStartFailed;
        return 0;
    }
    YNC_SetKeepAlive(connection, 1, 0);
    auto record = std::make_unique<YncStreamRecord>();
    record->callback = callback;
    record->user = user;
    record->connection = connection;
    {
        std::lock_guard<std::recursive_mutex> lock(m_streamLock);
        if (m_logins.count(login)) {
            auto& slot = m_streams[login];
            record->handle = slot ? slot->handle : m_pool.AllocHandle();
            if (record->handle) {
                slot = std::move(record);
                return slot->handle;
            }
            m_streams.erase(login);
        }
    }
    YNC_Stop(connection); // logged out meanwhile, or no handle left
    return 0;
}

int YncStreamConnect::StopStreamOf(int login) {
    // The SDK's stop waits for its frame callbacks, which take the stream lock: it runs without it.
    YncStreamRecord* record;
    YNC_HANDLE connection;
    {
        std::lock_guard<std::recursive_mutex> lock(m_streamLock);
        auto it = m_streams.find(login);
        if (it == m_streams.end())
            return -1;
        record = it->second.get();
        connection = record->connection;
    }
    const int stopped = YNC_Stop(connection);
    if (stopped != 0)
        return stopped;
    std::lock_guard<std::recursive_mutex> lock(m_streamLock);
    auto it = m_streams.find(login);
    if (it != m_streams.end() && it->second.get() == record) {
        m_pool.FreeHandle(record->handle);
        m_streams.erase(it);
    }
    return 0;
}

bool YncStreamConnect::StopRealPlay(int stream, int, int) {
    if (stream == 0)
        return false;
    int login = 0;
    {
        std::lock_guard<std::recursive_mutex> lock(m_streamLock);
        for (const auto& entry : m_streams)
            if (entry.second->handle == stream)
                login = entry.first;
    }
    // An unknown handle and the SDK's refusal both answer false.
    return login != 0 && StopStreamOf(login) == 0;
}

bool YncStreamConnect::Logout(int login) {
    if (login == 0)
        return true;
    YNC_HANDLE connection = ConnectionOf(login);
    if (!connection)
        return true;
    StopStreamOf(login);
    {
        std::lock_guard<std::recursive_mutex> lock(m_streamLock);
        if (!m_logins.erase(login))
            return true;
        m_pool.FreeHandle(login);
    }
    YNC_DestroyConnection(connection);
    return true;
}

void YncStreamConnect::DisconnectTrampoline(int event, void* user) {
    if (YncStreamConnect* self = g_self.load())
        self->OnDisconnect(LoginOf(user), event);
}

void YncStreamConnect::VideoTrampoline(const YNCVideoFrame* frame, void* user) {
    YncStreamConnect* self = g_self.load();
    if (self && frame)
        self->OnVideo(LoginOf(user), *frame);
}

void YncStreamConnect::AudioTrampoline(const YNCAudioFrame* frame, void*) {
    if (!frame)
        return;
    // Audio gets its header and goes no further.
    uint8_t header[kAudioFrameHeaderSize];
    BuildAudioHeader(*frame, header);
}

void YncStreamConnect::OnDisconnect(int login, int event) {
    if (event != 1)
        return;
    int port = 0;
    {
        std::lock_guard<std::recursive_mutex> lock(m_streamLock);
        auto it = m_logins.find(login);
        if (it == m_logins.end())
            return;
        port = it->second->port;
    }
    const CallbackSlots::Exception exception = m_callbacks.ExceptionSlot();
    // The second value would be the address text, which an int cannot carry here.
    if (exception.callback)
        exception.callback(login, 0, port, exception.user);
}

void YncStreamConnect::OnVideo(int login, const YNCVideoFrame& frame) {
    if (!frame.data || frame.length < 0)
        return;
    std::lock_guard<std::recursive_mutex> lock(m_streamLock);
    auto it = m_streams.find(login);
    if (it == m_streams.end())
        return;
    YncStreamRecord& stream = *it->second;
    const auto length = static_cast<uint32_t>(frame.length);
    if (frame.keyFrame) {
        stream.frameRate.Update(frame.timestamp);
        stream.keyFrameSeen = true;
        uint8_t header[kKeyFrameHeaderSize];
        const uint32_t packed =
            PackFrameTime(frame.year, frame.month, frame.day, frame.hour, frame.minute, frame.second / 1000000);
        WriteKeyFrameHeader(header, stream.frameRate.FrameRate(), frame.width, frame.height, packed, length);
        if (stream.callback) {
            stream.callback(stream.handle, 1, header, kKeyFrameHeaderSize, stream.user);
            stream.callback(stream.handle, 3, frame.data, frame.length, stream.user);
        }
        return;
    }
    if (!stream.keyFrameSeen)
        return;
    stream.frameRate.Update(frame.timestamp);
    uint8_t header[kVideoFrameHeaderSize];
    WriteVideoFrameHeader(header, length);
    if (stream.callback) {
        stream.callback(stream.handle, 3, header, kVideoFrameHeaderSize, stream.user);
        stream.callback(stream.handle, 3, frame.data, frame.length, stream.user);
    }
}

void YncStreamConnect::BuildAudioHeader(const YNCAudioFrame& frame, uint8_t header[8]) {
    static const int kRates[] = {4000, 8000, 11025, 16000, 20000, 22050, 32000, 44100, 48000};
    uint8_t rate = 0;
    for (uint8_t i = 0; i < 9; ++i)
        if (frame.samplesPerSecond == kRates[i])
            rate = static_cast<uint8_t>(i + 1);
    const uint8_t codec = frame.codec == 0 ? 13 : frame.codec == 1 ? 14 : frame.codec == 3 ? 8 : 0;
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
