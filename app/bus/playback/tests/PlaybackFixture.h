#pragma once

// The playback module over the test adapter and a copy of the test play library: a device of the test
// adapter's maker, the store the module reads, a clock the test turns, and the answers and events that
// reach the router.

#include "BusCodes.h"
#include "CDecodeChannel.h"
#include "CPlayBackMdl.h"
#include "CollectingRouter.h"
#include "DataCenter.h"
#include "DecodeChannelManager.h"
#include "NetSdkInterface.h"
#include "NewPlayer.h"
#include "PlayInstallation.h"
#include "PlaybackStore.h"
#include "TestAdapterControl.h"
#include "TestTime.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QWidget>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <vector>

class PlaybackFixture {
public:
    static constexpr int kFac = 5;
    static constexpr int kLogin = 4321;
    static constexpr int kNow = 1700000000; // the clock's start, seconds since 1970

    struct Event {
        int type;
        int kind;
        int session;
        int value;
        int result; // a failure's reason
    };

    // Loads the user's devices from the installation tree's data.xml into a scratch user folder.
    PlaybackFixture() {
        NewPlayer::GetInstance();
        QDir(m_user.path()).mkpath(QStringLiteral("admin"));
        const QString data = m_user.filePath(QStringLiteral("admin/data.xml"));
        QFile::copy(QStringLiteral(VELMO_INSTALLTREE_DIR "/User/admin/data.xml"), data);
        QFile(data).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        DataCenter* center = DataCenter::GetInstance();
        center->SetCurrentUser(QStringLiteral("admin"), m_user.filePath(QStringLiteral("admin")));
        center->LoadOrgs();
        center->LoadDevices();
        m_install = std::make_unique<PlayInstallation>(std::vector<int>{kFac}, std::map<int, int>{{kFac, kFac}});
        m_adapter = std::make_unique<TestAdapterControl>(m_install->Registry()->GetNetSdk(kFac)->Module());
        m_channels = std::make_unique<DecodeChannelManager>(m_install->Registry());
        m_channels->CreateChannels(DecodeChannelManager::kChannels);
        m_pane = std::make_unique<QWidget>();
    }
    ~PlaybackFixture() {
        m_module.reset();
        m_channels.reset();
        m_store.Clear();
    }

    bool Valid() const { return m_adapter->Valid() && m_install->Registry()->GetNetSdk(kFac); }
    TestAdapterControl& Adapter() { return *m_adapter; }
    TestPlayControl& Play() { return m_install->Play(kFac); }
    PlaybackStore& Store() { return m_store; }
    CPlayBackMdl& Module() { return *m_module; }
    DecodeChannelManager& Channels() { return *m_channels; }
    SdkRegistry* Registry() { return m_install->Registry(); }
    QWidget* PaneWidget() { return m_pane.get(); }

    // A fresh module, adapter, play library, store and clock.
    void Renew() {
        m_module.reset();
        m_install->ResetAll();
        m_adapter->Reset();
        m_store.Clear();
        m_now = kNow;
        for (int code = CPlayBackMdl::kCodeQueryRecords; code <= CPlayBackMdl::kCodeSpeed + 1; ++code)
            m_router.Take(code);
        ClearEvents();
        m_module = std::make_unique<CPlayBackMdl>(&m_router, m_install->Registry(), m_channels.get(), &m_store);
        m_module->SetClock([this] { return m_now.load(); });
        m_steady = 0;
        m_module->SetSteadyClock([this] { return m_steady.load(); });
        m_module->SetUrlOpener([this](const QUrl& url) {
            m_opened.push_back(url);
            return true;
        });
    }
    void EndModule() { m_module.reset(); }

    void SetNow(int64_t now) { m_now = now; }
    // The milliseconds clock by which the sessions judge that pictures stopped; it stands still unless set.
    void SetSteadyNow(int64_t ms) { m_steady = ms; }
    int64_t Now() const { return m_now; }
    const std::vector<QUrl>& Opened() const { return m_opened; }
    void ClearOpened() { m_opened.clear(); }

    // A device of the test adapter's maker, with the login handle given.
    int AddDevice(int login = kLogin, const char* name = "") {
        DEVICE_INFO d;
        std::strncpy(d.DevName, name, sizeof d.DevName - 1);
        std::strncpy(d.Adress, "10.0.0.8", sizeof d.Adress - 1);
        d.Port = ++m_port;
        d.DevFac = kFac;
        d.OrgID = 0;
        DataCenter* center = DataCenter::GetInstance();
        center->AddDevice(&d);
        center->SetDeviceLoginHandle(d.ID, login);
        center->SetDeviceStatus(d.ID, 2);
        return d.ID;
    }

    static RecordFileEntry Record(int channel, int start, int end, int size = 10000) {
        RecordFileEntry r;
        std::memset(&r, 0, sizeof r);
        r.channel = uint8_t(channel);
        r.startTime = start;
        r.endTime = end;
        r.fileSize = size;
        std::snprintf(r.fileName, sizeof r.fileName, "ch%02d_%d.dav", channel + 1, start);
        return r;
    }

    // A file entry of one record stored under a new session id, shown in pane.
    int AddFileEntry(int deviceId, int channel, const RecordFileEntry& record, int pane = 0) {
        Series_Play_Info_t entry;
        entry.nPlayId = uint32_t(++m_session);
        entry.nDevId = deviceId;
        entry.nChannel = channel;
        entry.nWndNo = pane;
        entry.pPlayWnd = m_pane.get();
        entry.hPlayWnd = WId(0x100000000ull + uint64_t(pane));
        entry.vecFiles = {record};
        m_store.AddFilePlayback(m_session, entry);
        return m_session;
    }
    int AddTimeEntry(int deviceId, int channel, int start, int end, int pane = 0) {
        TimePlaybackEntry entry;
        entry.nPlayId = ++m_session;
        entry.nDevId = deviceId;
        entry.nChannel = channel;
        entry.tStart = start;
        entry.tPlayFrom = start;
        entry.tEnd = end;
        entry.nWndNo = pane;
        entry.pPlayWnd = m_pane.get();
        entry.hPlayWnd = WId(0x100000000ull + uint64_t(pane));
        m_store.AddTimePlayback(m_session, entry);
        return m_session;
    }
    int AddQuery(int deviceId, int channel) {
        RecordQueryInfo q{};
        q.deviceId = deviceId;
        q.channel = channel;
        q.startTime = kNow - 86400;
        q.endTime = kNow;
        m_store.AddRecordQuery(++m_query, q);
        return m_query;
    }

    // Hands a request to the module; its answers of that code (none while one is still to come).
    std::vector<CommandMessage> Send(const CommandMessage& m) {
        RoutedMessage r;
        r.message = m;
        r.message.kind = kMessageRequest;
        r.message.requestId = ++m_request;
        r.source = kModuleUi;
        r.destination = kModulePlayBack;
        m_module->Enqueue(r);
        while (m_module->Step() == 0) {
        }
        return Answers(m.code);
    }
    // The one answer's result, or 99 when there is not exactly one.
    int Request(int code, int param1, int param2 = 0, int deviceId = 0, int param7 = 0, const char* text = nullptr) {
        CommandMessage m;
        m.code = code;
        m.param1 = param1;
        m.param2 = param2;
        m.deviceId = deviceId;
        m.param7 = param7;
        if (text)
            std::strncpy(m.text, text, sizeof m.text - 1);
        const std::vector<CommandMessage> answers = Send(m);
        return answers.size() == 1 ? answers[0].result : 99;
    }
    // Answers of code that reached the router so far; events are kept for Events.
    std::vector<CommandMessage> Answers(int code) {
        std::vector<CommandMessage> answers;
        for (const CommandMessage& m : m_router.Take(code))
            if (m.kind == kMessageResponse)
                answers.push_back(m);
        Collect();
        return answers;
    }
    // Waits until at least count events came (or the scaled time-out passed); every event so far.
    std::vector<Event> Events(size_t count = 0, int timeoutMs = 3000) {
        QElapsedTimer timer;
        timer.start();
        Collect();
        while (m_events.size() < count && timer.elapsed() < velmotest::ScaledMs(timeoutMs)) {
            QThread::msleep(2);
            Collect();
        }
        return m_events;
    }
    // Waits (bounded) until an event that matches has come; the events so far.
    template <typename Match> std::vector<Event> EventsUntil(Match match, int timeoutMs = 3000) {
        QElapsedTimer timer;
        timer.start();
        const auto matched = [&] { return std::any_of(m_events.begin(), m_events.end(), match); };
        Collect();
        while (!matched() && timer.elapsed() < velmotest::ScaledMs(timeoutMs)) {
            QThread::msleep(2);
            Collect();
        }
        return m_events;
    }
    void ClearEvents() {
        Collect();
        m_events.clear();
    }
    // Lets the monitors run a while (for checks that nothing more comes).
    std::vector<Event> EventsAfterQuiet(int ms = 150) {
        QThread::msleep(ms);
        return Events();
    }

    // The handle of the session of a device channel (0 none).
    int HandleOf(int deviceId, int channel) {
        PlaybackSession* s = m_module->FindSession(deviceId, channel);
        return s ? s->Handle() : 0;
    }

private:
    void Collect() {
        for (const CommandMessage& m : m_router.Take(kEventPlaybackProgress))
            if (m.kind == kMessageNotify)
                m_events.push_back(Event{m.param1, m.param2, m.deviceId, m.param7, m.result});
    }

    QTemporaryDir m_user;
    std::unique_ptr<PlayInstallation> m_install;
    std::unique_ptr<TestAdapterControl> m_adapter;
    std::unique_ptr<DecodeChannelManager> m_channels;
    std::unique_ptr<QWidget> m_pane;
    CollectingRouter m_router;
    PlaybackStore m_store;
    std::unique_ptr<CPlayBackMdl> m_module;
    std::atomic<int64_t> m_now{kNow};
    std::atomic<int64_t> m_steady{0};
    std::vector<QUrl> m_opened;
    std::vector<Event> m_events;
    int m_port = 9100;
    int m_session = 0;
    int m_query = 0;
    int m_request = 0;
};
