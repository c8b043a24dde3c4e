// JovisionConnect: initialisation, login and logout, live video and the SDK's callbacks.
#include "JovisionConnect.h"

#include <QDebug>

#include <atomic>
#include <chrono>
#include <cstring>
#include <ctime>

namespace {

std::atomic<JovisionConnect*> g_self{nullptr}; // the SDK's callbacks carry no user pointer
std::mutex g_waitsLock;
JovisionConnect::Waits g_waits;

constexpr int kLoginByNumber = 1; // LoginConnectType

} // namespace

VendorAdapter* CreateVendorAdapter() {
    return new JovisionConnect;
}

JovisionConnect::Waits JovisionConnect::CurrentWaits() {
    std::lock_guard<std::mutex> lock(g_waitsLock);
    return g_waits;
}

void JovisionConnect::SetWaits(const Waits& waits) {
    std::lock_guard<std::mutex> lock(g_waitsLock);
    g_waits = waits;
}

JovisionConnect::JovisionConnect() {
    g_self.store(this);
}

JovisionConnect::~JovisionConnect() {
    g_self.store(nullptr);
    for (auto& login : m_logins)
        m_pool.FreeHandle(login.first);
}

bool JovisionConnect::InitSDK(int fac) {
    const int initialised = JC_Init(-1);
    JC_RegisterCallbacks(&JovisionConnect::EventTrampoline, &JovisionConnect::DataTrampoline, nullptr,
                         &JovisionConnect::SearchTrampoline);
    m_fac = fac;
    return initialised != 0;
}

void JovisionConnect::UnInitSDK() {
    JC_Release();
}

int JovisionConnect::WaitConnectAnswer(int link, int ms) {
    std::unique_lock<std::mutex> lock(m_eventLock);
    m_eventWake.wait_for(lock, std::chrono::milliseconds(ms), [&] { return m_connectAnswers.count(link) != 0; });
    auto it = m_connectAnswers.find(link);
    const int answer = it == m_connectAnswers.end() ? -1 : it->second;
    if (it != m_connectAnswers.end())
        m_connectAnswers.erase(it);
    return answer;
}

void JovisionConnect::ForgetConnectAnswer(int link) {
    std::lock_guard<std::mutex> lock(m_eventLock);
    m_connectAnswers.erase(link);
}

int JovisionConnect::LoginDevice(const char* address, int port, const char* user, const char* password,
                                 LoginDeviceInfo* info, int connectType) {
    if (!address || !user || !password)
        return 0;
    std::unique_lock<std::mutex> loginLock(m_loginLock);
    const Waits waits = CurrentWaits();
    auto record = std::make_unique<JovisionLoginRecord>();
    record->address = address;
    record->user = user;
    record->password = password;
    int waitMs;
    if (connectType == kLoginByNumber) {
        record->port = 0;
        record->connectChannel = 2;
        record->byNumber = 1;
        waitMs = waits.numberLoginMs;
    } else {
        record->port = port;
        record->connectChannel = 1;
        record->byNumber = 0;
        waitMs = waits.loginMs;
    }
    const int link =
        JC_Connect(address, record->port, record->connectChannel, user, password, record->byNumber, nullptr);
    if (link < 0)
        return 0;
    if (WaitConnectAnswer(link, waitMs) != JC_EVENT_CONNECTED) {
        loginLock.unlock();
        JC_Disconnect(link); // a link the SDK made is not left behind
        ForgetConnectAnswer(link);
        return 0;
    }
    const int handle = m_pool.AllocHandle();
    if (!handle) {
        loginLock.unlock();
        JC_Disconnect(link);
        return 0;
    }
    record->links[0] = link;
    JovisionLoginRecord* kept = record.get();
    m_logins[handle] = std::move(record);
    loginLock.unlock();
    int deviceType = 0;
    JC_GetDeviceType(link, &deviceType);
    {
        std::lock_guard<std::mutex> lock(m_loginLock);
        if (m_logins.count(handle))
            kept->deviceType = deviceType;
    }
    if (info) {
        JovisionLoginRecord copy;
        copy.address = address;
        copy.port = kept->port;
        copy.byNumber = kept->byNumber;
        copy.deviceType = deviceType;
        FillLoginInfo(copy, info);
    }
    return handle;
}

void JovisionConnect::FillLoginInfo(const JovisionLoginRecord& record, LoginDeviceInfo* info) {
    {
        std::lock_guard<std::mutex> lock(m_cacheLock);
        for (const auto& entry : m_cache) {
            const JCSearchAnswer& a = entry.second;
            const bool match = record.byNumber ? entry.first == record.address
                                               : strncmp(a.address, record.address.c_str(), sizeof a.address) == 0 &&
                                                     a.port == record.port;
            if (match) {
                info->totalChannels = a.channels;
                return;
            }
        }
    }
    if (record.deviceType == 3)
        info->totalChannels = 1;
}

int JovisionConnect::StartRealPlay(int login, int channel, int, int, RealDataCallback callback, void* user,
                                   int* error) {
    if (channel < 0 || channel >= JovisionLoginRecord::kChannels)
        return 0;
    std::unique_lock<std::mutex> loginLock(m_loginLock);
    auto it = m_logins.find(login);
    if (it == m_logins.end())
        return 0;
    JovisionLoginRecord& record = *it->second;
    int link = record.links[channel];
    if (link < 0) {
        const int number = record.deviceType == 3 ? record.connectChannel : channel + 1;
        link = JC_Connect(record.address.c_str(), record.port, number, record.user.c_str(), record.password.c_str(),
                          record.byNumber, nullptr);
        if (link < 0) {
            // The host reads any non-zero answer as an open stream: a refusal answers 0.
            if (error)
                *error = kStreamRefused;
            return 0;
        }
        record.links[channel] = link;
    }
    std::lock_guard<std::mutex> streamLock(m_streamLock);
    auto& stream = m_streams[link];
    if (!stream) {
        const int handle = m_pool.AllocHandle();
        if (!handle) {
            m_streams.erase(link);
            return 0;
        }
        stream = std::make_unique<JovisionStreamRecord>();
        stream->handle = handle;
    }
    stream->callback = callback;
    stream->user = user;
    stream->active = true;
    return stream->handle;
}

bool JovisionConnect::StopChannel(int login, int channel, bool remove) {
    if (channel < 0 || channel >= JovisionLoginRecord::kChannels)
        return false;
    if (channel > 0)
        remove = true;
    int link = -1;
    {
        std::lock_guard<std::mutex> loginLock(m_loginLock);
        auto it = m_logins.find(login);
        if (it == m_logins.end())
            return false;
        link = it->second->links[channel];
        if (link < 0)
            return true;
        std::lock_guard<std::mutex> streamLock(m_streamLock);
        auto stream = m_streams.find(link);
        if (remove) {
            it->second->links[channel] = -1;
            if (stream != m_streams.end()) {
                m_pool.FreeHandle(stream->second->handle);
                m_streams.erase(stream);
            }
        } else if (stream != m_streams.end()) {
            stream->second->active = false;
        }
    }
    if (remove) {
        JC_Disconnect(link);
        ForgetConnectAnswer(link);
    }
    return true;
}

// True once the channel of a known login is stopped; false for an unknown login or channel.
bool JovisionConnect::StopRealPlay(int, int login, int channel) {
    return StopChannel(login, channel, false);
}

bool JovisionConnect::Logout(int login) {
    {
        std::lock_guard<std::mutex> loginLock(m_loginLock);
        if (!m_logins.count(login))
            return false;
    }
    // Each link is disconnected once, by the removal of its channel.
    for (int channel = 0; channel < JovisionLoginRecord::kChannels; ++channel)
        StopChannel(login, channel, true);
    std::lock_guard<std::mutex> loginLock(m_loginLock);
    if (!m_logins.erase(login))
        return false;
    m_pool.FreeHandle(login);
    return true;
}

bool JovisionConnect::GetDevConfig(int login, int command, int, const void*, void*, int, int, bool) {
    if (command == 1 || command == 2 || command == 5)
        return false;
    int link = -1;
    {
        std::lock_guard<std::mutex> lock(m_loginLock);
        auto it = m_logins.find(login);
        if (it != m_logins.end())
            link = it->second->links[0];
    }
    if (link >= 0)
        JC_EnableDecoder(link, 0);
    return false; // nothing is read into the output
}

bool JovisionConnect::SendPtzCtrl(int, int, int command, PtzControlParam*, void*, int, uint8_t) {
    qDebug("PtzCmdCtrl-----------%d", command);
    return false;
}

void JovisionConnect::EventTrampoline(int link, int eventType) {
    if (JovisionConnect* self = g_self.load())
        self->OnEvent(link, eventType);
}

void JovisionConnect::DataTrampoline(int link, const JCFrame* frame) {
    if (JovisionConnect* self = g_self.load())
        self->OnFrame(link, frame);
}

void JovisionConnect::SearchTrampoline(const JCSearchAnswer* answer) {
    if (JovisionConnect* self = g_self.load())
        self->OnSearchAnswer(answer);
}

void JovisionConnect::OnEvent(int link, int eventType) {
    if (eventType >= 1 && eventType <= 8) {
        {
            std::lock_guard<std::mutex> lock(m_eventLock);
            m_connectAnswers[link] = eventType;
        }
        m_eventWake.notify_all();
    }
    if (eventType == JC_EVENT_DISCONNECTED) {
        int login = 0;
        bool report = false;
        {
            std::lock_guard<std::mutex> lock(m_loginLock);
            for (const auto& entry : m_logins)
                for (int l : entry.second->links)
                    if (l == link) {
                        login = entry.first;
                        // Every link of the device falls with it: the loss is told once.
                        report = !entry.second->lostReported;
                        entry.second->lostReported = true;
                    }
        }
        if (login) {
            std::lock_guard<std::mutex> lock(m_eventLock);
            m_connectAnswers.erase(link);
        }
        const CallbackSlots::Exception exception = m_callbacks.ExceptionSlot();
        if (report && exception.callback)
            exception.callback(login, 0, 0, exception.user);
    } else if (eventType == JC_EVENT_STREAM_CHANGED) {
        std::lock_guard<std::mutex> lock(m_streamLock);
        auto it = m_streams.find(link);
        if (it != m_streams.end())
            it->second->readStreamInfo = true;
    }
}

void JovisionConnect::OnFrame(int link, const JCFrame* frame) {
    if (!frame || !frame->data || frame->size < 0)
        return;
    std::lock_guard<std::mutex> lock(m_streamLock);
    auto it = m_streams.find(link);
    if (it == m_streams.end())
        return;
    JovisionStreamRecord& stream = *it->second;
    if (!stream.active || !stream.callback)
        return;
    if (stream.readStreamInfo) {
        JCStreamInfo info{};
        if (JC_GetStreamInfo(link, &info)) {
            stream.frameRate = info.frameRate;
            stream.width = info.width;
            stream.height = info.height;
        }
        stream.readStreamInfo = false;
    }
    const auto size = static_cast<uint32_t>(frame->size);
    if (frame->type == 0) {
        const time_t now = std::time(nullptr);
        struct tm local {};
        localtime_r(&now, &local);
        const int year = local.tm_year + 1900;
        const uint32_t packed = PackFrameTime(year >= 2000 ? year : 2000, local.tm_mon + 1, local.tm_mday,
                                              local.tm_hour, local.tm_min, local.tm_sec);
        const int height = stream.width == 1920 ? 1080 : stream.height;
        WriteKeyFrameHeader(stream.header, stream.frameRate, stream.width, height, packed, size);
        stream.callback(stream.handle, 1, stream.header, kKeyFrameHeaderSize, stream.user);
        stream.callback(stream.handle, 1, frame->data, frame->size, stream.user);
    } else if (frame->type == 1) {
        uint8_t header[kVideoFrameHeaderSize];
        WriteVideoFrameHeader(header, size);
        stream.callback(stream.handle, 3, header, kVideoFrameHeaderSize, stream.user);
        stream.callback(stream.handle, 3, frame->data, frame->size, stream.user);
    }
}
