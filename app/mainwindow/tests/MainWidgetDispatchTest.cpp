// The user interface's end of the command bus: requests posted with their kept copies, and every
// answer and event handed by the bus to UiEventCallback, queued, taken by the poll thread and routed
// to exactly one handler (recording receivers in place of the real ones) or dropped; the real
// receivers' widget work reaches the GUI thread; the poll thread stops within one message.
#include "MainWidgetFixture.h"

#include "BusCodes.h"
#include "CInitLanguage.h"
#include "CMainWidget.h"
#include "CRTMonitorOption.h"
#include "DispatchReceivers.h"
#include "KeptList.h"
#include "MainWindowCall.h"
#include "RuntimeState.h"
#include "UiEventCallback.h"

#include <QtTest>

#include <atomic>
#include <memory>
#include <set>
#include <thread>

namespace {
// Feeds command messages to the window's callback as the bus would and checks which handler the
// poll thread calls, with what values and on what thread. Most tests open a window without
// devices, swap in RecordingReceivers and pass a batch to Dispatch, which adds an end mark and
// collects the recorded calls until the mark comes back. Answers are matched to requests
// registered beforehand in RuntimeState, while events are routed by their code and fields. The
// remaining tests use the window's own receivers, or RuntimeState without a window.
constexpr int kDevice = 7;
// A device id only the end-of-batch event carries.
constexpr int kSentinelDevice = 999;
// Request and answer carry different values in the same field, so a recorded call shows whether
// the handler got the two messages in the right order.
constexpr int kKeptMarker = 111;     // param3 of the kept requests
constexpr int kResponseMarker = 222; // param3 of the answers
constexpr int kCommand = 1001;       // the remote-configuration command (param7)
// Stands for the caller's output pointer; here it is only carried through and compared as a
// number.
constexpr intptr_t kOutput = 0x5eed0;
const char kDecodePasswordKey[] = "Tip.Please input right decode password!";

// Handlers that keep what reaches them, with the thread it reached them on.
class RecordingReceivers : public DispatchReceivers {
public:
    // Atomic because the test thread sets these while the poll thread reads them through Exists.
    std::atomic<bool> devicePage{true}, remoteConfig{true}, playbackPage{true}, monitorPanel{true};
    // Each live-view event takes a millisecond (a slow handler).
    std::atomic<bool> slowLiveEvents{false};
    std::atomic<int> liveEvents{0};

    // Dispatch calls this repeatedly and joins the pieces; cleanup calls it to discard leftovers.
    QList<MainWindowCall> Take() { return m_calls.Take(); }

    // Answers from the flags above, so a test can make a page or panel vanish without building or
    // closing any widget.
    bool Exists(Receiver receiver) override {
        switch (receiver) {
        case DevicePage:
            return devicePage;
        case RemoteConfigPage:
            return remoteConfig;
        case PlaybackPage:
            return playbackPage;
        case MonitorPanel:
            return monitorPanel;
        }
        return false;
    }
    void LiveViewResponse(const CommandMessage& q, const CommandMessage& r) override { Answer("LiveView", q, r); }
    void PtzResponse(const CommandMessage& q, const CommandMessage& r) override { Answer("Ptz", q, r); }
    // This result arrives as separate values instead of two messages, so the call is recorded
    // without the markers.
    void GetConfigResult(int id, int command, intptr_t output, int result) override {
        m_calls.Add({QStringLiteral("GetConfig"), {id, command, qint64(output), result}, {}});
    }
    void SetConfigResult(int id, int command, intptr_t output, int result) override {
        m_calls.Add({QStringLiteral("SetConfig"), {id, command, qint64(output), result}, {}});
    }
    void ConfigureResponse(const CommandMessage& q, const CommandMessage& r) override { Answer("Configure", q, r); }
    void ChangeDevInfoResult(const CommandMessage& q, const CommandMessage& r) override {
        Answer("ChangeDevInfo", q, r);
    }
    void ChangeOverNetDevInfoResult(const CommandMessage& q, const CommandMessage& r) override {
        Answer("ChangeOverNetDevInfo", q, r);
    }
    void PlaybackResult(const CommandMessage& q, const CommandMessage& r) override { Answer("Playback", q, r); }

    void LiveViewEvent(const CommandMessage& e) override {
        // In slow mode nothing is recorded; only events of kDevice are counted, so that events of
        // other devices cannot distort the total.
        if (!slowLiveEvents) {
            Event("LiveViewEvent", e);
        } else if (e.deviceId == kDevice) {
            // Counted before the sleep, so an event that is being handled when the thread is told
            // to stop is part of the total.
            ++liveEvents;
            QThread::msleep(1);
        }
    }
    void PostAlarm(const CommandMessage& e) override { Event("PostAlarm", e); }
    void InsertOperateInfo(const CommandMessage& e) override { Event("InsertOperateInfo", e); }
    void InsertAlarmInfo(const CommandMessage& e) override { Event("InsertAlarmInfo", e); }
    void PlaybackEvent(const CommandMessage& e) override { Event("PlaybackEvent", e); }
    // Also receives the end mark of Dispatch, recognised by kSentinelDevice.
    void SaveDevice(int deviceId) override { m_calls.Add({QStringLiteral("SaveDevice"), {deviceId}, {}}); }
    void SearchResult(int result, int param1, int param2) override {
        m_calls.Add({QStringLiteral("SearchResult"), {result, param1, param2}, {}});
    }
    void MonitorNotify(const CommandMessage& e) override { Event("MonitorNotify", e); }
    void SetAudioVoice(int volume) override { m_calls.Add({QStringLiteral("SetAudioVoice"), {volume}, {}}); }
    void SetLiveWndMessage(int wnd, const QString& text) override {
        m_calls.Add({QStringLiteral("LiveWndMessage"), {wnd}, text});
    }
    void SetChannelMessageUntilPicture(int deviceId, int channel, const QString& text) override {
        m_calls.Add({QStringLiteral("ChannelMessageUntilPicture"), {deviceId, channel}, text});
    }
    void SetPlaybackWndMessage(int wnd, const QString& text) override {
        m_calls.Add({QStringLiteral("PlaybackWndMessage"), {wnd}, text});
    }

private:
    // {request's code, id and marker, answer's marker and result}.
    void Answer(const char* name, const CommandMessage& q, const CommandMessage& r) {
        // For code 253 with request id 104 this records {253, 104, 111, 222, -1}: the first three
        // from the kept request, the last two from the answer.
        m_calls.Add({QLatin1String(name), {q.code, q.requestId, q.param3, r.param3, r.result}, {}});
    }
    // {code, device, param1, param2}.
    void Event(const char* name, const CommandMessage& e) {
        m_calls.Add({QLatin1String(name), {e.code, e.deviceId, e.param1, e.param2}, QString::fromUtf8(e.text)});
    }

    // Filled on the poll thread and emptied on the test thread.
    KeptList<MainWindowCall> m_calls;
};

// The handler of each answer code; codes not listed have none.
struct AnswerRoute {
    // Both ends belong to the range; a single code has first equal to last.
    int first, last;
    const char* handler;
};
// The gaps matter as much as the rows: 155, 203 and 407, for example, lie between routed codes and
// must reach no handler.
const AnswerRoute kAnswerRoutes[] = {
    {152, 154, "LiveView"},  {156, 159, "LiveView"},  {202, 202, "LiveView"},      {272, 272, "LiveView"},
    {352, 353, "LiveView"},  {252, 261, "Ptz"},       {262, 262, "GetConfig"},     {263, 263, "SetConfig"},
    {264, 271, "Configure"}, {273, 273, "Configure"}, {274, 274, "ChangeDevInfo"}, {275, 275, "ChangeOverNetDevInfo"},
    {402, 406, "Playback"},  {408, 408, "Playback"},
};

// Returns an empty string for a code without a handler. The ranges do not overlap, so the order of
// the rows has no influence.
QString HandlerOf(int code) {
    for (const AnswerRoute& route : kAnswerRoutes)
        if (code >= route.first && code <= route.last)
            return QLatin1String(route.handler);
    return {};
}

// The result is always -4, a value the search row of the event table expects to see passed on.
CommandMessage Event(int code, int deviceId, int param1, int param2) {
    CommandMessage event;
    event.code = code;
    event.kind = kMessageNotify;
    event.deviceId = deviceId;
    event.param1 = param1;
    event.param2 = param2;
    event.result = -4;
    return event;
}

// Hands messages to the callback from a thread of its own, as the router does.
void FromRouter(CMainWidget* window, const QList<CommandMessage>& messages) {
    // Capturing by reference is sound only because the thread is joined before this function
    // returns. The join also means that the whole batch has been handed over by then.
    std::thread router([&] {
        for (const CommandMessage& message : messages)
            QCOMPARE(UiEventCallback(&message, window), 0);
    });
    router.join();
}
} // namespace

// Needed to store a CommandMessage in a test table column and fetch it again; the macro has to
// stand outside any namespace.
Q_DECLARE_METATYPE(CommandMessage)

class MainWidgetDispatchTest : public QObject, public MainWidgetFixture {
    Q_OBJECT
private:
    // The window is given a pointer to this member, so it has to outlive the window; cleanup
    // closes the window after each test.
    RecordingReceivers m_receivers;

    // Hands messages to the callback followed by an end mark, and returns what the receivers heard
    // up to the mark (the mark itself left out).
    QList<MainWindowCall> Dispatch(const QList<CommandMessage>& messages) {
        // The mark is queued last and the poll thread works in queue order, so once it is heard,
        // everything before it has been routed or dropped. That is how a test can tell that a
        // message was dropped without waiting for a fixed time.
        FromRouter(m_window.get(), QList<CommandMessage>(messages)
                                       << Event(kEventChannelCountChanged, kSentinelDevice, 0, 0));
        QList<MainWindowCall> calls;
        QElapsedTimer clock;
        clock.start();
        // The loop sleeps and does not run the event loop, which suffices for recording receivers
        // because they do their work on the poll thread. After 20 seconds it gives up and returns
        // what was heard so far, leaving the verdict to the caller.
        while (clock.elapsed() < 20000) {
            calls += m_receivers.Take();
            // Looking at the last call is enough, since nothing is queued behind the mark.
            if (!calls.isEmpty() && calls.last().name == QLatin1String("SaveDevice") &&
                calls.last().args == QList<qint64>{kSentinelDevice}) {
                calls.removeLast();
                return calls;
            }
            QThread::msleep(2);
        }
        return calls;
    }
    // Every call ran on one thread that is neither the GUI thread nor the router's.
    static void CheckOnPollThread(const QList<MainWindowCall>& calls) {
        // An empty list passes, as there is no thread to judge. The tests run on the GUI thread,
        // so currentThread below is the GUI thread.
        std::set<QThread*> threads;
        for (const MainWindowCall& call : calls)
            threads.insert(call.thread);
        QVERIFY(threads.size() <= 1);
        if (!threads.empty())
            QVERIFY(*threads.begin() != QThread::currentThread());
    }
    // Live pane `pane` shows channel 2 of the device, with its sound on or off; `active` is the
    // active live pane.
    static void ShowOnLivePane(int pane, bool sound, int active) {
        RuntimeState* state = RuntimeState::GetInstance();
        {
            // The poll thread reads the pane records too, so all fields are written under one lock
            // and it cannot see a half-filled record. The inner block releases the lock before the
            // active pane is set.
            auto lock = state->LockPlayWnds();
            CPlayWndInfo* record = state->GetPreviewWndInfo(pane);
            record->m_nMode = 1;
            record->m_nDevID = kDevice;
            record->m_nChannel = 2;
            record->m_bSoundOn = sound ? 1 : 0;
        }
        state->m_nActiveLiveWnd = active;
    }
    // A window over groups without devices, so that no device of its own sends anything.
    void OpenQuietWindow() {
        QVERIFY(InstallData(kDeviceTreeNoDevices));
        OpenWindow();
        // Drops whatever was recorded while the window opened, so that a test sees only its own
        // calls.
        m_heard.TakeCalls();
    }

private slots:
    void cleanup() {
        // The window closes first, so its poll thread can no longer record anything when the list
        // is emptied. The flags are then put back because one test object serves all test
        // functions.
        CloseAll();
        m_receivers.Take();
        m_receivers.devicePage = m_receivers.remoteConfig = m_receivers.playbackPage = m_receivers.monitorPanel = true;
        m_receivers.slowLiveEvents = false;
        m_receivers.liveEvents = 0;
    }

    void everyAnswerReachesItsHandlerOnceWithItsKeptRequest() {
        OpenQuietWindow();
        m_window->SetDispatchReceivers(&m_receivers);
        RuntimeState* state = RuntimeState::GetInstance();
        QList<CommandMessage> answers;
        QList<MainWindowCall> expected;
        QList<int> ids;
        // The range starts below the first routed code, 152, and ends above the last, 408, so
        // codes outside the table are tried as well.
        for (int code = 150; code <= 410; ++code) {
            CommandMessage request;
            request.code = code;
            request.deviceId = kDevice;
            request.param3 = kKeptMarker;
            // Writes the new id into the request, so the answer must be copied from it afterwards
            // to carry the same id.
            state->RegisterRequest(&request);
            ids << request.requestId;
            CommandMessage answer = request;
            answer.kind = kMessageResponse;
            // Varies the result from 0 to -6 so that neighbouring codes differ: 262 gives -3 and
            // 263 gives -4.
            answer.result = -(code % 7);
            answer.param3 = kResponseMarker;
            answer.param5 = kOutput;
            answer.param7 = kCommand;
            answer.param8 = 5555;
            CommandMessage stranger = answer; // an id never issued
            // Ids are handed out upwards from 1, so these values near the top of the int range are
            // never reached.
            stranger.requestId = 0x7ffffff0 - code;
            // Only the first of the three finds a kept request. The stranger has none, and the
            // repeated answer comes after the request was taken, so each code yields at most one
            // call.
            answers << answer << stranger << answer; // the second answer to the same id
            const QString handler = HandlerOf(code);
            // Command and output were set on the answer alone, so seeing them in the call shows
            // that they are read from the answer and not from the kept request.
            if (handler == QLatin1String("GetConfig") || handler == QLatin1String("SetConfig"))
                expected << MainWindowCall{handler, {request.requestId, kCommand, kOutput, answer.result}, {}};
            else if (!handler.isEmpty())
                expected << MainWindowCall{
                    handler, {code, request.requestId, kKeptMarker, kResponseMarker, answer.result}, {}};
        }
        const QList<MainWindowCall> calls = Dispatch(answers);
        // Compared first because a mismatch ends the test here, before the loop could index past
        // the shorter list.
        QCOMPARE(calls.size(), expected.size());
        for (int i = 0; i < calls.size(); ++i) {
            QCOMPARE(calls[i].name, expected[i].name);
            QCOMPARE(calls[i].args, expected[i].args);
        }
        CheckOnPollThread(calls);
        // Every kept request was taken, routed or not.
        CommandMessage left;
        for (int id : ids)
            QCOMPARE(state->TakeRequest(id, &left), -1);
    }

    void everyEventReachesItsHandler_data() {
        QTest::addColumn<CommandMessage>("event");
        QTest::addColumn<QString>("absent"); // the receiver that does not exist, if any
        QTest::addColumn<int>("audio");      // event 12: 1 sound on, 2 the active pane, 3 both
        QTest::addColumn<QString>("handler");
        QTest::addColumn<QList<qint64>>("args");

        using L = QList<qint64>;
        // These codes go to the live view with all four values unchanged.
        for (int code : {3, 4, 6, 10, 11, 14, 16, 17})
            QTest::addRow("%d live view", code)
                << Event(code, kDevice, 2, 3) << QString() << 0 << "LiveViewEvent" << L{code, kDevice, 2, 3};
        QTest::newRow("2 device alarm") << Event(2, kDevice, 1, 4) << QString() << 0 << "PostAlarm"
                                        << L{2, kDevice, 1, 4};
        // Event 5 has two handlers. The row without a device and with param2 10 counts as an
        // operation; the rows of a device with 11 and 4 go to the alarm list.
        QTest::newRow("5 operation") << Event(5, 0, 0, 10) << QString() << 0 << "InsertOperateInfo" << L{5, 0, 0, 10};
        QTest::newRow("5 alarm") << Event(5, kDevice, 1, 11) << QString() << 0 << "InsertAlarmInfo"
                                 << L{5, kDevice, 1, 11};
        QTest::newRow("5 disk") << Event(5, kDevice, 0, 4) << QString() << 0 << "InsertAlarmInfo"
                                << L{5, kDevice, 0, 4};
        QTest::newRow("7 playback") << Event(7, kDevice, 3, 1) << QString() << 0 << "PlaybackEvent"
                                    << L{7, kDevice, 3, 1};
        // With the receiver absent the event is dropped. An empty handler name in a row means that
        // no call may be recorded.
        QTest::newRow("7 no playback page") << Event(7, kDevice, 3, 1) << "playback" << 0 << QString() << L{};
        QTest::newRow("8 save device") << Event(8, kDevice, 0, 0) << QString() << 0 << "SaveDevice" << L{kDevice};
        // The handler gets the event's result, the -4 set by Event, followed by its two
        // parameters.
        QTest::newRow("9 search") << Event(9, 0, 2, -1) << QString() << 0 << "SearchResult" << L{-4, 2, -1};
        QTest::newRow("9 before the device page") << Event(9, 0, 2, -1) << "device" << 0 << QString() << L{};
        // The volume is applied only if the active pane shows the event's device and channel with
        // its sound on. The flags 1 and 2 are tried singly and then together as 3.
        QTest::newRow("12 audio off") << Event(12, kDevice, 2, 60) << QString() << 2 << QString() << L{};
        QTest::newRow("12 not the active pane") << Event(12, kDevice, 2, 60) << QString() << 1 << QString() << L{};
        QTest::newRow("12 audible") << Event(12, kDevice, 2, 60) << QString() << 3 << "SetAudioVoice" << L{60};
        // Pane 3 shows channel 2, so an event for channel 1 finds no match even with both flags
        // set.
        QTest::newRow("12 other channel") << Event(12, kDevice, 1, 60) << QString() << 3 << QString() << L{};
        // A live port's request names its stream (param2 device, param3 channel): the panes showing it ask;
        // a port that names none asks nothing.
        CommandMessage password = Event(13, 1, 5, kDevice);
        // The event's own device field holds 1 and param1 the port, 5. The expected call {7, 2}
        // therefore comes from param2 and param3.
        password.param3 = 2;
        QTest::newRow("13 live port 5") << password << QString() << 0 << "ChannelMessageUntilPicture"
                                        << L{kDevice, 2};
        QTest::newRow("13 live port of no stream") << Event(13, 1, 5, 0) << QString() << 0 << QString() << L{};
        // Window numbers of the playback page start at 64: 70 becomes pane 6 here, and 66 becomes
        // pane 2 in widgetWorkRunsOnTheGuiThread.
        QTest::newRow("13 window 70") << Event(13, kDevice, 70, 0) << QString() << 0 << "PlaybackWndMessage" << L{6};
        QTest::newRow("13 no playback page") << Event(13, kDevice, 70, 0) << "playback" << 0 << QString() << L{};
        QTest::newRow("15 colour") << Event(15, kDevice, 2, 50) << QString() << 0 << "MonitorNotify"
                                   << L{15, kDevice, 2, 50};
        QTest::newRow("15 no monitor panel") << Event(15, kDevice, 2, 50) << "monitor" << 0 << QString() << L{};
        // 0 and 18 lie just outside the event codes 1 to 17. Such events must be dropped without
        // disturbing the end mark that follows.
        for (int code : {0, 18, 276})
            QTest::addRow("%d ignored", code) << Event(code, kDevice, 2, 3) << QString() << 0 << QString() << L{};
    }

    // A device's state goes to the live view and, when the page exists, to the playback page, which
    // ends what a lost device was playing or downloading.
    void deviceStateReachesLiveViewAndPlayback() {
        // Event 1 has a test of its own because it can cause two calls, while the event table
        // allows one call per row. Both passes open a fresh window.
        for (bool playbackPage : {true, false}) {
            OpenQuietWindow();
            m_window->SetDispatchReceivers(&m_receivers);
            m_receivers.playbackPage = playbackPage;
            const QList<MainWindowCall> calls = Dispatch({Event(1, kDevice, 2, 3)});
            QStringList names;
            for (const MainWindowCall& call : calls) {
                names << call.name;
                QCOMPARE(call.args, (QList<qint64>{1, kDevice, 2, 3}));
            }
            // The order counts as well: the live view hears of the state before the playback page.
            QCOMPARE(names,
                     playbackPage ? (QStringList{"LiveViewEvent", "PlaybackEvent"}) : QStringList{"LiveViewEvent"});
            CheckOnPollThread(calls);
            // Closed inside the loop so that the poll thread has ended before the leftovers are
            // taken and the next pass opens its window.
            CloseAll();
            m_receivers.Take();
        }
    }

    void everyEventReachesItsHandler() {
        QFETCH(CommandMessage, event);
        QFETCH(QString, absent);
        QFETCH(int, audio);
        QFETCH(QString, handler);
        QFETCH(QList<qint64>, args);
        OpenQuietWindow();
        m_window->SetDispatchReceivers(&m_receivers);
        m_receivers.devicePage = absent != QLatin1String("device");
        m_receivers.playbackPage = absent != QLatin1String("playback");
        m_receivers.monitorPanel = absent != QLatin1String("monitor");
        // Pane 3 always shows channel 2 of the device. Bit 1 of audio turns its sound on; bit 2
        // makes it the active pane, otherwise pane 0 is active. So 1 means audible but not active.
        ShowOnLivePane(3, audio & 1, (audio & 2) ? 3 : 0);

        const QList<MainWindowCall> calls = Dispatch({event});
        if (handler.isEmpty()) {
            // value(0) gives an empty call for an empty list, where calls[0] would be out of range
            // if the message text is built although the check holds.
            QVERIFY2(calls.isEmpty(), qPrintable(calls.value(0).name));
            return;
        }
        QCOMPARE(calls.size(), 1);
        QCOMPARE(calls[0].name, handler);
        QCOMPARE(calls[0].args, args);
        CheckOnPollThread(calls);
        // Checked apart from the table, since its columns hold only numbers. The text must not be
        // empty, or two missing texts would compare as equal.
        if (event.code == kEventDecodePassword) {
            const QString text = CInitLanguage::GetInstance()->GetText(QLatin1String(kDecodePasswordKey));
            QVERIFY(!text.isEmpty());
            QCOMPARE(calls[0].text, text);
        }
    }

    void pageAnswersAreDroppedWithoutTheirPage() {
        OpenQuietWindow();
        m_window->SetDispatchReceivers(&m_receivers);
        m_receivers.devicePage = false;
        m_receivers.remoteConfig = false;
        QList<CommandMessage> answers;
        // The first four codes need one of the two absent receivers. 264 goes to the configure
        // handler without either, so it is the one call left.
        for (int code : {262, 263, 274, 275, 264}) {
            CommandMessage request;
            request.code = code;
            RuntimeState::GetInstance()->RegisterRequest(&request);
            // The request itself is turned into its answer: it keeps the id it was registered
            // under and only its kind changes.
            request.kind = kMessageResponse;
            answers << request;
        }
        const QList<MainWindowCall> calls = Dispatch(answers);
        QCOMPARE(calls.size(), 1);
        QCOMPARE(calls[0].name, QStringLiteral("Configure"));
    }

    // The window's own receivers: the poll thread's handlers hand widget work to the GUI thread.
    void widgetWorkRunsOnTheGuiThread() {
        OpenQuietWindow();
        RuntimeState* state = RuntimeState::GetInstance();
        // Both the volume and the live password event below depend on this: pane 0 has to show
        // channel 2, be audible and be the active pane.
        ShowOnLivePane(0, true, 0);
        CommandMessage ptz;
        ptz.code = kCodeReadPresets;
        ptz.deviceId = kDevice;
        // Without a kept request the answer would be dropped and the PTZ handler never called.
        state->RegisterRequest(&ptz);
        ptz.kind = kMessageResponse;
        CommandMessage operation = Event(kEventNotice, 0, 0, 10);
        qstrcpy(operation.text, "[admin]Tip.Login System");
        CommandMessage password = Event(kEventDecodePassword, 1, 1, kDevice);
        password.param3 = 2; // the channel pane 0 shows
        // Sent directly and not through Dispatch, whose end mark can be seen only by the recording
        // receivers.
        FromRouter(m_window.get(), {Event(kEventVolume, kDevice, 2, 70), password,
                                    operation, Event(kEventNotice, kDevice, 1, 2), Event(kEventColour, kDevice, 2, 9),
                                    Event(kEventDecodePassword, kDevice, 66, 0), ptz});
        // Name -> on the GUI thread (true) or on the poll thread (false).
        const QMap<QString, bool> expected = {
            {QStringLiteral("SetAudioVoice"), true},       {QStringLiteral("SetWndMessageUntilPicture"), true},
            {QStringLiteral("InsertOperateInfo"), true},   {QStringLiteral("InsertAlarmInfo"), true},
            {QStringLiteral("PlaybackWndMessage"), false}, {QStringLiteral("PtzPanel"), false},
        };
        // Keyed by name, so the order in which the two threads report does not matter; a repeated
        // name keeps its latest call.
        QMap<QString, MainWindowCall> seen;
        QElapsedTimer clock;
        clock.start();
        // The event loop has to run here, because work handed to the GUI thread waits in its queue
        // until then. The loop ends when six different names have been heard or after 10 seconds.
        while (seen.size() < expected.size() && clock.elapsed() < 10000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            for (const MainWindowCall& call : m_heard.TakeCalls())
                seen.insert(call.name, call);
        }
        // The keys of both maps are sorted, so this compares them as sets: an unexpected name
        // fails the test just as a missing one does.
        QCOMPARE(seen.keys(), expected.keys());
        for (auto it = expected.begin(); it != expected.end(); ++it)
            QVERIFY2((seen[it.key()].thread == QThread::currentThread()) == it.value(), qPrintable(it.key()));
        QCOMPARE(seen[QStringLiteral("SetAudioVoice")].args, (QList<qint64>{70}));
        QCOMPARE(seen[QStringLiteral("SetWndMessageUntilPicture")].args, (QList<qint64>{0, 0}));
        // Window 66 less 64 is playback pane 2.
        QCOMPARE(seen[QStringLiteral("PlaybackWndMessage")].args, (QList<qint64>{2}));
        QCOMPARE(seen[QStringLiteral("SetWndMessageUntilPicture")].text, seen[QStringLiteral("PlaybackWndMessage")].text);
        const QList<CommandMessage> notified = m_heard.TakeNotified();
        // The colour event is not among the named calls: it is recorded in a list of its own, and
        // its param2 of 9 must arrive unchanged.
        QCOMPARE(notified.size(), 1);
        QCOMPARE(notified[0].param2, 9);
    }

    void postRequestRegistersRequestsOnly() {
        // Starts without a state object. Posting must then succeed, leave the id at 0 and not
        // create the object as a side effect.
        RuntimeState::ReleaseInstance();
        CommandMessage request;
        request.code = 252;
        QCOMPARE(CMainWidget::PostRequest(&request), 0);
        QCOMPARE(request.requestId, 0);
        QVERIFY(!RuntimeState::Exists());

        RuntimeState* state = RuntimeState::GetInstance();
        // Answers and events are passed over: they get no id and use none up, as the request
        // posted next still receives 1.
        for (int kind : {kMessageResponse, kMessageNotify}) {
            CommandMessage other;
            other.code = 203;
            other.kind = kind;
            QCOMPARE(CMainWidget::PostRequest(&other), 0);
            QCOMPARE(other.requestId, 0);
        }
        QCOMPARE(CMainWidget::PostRequest(&request), 0);
        QCOMPARE(request.requestId, 1);
        // Cleared so that the 2 checked below can only come from the second post.
        request.requestId = 0;
        request.code = 253;
        CMainWidget::PostRequest(&request);
        QCOMPARE(request.requestId, 2);
        CommandMessage kept;
        // Taking works by id and hands back the copy with its id filled in; an id never issued and
        // the id 0 both give -1.
        QCOMPARE(state->TakeRequest(1, &kept), 0);
        QCOMPARE(kept.code, 252);
        QCOMPARE(kept.requestId, 1);
        QCOMPARE(state->TakeRequest(2, &kept), 0);
        QCOMPARE(kept.code, 253);
        QCOMPARE(state->TakeRequest(3, &kept), -1);
        QCOMPARE(state->TakeRequest(0, &kept), -1);
        RuntimeState::ReleaseInstance();
    }

    void callbackWithoutContextQueuesNothing() {
        // No window is open, so no poll thread can take the event before the test looks into the
        // queue.
        RuntimeState* state = RuntimeState::GetInstance();
        CommandMessage event = Event(kEventDeviceState, kDevice, 0, 0);
        QCOMPARE(UiEventCallback(&event, nullptr), 0);
        CommandMessage taken;
        QCOMPARE(state->TakeFirstEvent(&taken), -1);
        // The context here is the test object and not a window: queueing asks only that the
        // pointer is not null.
        QCOMPARE(UiEventCallback(&event, this), 0);
        QCOMPARE(state->TakeFirstEvent(&taken), 0);
        QCOMPARE(taken.deviceId, kDevice);
        RuntimeState::ReleaseInstance();
    }

    void stopEndsWithinOneMessageLeavingTheRestQueued() {
        OpenQuietWindow();
        m_window->SetDispatchReceivers(&m_receivers);
        m_receivers.slowLiveEvents = true;
        constexpr int kQueued = 10000;
        const CommandMessage event = Event(kEventDeviceState, kDevice, 0, 0);
        // At a millisecond each, these events would keep the poll thread busy for at least 10
        // seconds, so the stop is sure to fall into the middle of the queue.
        for (int i = 0; i < kQueued; ++i)
            UiEventCallback(&event, m_window.get());
        // Waits until the thread is at work; stopping it earlier would not show that it can be
        // interrupted between messages.
        QTRY_VERIFY(m_receivers.liveEvents.load() > 0);
        m_window->StopPollThread();
        const int handled = m_receivers.liveEvents.load();
        QThread::msleep(20);
        QCOMPARE(m_receivers.liveEvents.load(), handled); // the thread has ended
        int left = 0;
        CommandMessage taken;
        // Counts only the events sent by this test, so any other message in the queue does not
        // spoil the sum.
        while (RuntimeState::GetInstance()->TakeFirstEvent(&taken) == 0)
            left += taken.code == kEventDeviceState && taken.deviceId == kDevice ? 1 : 0;
        // Handled and left over must add up to what was sent: the stop neither loses the message
        // in progress nor lets one be handled twice.
        QCOMPARE(handled + left, kQueued);
        // Handling 5000 events would take at least 5 seconds, so a stop that first worked through
        // the queue would fail here.
        QVERIFY(left > kQueued / 2);
        m_window->StopPollThread(); // a second stop is harmless
    }
};

// Provides the GUI application and runs the tests on its thread, which the thread checks above
// rely on.
QTEST_MAIN(MainWidgetDispatchTest)
#include "MainWidgetDispatchTest.moc"
