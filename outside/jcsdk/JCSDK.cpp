// The JCSDK stand-in over the device simulator: a link is a login of a simulated device (by
// address and port, or by its device id through the simulator's registry) with the live stream of
// one channel, main or sub, or with none (a login link); its frames lose their private heads and reach the data
// callback as SDK frames.
#include "JCSDK.h"

#include "DevsimClient.h"
#include "DevsimControl.h"
#include "DevsimPersonality.h"
#include "FixedText.h"
#include "MakerLanSearch.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

using namespace devsim;

namespace {

constexpr int kSilenceLimitMs = 8000; // a lost device is reported within 10 s

// One connection of the host. The map of links, the connecting thread and callers share ownership,
// while the session's and media's handlers hold it weakly. Fields above the mutex are filled in
// before the connecting thread starts and do not change afterwards, so they are read without a
// lock.
struct Link {
    int id = 0;
    std::string address, user, password;
    int port = 0, channel = 0;
    int stream = JC_STREAM_MAIN;
    bool byNumber = false;
    std::mutex mutex; // the fields below
    // Set once and never cleared: from then on no event is raised, and a connect still under way
    // closes what it opened.
    bool closed = false;
    bool gone = false; // the disconnection was raised
    // Between the start of the login's session and the connect being raised, a loss is held back and
    // raised after the connect, so that the host never hears a connect after the loss.
    bool connecting = false;
    // A loss came while connecting was set; connectLink raises it after the connect.
    bool lossHeld = false;
    std::shared_ptr<DevsimSession> session;
    std::shared_ptr<DevsimMedia> media;
    int deviceType = 0;
    JCDeviceInfo device{};
    // A width of 0 means that no picture head has arrived yet.
    JCStreamInfo info{};
};

// State of the whole SDK. Its mutex is never held together with a link's mutex, nor while the host
// is called, so a callback may call back into the SDK.
struct Sdk {
    std::mutex mutex; // everything below
    bool ready = false;
    int calling = 0;              // callbacks under way
    std::condition_variable idle; // calling fell to 0
    JCEventCallback event = nullptr;
    JCDataCallback data = nullptr;
    JCSearchCallback search = nullptr;
    std::map<int, std::shared_ptr<Link>> links;
    // Counts the JC_Disconnect calls by id, including those for ids that are unknown or already
    // closed.
    std::map<int, int> disconnects;
    int nextLink = 1;
    // answer scripts the next connects: 0 connects normally, a negative value never answers, and
    // others name the event to raise. A searchTimeMs of 0 leaves the caller's search time in
    // force.
    int answer = 0, failureDelayMs = 1000, searchTimeMs = 0, copies = 1, madeUp = 0;
    bool refuse = false;
    int decoderCalls = 0;
    std::string lastAddress;
    int lastPort = 0, lastChannel = 0, lastByNumber = 0;
};

Sdk& sdk() {
    static Sdk* s = new Sdk; // never destroyed: SDK threads may outlive the process's statics
    return *s;
}

// Tells JC_Release that it runs inside a callback on this thread, where waiting for the calls to
// end would wait for itself.
thread_local bool t_inCallback = false;

// Calls the host unless the SDK is released; JC_Release waits for the calls under way, so that none
// runs once it has returned. False when released.
template <class Call> bool callHost(Call call) {
    {
        // The check and the count share one lock, so a release either finds this call counted and
        // waits for it, or has already cleared ready and the call is not made.
        std::lock_guard<std::mutex> lock(sdk().mutex);
        if (!sdk().ready)
            return false;
        ++sdk().calling;
    }
    // A callback may cause another one on the same thread, for instance through JC_TestRaiseEvent.
    // Restoring the old value keeps the flag set until the outermost call ends.
    const bool nested = t_inCallback;
    t_inCallback = true;
    call();
    t_inCallback = nested;
    std::lock_guard<std::mutex> lock(sdk().mutex);
    if (--sdk().calling == 0)
        sdk().idle.notify_all();
    return true;
}

std::shared_ptr<Link> linkOf(int id) {
    std::lock_guard<std::mutex> lock(sdk().mutex);
    auto it = sdk().links.find(id);
    return it == sdk().links.end() ? nullptr : it->second;
}

// Raises an event to the host, or nothing once the link is closed. Both locks are released before
// the call, so callers must not hold the link's mutex, which is not recursive.
void raise(const std::shared_ptr<Link>& link, int type) {
    {
        std::lock_guard<std::mutex> lock(link->mutex);
        if (link->closed)
            return;
    }
    JCEventCallback callback;
    {
        std::lock_guard<std::mutex> lock(sdk().mutex);
        callback = sdk().event;
    }
    if (callback)
        callHost([&] { callback(link->id, type); });
}

// The link's login or stream connection ended by itself: the disconnection is raised once per link.
void raiseGone(const std::shared_ptr<Link>& link) {
    {
        std::lock_guard<std::mutex> lock(link->mutex);
        // The session and the media may both report the same loss; the first one wins.
        if (link->gone)
            return;
        link->gone = true;
        if (link->connecting) {
            link->lossHeld = true;
            return;
        }
    }
    raise(link, JC_EVENT_DISCONNECTED);
}

// Turns one block into an SDK frame. A block needs the start bytes 0, 0, 1 and a known fourth
// byte, which selects the frame type and the length of the head to strip; anything else is
// dropped.
void deliver(const std::shared_ptr<Link>& link, const uint8_t* data, size_t size) {
    if (size < 8 || data[0] != 0 || data[1] != 0 || data[2] != 1)
        return;
    JCFrame frame{};
    bool changed = false;
    // This head takes 16 bytes, the others 8. A shorter block of this kind matches no branch below
    // and is dropped.
    if (data[3] == 0xFD && size >= 16) {
        std::lock_guard<std::mutex> lock(link->mutex);
        // Sizes are carried in units of 8 pixels: bytes 240 and 135 give 1920 by 1080.
        const int width = data[6] * 8, height = data[7] * 8;
        // The first head only sets the size; a change needs an earlier width to differ from.
        changed = link->info.width && (link->info.width != width || link->info.height != height);
        link->info = {1, width, height, data[5]};
        frame = {0, data + 16, static_cast<int32_t>(size - 16)};
    } else if (data[3] == 0xFC) {
        frame = {1, data + 8, static_cast<int32_t>(size - 8)};
    } else if (data[3] == 0xF0) {
        frame = {2, data + 8, static_cast<int32_t>(size - 8)};
    } else {
        return;
    }
    // Raised once the link's mutex is free, since raise takes it, and before the frame, so that
    // the host learns of the new size first.
    if (changed)
        raise(link, JC_EVENT_STREAM_CHANGED);
    JCDataCallback callback;
    {
        std::lock_guard<std::mutex> lock(sdk().mutex);
        callback = sdk().data;
    }
    {
        std::lock_guard<std::mutex> lock(link->mutex);
        if (link->closed)
            return;
    }
    // Closing the link closes its media first, and no handler of it runs once that returns.
    if (callback)
        callHost([&] { callback(link->id, &frame); });
}

// Sleeps on the link's own connecting thread, so no caller of the SDK is held up. A link closed
// during the delay raises nothing.
void failAfterDelay(const std::shared_ptr<Link>& link, int type) {
    int delay;
    {
        std::lock_guard<std::mutex> lock(sdk().mutex);
        delay = sdk().failureDelayMs;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(delay));
    raise(link, type);
}

// Runs on a thread of its own for each link: finds the device, logs in, opens the stream, hands
// both to the link, raises the connect and only then lets frames flow. Each failure ends in one
// event after the set delay.
void connectLink(std::shared_ptr<Link> link, int scripted) {
    if (scripted < 0)
        return; // the device never answers
    // Scripted failures are answered without contacting the simulator.
    if (scripted > 0 && scripted != JC_EVENT_CONNECTED && scripted != JC_EVENT_DISCONNECTED)
        return failAfterDelay(link, scripted);
    std::string host = link->address;
    int port = link->port;
    if (link->byNumber) {
        host = "127.0.0.1";
        // The registry answers with the port after "OK ", so "OK 9101" gives 9101 from the fourth
        // character on.
        const std::string where = controlCommand(host, defaultControlPort(), "where " + link->address);
        if (where.compare(0, 3, "OK ") != 0)
            return failAfterDelay(link, JC_EVENT_UNREACHABLE);
        port = atoi(where.c_str() + 3);
    }
    std::shared_ptr<DevsimSession> session;
    const int32_t r = DevsimSession::login(host, port, link->user, link->password, 5000, session);
    // A bad password and a refusal keep their own events; every other failure is reported as
    // unreachable.
    if (r != ResultOk)
        return failAfterDelay(link, r == ResultBadPassword ? JC_EVENT_BAD_PASSWORD
                                    : r == ResultRefused   ? JC_EVENT_REFUSED
                                                           : JC_EVENT_UNREACHABLE);
    const DeviceDescription& d = session->description();
    const int channels = d.channels > 0 ? d.channels : 1;
    // The host counts channels from 1 and the device from 0. With four channels, 4 becomes 3,
    // while 0 and 5 are out of range and fall back to the first channel.
    const int deviceChannel = link->channel >= 1 && link->channel <= channels ? link->channel - 1 : 0;
    std::shared_ptr<DevsimMedia> media;
    if (link->stream != JC_STREAM_NONE) {
        Writer args;
        args.i32(deviceChannel).i32(link->stream == JC_STREAM_SUB ? 1 : 0);
        if (DevsimMedia::open(host, port, session->token(), MediaLive, args.data(), 5000, media) != ResultOk) {
            // The link does not hold the session yet, so closeLink could not end it.
            session->close();
            return failAfterDelay(link, JC_EVENT_UNREACHABLE);
        }
    }
    bool closed;
    {
        std::lock_guard<std::mutex> lock(link->mutex);
        // Checked under the lock that closeLink takes: either the close came first and this thread
        // closes the session and media, or they are stored and closeLink finds them.
        closed = link->closed;
        if (!closed) {
            link->session = session;
            link->media = media;
            link->deviceType = channels == 1 ? 3 : 2;
            link->device = {d.channels, d.alarmInputs, d.alarmOutputs, d.talkChannels};
        }
    }
    if (closed) { // disconnected while it connected
        if (media)
            media->close();
        session->close();
        return;
    }
    // The link owns the session and the media, so handlers holding it strongly would form a cycle
    // and keep all three alive.
    std::weak_ptr<Link> weak = link;
    if (scripted != JC_EVENT_DISCONNECTED) {
        std::lock_guard<std::mutex> lock(link->mutex);
        // Has to be set before the session starts, since the loss can be reported at once. A
        // scripted disconnection leaves it unset, so that its loss is raised directly.
        link->connecting = true;
    }
    // Keepalives while the device is quiet; one silent for longer counts as gone.
    session->setSilenceLimit(kSilenceLimitMs);
    session->start([](int, int, int) {},
                   [weak] {
                       if (auto l = weak.lock())
                           raiseGone(l);
                   });
    if (scripted == JC_EVENT_DISCONNECTED) {
        // Scripted: the device ends the login at once, so that the link is answered by its loss,
        // from the session's own thread, in place of the connect.
        session->request(OpLogout, {}, nullptr, 1000);
        return;
    }
    raise(link, JC_EVENT_CONNECTED);
    bool lostMeanwhile;
    {
        // Clearing the flag and reading the held loss are one step: a loss before it is raised
        // below, and a later one is raised by raiseGone itself.
        std::lock_guard<std::mutex> lock(link->mutex);
        link->connecting = false;
        lostMeanwhile = link->lossHeld;
    }
    if (lostMeanwhile) {
        raise(link, JC_EVENT_DISCONNECTED);
        return;
    }
    if (!media)
        return;
    // Started after the connect was raised, so no frame reaches the host before that event.
    media->start(
        [weak](uint16_t, uint32_t, uint32_t, const uint8_t* data, size_t size) {
            if (auto l = weak.lock())
                deliver(l, data, size);
        },
        [weak](int32_t) {
            if (auto l = weak.lock())
                raiseGone(l);
        });
}

// Reports the made-up answers first, then those of simulated devices until the time is up. It
// stops early when callHost finds the SDK released.
void runSearch(int timeMs) {
    JCSearchCallback callback;
    int copies, madeUp;
    {
        std::lock_guard<std::mutex> lock(sdk().mutex);
        callback = sdk().search;
        copies = sdk().copies;
        madeUp = sdk().madeUp;
        // Used up by this search, so the next one does not repeat them.
        sdk().madeUp = 0;
        if (sdk().searchTimeMs > 0)
            timeMs = sdk().searchTimeMs;
    }
    if (!callback)
        return;
    for (int i = 0; i < madeUp; ++i) {
        JCSearchAnswer a{};
        copyText(a.number, sizeof a.number, "MADEUP" + std::to_string(i));
        // Keeps the last part between 1 and 250: answer 249 ends in 0 and 250, answer 250 in 1 and
        // 1.
        copyText(a.address, sizeof a.address, "10.9." + std::to_string(i / 250) + "." + std::to_string(i % 250 + 1));
        a.port = 9101;
        a.deviceType = 3;
        a.channels = 1;
        if (!callHost([&] { callback(&a); }))
            return;
    }
    MakerLanSearch lan("jovision");
    if (!lan.isOpen())
        return;
    lan.ask();
    // A steady clock, so that setting the system time neither shortens nor prolongs the search.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeMs);
    MakerLanEntry entry;
    while (std::chrono::steady_clock::now() < end) {
        if (!lan.next(50, &entry))
            continue;
        JCSearchAnswer a{};
        std::string number;
        // The device number is its MAC address without the colons.
        for (char c : entry.mac)
            if (c != ':')
                number += c;
        copyText(a.number, sizeof a.number, number);
        copyText(a.address, sizeof a.address, entry.address);
        a.port = entry.port;
        a.deviceType = entry.typeCode;
        a.channels = entry.channels;
        for (int i = 0; i < copies; ++i)
            if (!callHost([&] { callback(&a); }))
                return;
    }
}

// A link closed, its device's stream and login with it; a connect under way ends on its own.
void closeLink(Link& link) {
    std::shared_ptr<DevsimSession> session;
    std::shared_ptr<DevsimMedia> media;
    {
        std::lock_guard<std::mutex> lock(link.mutex);
        // Marking the link closed and moving out the session and media happen under one lock, so a
        // second close finds nothing left to close.
        link.closed = true;
        session = std::move(link.session);
        media = std::move(link.media);
    }
    // Closed outside the lock, because closing waits for handlers and these take the link's mutex.
    if (media)
        media->close();
    if (session)
        session->close();
}

} // namespace

JCSDK_API int JC_Init(int) {
    std::lock_guard<std::mutex> lock(sdk().mutex);
    sdk().ready = true;
    return 1;
}

JCSDK_API void JC_Release(void) {
    std::map<int, std::shared_ptr<Link>> links;
    {
        std::lock_guard<std::mutex> lock(sdk().mutex);
        sdk().ready = false;
        // Taken out under the lock but closed after it, since callbacks that are ending need the
        // same mutex.
        links.swap(sdk().links);
    }
    for (auto& l : links)
        closeLink(*l.second);
    // Released from a callback, it cannot wait for that call to end.
    if (t_inCallback)
        return;
    std::unique_lock<std::mutex> lock(sdk().mutex);
    // The wait gives up the mutex, so that the last call can lower the count and notify.
    sdk().idle.wait(lock, [] { return sdk().calling == 0; });
}

JCSDK_API void JC_RegisterCallbacks(JCEventCallback event, JCDataCallback data, void*, JCSearchCallback search) {
    // Events and frames read their callback each time, so a new one applies to links already open;
    // a search keeps the one it began with.
    std::lock_guard<std::mutex> lock(sdk().mutex);
    sdk().event = event;
    sdk().data = data;
    sdk().search = search;
}

// Answers the new link's id at once, or -1 when refused; whether the device was reached comes
// later as an event.
JCSDK_API int JC_Connect(const char* address, int port, int channel, const char* user, const char* password,
                         int byNumber, const JCConnectOptions* options) {
    if (!address || !user || !password)
        return -1;
    auto link = std::make_shared<Link>();
    link->address = address;
    link->port = port;
    link->channel = channel;
    link->user = user;
    link->password = password;
    link->byNumber = byNumber != 0;
    if (options)
        link->stream = options->stream;
    int scripted;
    {
        std::lock_guard<std::mutex> lock(sdk().mutex);
        // Noted before the refusal below, so that tests also see the attempts that were turned
        // down.
        sdk().lastAddress = address;
        sdk().lastPort = port;
        sdk().lastChannel = channel;
        sdk().lastByNumber = byNumber;
        if (!sdk().ready || sdk().refuse)
            return -1;
        // The link gets its id and its place in the map before its thread starts, so a callback
        // can already query or disconnect it.
        link->id = sdk().nextLink++;
        sdk().links[link->id] = link;
        scripted = sdk().answer;
    }
    std::thread(connectLink, link, scripted).detach();
    return link->id;
}

JCSDK_API void JC_Disconnect(int id) {
    std::shared_ptr<Link> link;
    {
        std::lock_guard<std::mutex> lock(sdk().mutex);
        // Counted before the lookup, so repeated disconnects show up as well.
        ++sdk().disconnects[id];
        auto it = sdk().links.find(id);
        if (it == sdk().links.end())
            return;
        link = it->second;
        sdk().links.erase(it);
    }
    closeLink(*link);
}

JCSDK_API int JC_GetDeviceType(int id, int* type) {
    auto link = linkOf(id);
    if (!link || !type)
        return 0;
    std::lock_guard<std::mutex> lock(link->mutex);
    *type = link->deviceType;
    // Answers 1 only while the link holds a session. The type is written either way and is 0
    // before the login.
    return link->session ? 1 : 0;
}

JCSDK_API int JC_GetStreamInfo(int id, JCStreamInfo* info) {
    auto link = linkOf(id);
    if (!link || !info)
        return 0;
    std::lock_guard<std::mutex> lock(link->mutex);
    // Nothing to report until deliver has seen the first picture head.
    if (!link->info.width)
        return 0;
    *info = link->info;
    return 1;
}

JCSDK_API int JC_GetDeviceInfo(int id, JCDeviceInfo* info) {
    auto link = linkOf(id);
    if (!link || !info)
        return 0;
    std::lock_guard<std::mutex> lock(link->mutex);
    *info = link->device;
    return link->session ? 1 : 0;
}

JCSDK_API int JC_StartLanSearch(int, int timeMs) {
    {
        std::lock_guard<std::mutex> lock(sdk().mutex);
        if (!sdk().ready || !sdk().search)
            return 0;
    }
    std::thread(runSearch, timeMs).detach();
    return 1;
}

JCSDK_API void JC_EnableDecoder(int, int) {
    std::lock_guard<std::mutex> lock(sdk().mutex);
    ++sdk().decoderCalls;
}

JCSDK_API void JC_TestSetConnectAnswer(int eventType) {
    std::lock_guard<std::mutex> lock(sdk().mutex);
    sdk().answer = eventType;
}

JCSDK_API void JC_TestSetFailureDelay(int ms) {
    std::lock_guard<std::mutex> lock(sdk().mutex);
    sdk().failureDelayMs = ms < 0 ? 0 : ms;
}

JCSDK_API void JC_TestSetRefuseConnect(int refuse) {
    std::lock_guard<std::mutex> lock(sdk().mutex);
    sdk().refuse = refuse != 0;
}

JCSDK_API void JC_TestRaiseEvent(int id, int eventType) {
    // Goes through raise alone, so the link is not marked gone and its session stays open.
    if (auto link = linkOf(id))
        raise(link, eventType);
}

JCSDK_API void JC_TestSetSearchTime(int ms) {
    std::lock_guard<std::mutex> lock(sdk().mutex);
    sdk().searchTimeMs = ms;
}

JCSDK_API void JC_TestSetAnswerCopies(int copies) {
    std::lock_guard<std::mutex> lock(sdk().mutex);
    sdk().copies = copies > 0 ? copies : 1;
}

JCSDK_API void JC_TestAddAnswers(int count) {
    std::lock_guard<std::mutex> lock(sdk().mutex);
    // Replaces the number still waiting rather than adding to it.
    sdk().madeUp = count;
}

JCSDK_API void JC_TestLastConnect(char* address, int size, int* port, int* channel, int* byNumber) {
    std::lock_guard<std::mutex> lock(sdk().mutex);
    if (address && size > 0)
        copyText(address, static_cast<size_t>(size), sdk().lastAddress);
    if (port)
        *port = sdk().lastPort;
    if (channel)
        *channel = sdk().lastChannel;
    if (byNumber)
        *byNumber = sdk().lastByNumber;
}

JCSDK_API int JC_TestDisconnects(int id) {
    std::lock_guard<std::mutex> lock(sdk().mutex);
    auto it = sdk().disconnects.find(id);
    return it == sdk().disconnects.end() ? 0 : it->second;
}

JCSDK_API int JC_TestOpenLinks(void) {
    std::lock_guard<std::mutex> lock(sdk().mutex);
    // Counts the links that are still connecting or have failed as well; only a disconnect or a
    // release removes one.
    return static_cast<int>(sdk().links.size());
}

JCSDK_API int JC_TestDecoderCalls(void) {
    std::lock_guard<std::mutex> lock(sdk().mutex);
    return sdk().decoderCalls;
}

JCSDK_API int JC_TestLastLink(void) {
    std::lock_guard<std::mutex> lock(sdk().mutex);
    // Ids start at 1 and are not reused, so 0 means that no link was ever made.
    return sdk().nextLink - 1;
}
