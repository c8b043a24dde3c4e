// The main window's backup operations over a fake controller: what each sends in each backup
// state, and the signal that refreshes what shows the state.
#include "AppPaths.h"
#include "CMainWidget.h"
#include "CSystemManagePage.h"
#include "DataCenter.h"
#include "FakeBackupController.h"
#include "RuntimeState.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

// Drives one real main window against a recording fake, so each test compares the list of calls
// the fake received with the list it expects. The window, the fake and the list of windows the
// factory saw are shared by all tests, because Qt Test runs initTestCase once before them and
// cleanupTestCase once after. The backup state is a process-wide value that the tests write
// directly, so a test clears the fake's calls before it acts and compares them afterwards.
class MainWidgetBackupTest : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_root;
    FakeBackupController m_fake;
    QList<QWidget*> m_windows; // the windows the factory was given
    CMainWidget* m_window = nullptr;

private slots:
    void initTestCase() {
        QDir(m_root.path()).mkpath(QStringLiteral("bin"));
        QDir(m_root.path()).mkpath(QStringLiteral("User/admin"));
        // QFile::copy creates no folders, so the user folder has to exist by now.
        QVERIFY(QFile::copy(QStringLiteral(VELMO_INSTALLTREE_DIR "/User/admin/data.xml"),
                            m_root.filePath(QStringLiteral("User/admin/data.xml"))));
        AppPaths::SetProgramFolder(m_root.filePath(QStringLiteral("bin")));
        DataCenter* store = DataCenter::GetInstance();
        store->SetCurrentUser(QStringLiteral("admin"), m_root.filePath(QStringLiteral("User/admin")));
        QVERIFY(store->LoadAll());
        // Set before the window is built, so that a controller the window asks for at any time
        // comes from the fake. The lambda also notes which window asked.
        IBackupController::SetFactory([this](QWidget* window) {
            m_windows << window;
            return m_fake.NewForward();
        });
        m_window = new CMainWidget();
    }
    void cleanupTestCase() {
        // The window goes first, while the factory and the data store it was built on are still in
        // place. If initTestCase failed early, the pointer is still null and the delete does
        // nothing.
        delete m_window;
        FakeBackupController::Uninstall();
        DataCenter::ReleaseInstance();
        AppPaths::SetProgramFolder(QString());
    }

    // In each row, state is what the operation finds and calls is all that the fake may hear; an
    // empty list means that nothing is sent.
    void operations_data() {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<int>("state");
        QTest::addColumn<QStringList>("calls");
        QTest::newRow("start, none runs, time record") << "start 1" << 0 << QStringList{"start 1"};
        QTest::newRow("start, none runs, paused") << "start 0" << 0 << QStringList{"start 0"};
        QTest::newRow("start while recording") << "start 1" << 2 << QStringList();
        QTest::newRow("start while paused") << "start 0" << 3 << QStringList();
        QTest::newRow("pause while recording") << "pause" << 2 << QStringList{"pause"};
        QTest::newRow("pause while paused") << "pause" << 3 << QStringList();
        QTest::newRow("pause, state 1") << "pause" << 1 << QStringList();
        QTest::newRow("pause, none runs") << "pause" << 0 << QStringList();
        QTest::newRow("resume while paused") << "resume" << 3 << QStringList{"record"};
        QTest::newRow("resume, state 1") << "resume" << 1 << QStringList{"record"};
        QTest::newRow("resume while recording") << "resume" << 2 << QStringList();
        QTest::newRow("resume, none runs") << "resume" << 0 << QStringList();
        QTest::newRow("state change") << "status" << 2 << QStringList();
    }
    // Each operation sends only in its states, never changes the state itself, and always emits
    // the signal once.
    void operations() {
        QFETCH(QString, operation);
        QFETCH(int, state);
        QFETCH(QStringList, calls);
        RuntimeState::GetInstance()->m_nBackupState = state;
        m_fake.calls.clear();
        QSignalSpy changes(m_window, &CMainWidget::sig_BackStatusChange);
        // The last character carries the argument: "start 1" passes true, "start 0" passes false.
        if (operation.startsWith(QLatin1String("start")))
            m_window->StartBackupProgram(operation.endsWith(QLatin1Char('1')));
        else if (operation == QLatin1String("pause"))
            m_window->PauseBackupRecording();
        else if (operation == QLatin1String("resume"))
            m_window->ResumeBackupRecording();
        else
            MainWindowHost::Get()->BackStatusChange();
        QCOMPARE(m_fake.calls, calls);
        QCOMPARE(changes.count(), 1);
        // "pause while recording" starts at 2 and must still read 2 here, although the pause was
        // sent.
        QCOMPARE(RuntimeState::GetInstance()->m_nBackupState.load(), state);
    }

    // The system settings page's backup command reaches the window once: the restart command.
    void systemPageCommandArrivesOnce() {
        m_window->intPageSysManage();
        QVERIFY(m_window->SystemPage());
        m_fake.calls.clear();
        // A signal connected twice would leave two entries in the list and fail the comparison.
        emit m_window->SystemPage()->sig_sendBackProgressInfo(4);
        QCOMPARE(m_fake.calls, QStringList{QStringLiteral("restart")});
    }

    // One controller, made for this window.
    void oneControllerForTheWindow() {
        QVERIFY(m_window->BackupController());
        QCOMPARE(m_window->BackupController(), m_window->BackupController());
        // The list is never cleared and this slot runs last, so a second controller made during an
        // earlier test would show up here too.
        QCOMPARE(m_windows, QList<QWidget*>{m_window});
    }
};

QTEST_MAIN(MainWidgetBackupTest)
#include "MainWidgetBackupTest.moc"
