// The main window's system duties: the key button's menu and its log-out entry, the About box on the
// logo with the version lines it reads, and the end of every local recording before the window
// closes.
#include "MainWidgetFixture.h"
#include "MenuProbe.h"

#include "BusCodes.h"
#include "CInitLanguage.h"
#include "CLogicMdl.h"
#include "CMainWidget.h"
#include "CPictureButton.h"
#include "DEVICE_INFO.h"
#include "DebugLineCounter.h"
#include "FakeBackupController.h"
#include "MainWindowHost.h"
#include "RoutedMessage.h"
#include "TipsDlg.h"
#include "VersionDlg.h"
#include "VersionInfoReader.h"

#include <QAction>
#include <QDialog>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLabel>
#include <QScopeGuard>
#include <QSettings>
#include <QtTest>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <set>
#include <thread>
#include <utility>

namespace {

constexpr int kStopRecord = 158;

// The (device, channel) of every stop request the router holds, in order.
QList<std::pair<int, int>> StopRequests(CLogicMdl* router) {
    QList<std::pair<int, int>> stops;
    for (const RoutedMessage& routed : router->QueuedMessages()) {
        if (routed.message.code != kStopRecord)
            continue;
        stops.append({routed.message.deviceId, routed.message.param1});
    }
    return stops;
}

void WriteText(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// Counts the events of one type an object receives.
class EventCounter : public QObject {
public:
    EventCounter(QEvent::Type type, int* count) : m_type(type), m_count(count) {}
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == m_type)
            ++*m_count;
        return false;
    }

private:
    QEvent::Type m_type;
    int* m_count;
};

} // namespace

class MainWidgetSystemTest : public QObject, public MainWidgetFixture {
    Q_OBJECT
private:
    CLogicMdl* m_router = nullptr; // owned by RuntimeState

    template <class T = QWidget> T* Child(const char* name) const {
        return m_window->findChild<T*>(QLatin1String(name));
    }
    void MakeWindow() {
        // A router without threads keeps what the window posts.
        m_router = new CLogicMdl(false);
        RuntimeState::GetInstance()->SetLogicMdl(m_router);
        OpenWindow();
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    }
    static void SetRecording(int device, int channel, int flag) {
        DataCenter::GetInstance()->SetChannelRecording(DataCenter::ChannelKey(device, channel), flag);
    }
    QString ProgramFile(const char* name) const { return AppPaths::ProgramFolder() + QLatin1Char('/') + name; }
    // Puts Arkivo3.exe in the program folder: a copy of this stamped test ("stamped"), its first
    // 64 bytes ("cut"), a file without a version ("plain"), or none ("").
    void InstallProgram(const QString& content) {
        const QString target = ProgramFile("Arkivo3.exe");
        QFile::remove(target);
        QFile self(QCoreApplication::applicationFilePath());
        QVERIFY(self.open(QIODevice::ReadOnly));
        if (content == QLatin1String("stamped"))
            WriteText(target, self.readAll());
        else if (content == QLatin1String("cut"))
            WriteText(target, self.read(64));
        else if (content == QLatin1String("plain"))
            WriteText(target, "#!/bin/sh\nexit 0\n");
    }
    // Runs action; the first modal dialog of the class that opens meanwhile is handed to answer,
    // which ends it. False when none opened.
    template <class Dialog>
    static bool WithModal(const std::function<void()>& action, const std::function<void(Dialog*)>& answer) {
        bool opened = false;
        QTimer probe;
        QObject::connect(&probe, &QTimer::timeout, [&] {
            auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            probe.stop();
            opened = true;
            answer(dialog);
        });
        probe.start(10);
        action();
        probe.stop();
        return opened;
    }
    // Runs the event loop, calling start from it; its exit code, -1 when nothing ended it in time.
    static int RunLoop(const std::function<void()>& start, bool quitOnLastWindowClosed = false) {
        QGuiApplication::setQuitOnLastWindowClosed(quitOnLastWindowClosed);
        QTimer::singleShot(0, start);
        QTimer limit;
        limit.setSingleShot(true);
        QObject::connect(&limit, &QTimer::timeout, [] { QCoreApplication::exit(-1); });
        limit.start(20000);
        const int code = QCoreApplication::exec();
        QGuiApplication::setQuitOnLastWindowClosed(false);
        return code;
    }
    // Presses the logo at x and returns the text of the version window that opened (null: none).
    QString AboutTextAfterPress(int x) {
        QString shown;
        WithModal<VersionDlg>(
            [&] { QTest::mouseClick(Child("TextLogoWidget"), Qt::LeftButton, Qt::NoModifier, QPoint(x, 5)); },
            [&](VersionDlg* dialog) {
                shown = dialog->findChild<QLabel*>(QStringLiteral("m_versionInfo"))->text();
                dialog->reject();
            });
        return shown;
    }

private slots:
    void initTestCase() {
        // The windows the cases close end no event loop of a later case (the version window's).
        QGuiApplication::setQuitOnLastWindowClosed(false);
        CInitLanguage::GetInstance()->Init(QStringLiteral(VELMO_INSTALLTREE_DIR "/bin"));
        QVERIFY(CInitLanguage::GetInstance()->LoadLanguage(QStringLiteral(VELMO_INSTALLTREE_DIR "/User/Config.ini")));
    }
    void init() { QVERIFY(InstallData()); }
    void cleanup() {
        TipsDlg::ClearTestAnswer();
        CloseAll();
        m_router = nullptr;
    }

    void keyButtonOpensTheSystemMenu_data() {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<QList<int>>("data");
        QTest::newRow("system manager") << "admin"
                                        << QStringList{LanguageText("LoginOut"), LanguageText("ChangePassWord"),
                                                       LanguageText("LockScreen")}
                                        << QList<int>{410, 411, 412};
        QTest::newRow("other user") << "viewer" << QStringList{LanguageText("LoginOut"), LanguageText("LockScreen")}
                                    << QList<int>{410, 412};
    }
    void keyButtonOpensTheSystemMenu() {
        QFETCH(QString, user);
        QFETCH(QStringList, entries);
        QFETCH(QList<int>, data);
        DataCenter* store = DataCenter::GetInstance();
        store->SetCurrentUser(user, store->UserFolder());
        MakeWindow();
        QStringList texts;
        QList<int> values;
        MenuProbe probe([&](QMenu* menu) {
            for (const QAction* action : menu->actions()) {
                texts << action->text();
                values << action->data().toInt();
            }
            menu->close();
        });
        auto* key = Child<CPictureButton>("m_KeyMenu");
        QTest::mouseClick(key, Qt::LeftButton);
        QCOMPARE(texts, entries);
        QCOMPARE(values, data);
        for (const QString& text : texts)
            QVERIFY2(!text.isEmpty() && text != QLatin1String("LoginOut"), qPrintable(text));
        // The menu is gone once it has closed; the next click builds a new one.
        QVERIFY(!key->menu());
    }

    void logoutClearsAutomaticLoginBeforeAsking() {
        MakeWindow();
        const QString config = AppPaths::ProgramFolder() + QStringLiteral("/../User/Config.ini");
        DataCenter::GetInstance()->EditSystemSettings([&](SystemSettings& settings) { settings.AutoLogin = true; });
        DataCenter::GetInstance()->SaveSystemSettings();
        QCOMPARE(QSettings(config, QSettings::IniFormat).value(QStringLiteral("Login/AutoLogin")).toBool(), true);
        QAction logout;
        logout.setData(410);

        // Cancel: the window stays, automatic login is off all the same.
        TipsDlg::SetTestAnswer(0);
        m_window->slot_ButtonClick(&logout);
        QVERIFY(m_window->isVisible());
        QCOMPARE(QSettings(config, QSettings::IniFormat).value(QStringLiteral("Login/AutoLogin")).toBool(), false);
        // Other entries and no entry leave the window alone.
        QAction other;
        other.setData(7);
        m_window->slot_ButtonClick(&other);
        m_window->slot_ButtonClick(nullptr);
        QVERIFY(m_window->isVisible());
        // OK: the window closes without asking again and the event loop ends for the restart.
        TipsDlg::SetTestAnswer(1);
        QCOMPARE(RunLoop([&] { m_window->slot_ButtonClick(&logout); }), 773);
        QVERIFY(!m_window->isVisible());
        QVERIFY(RuntimeState::GetInstance()->m_bRestartWanted.load() != 0);
    }

    // Entries 411 and 412 run their dialogs modally, without parent.
    void menuEntriesRunTheirDialogs_data() {
        QTest::addColumn<int>("entry");
        QTest::addColumn<QString>("dialog");
        QTest::newRow("change password") << 411 << "ChangePW";
        QTest::newRow("lock screen") << 412 << "LockDlg";
    }
    void menuEntriesRunTheirDialogs() {
        QFETCH(int, entry);
        QFETCH(QString, dialog);
        MakeWindow();
        QString shown;
        bool parentless = false;
        QAction action;
        action.setData(entry);
        WithModal<QDialog>([&] { m_window->slot_ButtonClick(&action); },
                           [&](QDialog* modal) {
                               shown = QString::fromLatin1(modal->metaObject()->className());
                               parentless = modal->parentWidget() == nullptr;
                               modal->accept();
                           });
        QCOMPARE(shown, dialog);
        QVERIFY(parentless);
        QVERIFY(m_window->isVisible());
    }

    void versionLines_data() {
        QTest::addColumn<QString>("content");  // what Arkivo3.exe holds: "stamped", "cut", "plain"; "" no file
        QTest::addColumn<QString>("path");     // what the reader is given ("@" the folder's path)
        QTest::addColumn<QString>("expected"); // the line ("" none)
        const QString line = QStringLiteral("Backup\t" VELMO_PRODUCT_VERSION "\r\n");
        QTest::newRow("bare name") << "stamped"
                                   << "Arkivo3.exe" << line;
        QTest::newRow("full path") << "stamped"
                                   << "@/Arkivo3.exe" << line;
        QTest::newRow("no version in the file") << "plain"
                                                << "Arkivo3.exe"
                                                << "";
        QTest::newRow("a cut file") << "cut"
                                    << "Arkivo3.exe"
                                    << "";
        QTest::newRow("missing file") << ""
                                      << "Arkivo3.exe"
                                      << "";
        QTest::newRow("another missing file") << "stamped"
                                              << "Configure.dll"
                                              << "";
    }
    void versionLines() {
        QFETCH(QString, content);
        QFETCH(QString, path);
        QFETCH(QString, expected);
        InstallProgram(content);
        path.replace(QLatin1Char('@'), AppPaths::ProgramFolder());
        QCOMPARE(VersionInfoReader(QStringLiteral("Backup"), &path), expected);
    }

    void runningProgramLineCarriesItsFileName() {
        const QString line = VersionInfoReader(QStringLiteral("Velmo3"), nullptr);
        // The build stamps this test's file as it stamps the client's.
        QCOMPARE(line, QFileInfo(QCoreApplication::applicationFilePath()).fileName() +
                           QStringLiteral("\t" VELMO_PRODUCT_VERSION "\r\n"));
    }

    void aboutBoxOnTheLogo() {
        InstallProgram(QStringLiteral("stamped"));
        MakeWindow();
        QCOMPARE(RuntimeState::GetInstance()->GetOEMType(), 0);
        // The program's own line and the backup program's; no configuration library here.
        const QString expected = VersionInfoReader(LanguageText("Velmo3.exe"), nullptr) + LanguageText("Arkivo3.exe") +
                                 QStringLiteral("\t" VELMO_PRODUCT_VERSION "\r\n");
        QVERIFY2(expected.count(QStringLiteral("\r\n")) == 2, qPrintable(expected));
        QCOMPARE(AboutTextAfterPress(10), expected);
        QCOMPARE(AboutTextAfterPress(199), expected);
        // Right of x 200, and with another OEM type, the logo opens nothing.
        QCOMPARE(AboutTextAfterPress(200), QString());
        RuntimeState::GetInstance()->m_oemType = 1;
        QCOMPARE(AboutTextAfterPress(10), QString());
        RuntimeState::GetInstance()->m_oemType = 0;
    }

    void stopLocalRecordingsAsksEveryRecordingChannel() {
        MakeWindow();
        SetRecording(2, 0, 1);
        SetRecording(3, 2, 1);
        SetRecording(5, 1, 0);
        // The live module's part: a channel stops recording once its stop request arrived.
        std::atomic<bool> done{false};
        std::thread liveModule([&] {
            std::set<std::pair<int, int>> stopped;
            while (!done.load() && stopped.size() < 2) {
                for (const auto& stop : StopRequests(m_router)) {
                    if (stopped.insert(stop).second)
                        SetRecording(stop.first, stop.second, 0);
                }
                QThread::msleep(5);
            }
        });
        m_window->StopLocalRecordings();
        done = true;
        liveModule.join();
        const QList<std::pair<int, int>> stops = StopRequests(m_router);
        const std::set<std::pair<int, int>> channels(stops.cbegin(), stops.cend());
        QCOMPARE(channels, (std::set<std::pair<int, int>>{{2, 0}, {3, 2}}));
        // Each a request with its own id, everything else zero.
        std::set<int> ids;
        for (const RoutedMessage& routed : m_router->QueuedMessages()) {
            if (routed.message.code != kStopRecord)
                continue;
            QCOMPARE(routed.message.kind, int(kMessageRequest));
            QVERIFY(routed.message.requestId > 0);
            ids.insert(routed.message.requestId);
            QCOMPARE(routed.message.param2, 0);
            QCOMPARE(routed.message.param7, 0);
            QCOMPARE(routed.message.text[0], '\0');
        }
        QCOMPARE(int(ids.size()), stops.size());
    }

    void stopLocalRecordingsWithNothingRecordingPostsNothing() {
        MakeWindow();
        SetRecording(4, 0, 0);
        m_window->StopLocalRecordings();
        QVERIFY(StopRequests(m_router).isEmpty());
    }

    void aChannelThatNeverStopsEndsTheWaitAtTheTimeLimit() {
        MakeWindow();
        SetRecording(6, 0, 1);
        // Shorter than the rest between passes: one pass, then the wait gives up.
        m_window->SetRecordStopTimeLimit(300);
        m_window->StopLocalRecordings();
        QCOMPARE(StopRequests(m_router), (QList<std::pair<int, int>>{{6, 0}}));
        QCOMPARE(DataCenter::GetInstance()->IsChannelRecording(DataCenter::ChannelKey(6, 0)), 1);
    }

    void everyPassAsksEachRecordingChannelOnce() {
        MakeWindow();
        SetRecording(6, 0, 1);
        SetRecording(7, 1, 1);
        m_window->SetRecordStopTimeLimit(1500);
        QElapsedTimer waited;
        waited.start();
        m_window->StopLocalRecordings();
        const qint64 ms = waited.elapsed();
        QVERIFY2(ms >= 1500 && ms < 6000, qPrintable(QString::number(ms)));
        const QList<std::pair<int, int>> stops = StopRequests(m_router);
        const int first = int(stops.count({6, 0}));
        QVERIFY2(first >= 1 && first <= 2, qPrintable(QString::number(first)));
        QCOMPARE(int(stops.count({7, 1})), first);
        QCOMPARE(stops.size(), 2 * first);
    }

    void closeButtonStopsLocalRecordingsBeforeClosing() {
        MakeWindow();
        SetRecording(11, 39, 1);
        m_window->SetRecordStopTimeLimit(200);
        // Cancel: nothing is stopped.
        TipsDlg::SetTestAnswer(0);
        Child<QToolButton>("closeBtn")->click();
        QVERIFY(StopRequests(m_router).isEmpty());
        // OK: the recording is asked to stop, then the window closes.
        TipsDlg::SetTestAnswer(1);
        Child<QToolButton>("closeBtn")->click();
        QCOMPARE(StopRequests(m_router), (QList<std::pair<int, int>>{{11, 39}}));
        QVERIFY(!m_window->isVisible());
    }

    void closeButtonWithNothingRunningEndsWithZero() {
        MakeWindow();
        TipsDlg::SetTestAnswer(1);
        QCOMPARE(RunLoop([&] { Child<QToolButton>("closeBtn")->click(); }, true), 0);
        QCOMPARE(RuntimeState::GetInstance()->m_bRestartWanted.load(), uint8_t(0));
    }

    // The window's end stops the workers and lets go of the singletons in a fixed order: the router
    // and its modules before the poll thread that carries their answers, the alarm handle after the
    // poll thread that posts alarms to it, the data store last.
    void closingReleasesInTheFixedOrder() {
        MakeWindow();
        RuntimeState::GetInstance()->m_nMonitorProjectRunning = 1;
        const QString prefix = QStringLiteral("Main window: releasing ");
        DebugLineCounter lines({prefix});
        m_window.reset();
        QStringList steps;
        for (const QString& line : lines.Lines())
            steps << line.mid(line.indexOf(prefix) + prefix.size());
        QCOMPARE(steps, (QStringList{"the processor-load gauge", "the playback windows", "the alarm video stay timer",
                                     "the monitor task", "the scheme command handler", "the router", "the poll thread",
                                     "the alarm handle", "the playback handle", "the live view handle",
                                     "the decode channels", "the configuration handle", "the run-time state",
                                     "the device list model", "the user device model", "the record storage",
                                     "the SDK registry", "the data store"}));
    }

    // The backup program ends while the client waits for it: its controller completes the shutdown
    // from inside the wait, and every step of the end runs exactly once.
    void shutdownWithTheBackupProgramRunsOnce_data() {
        QTest::addColumn<bool>("restart");
        QTest::addColumn<int>("exitCode");
        QTest::newRow("logout") << true << 773;
        QTest::newRow("shutdown") << false << 0;
    }
    void shutdownWithTheBackupProgramRunsOnce() {
        QFETCH(bool, restart);
        QFETCH(int, exitCode);
        FakeBackupController fake;
        FakeBackupController::Install(&fake);
        MakeWindow();
        SetRecording(8, 2, 1);
        m_window->SetRecordStopTimeLimit(200);
        RuntimeState* state = RuntimeState::GetInstance();
        state->m_nBackupState = 2;
        int closes = 0;
        EventCounter counter(QEvent::Close, &closes);
        m_window->installEventFilter(&counter);
        DebugLineCounter finishing({QStringLiteral("Main window: closing every window")});
        fake.duringQuit = [&] {
            QVERIFY(state->m_bShutdownPending.load() != 0);
            state->m_nBackupState = 0;
            MainWindowHost::Get()->CloseMainWindow(state->m_bRestartWanted.load() != 0, false);
        };
        // A restart ends the loop itself; a shutdown ends it by closing the last window.
        const int code = RunLoop([&] { m_window->on_closeBtn_clicked(restart, false); }, !restart);
        FakeBackupController::Uninstall();
        QCOMPARE(code, exitCode);
        QCOMPARE(fake.calls.count(QStringLiteral("quit")), 1);
        QCOMPARE(StopRequests(m_router), (QList<std::pair<int, int>>{{8, 2}}));
        QCOMPARE(closes, 1);
        QCOMPARE(finishing.Count("Main window: closing every window"), 1);
        QVERIFY(!m_window->isVisible());
        // Nothing ends twice afterwards either.
        m_window->on_closeBtn_clicked(restart, false);
        QCOMPARE(finishing.Count("Main window: closing every window"), 1);
    }

    // The daily time check on an injected clock (Tuesday 15 December 2026); devices 2 and 3 are
    // logged in, the others not.
    void dailyTimeCheck_data() {
        QTest::addColumn<int>("isCheck");
        QTest::addColumn<QList<int>>("ticks"); // seconds after 08:30:00 of the checks
        QTest::addColumn<int>("rounds");       // how many times the logged-in devices are told
        const int everyDay = 0xFF;
        const int tuesday = 1 << 2;
        QTest::newRow("switched off") << (everyDay & ~1) << QList<int>{0} << 0;
        QTest::newRow("not today") << (everyDay & ~tuesday) << QList<int>{0} << 0;
        QTest::newRow("only today") << (1 | tuesday) << QList<int>{0} << 1;
        QTest::newRow("the exact second") << everyDay << QList<int>{0} << 1;
        QTest::newRow("a tick 3 s late") << everyDay << QList<int>{3} << 1;
        QTest::newRow("a second early") << everyDay << QList<int>{-1} << 0;
        QTest::newRow("a minute late") << everyDay << QList<int>{60} << 0;
        QTest::newRow("every tick of the minute") << everyDay << QList<int>{0, 1, 2, 59} << 1;
        QTest::newRow("a second window the same day") << everyDay << QList<int>{0, 3600} << 1;
    }
    void dailyTimeCheck() {
        QFETCH(int, isCheck);
        QFETCH(QList<int>, ticks);
        QFETCH(int, rounds);
        MakeWindow();
        DataCenter* store = DataCenter::GetInstance();
        for (int id : {2, 3}) {
            DEVICE_INFO* device = store->GetDevice(id);
            QVERIFY(device);
            device->LoginHandle = 40 + id;
            DataCenter::ReleaseDevice(device);
        }
        store->EditSystemSettings([&](SystemSettings& settings) {
            settings.TimeSync.isCheck = isCheck;
            settings.TimeSync.CheckTime = QTime(8, 30, 0);
        });
        const QDateTime start(QDate(2026, 12, 15), QTime(8, 30, 0));
        QDateTime now;
        m_window->SetClock([&] { return now; });
        for (int tick : ticks) {
            now = start.addSecs(tick);
            m_window->CheckDeviceTime();
        }
        const auto restoreClock = qScopeGuard([&] { m_window->SetClock(nullptr); });
        QList<int> told;
        for (const RoutedMessage& routed : m_router->QueuedMessages()) {
            if (routed.message.code != 276)
                continue;
            QCOMPARE(routed.message.kind, int(kMessageNotify));
            QCOMPARE(routed.message.param1, 0);
            QCOMPARE(routed.message.param7, 0);
            told << routed.message.deviceId;
        }
        QList<int> expected;
        for (int i = 0; i < rounds; ++i)
            expected << 2 << 3;
        std::sort(told.begin(), told.end());
        QCOMPARE(told, expected);
        // The next day's window counts again.
        if (rounds == 1) {
            now = start.addDays(7);
            m_window->CheckDeviceTime();
            int more = 0;
            for (const RoutedMessage& routed : m_router->QueuedMessages())
                more += routed.message.code == 276 ? 1 : 0;
            QCOMPARE(more, 4);
        }
    }

    // The daily time check sets the devices' clocks: it runs only for a user who may change devices,
    // as the device tree's time sync does; for anyone else it posts nothing and says so once.
    void dailyTimeCheckNeedsTheDeviceRight_data() {
        QTest::addColumn<QString>("user");
        QTest::addColumn<int>("rights");
        QTest::addColumn<bool>("told");
        const int deviceRight = 1 << 4;
        QTest::newRow("system manager") << "admin" << 0 << true;
        QTest::newRow("device right") << "viewer" << deviceRight << true;
        QTest::newRow("no rights") << "viewer" << 0 << false;
        QTest::newRow("every other right") << "viewer" << (0xFF & ~deviceRight) << false;
    }
    void dailyTimeCheckNeedsTheDeviceRight() {
        QFETCH(QString, user);
        QFETCH(int, rights);
        QFETCH(bool, told);
        DataCenter* store = DataCenter::GetInstance();
        store->SetCurrentUser(user, store->UserFolder());
        store->GetUserCard()->UserPower = rights;
        MakeWindow();
        for (int id : {2, 3}) {
            DEVICE_INFO* device = store->GetDevice(id);
            QVERIFY(device);
            device->LoginHandle = 40 + id;
            DataCenter::ReleaseDevice(device);
        }
        store->EditSystemSettings([](SystemSettings& settings) {
            settings.TimeSync.isCheck = 0xFF;
            settings.TimeSync.CheckTime = QTime(8, 30, 0);
        });
        const QDateTime start(QDate(2026, 12, 15), QTime(8, 30, 0));
        QDateTime now;
        m_window->SetClock([&] { return now; });
        const auto restoreClock = qScopeGuard([&] { m_window->SetClock(nullptr); });
        DebugLineCounter refusals({QStringLiteral("device time check refused")});
        for (int tick : {0, 1, 2}) {
            now = start.addSecs(tick);
            m_window->CheckDeviceTime();
        }
        QList<int> devices;
        for (const RoutedMessage& routed : m_router->QueuedMessages())
            if (routed.message.code == 276)
                devices << routed.message.deviceId;
        std::sort(devices.begin(), devices.end());
        QCOMPARE(devices, told ? (QList<int>{2, 3}) : QList<int>{});
        QCOMPARE(refusals.Count("device time check refused"), told ? 0 : 1);
    }
};

QTEST_MAIN(MainWidgetSystemTest)
#include "MainWidgetSystemTest.moc"
