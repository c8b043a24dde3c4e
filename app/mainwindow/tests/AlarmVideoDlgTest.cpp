// The alarm-video pop-up over a recording host (its posts go nowhere else) and an injected clock:
// linkages delivered from a worker thread as the live-view facade delivers them, the stay timer
// fired by hand, the stop button, the destruction, the alarm sound and the pane texts. The soak
// case (a minute of linkages against stay passes and stop clicks) runs only with
// ALARM_VIDEO_SOAK=1, meant for the sanitizer builds.
#include "DeviceTreeFixture.h"
#include "QueuedSignalSpy.h"
#include "RecordingHost.h"

#include "AlarmLinkItem.h"
#include "CAlarmVideoDlg.h"
#include "CInitLanguage.h"
#include "CPlayWndInfo.h"
#include "CVideoPane.h"
#include "LiveViewHandle.h"

#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QTimer>
#include <QtTest>

#include <atomic>
#include <memory>
#include <thread>

namespace {

constexpr int kOnline = 2;  // logged in
constexpr int kOffline = 3; // not logged in
constexpr int kNoName = 4;  // logged in, no name: labelled by its address
constexpr int kP2p = 5;     // logged in over the peer-to-peer path (connection mode 3)
constexpr int64_t kNow = 1700000000;

const char* kData = R"(<?xml version="1.0" encoding="UTF-8" ?>
<GlobalID ID="30" />
<DeviceInfo>
    <Device ID="2" bIp="0" MAC="" DevName="Gate" Adress="10.0.0.2" Port="8000" UserName="admin" PassWord="" TotalChannel="4" DigitChannel="0" AlarmChannel="2" DevFac="0" DevType="1" OrgID="0" />
    <Device ID="3" bIp="0" MAC="" DevName="Yard" Adress="10.0.0.3" Port="8000" UserName="admin" PassWord="" TotalChannel="4" DigitChannel="0" AlarmChannel="2" DevFac="0" DevType="1" OrgID="0" />
    <Device ID="4" bIp="0" MAC="" DevName="" Adress="10.0.0.4" Port="8000" UserName="admin" PassWord="" TotalChannel="4" DigitChannel="0" AlarmChannel="2" DevFac="0" DevType="1" OrgID="0" />
    <Device ID="5" bIp="3" MAC="" DevName="Far" Adress="P2P0005" Port="8000" UserName="admin" PassWord="" TotalChannel="4" DigitChannel="0" AlarmChannel="2" DevFac="0" DevType="1" OrgID="0" />
</DeviceInfo>
<OrgInfo>
    <Org ID="0" OrgID="0" OrgName="Root" />
</OrgInfo>
)";

// A policy as "device:channel:window:stay[:preset[:decoder:decoder channel]]".
AlarmLinkPolicy Policy(const QString& text) {
    const QStringList f = text.split(QLatin1Char(':'));
    AlarmLinkPolicy p;
    p.deviceId = f.value(0).toInt();
    p.channel = int16_t(f.value(1).toInt());
    p.window = int16_t(f.value(2).toInt());
    p.stayTime = f.value(3).toInt();
    p.preset = int16_t(f.value(4).toInt());
    p.decoder = f.value(5).toInt();
    p.decoderChannel = int16_t(f.size() > 6 ? f.value(6).toInt() : -1);
    return p;
}

// The fields of a post the pop-up fills, without the pane's surface and window handles.
QString Describe(const CommandMessage& m) {
    return QStringLiteral("%1 k%2 %3/%4/%5/%6 d%7 %8/%9/%10")
        .arg(m.code)
        .arg(m.kind)
        .arg(m.param1)
        .arg(m.param2)
        .arg(m.param3)
        .arg(m.param4)
        .arg(m.deviceId)
        .arg(m.param7)
        .arg(m.param8)
        .arg(m.param9);
}

QStringList Describe(const QList<CommandMessage>& posts) {
    QStringList texts;
    for (const CommandMessage& m : posts)
        texts << Describe(m);
    return texts;
}

// Mode, window kind, stream type, device, channel, stay time and stay start of an alarm window.
QString DescribeWindow(int window) {
    RuntimeState* state = RuntimeState::GetInstance();
    auto lock = state->LockPlayWnds();
    const CPlayWndInfo* r = state->GetAlarmWndInfo(window);
    return QStringLiteral("m%1 k%2 s%3 d%4 c%5 t%6 a%7")
        .arg(r->m_nMode)
        .arg(r->m_nLiveGridKind)
        .arg(r->m_nStreamType)
        .arg(r->m_nDevID)
        .arg(r->m_nChannel)
        .arg(r->m_nAlarmDuration)
        .arg(r->m_tAlarmOpen);
}

// Puts a channel into an alarm window as an earlier linkage left it ("device:channel:kind:stay start").
void Occupy(int window, const QString& text) {
    const QStringList f = text.split(QLatin1Char(':'));
    RuntimeState* state = RuntimeState::GetInstance();
    auto lock = state->LockPlayWnds();
    CPlayWndInfo* r = state->GetAlarmWndInfo(window);
    r->m_nMode = 1;
    r->m_nPlayStatus = 1;
    r->m_nStreamType = 1;
    r->m_nDevID = f.value(0).toInt();
    r->m_nChannel = f.value(1).toInt();
    r->m_nLiveGridKind = f.value(2).toInt();
    r->m_tAlarmOpen = f.value(3).toLongLong();
    r->m_nAlarmDuration = 5;
}

void ResetWindows() {
    RuntimeState* state = RuntimeState::GetInstance();
    auto lock = state->LockPlayWnds();
    for (int window = 0; window < CAlarmVideoDlg::kPanes; ++window)
        state->GetAlarmWndInfo(window)->Reset();
}

} // namespace

class AlarmVideoDlgTest : public QObject {
    Q_OBJECT
private:
    DeviceTreeFixture m_tree;
    RecordingHost m_host;
    std::unique_ptr<CAlarmVideoDlg> m_dialog;
    int64_t m_now = kNow;
    QStringList m_played;
    int m_cleanups = 0;

    void MakeDialog() {
        m_dialog = std::make_unique<CAlarmVideoDlg>();
        m_dialog->SetHooks([this] { return m_now; }, [this](const QString& path) { m_played << path; },
                           [this] { ++m_cleanups; });
    }
    // Delivers a linkage from a worker thread, freeing the item right after the call as the
    // facade does, then lets the GUI thread run what was handed to it.
    int Link(int deviceId, int alarmType, bool sound, bool capture, const QStringList& policies,
             bool nullItem = false) {
        auto* item = nullItem ? nullptr : new AlarmLinkItem(int16_t(alarmType));
        if (item) {
            item->Sound = sound ? 1 : 0;
            item->Capture = capture ? 1 : 0;
            for (const QString& p : policies)
                item->AddPolicy(Policy(p));
        }
        int result = 0;
        std::thread poll([&] {
            result = m_dialog->ShowAlarmLink(77, deviceId, 1, alarmType, item);
            delete item;
        });
        poll.join();
        QCoreApplication::processEvents();
        return result;
    }
    // The texts of the labels inside the pop-up's grid.
    QStringList PaneTexts() const {
        QStringList texts;
        for (const QLabel* label : m_dialog->Grid()->findChildren<QLabel*>())
            if (!label->text().isEmpty())
                texts << label->text();
        return texts;
    }

private slots:
    void initTestCase() {
        QVERIFY(m_tree.Install(kData));
        DataCenter* store = DataCenter::GetInstance();
        for (int id : {kOnline, kNoName, kP2p})
            QVERIFY(store->SetDeviceLoginHandle(id, 100 + id));
        MainWindowHost::Install(&m_host);
    }
    void cleanupTestCase() { MainWindowHost::Install(nullptr); }
    void init() {
        ResetWindows();
        MakeDialog();
        m_now = kNow;
        m_played.clear();
        m_cleanups = 0;
        m_host.TakePosts();
    }
    void cleanup() {
        ResetWindows(); // nothing for the destruction to close
        m_dialog.reset();
    }

    void constructionBindsNinePanesToTheAlarmWindows() {
        QCOMPARE(m_dialog->size(), QSize(768, 576));
        // The title bar names the pop-up.
        auto* title = m_dialog->findChild<QLabel*>(QStringLiteral("m_labTitle"));
        QVERIFY(title);
        QCOMPARE(title->text(), LanguageText("Alarm.Alarm Video"));
        QVERIFY(!title->text().isEmpty());
        RuntimeState* state = RuntimeState::GetInstance();
        for (int window = 0; window < CAlarmVideoDlg::kPanes; ++window) {
            auto* surface = static_cast<QWidget*>(m_dialog->Grid()->GetHWND(window));
            QVERIFY(surface);
            auto lock = state->LockPlayWnds();
            QCOMPARE(state->GetAlarmWndInfo(window)->m_pRenderWnd, surface);
            QCOMPARE(state->GetAlarmWndInfo(window)->m_hWnd, uint64_t(surface->winId()));
        }
        // Shown, the grid fills the content area with nine panes of room each.
        m_dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_dialog.get()));
        const QRect grid = m_dialog->Grid()->geometry();
        QVERIFY2(grid.width() > 600 && grid.height() > 400,
                 qPrintable(QStringLiteral("grid %1x%2").arg(grid.width()).arg(grid.height())));
        for (int window = 0; window < CAlarmVideoDlg::kPanes; ++window) {
            const QSize pane = static_cast<QWidget*>(m_dialog->Grid()->GetHWND(window))->size();
            QVERIFY2(pane.width() > 100 && pane.height() > 60,
                     qPrintable(QStringLiteral("pane %1 is %2x%3").arg(window).arg(pane.width()).arg(pane.height())));
        }
        QVERIFY(m_dialog->findChild<QTimer*>(QStringLiteral("stayTimer"))->isActive());
    }

    void linkage_data() {
        QTest::addColumn<int>("device");
        QTest::addColumn<int>("alarmType");
        QTest::addColumn<bool>("capture");
        QTest::addColumn<QStringList>("policies");
        QTest::addColumn<QString>("before"); // window 0 before the linkage, "" idle
        QTest::addColumn<QStringList>("posts");
        QTest::addColumn<QString>("after"); // window 0 after it
        QTest::addColumn<int>("cleanups");
        QTest::addColumn<QString>("caption"); // of the titles emitted, "" none

        const QString gate = QStringLiteral("Gate:[%1]");
        QTest::newRow("idle window opens")
            << kOnline << 1 << false << QStringList{"2:1:0:30"} << QString() << QStringList{"160 k2 1/1/2/12 d2 0/0/0"}
            << "m1 k2 s1 d2 c1 t30 a0" << 0 << gate.arg(LanguageText("Alarm.Motion"));
        QTest::newRow("idle window with capture asks for the cleanup")
            << kOnline << 0 << true << QStringList{"2:2:0:10"} << QString() << QStringList{"160 k2 2/1/2/11 d2 1/0/0"}
            << "m1 k2 s1 d2 c2 t10 a0" << 1 << gate.arg(LanguageText("Alarm.AlarmSensor"));
        QTest::newRow("same channel restarts its stay")
            << kOnline << 2 << false << QStringList{"2:1:0:40"} << "2:1:2:1600000000" << QStringList{}
            << QStringLiteral("m1 k2 s1 d2 c1 t40 a%1").arg(kNow) << 0 << gate.arg(LanguageText("Alarm.Shelter"));
        QTest::newRow("same channel with capture and preset")
            << kOnline << 3 << true << QStringList{"2:1:0:40:6"} << "2:1:2:1600000000"
            << QStringList{"162 k2 1/15/2/0 d2 0/0/0", "261 k0 1/11/6/0 d2 0/0/0"}
            << QStringLiteral("m1 k2 s1 d2 c1 t40 a%1").arg(kNow) << 0 << gate.arg(LanguageText("Alarm.Lost"));
        QTest::newRow("another channel is closed first")
            << kOnline << 1 << false << QStringList{"2:3:0:20"} << "4:1:2:1600000000"
            << QStringList{"152 k0 1/0/0/2 d4 0/0/0", "160 k2 3/1/2/12 d2 0/0/0"} << "m1 k2 s1 d2 c3 t20 a0" << 0
            << gate.arg(LanguageText("Alarm.Motion"));
        QTest::newRow("two policies on one window")
            << kOnline << 1 << false << QStringList{"2:1:0:20", "2:2:0:25"} << QString()
            << QStringList{"160 k2 1/1/2/12 d2 0/0/0", "152 k0 1/0/0/2 d2 0/0/0", "160 k2 2/1/2/12 d2 0/0/0"}
            << "m1 k2 s1 d2 c2 t25 a0" << 0 << gate.arg(LanguageText("Alarm.Motion"));
        QTest::newRow("window outside the nine does only the decoder output")
            << kOnline << 1 << false << QStringList{"2:1:9:20:4:7:1", "2:1:-1:20"} << QString()
            << QStringList{"269 k0 0/0/0/0 d7 1/2/1"} << "m0 k0 s0 d0 c0 t0 a0" << 0 << QString();
        QTest::newRow("decoder output beside an open")
            << kOnline << 1 << false << QStringList{"2:1:0:20:0:7:0"} << QString()
            << QStringList{"160 k2 1/1/2/12 d2 0/0/0", "269 k0 0/0/0/0 d7 0/2/1"} << "m1 k2 s1 d2 c1 t20 a0" << 0
            << gate.arg(LanguageText("Alarm.Motion"));
        QTest::newRow("other alarm type: bare caption, code 11")
            << kNoName << 5 << false << QStringList{"4:0:0:20"} << QString() << QStringList{"160 k2 0/1/2/11 d4 0/0/0"}
            << "m1 k2 s1 d4 c0 t20 a0" << 0 << "10.0.0.4:";
        QTest::newRow("peer-to-peer device asks for the sub stream")
            << kP2p << 0 << false << QStringList{"5:1:0:20"} << QString() << QStringList{"160 k2 1/2/2/11 d5 0/0/0"}
            << "m1 k2 s1 d5 c1 t20 a0" << 0 << QStringLiteral("Far:[%1]").arg(LanguageText("Alarm.AlarmSensor"));
    }
    void linkage() {
        QFETCH(int, device);
        QFETCH(int, alarmType);
        QFETCH(bool, capture);
        QFETCH(QStringList, policies);
        QFETCH(QString, before);
        QFETCH(QStringList, posts);
        QFETCH(QString, after);
        QFETCH(int, cleanups);
        QFETCH(QString, caption);
        if (!before.isEmpty())
            Occupy(0, before);
        QueuedSignalSpy titles(m_dialog.get(), &CAlarmVideoDlg::sig_setWndTitle);
        QCOMPARE(Link(device, alarmType, false, capture, policies), 0);
        const QList<CommandMessage> sent = m_host.TakePosts();
        QCOMPARE(Describe(sent), posts);
        QCOMPARE(DescribeWindow(0), after);
        QCOMPARE(m_cleanups, cleanups);
        QCoreApplication::processEvents();
        for (const QList<QVariant>& title : titles)
            QCOMPARE(title.value(1).toString(), caption);
        QCOMPARE(titles.isEmpty(), caption.isEmpty());
        // The pane shows the caption, and keeps it when the opening names its channel.
        if (!titles.isEmpty()) {
            const int window = titles.first().value(0).toInt();
            QVERIFY2(PaneTexts().contains(caption), qPrintable(PaneTexts().join('|')));
            m_dialog->slot_SetWindTitle(window, 1, QStringLiteral("opened:title"));
            QVERIFY2(PaneTexts().contains(caption), qPrintable(PaneTexts().join('|')));
            // Stopped by the operator, the window takes the next title given.
            m_dialog->slot_OnWndBtnClicked(window, BTN_STOP);
            m_dialog->slot_SetWindTitle(window, 1, QStringLiteral("next:title"));
            QVERIFY(PaneTexts().contains(QStringLiteral("next:title")));
            m_host.TakePosts();
        }
        // An open names the pane's own surface and native window.
        for (const CommandMessage& m : sent)
            if (m.code == 160) {
                auto* surface = static_cast<QWidget*>(m_dialog->Grid()->GetHWND(m.param8));
                QCOMPARE(m.param5, intptr_t(surface));
                QCOMPARE(m.param6, intptr_t(surface->winId()));
            }
    }

    void nullItemOrUnknownDeviceDoNothing() {
        QueuedSignalSpy sounds(m_dialog.get(), &CAlarmVideoDlg::sig_playSound);
        QCOMPARE(Link(kOnline, 0, true, true, {"2:1:0:20:3:7:0"}, true), -1);
        QCOMPARE(Link(99, 0, true, true, {"2:1:0:20:3:7:0"}), -1);
        QCoreApplication::processEvents();
        QVERIFY(m_host.TakePosts().isEmpty());
        QVERIFY(sounds.isEmpty());
        QCOMPARE(DescribeWindow(0), QStringLiteral("m0 k0 s0 d0 c0 t0 a0"));
        // With the Sound flag a linkage plays, whatever its alarm type.
        QCOMPARE(Link(kOnline, 6, true, false, {}), 0);
        QTRY_COMPARE(sounds.size(), 1);
        QCOMPARE(sounds.first().first().toInt(), 6);
    }

    void loggedOutDeviceLogsInFirst() {
        QCOMPARE(Link(kOffline, 1, false, true, {"3:2:4:33"}), 0);
        QList<CommandMessage> posts = m_host.TakePosts();
        QCOMPARE(posts.size(), 1);
        QCOMPARE(Describe(posts[0]), QStringLiteral("202 k0 0/0/0/0 d3 0/0/0"));
        QCOMPARE(DescribeWindow(4), QStringLiteral("m0 k0 s0 d0 c0 t0 a0"));
        QCOMPARE(m_cleanups, 0);
        CommandMessage parked;
        QCOMPARE(LiveViewHandle::GetInstance()->TakeParkedRequest(posts[0].linkId, &parked), 0);
        QCOMPARE(Describe(parked), QStringLiteral("160 k2 2/1/2/12 d3 1/4/33"));
        QCOMPARE(QString::fromUtf8(parked.text), QString());

        // The login answered: the facade replays the parked open from the poll thread.
        QVERIFY(DataCenter::GetInstance()->SetDeviceLoginHandle(kOffline, 103));
        std::thread poll([&] {
            QCOMPARE(m_dialog->OpenAlarmVideo(parked.deviceId, parked.param1, parked.param9, parked.param8,
                                              parked.param7 != 0, QString::fromUtf8(parked.text), parked.param4),
                     0);
        });
        poll.join();
        QCoreApplication::processEvents();
        posts = m_host.TakePosts();
        QCOMPARE(Describe(posts), QStringList{"160 k2 2/1/2/12 d3 1/4/0"});
        QCOMPARE(DescribeWindow(4), QStringLiteral("m1 k2 s1 d3 c2 t33 a0"));
        QCOMPARE(m_cleanups, 1);
        QVERIFY(DataCenter::GetInstance()->SetDeviceLoginHandle(kOffline, 0));
    }

    void stayTimer_data() {
        QTest::addColumn<QString>("window"); // "device:channel:kind:stay start" as Occupy takes it
        QTest::addColumn<int>("stayTime");
        QTest::addColumn<int>("elapsed");
        QTest::addColumn<bool>("closed");
        const QString started = QStringLiteral("2:1:2:%1").arg(kNow);
        QTest::newRow("within its stay") << started << 3 << 3 << false;
        QTest::newRow("past its stay") << started << 3 << 4 << true;
        QTest::newRow("stay 0 at its start") << started << 0 << 0 << false;
        QTest::newRow("stay 0 a second later") << started << 0 << 1 << true;
        QTest::newRow("another window kind") << QStringLiteral("2:1:1:%1").arg(kNow) << 3 << 60 << false;
        QTest::newRow("stay not started") << "2:1:2:0" << 3 << 60 << false;
    }
    void stayTimer() {
        QFETCH(QString, window);
        QFETCH(int, stayTime);
        QFETCH(int, elapsed);
        QFETCH(bool, closed);
        Occupy(6, window);
        {
            auto lock = RuntimeState::GetInstance()->LockPlayWnds();
            RuntimeState::GetInstance()->GetAlarmWndInfo(6)->m_nAlarmDuration = stayTime;
        }
        m_now = kNow + elapsed;
        m_dialog->slot_timerOut();
        const QStringList posts = Describe(m_host.TakePosts());
        QCOMPARE(posts, closed ? QStringList{"152 k0 1/6/0/2 d2 0/0/0"} : QStringList{});
        QCOMPARE(DescribeWindow(6).startsWith(QLatin1String("m0 k0")), closed);
    }

    void stopButtonClosesItsWindow() {
        Occupy(3, QStringLiteral("2:1:2:%1").arg(kNow));
        for (Btn_type_EX other : {BTN_RECORD, BTN_CAPTURE, BTN_AUDIO, BTN_PLAY})
            emit m_dialog->Grid()->sig_OnWndBtnClick(3, other);
        QVERIFY(m_host.TakePosts().isEmpty());
        emit m_dialog->Grid()->sig_OnWndBtnClick(3, BTN_STOP);
        QCOMPARE(Describe(m_host.TakePosts()), QStringList{"152 k0 1/3/0/2 d2 0/0/0"});
        QCOMPARE(DescribeWindow(3), QStringLiteral("m0 k0 s0 d0 c0 t0 a0"));
        // An idle window has nothing to close.
        emit m_dialog->Grid()->sig_OnWndBtnClick(3, BTN_STOP);
        QVERIFY(m_host.TakePosts().isEmpty());
    }

    void endStayTimerHaltsTheTimer() {
        auto* timer = m_dialog->findChild<QTimer*>(QStringLiteral("stayTimer"));
        QVERIFY(timer->isActive());
        QCOMPARE(timer->interval(), 1000);
        m_dialog->EndStayTimer();
        QVERIFY(!timer->isActive());
        m_dialog->EndStayTimer();
        QVERIFY(!timer->isActive());
    }

    void destructionClosesStartedWindows() {
        Occupy(0, QStringLiteral("2:1:2:%1").arg(kNow)); // started: closed
        Occupy(1, QStringLiteral("2:2:2:0"));            // opening: left
        Occupy(2, QStringLiteral("2:3:1:%1").arg(kNow)); // another kind: left
        m_dialog.reset();
        QCOMPARE(Describe(m_host.TakePosts()), QStringList{"152 k0 1/0/0/2 d2 0/0/0"});
        QCOMPARE(DescribeWindow(1).left(5), QStringLiteral("m1 k2"));
        QCOMPARE(DescribeWindow(2).left(5), QStringLiteral("m1 k1"));
        MakeDialog(); // for cleanup
    }

    void soundPlaysTheFixedFile() {
        // The program folder's ../Resources is the test's own scratch folder beside its bin.
        const QString resources =
            QDir(QCoreApplication::applicationDirPath() + QStringLiteral("/../Resources")).absolutePath();
        QVERIFY(QDir().mkpath(resources + QStringLiteral("/sound")));
        const QString path = CAlarmVideoDlg::AlarmSoundPath(QCoreApplication::applicationDirPath());
        QCOMPARE(path, resources + QStringLiteral("/sound/alarmsound.wav"));
        QFile::remove(path);
        m_dialog->slot_playSound(0);
        QVERIFY(m_played.isEmpty()); // missing file: nothing plays
        QFile sound(path);
        QVERIFY(sound.open(QIODevice::WriteOnly) && sound.write("RIFF") == 4);
        sound.close();
        for (int type : {0, 3, 9})
            m_dialog->slot_playSound(type);
        QCOMPARE(m_played, (QStringList{path, path, path}));
        QFile::remove(path);
        // A folder that cannot be entered leaves the tail alone.
        QCOMPARE(CAlarmVideoDlg::AlarmSoundPath(QStringLiteral("/nonexistent/bin")),
                 QStringLiteral("/sound/alarmsound.wav"));
    }

    // The installation's sound, made by the build: a short 16-bit PCM wave.
    void installedSoundIsAShortWave() {
        QFile file(QStringLiteral(VELMO_DIST_DIR "/Resources/sound/alarmsound.wav"));
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(file.fileName()));
        const QByteArray wave = file.readAll();
        QVERIFY(wave.size() > 44);
        auto u16 = [&](int at) { return int(uint8_t(wave[at])) | int(uint8_t(wave[at + 1])) << 8; };
        auto u32 = [&](int at) { return uint32_t(u16(at)) | uint32_t(u16(at + 2)) << 16; };
        QCOMPARE(wave.mid(0, 4), QByteArray("RIFF"));
        QCOMPARE(u32(4), uint32_t(wave.size() - 8));
        QCOMPARE(wave.mid(8, 8), QByteArray("WAVEfmt "));
        QCOMPARE(u16(20), 1);  // PCM
        QCOMPARE(u16(34), 16); // bits per sample
        QCOMPARE(wave.mid(36, 4), QByteArray("data"));
        QCOMPARE(u32(40), uint32_t(wave.size() - 44));
        const double seconds = double(u32(40)) / u32(28);
        QVERIFY2(seconds > 0.2 && seconds < 3.0, qPrintable(QString::number(seconds)));
    }

    void paneTextsOnlyForTheAlarmGrid() {
        m_dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_dialog.get()));
        auto* surface = static_cast<QWidget*>(m_dialog->Grid()->GetHWND(2));
        const QImage idle = surface->grab().toImage();
        m_dialog->slot_SetWindTitle(2, 0, QStringLiteral("live title"));
        m_dialog->slot_SetMessage(2, 0, QStringLiteral("live message"));
        QVERIFY(!PaneTexts().contains(QStringLiteral("live title")));
        QCOMPARE(surface->grab().toImage(), idle);
        m_dialog->slot_SetWindTitle(2, 1, QStringLiteral("Gate:Door"));
        QVERIFY2(PaneTexts().contains(QStringLiteral("Gate:Door")), qPrintable(PaneTexts().join('|')));
        // The message is drawn on the pane's surface.
        m_dialog->slot_SetMessage(2, 1, QStringLiteral("Opening"));
        QVERIFY(surface->grab().toImage() != idle);
        // The note on the picture (its video comes late) reaches the alarm panes only.
        m_dialog->slot_SetNote(2, 0, QStringLiteral("live note"));
        QCOMPARE(surface->parentWidget()->property("note").toString(), QString());
        m_dialog->slot_SetNote(2, 1, QStringLiteral("delayed"));
        QCOMPARE(surface->parentWidget()->property("note").toString(), QStringLiteral("delayed"));
        m_dialog->slot_SetNote(2, 1, QString());
        QCOMPARE(surface->parentWidget()->property("note").toString(), QString());
    }

    void wallResponseWritesItsLine() {
        QTest::ignoreMessage(QtDebugMsg, "Link successfully");
        m_dialog->onLinkWallResponse(true);
        QTest::ignoreMessage(QtDebugMsg, "Link failed");
        m_dialog->onLinkWallResponse(false);
    }

    // A minute of linkages from a worker thread, each item freed right after the call, while the
    // GUI thread runs stay passes and stop clicks over the same windows.
    void soak() {
        if (qgetenv("ALARM_VIDEO_SOAK") != "1")
            QSKIP("set ALARM_VIDEO_SOAK=1");
        std::atomic<bool> stop{false};
        std::atomic<int> linked{0};
        std::thread poll([&] {
            unsigned seed = 7;
            while (!stop) {
                seed = seed * 1103515245u + 12345u;
                auto* item = new AlarmLinkItem(int16_t(seed % 5));
                item->Capture = int16_t(seed >> 8 & 1);
                for (int n = 0; n < 3; ++n) {
                    AlarmLinkPolicy p;
                    p.deviceId = (seed >> (10 + n) & 1) ? kOnline : kP2p;
                    p.channel = int16_t(seed >> (4 + n) & 3);
                    p.window = int16_t((seed >> (12 + 2 * n)) % 10);
                    p.stayTime = int(seed >> 20 & 1);
                    item->AddPolicy(p);
                }
                m_dialog->ShowAlarmLink(linked, kOnline, 0, item->GetType(), item);
                delete item;
                // A started stay, as the facade records it when the video has opened.
                {
                    auto lock = RuntimeState::GetInstance()->LockPlayWnds();
                    CPlayWndInfo* r = RuntimeState::GetInstance()->GetAlarmWndInfo(int(seed % 9));
                    if (r->m_nMode == 1)
                        r->m_tAlarmOpen = kNow;
                }
                ++linked;
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        });
        QElapsedTimer clock;
        clock.start();
        int passes = 0;
        while (clock.elapsed() < 60000) {
            QCoreApplication::processEvents();
            m_now = kNow + passes % 3;
            m_dialog->slot_timerOut();
            emit m_dialog->Grid()->sig_OnWndBtnClick(passes % 9, BTN_STOP);
            m_host.TakePosts();
            ++passes;
            QTest::qWait(5);
        }
        stop = true;
        poll.join();
        QCoreApplication::processEvents();
        QVERIFY2(linked > 1000 && passes > 1000,
                 qPrintable(QStringLiteral("%1 linkages, %2 passes").arg(linked.load()).arg(passes)));
    }
};

QTEST_MAIN(AlarmVideoDlgTest)
#include "AlarmVideoDlgTest.moc"
