// JovisionConnect: initialisation, login and logout, live video and the SDK's callbacks.
#include "JovisionConnect.h"

#include "LoginFailureCodes.h"
#include "ReportedCounts.h"

#include <QDebug>

#include <atomic>
#include <chrono>
#include <cstring>
#include <ctime>
#include <vector>

namespace {

// Set by the constructor and cleared by the destructor; the trampolines drop a callback while it
// is null. It has room for one object, so a second adapter built in the same process would take
// over the callbacks of the first.
std::atomic<JovisionConnect*> g_self{nullptr}; // the SDK's callbacks carry no user pointer
// Guards g_waits, which the static SetWaits and CurrentWaits share. CurrentWaits hands out a copy,
// so no login or search sits through its wait with this lock held.
std::mutex g_waitsLock;
JovisionConnect::Waits g_waits;

// Any other connect type is treated as a login by address and port.
constexpr int kLoginByNumber = 1; // LoginConnectType

// What a login link's connect answer says about the device (-1: no answer within the wait).
constexpr LoginFailureCode kLoginFailures[] = {
    {JC_EVENT_BAD_PASSWORD, LoginFailureCredentials},
    {JC_EVENT_REFUSED, LoginFailureRefused},
    {JC_EVENT_UNREACHABLE, LoginFailureUnreachable},
    {JC_EVENT_DISCONNECTED, LoginFailureBrokenOff},
    {-1, LoginFailureUnreachable},
};

} // namespace

// The object is made with new and g_self does not own it, so whoever receives the pointer has to
// delete it.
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

JovisionConnect::JovisionConnect() : PoolAdapter(kHandleBase, kDefaultMaker) {
    g_self.store(this);
}

// Clears g_self first, so a callback that starts after that finds no object to act on, and then
// gives back the handles of logins that were never logged out.
JovisionConnect::~JovisionConnect() {
    g_self.store(nullptr);
    for (auto& login : m_logins)
        m_pool.FreeHandle(login.first);
}

// The callbacks are registered whatever JC_Init answered; only the return value tells the host of
// a failure. fac is kept for OnSearchAnswer, which writes it into each search result.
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

// Takes the answer that OnEvent stored from the SDK's thread. The predicate looks for this link's
// own entry, so a wake-up meant for another link goes back to waiting, and an answer that arrived
// before the wait began is returned at once.
int JovisionConnect::WaitConnectAnswer(int link, int ms) {
    std::unique_lock<std::mutex> lock(m_eventLock);
    m_eventWake.wait_for(lock, std::chrono::milliseconds(ms), [&] { return m_connectAnswers.count(link) != 0; });
    auto it = m_connectAnswers.find(link);
    const int answer = it == m_connectAnswers.end() ? -1 : it->second;
    // The answer is consumed, so an entry found for this link later must come from a newer event.
    // TakeLossAnswer depends on that.
    if (it != m_connectAnswers.end())
        m_connectAnswers.erase(it);
    return answer;
}

// An entry left behind could be taken for the answer to a later connect if the SDK gave out the
// same link number again.
void JovisionConnect::ForgetConnectAnswer(int link) {
    std::lock_guard<std::mutex> lock(m_eventLock);
    m_connectAnswers.erase(link);
}

// Only meaningful after WaitConnectAnswer has removed the connect answer. An entry of another kind
// stays where it is. LoginDevice calls this with m_loginLock held, so m_eventLock comes second and
// must not be held by code that then asks for m_loginLock.
bool JovisionConnect::TakeLossAnswer(int link) {
    std::lock_guard<std::mutex> lock(m_eventLock);
    auto it = m_connectAnswers.find(link);
    if (it == m_connectAnswers.end() || it->second != JC_EVENT_DISCONNECTED)
        return false;
    m_connectAnswers.erase(it);
    return true;
}

// The order matters: an event that arrives while the SDK is ending the link can still store an
// answer, and forgetting before the disconnect would leave that one in the map.
void JovisionConnect::EndLink(int link) {
    JC_Disconnect(link);
    ForgetConnectAnswer(link);
}

// A link number from JC_Connect is not yet a connection. The verdict comes through OnEvent under
// that number, and only JC_EVENT_CONNECTED lets the link out to the caller, who then has to end it
// with EndLink.
int JovisionConnect::ConnectLink(const JovisionLoginRecord& record, int number, int streamKind, int waitMs,
                                 int* answer) {
    const JCConnectOptions options{streamKind};
    int scratch;
    int& answered = answer ? *answer : scratch;
    // Stays 0 when JC_Connect gives no link. kLoginFailures has no entry for 0, which keeps this
    // case apart from -1, the silence of a link that was made.
    answered = 0;
    const int link = JC_Connect(record.address.c_str(), record.port, number, record.user.c_str(),
                                record.password.c_str(), record.byNumber, &options);
    if (link < 0)
        return -1;
    answered = WaitConnectAnswer(link, waitMs);
    if (answered != JC_EVENT_CONNECTED) {
        EndLink(link); // a link the SDK made is not left behind
        return -1;
    }
    return link;
}

// Connects the login's link, asks the device for its type and counts, then keeps the record under
// a new handle; 0 means no login. Each way out after a successful connect that does not keep the
// record ends the link, and frees the handle if one was taken.
int JovisionConnect::LoginDevice(const char* address, int port, const char* user, const char* password,
                                 LoginDeviceInfo* info, int connectType) {
    if (!address || !user || !password)
        return 0;
    const Waits waits = CurrentWaits();
    auto record = std::make_unique<JovisionLoginRecord>();
    record->address = address;
    record->user = user;
    record->password = password;
    int waitMs;
    if (connectType == kLoginByNumber) {
        // The caller's port is not used for a login by device number; address then holds that
        // number. The fields are kept in the record because StartRealPlay connects again with them
        // for every stream.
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
    // No lock is held through the connect: a failed link is ended there, which waits for the SDK's
    // thread that answered it, and that thread's event handler takes the login lock.
    // The login's link carries no video: the device shows no stream for a login.
    int answer;
    const int link = ConnectLink(*record, record->connectChannel, JC_STREAM_NONE, waitMs, &answer);
    if (link < 0) {
        NoteLoginFailure(info, answer, kLoginFailures);
        return 0;
    }
    // Taken only after the connect, so a failed connect uses up no handle. The pool answers 0 when
    // it has none to give.
    const int handle = m_pool.AllocHandle();
    if (!handle) {
        EndLink(link);
        return 0;
    }
    // Starts at 0, so if the SDK writes no type the device counts as a DVR here, and StartRealPlay
    // numbers its channels one by one.
    int deviceType = 0;
    JC_GetDeviceType(link, &deviceType);
    JCDeviceInfo device{};
    const bool reported = JC_GetDeviceInfo(link, &device) != 0;
    record->link = link;
    record->deviceType = deviceType;
    bool lost;
    {
        // Checking for a loss and keeping the record are one step under this lock. OnEvent stores
        // the answer first and only then takes the lock to look for the login, so a loss is either
        // seen here or finds the kept record and is reported. Split in two, a loss in between
        // would go unnoticed.
        std::lock_guard<std::mutex> loginLock(m_loginLock);
        // A link lost before its login is kept here left only its answer behind; once kept, a loss
        // is reported with the handle.
        lost = TakeLossAnswer(link);
        if (!lost)
            m_logins[handle] = std::move(record);
    }
    if (lost) {
        qDebug("Jovision login to %s:%d lost its link before it was kept", address, port);
        EndLink(link);
        m_pool.FreeHandle(handle);
        NoteLoginFailure(info, LoginFailureBrokenOff);
        return 0;
    }
    if (info) {
        // What the device reported; a single-channel device (type 3) is an IP camera.
        info->deviceKind = deviceType == 3 ? DeviceKindIpc : DeviceKindDvr;
        // Without a report the counts the host passed in stay as they are. They are copied before
        // being overwritten, because BoundReportedCounts takes both the earlier and the reported
        // values.
        if (reported) {
            const LoginDeviceInfo given = *info;
            info->totalChannels = device.channels;
            info->alarmInputs = device.alarmInputs;
            info->alarmOutputs = device.alarmOutputs;
            info->audioChannels = device.audioChannels;
            BoundReportedCounts(info, given, address, port);
        }
    }
    return handle;
}

// Connects once more with the login's stored address and credentials, and files the stream under
// its link number, since frames and events name only the link. Host channel 3 becomes channel
// number 4 at the device, while a type 3 device gets the login's own number for every channel.
// Each failure returns 0, but only a failed connect sets *error.
int JovisionConnect::StartRealPlay(int login, int channel, int streamType, int, RealDataCallback callback, void* user,
                                   int* error) {
    // Channels count from 0, so with 32 of them 31 is the last one accepted.
    if (channel < 0 || channel >= JovisionLoginRecord::kChannels)
        return 0;
    JovisionLoginRecord record;
    {
        std::lock_guard<std::mutex> loginLock(m_loginLock);
        auto it = m_logins.find(login);
        if (it == m_logins.end())
            return 0;
        // A copy, because the connect below can take as long as the login wait, and a Logout in
        // that time destroys the original record.
        record = *it->second;
    }
    const int handle = m_pool.AllocHandle();
    if (!handle)
        return 0;
    // Each stream is a link of its own, of the stream type asked for.
    const int number = record.deviceType == 3 ? record.connectChannel : channel + 1;
    // Any value outside the sub-stream range, an unknown one included, opens the main stream.
    const bool sub = streamType >= StreamSub && streamType <= StreamSubAlt2;
    const int link = ConnectLink(record, number, sub ? JC_STREAM_SUB : JC_STREAM_MAIN, CurrentWaits().loginMs);
    if (link < 0) {
        // The host reads any non-zero answer as an open stream: a refusal answers 0.
        m_pool.FreeHandle(handle);
        if (error)
            *error = kStreamRefused;
        return 0;
    }
    // Filled completely before it enters the map. Frames may come as soon as the link is
    // connected; until the entry exists OnFrame finds nothing for the link and drops them.
    auto stream = std::make_unique<JovisionStreamRecord>();
    stream->handle = handle;
    stream->login = login;
    stream->callback = callback;
    stream->user = user;
    stream->active = true;
    bool kept = false;
    {
        std::lock_guard<std::mutex> loginLock(m_loginLock);
        // The connect ran without a lock, so the login has to be looked up again; if it is gone,
        // the new link is ended and its handle freed below. m_loginLock is taken before
        // m_streamLock, as in Logout, since opposite orders could deadlock.
        if (m_logins.count(login)) { // not logged out meanwhile
            std::lock_guard<std::mutex> streamLock(m_streamLock);
            m_streams[link] = std::move(stream);
            kept = true;
        }
    }
    if (!kept) {
        EndLink(link);
        m_pool.FreeHandle(handle);
        return 0;
    }
    return handle;
}

// Searches by handle because the map is keyed by link. Finding and erasing happen under one lock,
// so of two stops for the same handle only one ends the link and frees the handle; the other gets
// false. The lock is released before EndLink, since the SDK waits there for OnFrame, which takes
// the same lock.
bool JovisionConnect::StopStream(int stream) {
    int link = -1;
    {
        std::lock_guard<std::mutex> streamLock(m_streamLock);
        for (auto it = m_streams.begin(); it != m_streams.end(); ++it) {
            if (it->second->handle == stream) {
                link = it->first;
                // No frame of the stream reaches the host once the record is gone.
                m_streams.erase(it);
                break;
            }
        }
    }
    if (link < 0)
        return false;
    EndLink(link);
    m_pool.FreeHandle(stream);
    return true;
}

// Ends the stream at the device; false for a handle that names no open stream.
bool JovisionConnect::StopRealPlay(int stream, int, int) {
    return StopStream(stream);
}

// The stream handles are collected under the locks and stopped after their release, because
// StopStream takes m_streamLock itself. A stream the host stopped in the meantime just makes
// StopStream answer false, which does no harm here.
bool JovisionConnect::Logout(int login) {
    std::vector<int> streams;
    {
        std::lock_guard<std::mutex> loginLock(m_loginLock);
        if (!m_logins.count(login))
            return false;
        std::lock_guard<std::mutex> streamLock(m_streamLock);
        for (const auto& entry : m_streams)
            if (entry.second->login == login)
                streams.push_back(entry.second->handle);
    }
    // The login's streams end first, then its own link.
    for (int stream : streams)
        StopStream(stream);
    int link = -1;
    {
        std::lock_guard<std::mutex> loginLock(m_loginLock);
        // Looked up again since the locks were let go in between: another Logout of the same
        // handle may have removed the login, and only the call that erases the record may end the
        // link and free the handle.
        auto it = m_logins.find(login);
        if (it == m_logins.end())
            return false;
        link = it->second->link;
        m_logins.erase(it);
    }
    EndLink(link);
    m_pool.FreeHandle(login);
    return true;
}

bool JovisionConnect::GetDevConfig(int login, int command, int, const void*, void*, int, int, bool) {
    if (command == 1 || command == 2 || command == 5)
        return false;
    int link = -1;
    {
        // The link number is copied out so that the SDK call below runs without m_loginLock. An
        // unknown login leaves it at -1 and no call is made.
        std::lock_guard<std::mutex> lock(m_loginLock);
        auto it = m_logins.find(login);
        if (it != m_logins.end())
            link = it->second->link;
    }
    if (link >= 0)
        JC_EnableDecoder(link, 0);
    return false; // nothing is read into the output
}

bool JovisionConnect::SendPtzCtrl(int, int, int, PtzControlParam*, void*, int, uint8_t) {
    return false;
}

void JovisionConnect::EventTrampoline(int link, int eventType) {
    // Read once into a local, so the null check and the call use the same pointer; the other two
    // trampolines do likewise.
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

// Stores events 1 to 8 for WaitConnectAnswer, then looks for a lost link among the logins and,
// failing that, among the streams. The locks are taken one after another, never nested, and none
// is held while the host's callback runs.
void JovisionConnect::OnEvent(int link, int eventType) {
    if (eventType >= 1 && eventType <= 8) {
        {
            std::lock_guard<std::mutex> lock(m_eventLock);
            // A newer event replaces one not yet taken: a connect followed by a loss before the
            // waiting thread wakes leaves only the loss, and the login fails.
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
                if (entry.second->link == link) {
                    login = entry.first;
                    // The login's own link tells the device is gone; the host hears it once.
                    report = !entry.second->lostReported;
                    entry.second->lostReported = true;
                }
        }
        // Handles are never 0, so 0 means that no login owns the link. For a kept login nobody
        // waits for an answer any more, and the loss stored above is removed again.
        if (login) {
            std::lock_guard<std::mutex> lock(m_eventLock);
            m_connectAnswers.erase(link);
        }
        // Held in a local so that the test and the call use the same callback and user pointer,
        // even if the host changes the slot in between.
        const auto exception = m_callbacks.ExceptionSlot();
        if (report && exception.callback)
            exception.callback(login, 0, 0, exception.user);
        if (!login)
            ReportStreamLink(link);
    } else if (eventType == JC_EVENT_STREAM_CHANGED) {
        // Only marks the record; OnFrame asks the SDK for the new rate and size before it builds
        // the next header.
        std::lock_guard<std::mutex> lock(m_streamLock);
        auto it = m_streams.find(link);
        if (it != m_streams.end())
            it->second->readStreamInfo = true;
    }
}

// The record stays in the map, so the handle is valid until the host stops the stream or logs out.
// For a link that is no stream it returns before erasing the answer: the link may belong to a
// connect still in progress, whose WaitConnectAnswer or TakeLossAnswer needs that entry.
void JovisionConnect::ReportStreamLink(int link) {
    int stream = 0;
    {
        std::lock_guard<std::mutex> lock(m_streamLock);
        auto it = m_streams.find(link);
        if (it != m_streams.end())
            stream = it->second->handle;
    }
    if (!stream)
        return;
    {
        std::lock_guard<std::mutex> lock(m_eventLock); // a connected stream's link waits for no answer
        m_connectAnswers.erase(link);
    }
    m_callbacks.ReportStreamBroken(stream);
}

// Holds m_streamLock to the end, the host's callback included. That is why no frame can follow
// once StopStream has erased the record, and why the callback must not itself start or stop a
// stream: the lock is not recursive.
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
        // If the query fails, the earlier rate and size stay, which are 0 for a new stream. The
        // flag is cleared either way, so the SDK is asked again only after the next change event.
        if (JC_GetStreamInfo(link, &info)) {
            stream.frameRate = info.frameRate;
            stream.width = info.width;
            stream.height = info.height;
        }
        stream.readStreamInfo = false;
    }
    const auto size = static_cast<uint32_t>(frame->size);
    uint8_t header[kKeyFrameHeaderSize];
    size_t headerSize;
    int dataType;
    // Type 0 gets the long header with rate, size and time and goes out as data type 1; type 1
    // gets the short header with just the length and goes out as 3. Other types never reach the
    // host.
    if (frame->type == 0) {
        const time_t now = std::time(nullptr);
        struct tm local {};
        localtime_r(&now, &local);
        // The time is this machine's local time on arrival. tm_year counts from 1900 and tm_mon
        // from 0, so 124 becomes 2024; a clock set before 2000 is packed as 2000.
        const int year = local.tm_year + 1900;
        const uint32_t packed = PackFrameTime(year >= 2000 ? year : 2000, local.tm_mon + 1, local.tm_mday,
                                              local.tm_hour, local.tm_min, local.tm_sec);
        // A picture 1920 wide is announced with 1080 lines even if the SDK says 1088. Other widths
        // keep their height, so 1280 x 720 stays 720.
        const int height = stream.width == 1920 ? 1080 : stream.height;
        WriteKeyFrameHeader(header, stream.frameRate, stream.width, height, packed, size);
        headerSize = kKeyFrameHeaderSize;
        dataType = 1;
    } else if (frame->type == 1) {
        WriteVideoFrameHeader(header, size);
        headerSize = kVideoFrameHeaderSize;
        dataType = 3;
    } else {
        return;
    }
    std::memcpy(stream.header, header, headerSize);
    const uint8_t* whole = stream.frame.Join(header, headerSize, frame->data, size);
    stream.callback(stream.handle, dataType, whole, stream.frame.Size(), stream.user);
}
