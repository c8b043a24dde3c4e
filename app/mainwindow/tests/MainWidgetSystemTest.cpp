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
#include "RoutedMessage.h"
#include "TipsDlg.h"
#include "VersionDlg.h"
#include "VersionInfoReader.h"

#include <QAction>
#include <QFileInfo>
#include <QLabel>
#include <QSettings>
#include <QtTest>

#include <atomic>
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
    // Presses the logo at x and returns the text of the version window that opened (null: none).
    QString AboutTextAfterPress(int x) {
        QString shown;
        bool opened = false;
        QTimer probe;
        connect(&probe, &QTimer::timeout, [&] {
            auto* dialog = qobject_cast<VersionDlg*>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            probe.stop();
            opened = true;
            shown = dialog->findChild<QLabel*>(QStringLiteral("m_versionInfo"))->text();
            dialog->reject();
        });
        probe.start(10);
        QTest::mouseClick(Child("TextLogoWidget"), Qt::LeftButton, Qt::NoModifier, QPoint(x, 5));
        probe.stop();
        return opened ? shown : QString();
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
                                        << QStringList{LanguageText("LoginOut"), LanguageText("ChangePassWord"), LanguageText("LockScreen")}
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
        DataCenter::GetInstance()->GetSystemSettings()->AutoLogin = true;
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
        QTimer::singleShot(0, [&] { m_window->slot_ButtonClick(&logout); });
        QTimer limit; // ends a loop that nothing ends
        limit.setSingleShot(true);
        connect(&limit, &QTimer::timeout, [] { QCoreApplication::exit(-1); });
        limit.start(10000);
        QCOMPARE(QCoreApplication::exec(), 773);
        QVERIFY(!m_window->isVisible());
        QVERIFY(RuntimeState::GetInstance()->m_bRestartWanted.load() != 0);
    }

    void versionLines_data() {
        QTest::addColumn<QString>("file");      // created in the program folder when not empty
        QTest::addColumn<QByteArray>("record"); // its version record; null: none
        QTest::addColumn<QString>("path");      // what the reader is given ("@" the folder's path)
        QTest::addColumn<QString>("expected");  // the line ("" none)
        QTest::newRow("bare name") << "Arkivo3.exe" << QByteArray("3.1.4.15\n") << "Arkivo3.exe"
                                   << "Backup\t3.1.4.15\r\n";
        QTest::newRow("full path") << "Arkivo3.exe" << QByteArray("0.0.0.65535") << "@/Arkivo3.exe"
                                   << "Backup\t0.0.0.65535\r\n";
        QTest::newRow("no version record") << "Arkivo3.exe" << QByteArray() << "Arkivo3.exe"
                                           << "";
        QTest::newRow("three numbers") << "Arkivo3.exe" << QByteArray("3.1.4") << "Arkivo3.exe"
                                       << "";
        QTest::newRow("a number too large") << "Arkivo3.exe" << QByteArray("3.1.4.65536") << "Arkivo3.exe"
                                            << "";
        QTest::newRow("not numbers") << "Arkivo3.exe" << QByteArray("a.b.c.d") << "Arkivo3.exe"
                                     << "";
        QTest::newRow("empty record") << "Arkivo3.exe" << QByteArray("") << "Arkivo3.exe"
                                      << "";
        QTest::newRow("record without its file") << "" << QByteArray("1.2.3.4") << "Arkivo3.exe"
                                                 << "";
        QTest::newRow("missing file") << "" << QByteArray() << "Configure.dll"
                                      << "";
    }
    void versionLines() {
        QFETCH(QString, file);
        QFETCH(QByteArray, record);
        QFETCH(QString, path);
        QFETCH(QString, expected);
        const QString target = ProgramFile("Arkivo3.exe");
        QFile::remove(target);
        QFile::remove(target + QStringLiteral(".version"));
        if (!file.isEmpty())
            WriteText(ProgramFile(qPrintable(file)), "program");
        if (!record.isNull())
            WriteText(target + QStringLiteral(".version"), record);
        path.replace(QLatin1Char('@'), AppPaths::ProgramFolder());
        QCOMPARE(VersionInfoReader(QStringLiteral("Backup"), &path), expected);
    }

    void runningProgramLineCarriesItsFileName() {
        const QString line = VersionInfoReader(QStringLiteral("Velmo3"), nullptr);
        QCOMPARE(line, QFileInfo(QCoreApplication::applicationFilePath()).fileName() +
                           QStringLiteral("\t" VELMO_PRODUCT_VERSION "\r\n"));
    }

    void aboutBoxOnTheLogo() {
        WriteText(ProgramFile("Arkivo3.exe"), "program");
        WriteText(ProgramFile("Arkivo3.exe.version"), "3.1.4.15\n");
        MakeWindow();
        QCOMPARE(RuntimeState::GetInstance()->GetOEMType(), 0);
        // The program's own line and the backup program's; no configuration library here.
        const QString expected =
            VersionInfoReader(LanguageText("Velmo3.exe"), nullptr) + LanguageText("Arkivo3.exe") + QStringLiteral("\t3.1.4.15\r\n");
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

    void aChannelThatNeverStopsEndsTheWaitAtThePassLimit() {
        MakeWindow();
        SetRecording(6, 0, 1);
        m_window->SetRecordStopPassLimit(1);
        m_window->StopLocalRecordings();
        QCOMPARE(StopRequests(m_router), (QList<std::pair<int, int>>{{6, 0}}));
    }

    void closeButtonStopsLocalRecordingsBeforeClosing() {
        MakeWindow();
        SetRecording(11, 39, 1);
        m_window->SetRecordStopPassLimit(1);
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
};

QTEST_MAIN(MainWidgetSystemTest)
#include "MainWidgetSystemTest.moc"
