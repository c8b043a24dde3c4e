// Playback control on the playback page, offscreen: the facade posts to a host that keeps the
// requests, the panes' decoders run over the test play library, the record store is the test's own,
// and the clock, the open-file question and the desktop's viewer are answered here.
#include "CPlayBackDlg.h"

#include "BusCodes.h"
#include "CDevRecordSearchWidget.h"
#include "CDownloadList.h"
#include "CInitLanguage.h"
#include "CLocalRecordSearchWidget.h"
#include "CPlayBackMdl.h"
#include "CPlaybackHandle.h"
#include "CSearchResultFrame.h"
#include "CVideoPane.h"
#include "CommonHelpers.h"
#include "DataCenter.h"
#include "DebugLineCounter.h"
#include "DecodeChannelManager.h"
#include "DeviceCountLimits.h"
#include "DeviceTreeFixture.h"
#include "KeepingHost.h"
#include "MainWindowHost.h"
#include "PageTestLanguage.h"
#include "PlayInstallation.h"
#include "PlaybackFailureText.h"
#include "PlaybackStore.h"
#include "PromptLog.h"
#include "RealPlaySession.h"
#include "RecordEntries.h"
#include "RecordQueryFields.h"
#include "RuntimeState.h"
#include "StorageSettings.h"
#include "TipsDlg.h"

#include <QCalendarWidget>
#include <QCheckBox>
#include <QLabel>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSlider>
#include <QTableWidget>
#include <QTreeWidget>
#include <QtTest>

#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

namespace {

// The one maker whose play library init() installs. LocalRecord() builds its file name with this
// number, and the clip recorded from that file is expected to start with "7_", so the value also
// shows up in names on disk.
constexpr int kFac = 7;
// The other panes follow on from here, so calls for pane n are looked up under kPort0 + n: pane 3
// is channel 67 and pane 4 is channel 68.
constexpr int kPort0 = 64; // decode channel of pane 0

// What the page's clock returns, in local time. The file names expected further down contain it
// written out as 20240301_080509, so changing it means changing those literals in
// openRecordSnapshotAndAudio() and names_data() too.
const QDateTime kNow(QDate(2024, 3, 1), QTime(8, 5, 9));

} // namespace

// Each test gets a fresh page, facade, set of decoders and empty store from init(). A test
// arranges pane records and store entries directly, then presses a button or calls a slot. What
// the page asked for is read back from m_host, and the device's side is played by passing
// hand-made answers and events to OnRequestResult() and OnPlaybackEvent(). Pane records live in
// the RuntimeState singleton, which outlasts the page, so they are reset on both sides of a test.
class PlaybackControlTest : public QObject {
    Q_OBJECT

    std::unique_ptr<DeviceTreeFixture> m_data;
    // This object and the three after it are declared from the used to the user: the facade holds
    // raw pointers to the registry and the channels, and the page holds one to the facade. Their
    // lifetimes have to nest in this order, and cleanup() takes them down in reverse.
    std::unique_ptr<PlayInstallation> m_install;
    std::unique_ptr<DecodeChannelManager> m_channels;
    std::unique_ptr<CPlaybackHandle> m_facade;
    std::unique_ptr<CPlayBackDlg> m_page;
    // The facade and the page are both given its address, yet it is declared after them and would
    // be destroyed before them. That works because cleanup() has already destroyed both by the
    // time the test object goes.
    PlaybackStore m_store;
    // One temporary folder for the whole run, not one for each test: init() points the storage
    // settings into it again but does not empty it. Expected paths are built from it with
    // filePath().
    QTemporaryDir m_folders;
    // The path the open-file question returns. Empty stands for a cancelled question, and since
    // init() clears it, a test that sets nothing cancels.
    QString m_answerFile;
    // The URLs the page handed to the desktop's viewer, in order; nothing is really opened.
    QList<QUrl> m_opened;

    // Set up once in initTestCase() and shared by the tests. Take() removes the requests of one
    // code as it returns them, so a second Take() counts just what was posted since the first.
    KeepingHost m_host;

    CPlayBackDlg* Page() { return m_page.get(); }
    TestPlayControl& Play() { return m_install->Play(kFac); }

    // Runs the change on the pane's record while the play window lock is held, as the record may
    // only be touched under that lock. The reference ends with the lock, so the change must not
    // keep it.
    template <class Change> static void WithPane(int pane, Change change) {
        RuntimeState* state = RuntimeState::GetInstance();
        auto lock = state->LockPlayWnds();
        change(*state->GetPlaybackWndInfo(pane));
    }
    // The plain auto return type drops references, so what the reader picks out is copied before
    // the lock is released. A reader should therefore return values; a pointer into the record
    // would outlive the lock.
    template <class Read> static auto ReadPane(int pane, Read read) {
        RuntimeState* state = RuntimeState::GetInstance();
        auto lock = state->LockPlayWnds();
        return read(*state->GetPlaybackWndInfo(pane));
    }
    // Puts the panes of the singleton back to idle, so that no session, speed or link carries over
    // from one test to the next.
    static void ResetPanes() {
        for (int pane = 0; pane < CPlayBackDlg::kPanes; ++pane)
            WithPane(pane, [](CPlayWndInfo& p) {
                // The link fields are cleared by hand beside Reset(). A pane still linked from an
                // earlier test would make a button act on two panes.
                p.Reset();
                p.m_pLinked = nullptr;
                p.m_bLinked = 0;
            });
        RuntimeState::GetInstance()->m_nActivePlaybackWnd = 0;
    }
    // The pane plays a device file (session) of device 2 channel 0, or by time when byTime.
    void PlayRemote(int pane, int session, bool byTime = false, int files = 1) {
        // The store entry and the pane's record describe one playback from two sides, joined by
        // the session number: the entry says what is played, the record says where and in which
        // state. Both are needed, because events name just the session.
        if (byTime) {
            TimePlaybackEntry entry;
            entry.nPlayId = session;
            entry.nWndNo = pane;
            entry.nDevId = 2;
            // The range is 5 March 2024 from 00:00 to 12:00 local time, in seconds since the
            // epoch, with the playback starting at the range's beginning. Tests that need another
            // end read the entry back, change it and store it again.
            entry.tStart = int32_t(QDateTime(QDate(2024, 3, 5), QTime(0, 0)).toSecsSinceEpoch());
            entry.tPlayFrom = entry.tStart;
            entry.tEnd = int32_t(QDateTime(QDate(2024, 3, 5), QTime(12, 0)).toSecsSinceEpoch());
            m_store.AddTimePlayback(session, entry);
        } else {
            // One session can stand for several files. They are added in the order they play, so
            // with files = 3 the last one has index 2.
            Series_Play_Info_t selection;
            selection.nWndNo = pane;
            selection.nDevId = 2;
            selection.nPlayId = uint32_t(session);
            for (int i = 0; i < files; ++i)
                selection.vecFiles.push_back(MakeRecord(2, i));
            m_store.AddFilePlayback(session, selection);
        }
        // In these tests mode 2 is remote playback, 3 a local file and 0 an idle pane, while
        // status 1 is playing and 2 paused. Channel 0 here is what messages call channel 1.
        WithPane(pane, [=](CPlayWndInfo& p) {
            p.m_nMode = 2;
            p.m_nSessionId = session;
            p.m_nDevID = 2;
            p.m_nChannel = 0;
            p.m_nPlayStatus = 1;
            p.m_bTimePlayback = byTime ? 1 : 0;
            p.m_nPlaybackKind = byTime ? 1 : 0;
        });
    }
    // Makes two panes show one playback: the second takes over the first one's record, including
    // its session, and each points to the other. Changes made to the primary with WithPane()
    // afterwards do not reach the secondary's copy.
    static void Link(int primary, int secondary) {
        RuntimeState* state = RuntimeState::GetInstance();
        auto lock = state->LockPlayWnds();
        CPlayWndInfo* a = state->GetPlaybackWndInfo(primary);
        CPlayWndInfo* b = state->GetPlaybackWndInfo(secondary);
        b->CopyFrom(*a);
        // The pointers are written after the copy, so they are right whatever the copy brought
        // along. The linked flag is set on the primary alone.
        a->m_pLinked = b;
        b->m_pLinked = a;
        a->m_bLinked = 1;
    }
    // An empty list switches the facade to synchronised mode without starting anything, so the
    // panes a test has already filled are the ones that take part. A failed QVERIFY here returns
    // from this helper only; the calling test goes on.
    void Synchronise() {
        std::vector<TimePlaybackEntry> none;
        m_facade->PlayByTimeList(none);
        QVERIFY(m_facade->IsSynchronised());
    }
    // An event as the page receives it. Sub-kind 3 is progress and 7 a playback or download that
    // broke off. Mode 0 is a file, 1 a playback by time, 2 a file download and 3 a download by
    // time. In modes 0 and 2 the value 10000 marks the end; in mode 1 the value is a time in epoch
    // seconds.
    static CommandMessage Event(int subKind, int mode, int session, int value) {
        CommandMessage e;
        e.code = 7;
        e.kind = 2;
        e.param1 = subKind;
        e.param2 = mode;
        // The deviceId field carries the session in these events, not a device.
        e.deviceId = session;
        e.param7 = value;
        return e;
    }
    // The answer is the request itself with the kind and the result changed, so session, pane and
    // position come back just as they were asked. Result 0 is success; the failures used here are
    // negative or named constants.
    static CommandMessage Answer(const CommandMessage& request, int result) {
        CommandMessage answer = request;
        answer.kind = 1;
        answer.result = result;
        return answer;
    }
    static QString Asked(const char* key) { return PromptLog::Question(key); }
    // The entry of a prompt of the text under the title "System.Prompt".
    static QString Said(const QString& text) { return LanguageText("System.Prompt") + QStringLiteral(": ") + text; }
    // The panes whose latest message tells the loss of device 2, "Dvr South".
    static QList<int> PanesToldLost(const QSignalSpy& messages) {
        // A later message to a pane overwrites the earlier one in the map, so a pane counts only
        // if the loss is the last thing it was told. The map is ordered by pane, which lets
        // callers compare with {3, 5} whatever order the messages were sent in.
        std::map<int, QString> latest;
        for (const QList<QVariant>& m : messages)
            latest[m[0].toInt()] = m[1].toString();
        QList<int> panes;
        for (const auto& entry : latest)
            if (entry.second == QStringLiteral("Dvr South ") + LanguageText("Alarm.Disconnect"))
                panes << entry.first;
        return panes;
    }
    // Pane 3 plays device 2 (session 951), pane 5 device 11 (952); the state event of device 2.
    CommandMessage PlayTwoDevices() {
        // Returns the state event unsent, so that a test can first set the device's status and can
        // send the same event again for the device's return.
        PlayRemote(3, 951);
        PlayRemote(5, 952);
        // Only the pane's record is moved to device 11; the store entry of session 952 still names
        // device 2. Tests that expect session 951 alone to stop therefore depend on the device in
        // the pane's record.
        WithPane(5, [](CPlayWndInfo& p) { p.m_nDevID = 11; });
        // The event names the device but not its new state. The page has to look that up in
        // DataCenter, which is why the tests call SetDeviceStatus() before they pass the event on.
        CommandMessage state;
        state.code = kEventDeviceState;
        state.deviceId = 2;
        return state;
    }
    void SetStorage() {
        // Neither folder is created here; the snapshot test checks that Picture exists once a
        // picture was taken. With PictureFormat 1 that picture is expected as .bmp.
        DataCenter::GetInstance()->EditSystemSettings([&](SystemSettings& settings) {
            settings.Storage.PicturePath = m_folders.filePath(QStringLiteral("Picture"));
            settings.Storage.HandleRecordPath = m_folders.filePath(QStringLiteral("Manual"));
            settings.Storage.PictureFormat = 1;
            settings.Storage.RecordType = 0;
        });
    }
    // A local record file of maker 7, named as the client names its recordings.
    static QString LocalRecord() {
        return QStringLiteral("/rec/") +
               RealPlaySession::RecordFileName(kFac, QStringLiteral("Demo DVR"), 0, kNow.toSecsSinceEpoch(), 0);
    }

private slots:
    void initTestCase() { QVERIFY(BeginPageTest(&m_host)); }
    void cleanupTestCase() { EndPageTest(); }
    // Builds everything from the bottom up: device data and settings, play library, decode
    // channels, facade, and the page last, since each takes pointers to what was built before it.
    void init() {
        m_data = std::make_unique<DeviceTreeFixture>();
        QVERIFY(m_data->Install(kDeviceTreeData));
        SetStorage();
        // Just the one maker is installed, so a local file has to belong to kFac to find a
        // decoder.
        m_install = std::make_unique<PlayInstallation>(std::vector<int>{kFac}, std::map<int, int>{});
        m_channels = std::make_unique<DecodeChannelManager>(m_install->Registry());
        m_channels->CreateChannels(DecodeChannelManager::kChannels);
        m_facade = std::make_unique<CPlaybackHandle>(m_install->Registry(), m_channels.get(), &m_store);
        // The store and the panes are emptied before the page is built, so that it starts with
        // idle panes and no old results.
        m_store.Clear();
        ResetPanes();
        m_page = std::make_unique<CPlayBackDlg>(nullptr, m_facade.get(), &m_store);
        // The clock, the file question and the URL opener are replaced before any test step, which
        // keeps names predictable and stops a dialog or a viewer from opening in the run.
        m_page->SetClock([] { return kNow; });
        m_page->SetFileAsker([this](QWidget*, const QString&, const QString&, const QString&) { return m_answerFile; });
        m_page->SetUrlOpener([this](const QUrl& url) {
            m_opened << url;
            return true;
        });
        m_answerFile.clear();
        m_opened.clear();
        // Cleared last, so that anything posted while the page was being set up does not count in
        // the tests.
        m_host.Clear();
    }
    // Stops the panes while their decoders still exist, then destroys the page, facade, channels
    // and library from user to used. The pane records are reset after that, when no page is left
    // to write to them.
    void cleanup() {
        m_facade->StopAllWindows();
        m_page.reset();
        m_facade.reset();
        m_channels.reset();
        m_install.reset();
        ResetPanes();
        m_store.Clear();
        m_data.reset();
    }

    // ---- toolbar ----

    void stopLinkedPairAndSynchronised() {
        // Panes 5 and 2 share session 801, and the button is pressed on the secondary. One stop
        // goes out for the shared session, and both panes get their buttons reset, the pressed one
        // first.
        PlayRemote(5, 801);
        Link(5, 2);
        QSignalSpy reset(Page(), &CPlayBackDlg::sig_ResetWndBtnStatus);
        Page()->slot_BtnClicked(2, BTN_STOP);
        const QList<CommandMessage> stops = m_host.Take(CPlayBackMdl::kCodeStop);
        QCOMPARE(stops.size(), 1);
        QCOMPARE(stops[0].param1, 801);
        QCOMPARE(reset.size(), 2);
        QCOMPARE(reset[0][0].toInt(), 2);
        QCOMPARE(reset[1][0].toInt(), 5);

        reset.clear();
        // Two playbacks in synchronised mode: a stop pressed in pane 1 also stops pane 4, so two
        // requests are posted. The buttons of the nine panes are reset, idle ones included, and
        // the mode ends.
        PlayRemote(1, 802, true);
        PlayRemote(4, 803, true);
        Synchronise();
        Page()->slot_BtnClicked(1, BTN_STOP);
        QCOMPARE(m_host.Take(CPlayBackMdl::kCodeStop).size(), 2);
        QCOMPARE(reset.size(), 9);
        QVERIFY(!m_facade->IsSynchronised());
    }

    // Speed 1024 is normal, and a step doubles or halves it: 1024 becomes 2048 or 512. The limits
    // are eight times either way, 1024 * 8 = 8192 and 1024 / 8 = 128, and a paused pane (state 2)
    // takes no step at all.
    void speedRules_data() {
        QTest::addColumn<int>("speed");
        QTest::addColumn<int>("state");
        QTest::addColumn<int>("button");
        QTest::addColumn<int>("expected"); // 0: refused
        QTest::newRow("faster") << 1024 << 1 << int(BTN_FAST) << 2048;
        QTest::newRow("slower") << 1024 << 1 << int(BTN_SLOW) << 512;
        QTest::newRow("faster at 8X") << 8192 << 1 << int(BTN_FAST) << 0;
        QTest::newRow("slower at 1/8X") << 128 << 1 << int(BTN_SLOW) << 0;
        QTest::newRow("faster while paused") << 1024 << 2 << int(BTN_FAST) << 0;
        QTest::newRow("slower while paused") << 1024 << 2 << int(BTN_SLOW) << 0;
    }
    void speedRules() {
        QFETCH(int, speed);
        QFETCH(int, state);
        QFETCH(int, button);
        QFETCH(int, expected);
        PlayRemote(3, 811);
        Link(3, 6);
        // Set after Link(), so pane 6 keeps the values it copied before. The button is pressed on
        // pane 6, yet the expected outcome follows the speed and state of pane 3, the primary.
        WithPane(3, [=](CPlayWndInfo& p) {
            p.m_nSpeed = speed;
            p.m_nPlayStatus = state;
        });
        QSignalSpy speeds(Page(), &CPlayBackDlg::sig_SetSpeedInfo);
        Page()->slot_BtnClicked(6, Btn_type_EX(button));
        // A refused step must leave no trace: no signal, the old speed, and no request to the
        // device.
        if (expected == 0) {
            QCOMPARE(speeds.size(), 0);
            QCOMPARE(ReadPane(3, [](CPlayWndInfo& p) { return p.m_nSpeed; }), speed);
            QVERIFY(m_host.Take(CPlayBackMdl::kCodeSpeed).isEmpty());
            return;
        }
        // Both panes show the new speed, the pressed one first, but the device is asked once
        // because the pair shares one session.
        QCOMPARE(speeds.size(), 2);
        QCOMPARE(speeds[0], (QList<QVariant>{6, expected}));
        QCOMPARE(speeds[1], (QList<QVariant>{3, expected}));
        QCOMPARE(m_host.Take(CPlayBackMdl::kCodeSpeed).size(), 1);
    }

    void pauseInSynchronisedMode() {
        PlayRemote(0, 821, true);
        PlayRemote(1, 822, true);
        PlayRemote(2, 823, true);
        // Pane 2 begins paused while the others play. The play button then switches each pane from
        // its own state instead of giving them the state of the pressed one, so panes 0 and 1
        // pause and pane 2 resumes.
        WithPane(2, [](CPlayWndInfo& p) { p.m_nPlayStatus = 2; });
        Synchronise();
        Page()->slot_BtnClicked(0, BTN_PLAY);
        QCOMPARE(ReadPane(0, [](CPlayWndInfo& p) { return p.m_nPlayStatus; }), 2);
        QCOMPARE(ReadPane(1, [](CPlayWndInfo& p) { return p.m_nPlayStatus; }), 2);
        QCOMPARE(ReadPane(2, [](CPlayWndInfo& p) { return p.m_nPlayStatus; }), 1);
        const QList<CommandMessage> pauses = m_host.Take(CPlayBackMdl::kCodePause);
        QCOMPARE(pauses.size(), 3);
        // In a pause request the deviceId field is the switch: 1 pauses and 0 resumes. The
        // requests come in pane order, so the third belongs to pane 2.
        QCOMPARE(pauses[2].deviceId, 0); // pane 2 resumes
        QCOMPARE(pauses[0].deviceId, 1);
    }

    void layoutButtons() {
        // A layout button changes only the page: the grid is told the number of panes, the device
        // panel remembers the latest one (8), and nothing is posted to the host.
        QSignalSpy shown(Page(), &CPlayBackDlg::sig_ShowwndNo);
        Page()->slot_BtnClicked(0, BTN_LAYOUT4);
        Page()->slot_BtnClicked(0, BTN_LAYOUT8);
        QCOMPARE(shown.size(), 2);
        QCOMPARE(shown[0][0].toInt(), 4);
        QCOMPARE(shown[1][0].toInt(), 8);
        QCOMPARE(Page()->DevRecordPanel()->ShownPanes(), 8);
        QVERIFY(m_host.posted.isEmpty());
    }

    void openRecordSnapshotAndAudio() {
        // The steps below build on each other in pane 3: the local file opened early on is what
        // gets recorded, pictured and heard later. The log is created first so that it catches
        // each prompt, and Take() empties it between steps.
        PromptLog prompts;
        // A cancelled question leaves the pane as it was.
        Page()->slot_BtnClicked(3, BTN_OPENFILE);
        QCOMPARE(ReadPane(3, [](CPlayWndInfo& p) { return p.m_nMode; }), 0);
        // A path that does not fit the record's name field is refused.
        m_answerFile = QStringLiteral("/rec/") + QString(260, QLatin1Char('a')) + QStringLiteral(".avi");
        // The path is 5 + 260 + 4 = 269 characters long. The refusal has to come before the play
        // library is called, as the missing open call shows; cutting the path short would name a
        // different file.
        Page()->slot_BtnClicked(3, BTN_OPENFILE);
        QCOMPARE(prompts.Take(), QStringList{Asked("Tip.Open file failed!")});
        QVERIFY(Play().Calls("PlayApi_OpenFileEx").empty());
        // A chosen file plays in the pane as a local file.
        m_answerFile = LocalRecord();
        Page()->slot_BtnClicked(3, BTN_OPENFILE);
        const std::vector<TestPlayCall> opens = Play().Calls("PlayApi_OpenFileEx", kPort0 + 3);
        QCOMPARE(opens.size(), size_t(1));
        QCOMPARE(QString::fromUtf8(opens[0].text), m_answerFile);
        QCOMPARE(ReadPane(3, [](CPlayWndInfo& p) { return p.m_nMode; }), 3);

        // Record: a failed start leaves the flag off and is told with the folder; a start and a stop.
        const QString manual = m_folders.filePath(QStringLiteral("Manual"));
        // The start fails with a read-only file system as the cause. Result and error are set back
        // before the next attempt, because they stay in force until changed.
        Play().SetResult("PlayApi_StartDataRecord", 0);
        Play().SetRecordError(kPort0 + 3, EROFS);
        Page()->slot_BtnClicked(3, BTN_RECORD);
        QCOMPARE(ReadPane(3, [](CPlayWndInfo& p) { return int(p.m_bRecording); }), 0);
        QCOMPARE(prompts.Take(), QStringList{Asked("Tip.Open file failed!") + QLatin1Char('\n') + manual});
        Play().SetRecordError(kPort0 + 3, 0);
        Play().SetResult("PlayApi_StartDataRecord", 1);
        // The failed attempt is dropped from the record of calls, so the count of one below
        // belongs to the second start alone.
        Play().ClearCalls();
        Page()->slot_BtnClicked(3, BTN_RECORD);
        QCOMPARE(ReadPane(3, [](CPlayWndInfo& p) { return int(p.m_bRecording); }), 1);
        const std::vector<TestPlayCall> records = Play().Calls("PlayApi_StartDataRecord", kPort0 + 3);
        QCOMPARE(records.size(), size_t(1));
        // A local file has no device to be named after, so the clip's name carries the maker, the
        // pane and the start time taken from kNow.
        QVERIFY2(QString::fromUtf8(records[0].text)
                     .endsWith(QStringLiteral("/Manual/") + QString::number(kFac) +
                               QStringLiteral("_Local_WndNo_3_StartTime_20240301_080509.h264")),
                 records[0].text);
        Page()->slot_BtnClicked(3, BTN_RECORD);
        QCOMPARE(ReadPane(3, [](CPlayWndInfo& p) { return int(p.m_bRecording); }), 0);
        QCOMPARE(Play().Calls("PlayApi_StopDataRecord", kPort0 + 3).size(), size_t(1));
        QCOMPARE(prompts.Take(), QStringList());

        // A clip whose file stops taking data (a full disk) ends at the next look, told once.
        Page()->slot_BtnClicked(3, BTN_RECORD);
        // Called by hand in place of waiting for the page's own check. With no error set, a
        // running clip must go on.
        Page()->EndFailedClips();
        QCOMPARE(ReadPane(3, [](CPlayWndInfo& p) { return int(p.m_bRecording); }), 1);
        Play().SetRecordError(kPort0 + 3, ENOSPC);
        Page()->EndFailedClips();
        QCOMPARE(ReadPane(3, [](CPlayWndInfo& p) { return int(p.m_bRecording); }), 0);
        // Two, because calls are counted since the last ClearCalls(): the first stop came from the
        // button, this one from the full disk.
        QCOMPARE(Play().Calls("PlayApi_StopDataRecord", kPort0 + 3).size(), size_t(2));
        QCOMPARE(prompts.Take(), QStringList{Asked("Tip.There is no enough disk space!") + QLatin1Char('\n') + manual});
        // The clip is already ended, so another look must not repeat the prompt although the error
        // is still set.
        Page()->EndFailedClips();
        QCOMPARE(prompts.Take(), QStringList());
        Play().SetRecordError(kPort0 + 3, 0);

        // Snapshot, BMP chosen.
        Page()->slot_BtnClicked(3, BTN_CAPTURE);
        // Pane 3 plays a local file, so the picture is named after the pane, with no device or
        // channel in it.
        const std::vector<TestPlayCall> pictures = Play().Calls("PlayApi_CatchPic", kPort0 + 3);
        QCOMPARE(pictures.size(), size_t(1));
        QCOMPARE(QString::fromUtf8(pictures[0].text),
                 m_folders.filePath(QStringLiteral("Picture/WndNo_3CapTime_20240301_080509.bmp")));
        QVERIFY(QDir(m_folders.filePath(QStringLiteral("Picture"))).exists());

        // Audio switches the record's sound flag each time.
        const int sound = ReadPane(3, [](CPlayWndInfo& p) { return int(p.m_bSoundOn); });
        Page()->slot_BtnClicked(3, BTN_AUDIO);
        QCOMPARE(ReadPane(3, [](CPlayWndInfo& p) { return int(p.m_bSoundOn); }), 1 - sound);
        Page()->slot_BtnClicked(3, BTN_AUDIO);
        QCOMPARE(ReadPane(3, [](CPlayWndInfo& p) { return int(p.m_bSoundOn); }), sound);

        // In synchronised mode the open button only prompts.
        Synchronise();
        // The open call made for the local file earlier is still on record; without this the check
        // for no open call would fail.
        Play().ClearCalls();
        Page()->slot_BtnClicked(4, BTN_OPENFILE);
        QCOMPARE(prompts.Take(), QStringList{Asked("Tip.Multiplaying now,please first close multiplay!")});
        QVERIFY(Play().Calls("PlayApi_OpenFileEx").empty());
    }

    // ---- selections ----

    // The local panel reports the active pane's local file position once a second.
    void localFilePositionReport() {
        m_answerFile = LocalRecord();
        Page()->slot_BtnClicked(3, BTN_OPENFILE);
        QCOMPARE(ReadPane(3, [](CPlayWndInfo& p) { return p.m_nMode; }), 3);
        PlayRemote(5, 905);
        CLocalRecordSearchWidget* panel = Page()->LocalRecordPanel();
        QSignalSpy reports(panel, &CLocalRecordSearchWidget::sig_setWndPose);
        RuntimeState::GetInstance()->m_nActivePlaybackWnd = 3;
        // The position the library will give for the pane. ReportPosition() is called directly, so
        // the test does not wait for the panel's one-second timer.
        Play().SetResult("PlayApi_GetPlayPos", 375);
        panel->ReportPosition();
        QCOMPARE(reports.size(), 1);
        QCOMPARE(reports[0][0].toInt(), 3);
        QCOMPARE(reports[0][1].toULongLong(), 375ULL);
        // The third argument tells whether the position is a time; for a file it is false.
        QCOMPARE(reports[0][2].toBool(), false);
        // A position beyond the end reads as 0.
        Play().SetResult("PlayApi_GetPlayPos", 1500);
        panel->ReportPosition();
        QCOMPARE(reports[1][1].toULongLong(), 0ULL);
        // A pane in remote playback, and an idle pane, are not reported.
        RuntimeState::GetInstance()->m_nActivePlaybackWnd = 5;
        panel->ReportPosition();
        RuntimeState::GetInstance()->m_nActivePlaybackWnd = 7;
        panel->ReportPosition();
        // Still the two reports from pane 3: neither the remote playback in pane 5 nor the idle
        // pane 7 added one.
        QCOMPARE(reports.size(), 2);
    }

    void selections() {
        PromptLog prompts;
        QSignalSpy progress(Page()->DownloadList(), &CDownloadList::sig_downLoadPose);
        // No active pane record.
        RuntimeState::GetInstance()->m_nActivePlaybackWnd = 20;
        Series_Play_Info_t selection;
        selection.nDevId = 2;
        selection.vecFiles = {MakeRecord(2, 0)};
        Page()->slot_StartFilePlayback(selection);
        QCOMPARE(prompts.Take(), QStringList{Asked("Tip.Please select one Window!")});
        QVERIFY(m_host.posted.isEmpty());
        RuntimeState::GetInstance()->m_nActivePlaybackWnd = 4;

        // Device records play by file in the active pane.
        Page()->slot_StartFilePlayback(selection);
        QList<CommandMessage> starts = m_host.Take(CPlayBackMdl::kCodeStart);
        QCOMPARE(starts.size(), 1);
        QCOMPARE(starts[0].param2, 0);
        // The pane already holds the new session when the request goes out, before any answer.
        // Later events carry only the session, and this is what leads them to the pane.
        QCOMPARE(ReadPane(4, [](CPlayWndInfo& p) { return p.m_nSessionId; }), starts[0].param1);

        // A device picture is fetched into the run's private folder, named after its session.
        selection.bPic = true;
        selection.bForView = true;
        Page()->slot_StartFilePlayback(selection);
        starts = m_host.Take(CPlayBackMdl::kCodeStart);
        QCOMPARE(starts.size(), 1);
        // The picture is fetched as a file download (mode 2), not as a playback (0). Naming the
        // target after the session keeps two fetches from writing to one file.
        QCOMPARE(starts[0].param2, 2);
        const QString target = QString::fromUtf8(starts[0].text);
        QCOMPARE(target, QStringLiteral("%1/%2.jpg").arg(CPlayBackDlg::ViewPictureFolder()).arg(starts[0].param1));
        QVERIFY(QFileInfo(CPlayBackDlg::ViewPictureFolder()).isDir());
        // The folder must not lie under the directory the program was started in. The second
        // condition allows for a run started in the temporary folder itself, where it would lie
        // there anyway.
        QVERIFY(!CPlayBackDlg::ViewPictureFolder().startsWith(QDir::currentPath() + QLatin1Char('/')) ||
                QDir::currentPath() == QDir::tempPath());
        // Its progress never reaches the download list; complete, it is stopped.
        Page()->OnPlaybackEvent(Event(3, 2, starts[0].param1, 500));
        Page()->OnPlaybackEvent(Event(3, 2, starts[0].param1, 10000));
        QCOMPARE(progress.size(), 0);
        QCOMPARE(m_host.Take(CPlayBackMdl::kCodeStop).size(), 1);

        // A local picture opens in the desktop's viewer by its file URL.
        Series_Play_Info_t local;
        // Source 1 marks a selection from the local disk. Such a picture needs no request to a
        // device, since its path is already in the entry.
        local.nSource = 1;
        local.bPic = true;
        RecordFileEntry picture = MakeRecord(2, 0, true, true);
        std::strcpy(picture.localPath, "/pictures/Gate 1.bmp");
        local.vecFiles = {picture};
        Page()->slot_StartFilePlayback(local);
        QCOMPARE(m_opened, QList<QUrl>{QUrl::fromLocalFile(QStringLiteral("/pictures/Gate 1.bmp"))});
        // The blank in the file name must survive the way through the URL; toString() shows it
        // decoded.
        QCOMPARE(m_opened[0].toString(), QStringLiteral("file:///pictures/Gate 1.bmp"));

        // A local record plays on the pane's decoder.
        local.bPic = false;
        const QByteArray path = LocalRecord().toUtf8();
        // The same selection again, now as a record: its path replaces the picture's, so only the
        // picture flag decides between the viewer and the decoder of active pane 4.
        std::strcpy(local.vecFiles[0].localPath, path.constData());
        Page()->slot_StartFilePlayback(local);
        QCOMPARE(Play().Calls("PlayApi_OpenFileEx", kPort0 + 4).size(), size_t(1));

        // Synchronised mode is stopped first.
        PlayRemote(0, 831, true);
        Synchronise();
        // Cleared so that the stop found below can only come from the new selection. That
        // selection is still the device picture from above, so even a picture fetch ends
        // synchronised mode.
        m_host.Clear();
        Page()->slot_StartFilePlayback(selection);
        QVERIFY(!m_facade->IsSynchronised());
        QVERIFY(!m_host.Take(CPlayBackMdl::kCodeStop).isEmpty());
    }

    // ---- playback by time ----

    void timePlayback_data() {
        // The grid chosen is the smallest on offer that holds the channels: 1 for one, 4 for
        // three, 6 for five.
        QTest::addColumn<int>("channels");
        QTest::addColumn<int>("shown");
        QTest::newRow("one") << 1 << 1;
        QTest::newRow("three") << 3 << 4;
        QTest::newRow("five") << 5 << 6;
    }
    void timePlayback() {
        QFETCH(int, channels);
        QFETCH(int, shown);
        CDevRecordSearchWidget* panel = Page()->DevRecordPanel();
        panel->Calendar()->setSelectedDate(QDate(2024, 3, 5));
        panel->InsertDevice(11);
        // With device 11 alone in the tree, it sits directly below the root. Device 2 lies one
        // level deeper in other tests, which is why they go down through one more child(0).
        QTreeWidgetItem* device = panel->Tree()->topLevelItem(0)->child(0);
        for (int channel = 0; channel < channels; ++channel)
            device->child(channel)->setCheckState(0, Qt::Checked);
        panel->slot_btnSearch();
        // The results are put straight into the store, one for each checked channel, as if the
        // searches had been answered. No test deletes the array: it passes to the store with the
        // result.
        for (int channel = 0; channel < channels; ++channel) {
            auto* records = new RecordFileEntry[1];
            records[0] = MakeRecord(11, 0, false, false, channel);
            RQ_Record_Result_Info result;
            result.nCount = 1;
            result.pRecords = records;
            m_store.SetRecordResult(900 + channel, result);
        }
        // An active pane other than 0 shows the difference between the two cases: a single channel
        // plays in the active pane 7, while several channels ignore it and fill the panes from 0
        // up.
        RuntimeState::GetInstance()->m_nActivePlaybackWnd = 7;
        QSignalSpy shownSpy(Page(), &CPlayBackDlg::sig_ShowwndNo);
        Page()->slot_StartTimePlayback();
        QCOMPARE(shownSpy.size(), 1);
        QCOMPARE(shownSpy[0][0].toInt(), shown);
        const QList<CommandMessage> starts = m_host.Take(CPlayBackMdl::kCodeStart);
        QCOMPARE(starts.size(), channels);
        for (int i = 0; i < channels; ++i) {
            TimePlaybackEntry entry;
            QVERIFY(m_store.GetTimePlaybackCopy(starts[i].param1, &entry));
            QCOMPARE(entry.nChannel, i);
            QCOMPARE(entry.nWndNo, channels == 1 ? 7 : i);
        }
        // One channel does not switch synchronised mode on; from two channels up the playbacks run
        // together.
        QCOMPARE(m_facade->IsSynchronised(), channels > 1);

        // Stopping brings the grid in use before back, after one channel as after several.
        shownSpy.clear();
        // The stop is pressed in a pane that plays, 7 for one channel and 0 for several. The grid
        // goes back to the 9 panes it had before the playback changed it.
        Page()->slot_BtnClicked(channels == 1 ? 7 : 0, BTN_STOP);
        QCOMPARE(shownSpy.size(), 1);
        QCOMPARE(shownSpy[0][0].toInt(), 9);
    }

    // A seek on the time bar goes to the time chosen on the day the bar shows: the day the playback
    // started on, also when it runs on past midnight.
    void seekTakesTheDayOfTheTimeBar() {
        PlayRemote(2, 841, true);
        TimePlaybackEntry pastMidnight;
        QVERIFY(m_store.GetTimePlaybackCopy(841, &pastMidnight));
        // The end moves to 00:05 on the next day, so start and end fall on different dates and a
        // seek that took its day from the end would land on 6 March. The entry is removed and
        // added again under the same session to replace it.
        pastMidnight.tEnd = int32_t(QDateTime(QDate(2024, 3, 6), QTime(0, 5)).toSecsSinceEpoch());
        m_store.RemoveTimePlayback(841);
        m_store.AddTimePlayback(841, pastMidnight);
        Page()->slot_SeekTimePlayback(2);
        const QList<CommandMessage> seeks = m_host.Take(CPlayBackMdl::kCodeSeek);
        QCOMPARE(seeks.size(), 1);
        TimePlaybackEntry entry;
        QVERIFY(m_store.GetTimePlaybackCopy(841, &entry));
        // The seek writes its target into the stored entry, so the result can be read there: the
        // date is the start's, the time of day is the one the grid's bar has selected.
        const QDateTime from = QDateTime::fromSecsSinceEpoch(entry.tPlayFrom);
        QCOMPARE(from.date(), QDate(2024, 3, 5));
        short h = 0, m = 0, s = 0, eh = 0, em = 0, es = 0;
        Page()->Grid()->GetSelectedTime(h, m, s, eh, em, es);
        QCOMPARE(from.time(), QTime(h, m, s));
        // A pane that does not play by time is not sought.
        PlayRemote(3, 842);
        Page()->slot_SeekTimePlayback(3);
        QVERIFY(m_host.Take(CPlayBackMdl::kCodeSeek).isEmpty());
    }

    void seekAnswerAfterASynchronisedSeek() {
        for (int pane : {0, 1, 2}) {
            PlayRemote(pane, 851 + pane, true);
            // The pending flag marks a seek that waits for its answer, and 4096 is four times
            // normal speed (1024 * 4). Both are set to see that the answer clears the one and
            // keeps the other.
            WithPane(pane, [](CPlayWndInfo& p) {
                p.m_bTimePlaybackPending = 1;
                p.m_nSpeed = 4096;
            });
        }
        Synchronise();
        TimePlaybackEntry entry;
        QVERIFY(m_store.GetTimePlaybackCopy(851, &entry));
        QVERIFY(m_facade->SeekSynchronized(entry));
        const QList<CommandMessage> seeks = m_host.Take(CPlayBackMdl::kCodeSeek);
        QCOMPARE(seeks.size(), 3);
        QSignalSpy speeds(Page(), &CPlayBackDlg::sig_SetSpeedInfo);
        // Each of the three requests gets its own successful answer. Each answer has to find its
        // pane, clear the flag there and send the pane's speed out again.
        for (const CommandMessage& seek : seeks)
            Page()->OnRequestResult(seek, Answer(seek, 0));
        // The playbacks go on from there at the speed they had.
        for (int pane : {0, 1, 2}) {
            QCOMPARE(ReadPane(pane, [](CPlayWndInfo& p) { return int(p.m_bTimePlaybackPending); }), 0);
            QCOMPARE(ReadPane(pane, [](CPlayWndInfo& p) { return p.m_nSpeed; }), 4096);
        }
        QCOMPARE(speeds.size(), 3);
        for (const QList<QVariant>& speed : qAsConst(speeds))
            QCOMPARE(speed[1].toInt(), 4096);
        // An answer to a seek of one pane names the pane.
        WithPane(1, [](CPlayWndInfo& p) { p.m_bTimePlaybackPending = 1; });
        // A seek of one pane, outside the joint seek above: its answer must clear the flag in pane
        // 1 as well.
        m_facade->SeekPlayback(1, 500);
        const QList<CommandMessage> one = m_host.Take(CPlayBackMdl::kCodeSeek);
        QCOMPARE(one.size(), 1);
        Page()->OnRequestResult(one[0], Answer(one[0], 0));
        QCOMPARE(ReadPane(1, [](CPlayWndInfo& p) { return int(p.m_bTimePlaybackPending); }), 0);
    }

    void sliderSeeks() {
        PlayRemote(1, 861);
        PlayRemote(5, 862);
        Page()->slot_SliderMoved(5, 500);
        QList<CommandMessage> seeks = m_host.Take(CPlayBackMdl::kCodeSeek);
        QCOMPARE(seeks.size(), 1);
        // A seek request carries the pane in param8 and the position in param7.
        QCOMPARE(seeks[0].param8, 5);
        QCOMPARE(seeks[0].param7, 500);
        Synchronise();
        // In synchronised mode one moved slider seeks the other playing panes too, so panes 1 and
        // 5 give two requests.
        Page()->slot_SliderMoved(5, 250);
        QCOMPARE(m_host.Take(CPlayBackMdl::kCodeSeek).size(), 2);
    }

    // After a seek by the progress slider, positions from before it do not pull the slider back: it
    // reads the point sought until the playback passes it, then follows the playback again.
    void theSliderKeepsThePointSought() {
        PlayRemote(0, 865);
        // The slider belongs to the grid's current pane, so positions sent for pane 0 can move it
        // only while pane 0 is current.
        QCOMPARE(Page()->Grid()->GetCurrentWnd(), 0);
        auto* progress = Page()->Grid()->findChild<QWidget*>(QStringLiteral("m_fileTypeWidget"));
        QSlider* slider = progress ? progress->findChild<QSlider*>(QStringLiteral("slider")) : nullptr;
        QVERIFY(slider);
        Page()->slot_SetWndPose(0, 300, false);
        QCOMPARE(slider->value(), 300);
        Page()->slot_SliderMoved(0, 950);
        // Both lie before the sought 950, as late reports from the old position would. The slider
        // has to stay at 950 through them.
        for (unsigned long before : {300ul, 940ul})
            Page()->slot_SetWndPose(0, before, false);
        QCOMPARE(slider->value(), 950);
        // 960 is past the sought point, which ends the holding. After that even a lower position
        // such as 955 is followed again.
        Page()->slot_SetWndPose(0, 960, false);
        QCOMPARE(slider->value(), 960);
        Page()->slot_SetWndPose(0, 955, false); // the seek is over: the playback's own position
        QCOMPARE(slider->value(), 955);
        // The end of the file: the slider at its end.
        Page()->slot_SetWndPose(0, 10000, false);
        QCOMPARE(slider->value(), slider->maximum());
    }

    // A playback by time to the day's end that stops there inside a recording the search lists up to
    // the day's end says so in its pane; one that ends before the day does, or after the last
    // recording, says nothing.
    void aTimePlaybackThatStopsAtTheDaysEndSaysSo_data() {
        // Both conditions are needed: the playback runs to 23:59:59, and a listed recording
        // reaches that second. A recording that ends at 23:30 or a playback that ends at 23:00
        // leaves the pane silent.
        QTest::addColumn<QTime>("playTo");
        QTest::addColumn<QTime>("recordEnd");
        QTest::addColumn<bool>("told");
        QTest::newRow("inside a recording") << QTime(23, 59, 59) << QTime(23, 59, 59) << true;
        QTest::newRow("after the last recording") << QTime(23, 59, 59) << QTime(23, 30) << false;
        QTest::newRow("before the day's end") << QTime(23, 0) << QTime(23, 59, 59) << false;
    }
    void aTimePlaybackThatStopsAtTheDaysEndSaysSo() {
        QFETCH(QTime, playTo);
        QFETCH(QTime, recordEnd);
        QFETCH(bool, told);
        const QDate day(2024, 3, 5);
        // The device is put online so that the stop cannot be taken for a lost device, which would
        // put a different text in the pane.
        DataCenter::GetInstance()->SetDeviceStatus(2, 2);
        PlayRemote(2, 885, true);
        TimePlaybackEntry entry;
        QVERIFY(m_store.GetTimePlaybackCopy(885, &entry));
        entry.tEnd = int32_t(QDateTime(day, playTo).toSecsSinceEpoch());
        m_store.RemoveTimePlayback(885);
        m_store.AddTimePlayback(885, entry);
        auto* records = new RecordFileEntry[1];
        records[0] = MakeRecord(2, 0);
        // One recording from 22:00 to the row's end. It stands in the store as a search result,
        // which is where the page can learn how far the day's recordings reach.
        records[0].startTime = int32_t(QDateTime(day, QTime(22, 0)).toSecsSinceEpoch());
        records[0].endTime = int32_t(QDateTime(day, recordEnd).toSecsSinceEpoch());
        RQ_Record_Result_Info result;
        result.nCount = 1;
        result.pRecords = records;
        m_store.SetRecordResult(905, result);
        QSignalSpy messages(Page(), &CPlayBackDlg::sig_SetWndMessage);
        // The progress reaches the entry's end exactly, which makes the page stop the playback by
        // itself.
        Page()->OnPlaybackEvent(Event(3, 1, 885, entry.tEnd));
        QCOMPARE(m_host.Take(CPlayBackMdl::kCodeStop).size(), 1);
        // The answer to a stop resets the pane, and that could wipe the text just shown; the check
        // below comes after it on purpose.
        Page()->EmitResetWndBtnStatus(2); // the stop's answer
        // Stays empty when pane 2 gets no message, so silence and an emptied text both count as
        // not told.
        QString latest;
        for (const QList<QVariant>& m : qAsConst(messages))
            if (m[0].toInt() == 2)
                latest = m[1].toString();
        QCOMPARE(latest, told ? LanguageText("Tip.The day ended, search the next day to play on!") : QString());
    }

    // ---- events ----

    void fileProgressPlaysTheNextFile() {
        PlayRemote(2, 871, false, 3);
        QSignalSpy pose(Page(), &CPlayBackDlg::sig_wndPose);
        Page()->OnPlaybackEvent(Event(3, 0, 871, 450));
        QCOMPARE(pose.size(), 1);
        QCOMPARE(pose[0][2].toBool(), false);
        QVERIFY(m_host.Take(CPlayBackMdl::kCodeStop).isEmpty());
        // The end of the first of three files. The session is stopped with deviceId 0, which tells
        // that another file is to follow in it.
        Page()->OnPlaybackEvent(Event(3, 0, 871, 10000));
        QList<CommandMessage> stops = m_host.Take(CPlayBackMdl::kCodeStop);
        QCOMPARE(stops.size(), 1);
        QCOMPARE(stops[0].deviceId, 0); // not only a stop: the next file follows
        // The last file stops.
        m_store.SetFilePlaybackIndex(871, 2);
        Page()->OnPlaybackEvent(Event(3, 0, 871, 10000));
        stops = m_host.Take(CPlayBackMdl::kCodeStop);
        QCOMPARE(stops.size(), 1);
        QCOMPARE(stops[0].deviceId, 1);
        // A pane that shows another session moves nothing.
        pose.clear();
        // No pane holds session 999, so even an end mark must move no position.
        Page()->OnPlaybackEvent(Event(3, 0, 999, 10000));
        QCOMPARE(pose.size(), 0);
    }

    void timeProgress_data() {
        QTest::addColumn<int>("active");
        QTest::addColumn<bool>("pending");
        QTest::addColumn<int>("offset"); // seconds from the entry's end
        QTest::addColumn<bool>("moves");
        QTest::addColumn<bool>("stops");
        // The position moves only when the playing pane 2 is the active one and no seek waits for
        // its answer; a position from before the seek would pull the time bar back. The stop comes
        // at the entry's end or after it, since progress may step over the exact second.
        QTest::newRow("active pane") << 2 << false << -60 << true << false;
        QTest::newRow("other pane active") << 3 << false << -60 << false << false;
        QTest::newRow("seek pending") << 2 << true << -60 << false << false;
        QTest::newRow("reaches the end") << 2 << false << 0 << true << true;
        QTest::newRow("passes the end") << 2 << false << 4 << true << true;
    }
    void timeProgress() {
        QFETCH(int, active);
        QFETCH(bool, pending);
        QFETCH(int, offset);
        QFETCH(bool, moves);
        QFETCH(bool, stops);
        PlayRemote(2, 881, true);
        WithPane(2, [=](CPlayWndInfo& p) { p.m_bTimePlaybackPending = pending ? 1 : 0; });
        RuntimeState::GetInstance()->m_nActivePlaybackWnd = active;
        TimePlaybackEntry entry;
        QVERIFY(m_store.GetTimePlaybackCopy(881, &entry));
        QSignalSpy pose(Page(), &CPlayBackDlg::sig_wndPose);
        // The entry ends at 12:00, so an offset of -60 reports 11:59:00, 0 reports the end itself
        // and 4 reports 12:00:04.
        Page()->OnPlaybackEvent(Event(3, 1, 881, entry.tEnd + offset));
        QCOMPARE(pose.size(), moves ? 1 : 0);
        if (moves)
            QCOMPARE(pose[0][2].toBool(), true);
        QCOMPARE(m_host.Take(CPlayBackMdl::kCodeStop).size(), stops ? 1 : 0);
    }

    void downloadProgressAndFailures() {
        QSignalSpy progress(Page()->DownloadList(), &CDownloadList::sig_downLoadPose);
        QSignalSpy status(Page(), &CPlayBackDlg::sig_FlushDownLoadStatus);
        Series_Play_Info_t download;
        download.nDevId = 2;
        download.vecFiles = {MakeRecord(2, 0)};
        // Downloads exist in the store alone, with no pane, so their progress has to be matched by
        // session.
        m_store.AddFilePlayback(891, download);
        TimePlaybackEntry byTime;
        m_store.AddTimePlayback(892, byTime);
        Page()->OnPlaybackEvent(Event(3, 2, 891, 453));
        Page()->OnPlaybackEvent(Event(3, 3, 892, 120));
        Page()->OnPlaybackEvent(Event(3, 3, 999, 120));
        // Sessions 891 and 892 are passed on with their values unchanged; 999 is in neither part
        // of the store and is dropped.
        QCOMPARE(progress.size(), 2);
        QCOMPARE(progress[0], (QList<QVariant>{QVariant::fromValue(891UL), 453}));
        QCOMPARE(progress[1], (QList<QVariant>{QVariant::fromValue(892UL), 120}));
        // Sub-kind 7 for each mode: playbacks stop, downloads fail and stop; unknown sessions nothing.
        PlayRemote(1, 893);
        PlayRemote(4, 894, true);
        for (const auto& e :
             {Event(7, 0, 893, 0), Event(7, 1, 894, 0), Event(7, 2, 891, 0), Event(7, 3, 892, 0), Event(7, 0, 999, 0)})
            Page()->OnPlaybackEvent(e);
        const QList<CommandMessage> stops = m_host.Take(CPlayBackMdl::kCodeStop);
        QList<int> sessions;
        for (const CommandMessage& m : stops)
            sessions << m.param1;
        // The stops follow the order of the events, and the unknown session 999 adds none.
        QCOMPARE(sessions, (QList<int>{893, 894, 891, 892}));
        // Only the two downloads report a status, with 4 for failed. The two playbacks free their
        // panes instead.
        QCOMPARE(status.size(), 2);
        QCOMPARE(status[0][0].value<unsigned long>(), 891UL);
        QCOMPARE(status[0][1].toInt(), 4);
        QCOMPARE(status[1][0].value<unsigned long>(), 892UL);
        QCOMPARE(ReadPane(1, [](CPlayWndInfo& p) { return p.m_nMode; }), 0);
    }

    // ---- a lost device ----

    // Its playbacks stop with the loss told in their panes until they play again; other devices'
    // playbacks go on; an online device's state changes nothing.
    void aLostDeviceEndsItsPlaybacksWithTheLossTold() {
        QSignalSpy messages(Page(), &CPlayBackDlg::sig_SetWndMessage);
        // Reads the spy anew at each call, so it gives the panes' state at that moment, and
        // messages.clear() starts it afresh.
        const auto told = [&messages] { return PanesToldLost(messages); };
        const CommandMessage state = PlayTwoDevices();
        // Status 2 is online and 3 is lost. The same event is sent in both cases, so only the
        // status decides that nothing happens here and that pane 3 stops below.
        DataCenter::GetInstance()->SetDeviceStatus(2, 2);
        Page()->OnPlaybackEvent(state);
        QVERIFY(m_host.Take(CPlayBackMdl::kCodeStop).isEmpty());
        QVERIFY(told().isEmpty());

        DataCenter::GetInstance()->SetDeviceStatus(2, 3);
        Page()->OnPlaybackEvent(state);
        const QList<CommandMessage> stops = m_host.Take(CPlayBackMdl::kCodeStop);
        QCOMPARE(stops.size(), 1);
        QCOMPARE(stops[0].param1, 951);
        QCOMPARE(told(), QList<int>{3});
        QVERIFY(messages.last()[1].toString().startsWith(QStringLiteral("Dvr South")));
        // The answer to the stop resets the pane again: the loss is told again.
        messages.clear();
        Page()->EmitResetWndBtnStatus(3);
        QCOMPARE(told(), QList<int>{3});
        // The pane plays again (here: asked for a local file): the loss goes.
        Page()->slot_BtnClicked(3, BTN_OPENFILE);
        QVERIFY(told().isEmpty());
        DataCenter::GetInstance()->SetDeviceStatus(2, 2);
    }

    // Synchronised playback: a lost device stops every pane, and the panes of the other device say
    // why too; the device back, the loss goes from every pane.
    void aLossInSynchronisedPlaybackIsToldInEveryPane() {
        QSignalSpy messages(Page(), &CPlayBackDlg::sig_SetWndMessage);
        const auto told = [&messages] { return PanesToldLost(messages); };
        const CommandMessage state = PlayTwoDevices();
        // Device 11 stays online, but playbacks in synchronised mode belong together: the loss of
        // device 2 also stops pane 5 and is told there.
        Synchronise();
        DataCenter::GetInstance()->SetDeviceStatus(2, 3);
        Page()->OnPlaybackEvent(state);
        QCOMPARE(m_host.Take(CPlayBackMdl::kCodeStop).size(), 2);
        QCOMPARE(told(), (QList<int>{3, 5}));
        QCOMPARE(ReadPane(5, [](CPlayWndInfo& p) { return p.m_nMode; }), 0);

        DataCenter::GetInstance()->SetDeviceStatus(2, 2);
        Page()->OnPlaybackEvent(state);
        QVERIFY(told().isEmpty());
    }

    // A playback that broke off, by the device's loss or before it, keeps saying so once the device is
    // back (whatever it does meanwhile), until the pane is used again; the other device's pane is
    // told nothing.
    void aBrokenOffPlaybackStaysToldAfterTheDeviceIsBack_data() {
        QTest::addColumn<bool>("brokeOffFirst");
        QTest::newRow("cut by the loss") << false;
        QTest::newRow("broke off, then the loss") << true;
    }
    void aBrokenOffPlaybackStaysToldAfterTheDeviceIsBack() {
        QFETCH(bool, brokeOffFirst);
        QSignalSpy messages(Page(), &CPlayBackDlg::sig_SetWndMessage);
        // The last text a pane was given, or an empty one if it was given none.
        const auto latest = [&messages](int pane) {
            QString text;
            for (const QList<QVariant>& m : messages)
                if (m[0].toInt() == pane)
                    text = m[1].toString();
            return text;
        };
        const CommandMessage state = PlayTwoDevices();
        // The pane says which playback broke off and why: cut while the device was online, or by its
        // loss.
        const QString brokeOff = PlaybackFailureText::PlaybackBrokeOff(
            2, 0, brokeOffFirst ? PlaybackFailureText::kLinkCut : PlaybackFailureText::kOffline);
        QCOMPARE(brokeOff, QStringLiteral("The playback of Dvr South channel 1 broke off: %1")
                               .arg(brokeOffFirst ? QStringLiteral("the connection to the device was cut")
                                                  : QStringLiteral("the device is offline")));
        if (brokeOffFirst) {
            DataCenter::GetInstance()->SetDeviceStatus(2, 2);
            Page()->OnPlaybackEvent(Event(7, 0, 951, 0));
            QCOMPARE(latest(3), brokeOff);
        }
        DataCenter::GetInstance()->SetDeviceStatus(2, 3);
        Page()->OnPlaybackEvent(state);
        // While the device is away, its loss takes the place of an earlier text; what broke off is
        // shown again only when the device returns.
        QCOMPARE(PanesToldLost(messages), QList<int>{3});
        // Back at once, and lost and back once more.
        for (int round = 0; round < 2; ++round) {
            DataCenter::GetInstance()->SetDeviceStatus(2, 2);
            Page()->OnPlaybackEvent(state);
            QCOMPARE(latest(3), brokeOff);
            Page()->EmitResetWndBtnStatus(3);
            QCOMPARE(latest(3), brokeOff);
            if (round == 0) {
                DataCenter::GetInstance()->SetDeviceStatus(2, 3);
                Page()->OnPlaybackEvent(state);
                // Lost for the second time, the pane played nothing, so it keeps the text about
                // its own playback and does not switch to the loss.
                QCOMPARE(latest(3), brokeOff);
            }
        }
        QCOMPARE(latest(5), QString());
        // Used again, the pane says nothing of it.
        Page()->slot_BtnClicked(3, BTN_OPENFILE);
        QCOMPARE(latest(3), QString());
        // Using the pane forgot the playback for good, so a reset arriving afterwards must not
        // bring the text back.
        Page()->EmitResetWndBtnStatus(3);
        QCOMPARE(latest(3), QString());
    }

    // However the loss arrives first (the device's state, its removal from the device panel as offline,
    // or its playback ending on its own just before), the pane it played says so; a deleted device's
    // playback just stops. Another device's playback goes on.
    void aLostDeviceIsToldWhicheverPathComesFirst_data() {
        QTest::addColumn<QString>("first");
        QTest::addColumn<bool>("told");
        QTest::newRow("state, then removal") << "state" << true;
        QTest::newRow("removal, then state") << "removal" << true;
        QTest::newRow("playback ended, then the loss") << "ended" << true;
        QTest::newRow("deleted") << "deleted" << false;
    }
    void aLostDeviceIsToldWhicheverPathComesFirst() {
        QFETCH(QString, first);
        QFETCH(bool, told);
        QSignalSpy messages(Page(), &CPlayBackDlg::sig_SetWndMessage);
        const auto toldPanes = [&messages] { return PanesToldLost(messages); };
        const CommandMessage state = PlayTwoDevices();
        if (first == QLatin1String("ended")) {
            DataCenter::GetInstance()->SetDeviceStatus(2, 2);
            // The pane is idle before the loss is known, and no loss is told as the device counts
            // as online. The page has to remember what the pane played to tell the loss later.
            Page()->OnPlaybackEvent(Event(7, 0, 951, 0)); // stalled while the device still counted as online
            QCOMPARE(ReadPane(3, [](CPlayWndInfo& p) { return p.m_nMode; }), 0);
            QVERIFY(toldPanes().isEmpty());
        }
        DataCenter::GetInstance()->SetDeviceStatus(2, 3);
        if (first == QLatin1String("state")) {
            Page()->OnPlaybackEvent(state);
            // The third argument is the reason for the removal: 1 for a device that went offline,
            // 3 for one that was deleted. Only the first counts as a loss.
            Page()->slot_DelGroupDev(2, 4, 1);
        } else if (first == QLatin1String("deleted")) {
            Page()->slot_DelGroupDev(2, 4, 3);
        } else {
            // Also the way for the "ended" row, so there the loss arrives first as a removal and
            // then as a state.
            Page()->slot_DelGroupDev(2, 4, 1);
            Page()->OnPlaybackEvent(state);
        }
        const QList<CommandMessage> stops = m_host.Take(CPlayBackMdl::kCodeStop);
        // One stop over both paths: whichever comes first frees pane 3, and the second finds
        // nothing left to stop.
        QCOMPARE(stops.size(), 1);
        QCOMPARE(stops[0].param1, 951);
        QCOMPARE(toldPanes(), told ? QList<int>{3} : QList<int>{});
        QCOMPARE(ReadPane(3, [](CPlayWndInfo& p) { return p.m_nMode; }), 0);
        QCOMPARE(ReadPane(5, [](CPlayWndInfo& p) { return p.m_nMode; }), 2);
        DataCenter::GetInstance()->SetDeviceStatus(2, 2);
    }

    // A start the device refused just before its loss was known (the connection went during the open):
    // the pane first says why the start failed, then, once the loss is known, that the device was lost.
    void aStartRefusedJustBeforeTheLossIsToldAsTheLoss() {
        QSignalSpy messages(Page(), &CPlayBackDlg::sig_SetWndMessage);
        const CommandMessage state = PlayTwoDevices();
        DataCenter::GetInstance()->SetDeviceStatus(2, 2);
        // Built by hand in the form the facade posts: session 951 in param1, play by file (0) in
        // param2.
        CommandMessage start;
        start.code = CPlayBackMdl::kCodeStart;
        start.param1 = 951;
        start.param2 = 0;
        start.deviceId = 1; // as the facade asks: the file plays by its time range (the device is the session's)
        Page()->OnRequestResult(start, Answer(start, -1));
        QCOMPARE(ReadPane(3, [](CPlayWndInfo& p) { return p.m_nMode; }), 0);
        QVERIFY(!messages.isEmpty());
        QCOMPARE(messages.last()[0].toInt(), 3);
        // At this point the device counts as online, so the pane gives the reason for the refused
        // start.
        QCOMPARE(messages.last()[1].toString(), GetOpenRecordErrorText(403, -1));

        DataCenter::GetInstance()->SetDeviceStatus(2, 3);
        Page()->OnPlaybackEvent(state);
        QCOMPARE(PanesToldLost(messages), QList<int>{3});
        QCOMPARE(ReadPane(5, [](CPlayWndInfo& p) { return p.m_nMode; }), 2);
        DataCenter::GetInstance()->SetDeviceStatus(2, 2);
        // Nothing had played yet, so unlike a playback that broke off, the loss simply goes when
        // the device is back.
        Page()->OnPlaybackEvent(state);
        QVERIFY(PanesToldLost(messages).isEmpty());
    }

    // ---- query answers ----

    void queryAnswers() {
        PromptLog prompts;
        CDevRecordSearchWidget* panel = Page()->DevRecordPanel();
        QSignalSpy enabled(panel, &CDevRecordSearchWidget::sig_EnableSearch);
        QSignalSpy shown(Page(), &CPlayBackDlg::sig_ShowDevRecords);
        QSignalSpy cleared(Page(), &CPlayBackDlg::sig_ClearSearchResult);
        panel->InsertDevice(2);
        QTreeWidgetItem* device = panel->Tree()->topLevelItem(0)->child(0)->child(0);
        device->child(0)->setCheckState(0, Qt::Checked);
        panel->slot_btnSearch();
        CommandMessage first = m_host.Take(CPlayBackMdl::kCodeQueryRecords).value(0);
        const int firstId = first.param1;

        // A failed query: the prompt names the device, the channel and the cause.
        DataCenter::GetInstance()->SetDeviceStatus(2, 2);
        // The device is online and still gave no result, which is what makes the cause "did not
        // answer". The query is taken out of the store and the search enabled again, so the user
        // can retry.
        Page()->OnRequestResult(first, Answer(first, -1));
        QCOMPARE(prompts.Take(),
                 QStringList{Said(QStringLiteral("The search of Dvr South channel 1 failed: the device did not answer"))});
        RecordQueryInfo query;
        QCOMPARE(m_store.GetRecordQuery(firstId, &query), -1);
        QCOMPARE(enabled.size(), 1);

        // An empty answer, record and picture.
        for (bool picture : {false, true}) {
            panel->findChild<QRadioButton*>(QLatin1String(picture ? "m_radioPicture" : "m_radioRecord"))->click();
            panel->slot_btnSearch();
            CommandMessage request = m_host.Take(CPlayBackMdl::kCodeQueryRecords).value(0);
            // The empty result goes into the store before the answer is passed on, because the
            // answer says only that the query succeeded; the records are looked up by its id.
            m_store.SetRecordResult(request.param1, RQ_Record_Result_Info());
            Page()->OnRequestResult(request, Answer(request, 0));
            QCOMPARE(prompts.Take(), QStringList{Asked(picture ? "Tip.No Picture" : "Tip.No record")});
        }
        QCOMPARE(cleared.size(), 3); // the failed answer and the two empty ones
        QCOMPARE(Page()->DayColors()[0], uint32_t(qRgb(128, 128, 128)));

        // Records of the current search are shown, in the day searched (the records' day).
        panel->findChild<QRadioButton*>(QStringLiteral("m_radioRecord"))->click();
        panel->findChild<QCalendarWidget*>()->setSelectedDate(QDate(2024, 3, 5));
        panel->slot_btnSearch();
        CommandMessage current = m_host.Take(CPlayBackMdl::kCodeQueryRecords).value(0);
        OwnedResult owned = OwnedResult::Make(2, 2);
        auto* records = new RecordFileEntry[2];
        // Copied into a new array because `owned` keeps its records in a smart pointer, and the
        // stored result must not share them.
        std::memcpy(records, owned.records.get(), 2 * sizeof(RecordFileEntry));
        RQ_Record_Result_Info result;
        result.nCount = 2;
        result.pRecords = records;
        m_store.SetRecordResult(current.param1, result);
        shown.clear();
        Page()->OnRequestResult(current, Answer(current, 0));
        QCOMPARE(shown.size(), 1);
        QVERIFY(prompts.Take().isEmpty());
        // The day's colours have one entry for each second, so 08:00 is index 8 * 3600 = 28800.
        // The record starting then gives that second the colour of its type.
        const int eight = QTime(8, 0).msecsSinceStartOfDay() / 1000;
        QCOMPARE(Page()->DayColors()[eight], CPlaybackHandle::RecordTypeColors[0]);
        QVERIFY(m_store.GetRecordQuery(current.param1, &query) == 0);

        // A stale answer is dropped without a prompt and enables the search.
        enabled.clear();
        CommandMessage stale = current;
        // The same query under an id that is not the current search, as if a newer search had been
        // started since. It is removed without being shown, but the search button must come free.
        m_store.AddRecordQuery(4242, query);
        stale.param1 = 4242;
        Page()->OnRequestResult(stale, Answer(stale, 0));
        QCOMPARE(m_store.GetRecordQuery(4242, &query), -1);
        QCOMPARE(enabled.size(), 1);
        QVERIFY(prompts.Take().isEmpty());

        // The time bar keeps the colours of the channel the active pane plays by time.
        PlayRemote(0, 901, true);
        // The active pane plays channel 1 while the records are of channel 0. They are listed, yet
        // the bar stays grey after ClearTimeline(), as it belongs to the channel being played.
        WithPane(0, [](CPlayWndInfo& p) { p.m_nChannel = 1; });
        RuntimeState::GetInstance()->m_nActivePlaybackWnd = 0;
        Page()->ClearTimeline();
        shown.clear();
        Page()->slot_chanelListChange(2, 0, QDateTime(), QDateTime(), current.param1);
        QCOMPARE(shown.size(), 1);
        QCOMPARE(Page()->DayColors()[eight], uint32_t(qRgb(128, 128, 128)));
        // Its own channel's records are copied into the pane's own table.
        WithPane(0, [](CPlayWndInfo& p) { p.m_nChannel = 0; });
        Page()->slot_chanelListChange(2, 0, QDateTime(), QDateTime(), current.param1);
        QCOMPARE(Page()->DayColors()[eight], CPlaybackHandle::RecordTypeColors[0]);
        // The pane's table may be missing, so the reader gives 0 then, and the comparison fails
        // instead of crashing.
        QCOMPARE(ReadPane(0, [=](CPlayWndInfo& p) { return p.DayTimeline() ? p.DayTimeline()[eight] : 0u; }),
                 CPlaybackHandle::RecordTypeColors[0]);
    }

    // A failed search says, once in the prompt and once in the log, which device and channel and why:
    // not logged in at the start, lost during the search, or no answer from a device still online.
    void aFailedSearchSaysWhichDeviceChannelAndWhy_data() {
        QTest::addColumn<int>("result");
        QTest::addColumn<int>("status"); // the device's when the answer comes
        QTest::addColumn<QString>("cause");
        // The cause comes from result and status together: the offline result speaks for itself,
        // while -1 means a cut link if the device is no longer online and a missing answer if it
        // still is.
        QTest::newRow("offline") << int(CPlayBackMdl::kQueryDeviceOffline) << 1 << "the device is offline";
        QTest::newRow("link cut") << -1 << 1 << "the connection to the device was cut";
        QTest::newRow("no answer") << -1 << 2 << "the device did not answer";
    }
    void aFailedSearchSaysWhichDeviceChannelAndWhy() {
        QFETCH(int, result);
        QFETCH(int, status);
        QFETCH(QString, cause);
        CDevRecordSearchWidget* panel = Page()->DevRecordPanel();
        panel->InsertDevice(2);
        QTreeWidgetItem* device = panel->Tree()->topLevelItem(0)->child(0)->child(0);
        // Child 1 is the second channel, so the texts must say channel 2.
        device->child(1)->setCheckState(0, Qt::Checked);
        panel->slot_btnSearch();
        const CommandMessage query = m_host.Take(CPlayBackMdl::kCodeQueryRecords).value(0);
        // Set after the search was posted and before its answer, since it is the status at the
        // answer that names the cause.
        DataCenter::GetInstance()->SetDeviceStatus(2, status);
        PromptLog prompts;
        DebugLineCounter log({QStringLiteral("record search of Dvr South channel 2 failed")});
        Page()->OnRequestResult(query, Answer(query, result));
        QCOMPARE(prompts.Take(), QStringList{Said(QStringLiteral("The search of Dvr South channel 2 failed: ") + cause)});
        // Comparing the whole list proves that the line was logged exactly once.
        QCOMPARE(log.Lines(), QStringList{QStringLiteral("the record search of Dvr South channel 2 failed: ") + cause});
        DataCenter::GetInstance()->SetDeviceStatus(2, 0);
    }

    // After a search that listed records, a failed, unserved or empty answer to the next search leaves
    // nothing of the first: an empty table and a grey time bar under the new channel's name, which the
    // window takes only with the answer.
    void anAnswerWithoutRecordsShowsNothingOfThePreviousSearch_data() {
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("prompt");
        // The empty prompt marks the row whose text is not looked up by key but put together from
        // device, channel and cause.
        QTest::newRow("failed") << -1 << "";
        QTest::newRow("not served") << CPlayBackMdl::kQueryNotServed << "Tip.Record search not supported";
        QTest::newRow("nothing found") << 0 << "Tip.No record";
    }
    void anAnswerWithoutRecordsShowsNothingOfThePreviousSearch() {
        QFETCH(int, result);
        QFETCH(QString, prompt);
        PromptLog prompts;
        CDevRecordSearchWidget* panel = Page()->DevRecordPanel();
        auto* table = Page()->ResultFrame()->findChild<QTableWidget*>(QStringLiteral("m_tableWidget"));
        auto* listed = Page()->ResultFrame()->findChild<QLabel*>(QStringLiteral("m_lbChannel"));
        QVERIFY(table && listed);
        panel->Calendar()->setSelectedDate(QDate(2024, 3, 5));
        panel->InsertDevice(2);
        panel->InsertDevice(11);
        // Device 2 sits inside a group below the root and device 11 directly below it. The names
        // are checked at once, so a changed tree fails here and not in a puzzling way later.
        QTreeWidgetItem* dvr = panel->Tree()->topLevelItem(0)->child(0)->child(0);
        QTreeWidgetItem* nvr = panel->Tree()->topLevelItem(0)->child(1);
        QCOMPARE(dvr->text(0), QStringLiteral("Dvr South"));
        QCOMPARE(nvr->text(0), QStringLiteral("Big NVR"));
        const int eight = QTime(8, 0).msecsSinceStartOfDay() / 1000;

        dvr->child(0)->setCheckState(0, Qt::Checked);
        panel->slot_btnSearch();
        const CommandMessage first = m_host.Take(CPlayBackMdl::kCodeQueryRecords).value(0);
        auto* records = new RecordFileEntry[2]{MakeRecord(2, 0), MakeRecord(2, 1)};
        RQ_Record_Result_Info found;
        found.nCount = 2;
        found.pRecords = records;
        m_store.SetRecordResult(first.param1, found);
        Page()->OnRequestResult(first, Answer(first, 0));
        // The first search must really have filled the table and coloured the bar; without that,
        // the emptiness checked at the end would prove nothing.
        QCOMPARE(table->rowCount(), 2);
        QCOMPARE(listed->text(), QStringLiteral("Dvr South:1"));
        QVERIFY(Page()->DayColors()[eight] != uint32_t(qRgb(128, 128, 128)));

        dvr->child(0)->setCheckState(0, Qt::Unchecked);
        nvr->child(0)->setCheckState(0, Qt::Checked);
        panel->slot_btnSearch();
        QCOMPARE(listed->text(), QStringLiteral("Dvr South:1")); // what the table still lists
        const CommandMessage second = m_host.Take(CPlayBackMdl::kCodeQueryRecords).value(0);
        // Only the successful answer has a result to look up; the failed and the unserved one come
        // with nothing in the store.
        if (result == 0)
            m_store.SetRecordResult(second.param1, RQ_Record_Result_Info());
        // Drops whatever the first search may have prompted, so that just the second answer's
        // prompt is compared.
        prompts.Take();
        DataCenter::GetInstance()->SetDeviceStatus(11, 2);
        Page()->OnRequestResult(second, Answer(second, result));
        QCOMPARE(prompts.Take(),
                 QStringList{prompt.isEmpty() ? Said(QStringLiteral(
                                                    "The search of Big NVR channel 1 failed: the device did not answer"))
                                              : Asked(qPrintable(prompt))});
        QCOMPARE(table->rowCount(), 0);
        QCOMPARE(listed->text(), QStringLiteral("Big NVR:1"));
        for (int at = 0; at < CPlayBackDlg::kDaySeconds; ++at)
            QCOMPARE(Page()->DayColors()[at], uint32_t(qRgb(128, 128, 128)));
    }

    // An answer that fills the query's maximum is continued from its last record's end under the same
    // id; the records are shown once the device has no more.
    void aFullAnswerIsContinuedUntilTheDeviceHasNoMore() {
        CDevRecordSearchWidget* panel = Page()->DevRecordPanel();
        QSignalSpy enabled(panel, &CDevRecordSearchWidget::sig_EnableSearch);
        QSignalSpy shown(Page(), &CPlayBackDlg::sig_ShowDevRecords);
        panel->InsertDevice(2);
        panel->Tree()->topLevelItem(0)->child(0)->child(0)->child(0)->setCheckState(0, Qt::Checked);
        panel->slot_btnSearch();
        const CommandMessage request = m_host.Take(CPlayBackMdl::kCodeQueryRecords).value(0);
        RecordQueryInfo query;
        QCOMPARE(m_store.GetRecordQuery(request.param1, &query), 0);
        QVERIFY(query.maxResults > 0);
        const int32_t dayStart = query.startTime;
        // A full batch of short files, then the rest.
        auto answer = [&](int from, int count, int total) {
            RQ_Record_Result_Info result;
            result.nCount = total;
            result.nNewCount = count;
            result.pRecords = new RecordFileEntry[size_t(total)];
            for (int i = 0; i < total; ++i) {
                result.pRecords[i] = MakeRecord(2, 0);
                result.pRecords[i].startTime = dayStart + 60 * (i < total - count ? i : from + i - (total - count));
                result.pRecords[i].endTime = result.pRecords[i].startTime + 30;
            }
            // The earlier result is removed first, because the continued query keeps its id and
            // the new result takes the same place.
            m_store.RemoveRecordResult(request.param1);
            m_store.SetRecordResult(request.param1, result);
            Page()->OnRequestResult(request, Answer(request, 0));
        };
        answer(0, query.maxResults, query.maxResults);
        const QList<CommandMessage> again = m_host.Take(CPlayBackMdl::kCodeQueryRecords);
        QCOMPARE(again.size(), 1);
        QCOMPARE(again[0].param1, request.param1);
        QCOMPARE(m_store.GetRecordQuery(request.param1, &query), 0);
        // The next query begins where the last record ended. With a maximum of 10, the last record
        // would start at 60 * 9 = 540 seconds and end at 570, so the search would go on from 570
        // seconds after the day's start.
        QCOMPARE(query.startTime, dayStart + 60 * (query.maxResults - 1) + 30);
        QCOMPARE(shown.size(), 0);
        QCOMPARE(enabled.size(), 0);

        // Seven new records do not fill the maximum, so the device has no more: no further query
        // goes out, and the old and new records are shown together, once.
        answer(query.maxResults, 7, query.maxResults + 7);
        QVERIFY(m_host.Take(CPlayBackMdl::kCodeQueryRecords).isEmpty());
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown[0][0].value<RQ_Record_Result_Info>().nCount, query.maxResults + 7);
        QCOMPARE(enabled.size(), 1);
    }

    // A device whose answers are always full and move on by a second at a time is not asked again
    // without end: the search ends within the bound of one answer's entries and shows what came.
    void fullAnswersWithoutEndStopAtTheBound() {
        CDevRecordSearchWidget* panel = Page()->DevRecordPanel();
        QSignalSpy shown(Page(), &CPlayBackDlg::sig_ShowDevRecords);
        panel->InsertDevice(2);
        panel->Tree()->topLevelItem(0)->child(0)->child(0)->child(0)->setCheckState(0, Qt::Checked);
        panel->slot_btnSearch();
        const CommandMessage request = m_host.Take(CPlayBackMdl::kCodeQueryRecords).value(0);
        RecordQueryInfo query;
        QCOMPARE(m_store.GetRecordQuery(request.param1, &query), 0);
        const int32_t dayStart = query.startTime;
        int total = 0;
        int rounds = 0;
        // Answers as long as the page asks again. The limit on the rounds is there for the test
        // itself, so that a page which asked forever would fail the checks instead of hanging the
        // run.
        for (bool asked = true; asked && rounds < CPlayBackDlg::kDaySeconds; ++rounds) {
            QCOMPARE(m_store.GetRecordQuery(request.param1, &query), 0);
            RQ_Record_Result_Info result;
            result.nNewCount = query.maxResults;
            result.nCount = total + query.maxResults;
            result.pRecords = new RecordFileEntry[size_t(result.nCount)];
            for (int i = 0; i < result.nCount; ++i) {
                result.pRecords[i] = MakeRecord(2, 0);
                // Each record lasts one second and follows the last, so every batch is full and
                // still moves on. A check for standing still would not end this search; only the
                // bound on entries does.
                result.pRecords[i].startTime = dayStart + i;
                result.pRecords[i].endTime = dayStart + i + 1;
            }
            total = result.nCount;
            m_store.RemoveRecordResult(request.param1);
            m_store.SetRecordResult(request.param1, result);
            Page()->OnRequestResult(request, Answer(request, 0));
            asked = !m_host.Take(CPlayBackMdl::kCodeQueryRecords).isEmpty();
        }
        QVERIFY2(total <= DeviceCountLimits::kMaxRecordEntries, qPrintable(QString::number(total)));
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown[0][0].value<RQ_Record_Result_Info>().nCount, total);
    }

    void answersFromAnotherThreadReachWidgetsOnTheGuiThread() {
        CDevRecordSearchWidget* panel = Page()->DevRecordPanel();
        panel->InsertDevice(2);
        panel->Tree()->topLevelItem(0)->child(0)->child(0)->child(0)->setCheckState(0, Qt::Checked);
        panel->slot_btnSearch();
        const CommandMessage request = m_host.Take(CPlayBackMdl::kCodeQueryRecords).value(0);
        auto* records = new RecordFileEntry[1];
        records[0] = MakeRecord(2, 0);
        RQ_Record_Result_Info result;
        result.nCount = 1;
        result.pRecords = records;
        m_store.SetRecordResult(request.param1, result);
        PlayRemote(6, 911);
        QThread* seen = nullptr;
        // With a direct connection the lambda runs in the thread that emits, so currentThread()
        // tells where the page emitted. A queued connection would run it on the GUI thread and
        // hide the difference.
        connect(
            Page(), &CPlayBackDlg::sig_ShowDevRecords, this, [&seen] { seen = QThread::currentThread(); },
            Qt::DirectConnection);
        // Heard where they are emitted: the page emits its signals on the GUI thread only.
        QThread* speedThread = nullptr;
        connect(
            Page(), &CPlayBackDlg::sig_SetSpeedInfo, this, [&speedThread] { speedThread = QThread::currentThread(); },
            Qt::DirectConnection);
        QThread* progressThread = nullptr;
        connect(
            Page(), &CPlayBackDlg::sig_PlaybackProgress, this,
            [&progressThread] { progressThread = QThread::currentThread(); }, Qt::DirectConnection);
        // A seek answer for session 911 in pane 6, built by hand; it is there to make the page
        // emit the speed signal.
        CommandMessage seek;
        seek.code = CPlayBackMdl::kCodeSeek;
        seek.param1 = 911;
        seek.param8 = 6;
        std::thread worker([&] {
            Page()->OnRequestResult(request, Answer(request, 0));
            Page()->OnRequestResult(seek, Answer(seek, 0));
            Page()->OnPlaybackEvent(Event(3, 0, 911, 300));
        });
        // The GUI thread waits here without handling events, so the page must pass the work on and
        // return. If it waited for the GUI thread inside these calls, both threads would block.
        worker.join();
        // Runs the event loop until the work passed on by the page has been done and each of the
        // three signals was heard.
        QTRY_VERIFY_WITH_TIMEOUT(seen != nullptr && speedThread != nullptr && progressThread != nullptr, 20000);
        QCOMPARE(seen, QThread::currentThread());
        QCOMPARE(speedThread, QThread::currentThread());
        QCOMPARE(progressThread, QThread::currentThread());
    }

    // ---- names ----

    void names_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("selection");
        QTest::addColumn<QString>("device");
        QTest::addColumn<int>("format");
        QTest::addColumn<QString>("expected");
        // Kind 1 is a snapshot and 2 a clip. "Gate_1_2" is the device, its channel counted from 1,
        // and the pane. The format chooses between .bmp (1) and .jpg (0) for snapshots, while
        // clips end in .h264 either way.
        QTest::newRow("snapshot, remote")
            << 1 << 2 << true << "Gate" << 1 << "Picture/Gate_1_2CapTime_20240301_080509.bmp";
        QTest::newRow("snapshot, local") << 1 << 3 << true << "Gate" << 0
                                         << "Picture/WndNo_2CapTime_20240301_080509.jpg";
        QTest::newRow("clip, selection, local")
            << 2 << 3 << true << "Gate" << 1 << "Manual/0_Local_WndNo_2_StartTime_20240301_080509.h264";
        QTest::newRow("clip, selection, remote")
            << 2 << 2 << true << "Gate" << 0 << "Manual/0_Net_Gate_1_2_StartTime_20240301_080509.h264";
        QTest::newRow("clip, by time, local")
            << 2 << 3 << false << "Gate" << 0 << "Manual/Local_WndNo_2_StartTime_20240301_080509.h264";
        QTest::newRow("clip, by time, remote")
            << 2 << 2 << false << "Gate" << 1 << "Manual/Net_Gate_1_2_StartTime_20240301_080509.h264";
        // The two dots and the slash each become an underscore, giving "___x". Left as they are,
        // they would lead the path out of the Picture folder.
        QTest::newRow("a device named ../x stays in its folder")
            << 1 << 2 << false << "../x" << 1 << "Picture/___x_1_2CapTime_20240301_080509.bmp";
        // The name looks like a QString::arg() placeholder. It has to come through unchanged,
        // which fails if the name is put in before a later arg() call.
        QTest::newRow("a device named %1")
            << 1 << 2 << false << "%1" << 1 << "Picture/%1_1_2CapTime_20240301_080509.bmp";
    }
    void names() {
        QFETCH(int, kind);
        QFETCH(int, mode);
        QFETCH(bool, selection);
        QFETCH(QString, device);
        QFETCH(int, format);
        QFETCH(QString, expected);
        // The field is zeroed and one byte less than its size is copied, so the name stays
        // terminated even when it is too long.
        QVERIFY(ChangeStoreDevice(2, [&](DEVICE_INFO* d) {
            std::memset(d->DevName, 0, sizeof d->DevName);
            std::strncpy(d->DevName, device.toUtf8().constData(), sizeof d->DevName - 1);
        }));
        PlayRemote(2, 921, !selection);
        // PlayRemote() has set mode 2; the rows for local files replace it here, after the store
        // entry was made.
        WithPane(2, [=](CPlayWndInfo& p) { p.m_nMode = mode; });
        QString path;
        QVERIFY(Page()->MakeLocalFileName(kind, 2, &path, format));
        QCOMPARE(path, m_folders.filePath(expected));
        QVERIFY(QFileInfo(path).absolutePath().startsWith(m_folders.path()));
        // An unknown device makes no name.
        WithPane(2, [](CPlayWndInfo& p) { p.m_nDevID = 77; });
        if (mode == 2)
            QVERIFY(!Page()->MakeLocalFileName(kind, 2, &path, format));
    }
};

// The page is made of widgets, so this needs the QTEST_MAIN that creates a QApplication; the
// guiless variant would not do.
QTEST_MAIN(PlaybackControlTest)
#include "PlaybackControlTest.moc"
