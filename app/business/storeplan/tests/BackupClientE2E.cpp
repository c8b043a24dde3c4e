// The client with its backup program: the main window over a scratch installation that holds a copy
// of Arkivo3.exe, on a free port, under a real X server. The login starts the program for "admin" in
// the mode of the user's setting; the record-plan operations pause and resume it; saving the
// recording plan makes it read the plan again; logging out shows the wait dialog until it has quit.
#include "Arkivo3Install.h"
#include "CMainWidget.h"
#include "CStorePlanPage.h"
#include "DataCenter.h"
#include "DebugLineCounter.h"
#include "DeviceTreeFixture.h"
#include "PromptLog.h"
#include "RuntimeState.h"
#include "TreeNodeModel.h"
#include "WaitDialogWatch.h"

#include <QSettings>
#include <QSignalSpy>
#include <QtTest>

namespace {
const char* kPlan = R"(<?xml version="1.0" encoding="UTF-8" ?>
<BackupManager>
    <Maininfo Name="" PacketTime="15" Cover="0" Reservetime="5" Linkpackettime="10" />
    <ChannelS>
        <Channel DevID="2" ChannelNo="0" Name="Channel0" channeltype="2" />
    </ChannelS>
</BackupManager>
)";
const char* kPeriods = R"(<?xml version="1.0" encoding="UTF-8" ?>
<BackupManager>
    <Weeks>
        <Week WeekNo="0"><Period Status="2" StartTime="0" EndTime="86400" /></Week>
    </Weeks>
</BackupManager>
)";

bool WriteFile(const QString& path, const QByteArray& text) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text) == text.size();
}
} // namespace

class BackupClientE2E : public QObject {
    Q_OBJECT
private:
    QString m_log;

    QByteArray Log() const {
        QFile file(m_log);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    bool WaitLog(const QByteArray& text) const {
        return QTest::qWaitFor([&] { return Log().contains(text); }, 15000);
    }
    static int State() { return RuntimeState::GetInstance()->m_nBackupState; }

private slots:
    void session_data() {
        QTest::addColumn<bool>("timeRecord");
        QTest::newRow("recording plan set") << true;
        QTest::newRow("recording plan not set") << false;
    }
    void session() {
        QFETCH(bool, timeRecord);
        DeviceTreeFixture fixture;
        QVERIFY(fixture.Install(kDeviceTreeData));
        QVERIFY(QFile::copy(QStringLiteral(VELMO_ARKIVO3_FILE), fixture.Path("bin/Arkivo3.exe")));
        const quint16 port = Arkivo3Install::FreePort();
        {
            QSettings global(fixture.Path("User/Config.ini"), QSettings::IniFormat);
            global.setValue("Backup/Port", port);
            QSettings user(fixture.Path("User/admin/Config.ini"), QSettings::IniFormat);
            user.setValue("Basic/StartRecordPlan", timeRecord);
        }
        QVERIFY(WriteFile(fixture.Path("User/admin/backup.xml"), kPlan));
        QVERIFY(WriteFile(fixture.Path("User/admin/backupPeriod.xml"), kPeriods));
        DataCenter* store = DataCenter::GetInstance();
        QVERIFY(store->LoadSystemSettings());
        store->LoadBackupConfig();
        m_log = fixture.Path("arkivo3.log");
        qputenv("VELMO_ARKIVO3_TEST", ("log=" + m_log).toUtf8());
        PromptLog prompts(1);

        // The login starts the program for the user, in the setting's mode.
        auto* window = new CMainWidget();
        window->show();
        QSignalSpy shown(window, &CMainWidget::sig_BackStatusChange);
        const int modeState = timeRecord ? 2 : 3;
        QCOMPARE(State(), modeState);
        QVERIFY(WaitLog("Arkivo3: plan read: 1 channels, 1 periods\n"));
        QVERIFY(WaitLog(QStringLiteral("listening on 127.0.0.1:%1, %2\n")
                            .arg(port)
                            .arg(timeRecord ? "recording" : "paused")
                            .toLatin1()));

        // The record-plan button: pause while recording, record while paused; the state follows
        // the program's replies and every press refreshes what shows it.
        for (int press = 0; press < 2; ++press) {
            const bool recording = State() == 2;
            const int before = shown.count();
            if (recording)
                window->PauseBackupRecording();
            else
                window->ResumeBackupRecording();
            QCOMPARE(shown.count(), before + 1);
            QTRY_COMPARE_WITH_TIMEOUT(State(), recording ? 3 : 2, 10000);
            QVERIFY(WaitLog(recording ? "qprocess::pause: paused\n" : "qprocess::start: recording\n"));
        }
        QCOMPARE(State(), modeState);

        // Saving the plan and confirming the prompt makes the program read it again.
        {
            CStorePlanPage page(window);
            TreeNodeModel tree;
            page.slot_DbClickDeviceTree(tree.Add(Tree_Item_Node::Device, 3, 0)); // an IP camera: its channel 0
            page.slot_SaveStoragePlan();
            QVERIFY(WaitLog("Arkivo3: plan read: 2 channels, 1 periods\n"));
            QVERIFY(WaitLog("qprocess::restart: "));
            page.setParent(nullptr);
        }
        QCOMPARE(State(), modeState);

        // Logging out, from the client's event loop as in the program: it waits for the program to
        // quit, then ends the loop with the code that starts the client again ("-Auto").
        // The program's end completes the shutdown from inside the wait for it, and the shutdown runs
        // once.
        bool quitBeforeEnd = false;
        WaitDialogWatch waits;
        qApp->installEventFilter(&waits);
        DebugLineCounter lines(
            {QStringLiteral("Main window closing"), QStringLiteral("Main window: closing every window")});
        QTimer::singleShot(0, window, [&] {
            window->on_closeBtn_clicked(true, false);
            quitBeforeEnd = Log().contains("qprocess::quite: ");
        });
        QCOMPARE(QCoreApplication::exec(), 773);
        qApp->removeEventFilter(&waits);
        QVERIFY(quitBeforeEnd);
        // The wait dialog, once (the test runs without a language: the text is its key).
        QCOMPARE(waits.texts, QStringList{QStringLiteral("Tip.Waite for backup process to quit!")});
        QCOMPARE(lines.Count("Main window closing"), 1);
        QCOMPARE(lines.Count("Main window: closing every window"), 1);
        QCOMPARE(State(), 0);
        QCOMPARE(int(RuntimeState::GetInstance()->m_bRestartWanted), 1);
        QTcpSocket probe;
        probe.connectToHost(QHostAddress(QHostAddress::LocalHost), port);
        QVERIFY(!probe.waitForConnected(1000));
        QVERIFY(!prompts.Lines().contains("System.Prompt: Tip.The backup progress brake down!"));
        delete window;
        qunsetenv("VELMO_ARKIVO3_TEST");
    }
};

QTEST_MAIN(BackupClientE2E)
#include "BackupClientE2E.moc"
