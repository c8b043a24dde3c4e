/*
 * Runs CClient against a child process started from a scratch installation and checks what the
 * client leaves behind: the state in RuntimeState, the calls to the main window, the prompts, the
 * wait dialog and the process itself. In that state 2 stands for recording, 3 for paused and 0 for
 * no running program. A test picks the program's behaviour through NewClient, starts it, sends a
 * command and lets the event loop run until the reply or the program's end has been handled. Tests
 * that need a listening program call WaitListening first or rely on the send to reach it. The
 * recorders are renewed and the runtime flags reset before each test, because the client reaches
 * them through global access points.
 */
#include "CClient.h"
#include "AnotherAccount.h"
#include "Arkivo3Install.h"

#include "AppPaths.h"
#include "DataCenter.h"
#include "MainWindowHost.h"
#include "RuntimeState.h"
#include "UserPrompt.h"
#include "WaitDialogWatch.h"

#include <QApplication>
#include <QFileInfo>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

#include <memory>

namespace {

// The main window's two calls, recorded; closing the window closes every window, as the real one.
class RecordingHost : public MainWindowHost {
public:
    void BackStatusChange() override { ++statusChanges; }
    void CloseMainWindow(bool restart, bool ask) override {
        closes << QPair<bool, bool>(restart, ask);
        QApplication::closeAllWindows();
    }
    int statusChanges = 0;
    // Each pair is (restart, ask). The tests that compare pairs expect ask to be false: a shutdown
    // that is being completed does not ask the user again.
    QList<QPair<bool, bool>> closes;
};

class RecordingPrompt : public UserPrompt {
public:
    int ShowTip(const QString& text, const QString& title, bool hideCancel, int) override {
        texts << text;
        titles << title;
        // Stays true only while each prompt hides its Cancel button. It is also true when nothing
        // was prompted, so the tests compare the texts as well.
        okOnly = okOnly && hideCancel;
        return 1;
    }
    QStringList texts;
    QStringList titles;
    bool okOnly = true;
};

QStringList CommandLine(qint64 pid) {
    QFile file(QStringLiteral("/proc/%1/cmdline").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList parts;
    // The kernel ends each argument with a zero byte, so "prog\0admin\0TimeRecord\0" splits into
    // four parts, the last one empty. Only that one part is removed below, which keeps an argument
    // that is really empty.
    for (const QByteArray& part : file.readAll().split('\0'))
        parts << QString::fromLocal8Bit(part);
    if (!parts.isEmpty() && parts.last().isEmpty())
        parts.removeLast();
    return parts;
}

// An ended child keeps its /proc entry until its parent has collected its exit status. A false
// result therefore shows that the client has not only ended the program but also reaped it.
bool Alive(qint64 pid) {
    return pid > 0 && QFileInfo::exists(QStringLiteral("/proc/%1").arg(pid));
}

const char kBrokeDown[] = "Tip.The backup progress brake down!";

// The client's log lines while it lives.
class LogCapture {
public:
    LogCapture() {
        Lines().clear();
        // qInstallMessageHandler takes a plain function pointer, so the lambda cannot capture the
        // object; that is why the lines sit in a static list, emptied by each new capture. The
        // earlier handler gets no messages until the destructor puts it back.
        m_previous =
            qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& text) { Lines() << text; });
    }
    ~LogCapture() { qInstallMessageHandler(m_previous); }
    static QStringList& Lines() {
        static QStringList lines;
        return lines;
    }

private:
    QtMessageHandler m_previous = nullptr;
};

} // namespace

// The backup program's controller against the real stand-in in a scratch installation: start,
// commands and the state their replies set, quit in its three endings, and the program's own end.
class CClientTest : public QObject {
    Q_OBJECT
private:
    // Both recorders are owned by the test: init creates them, and cleanup takes them out of the
    // global access points before deleting them, so that no dangling pointer stays installed.
    RecordingHost* m_host = nullptr;
    RecordingPrompt* m_prompt = nullptr;
    WaitDialogWatch m_dialogs;
    RuntimeState* m_runtime = nullptr;

    // The behaviour travels in an environment variable that the child inherits when it is started.
    // It is therefore fixed at the start, not here: a second NewClient before the first client's
    // start would change what the first program does and which folder it comes from. The empty
    // default also wipes the behaviour left by an earlier test.
    std::unique_ptr<CClient> NewClient(const Arkivo3Install& install, const QByteArray& behaviour = QByteArray()) {
        qputenv("VELMO_ARKIVO3_TEST", behaviour);
        AppPaths::SetProgramFolder(install.BinFolder());
        auto client = std::make_unique<CClient>();
        CClient::Timing timing;
        timing.connectWaitMs = 2000;
        // quitIgnored has to wait out this whole limit, so it is kept short.
        timing.quitLimitMs = 400;
        timing.watchStepMs = 50;
        client->SetTiming(timing);
        return client;
    }

private slots:
    void initTestCase() {
        // The capital letter is deliberate: start() expects the program to receive "admin", which
        // shows that the client lowers the name.
        DataCenter::GetInstance()->SetCurrentUser(QStringLiteral("Admin"), QDir::tempPath());
        m_runtime = RuntimeState::GetInstance();
        qApp->installEventFilter(&m_dialogs);
    }
    void init() {
        m_host = new RecordingHost;
        m_prompt = new RecordingPrompt;
        MainWindowHost::Install(m_host);
        UserPrompt::Install(m_prompt);
        m_dialogs.Clear();
        m_runtime->m_nBackupState = 0;
        m_runtime->m_bShutdownPending = 0;
        m_runtime->m_bRestartWanted = 0;
    }
    // Clients are local to the test functions, so they are destroyed before this runs and their
    // destructors still find the recorders in place.
    void cleanup() {
        MainWindowHost::Install(nullptr);
        UserPrompt::Install(nullptr);
        delete m_host;
        delete m_prompt;
        AppPaths::SetProgramFolder(QString());
    }
    void cleanupTestCase() {
        RuntimeState::ReleaseInstance();
        DataCenter::ReleaseInstance();
    }

    void start_data() {
        QTest::addColumn<bool>("timeRecord");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<int>("state");
        QTest::newRow("time record") << true << "TimeRecord" << 2;
        QTest::newRow("paused") << false << "NoTimeRecord" << 3;
    }
    // The program file by its full path with [user name in lower case, mode]; a second start
    // starts nothing; one socket; a quit the program obeys lets a later start start it again.
    void start() {
        QFETCH(bool, timeRecord);
        QFETCH(QString, mode);
        QFETCH(int, state);
        Arkivo3Install install;
        auto client = NewClient(install);
        QVERIFY(client->StartBackupProcess(timeRecord));
        QCOMPARE(m_runtime->m_nBackupState.load(), state);
        const qint64 pid = client->ProcessId();
        QVERIFY(pid > 0);
        QCOMPARE(CommandLine(pid), (QStringList{install.ProgramFile(), "admin", mode}));
        QCOMPARE(client->findChildren<QTcpSocket*>().size(), 1);

        // The opposite mode is passed on purpose. An unchanged process id and state show that a
        // second start neither replaces the running program nor switches its mode.
        QVERIFY(client->StartBackupProcess(!timeRecord));
        QCOMPARE(client->ProcessId(), pid);
        QCOMPARE(m_runtime->m_nBackupState.load(), state);
        QCOMPARE(client->findChildren<QTcpSocket*>().size(), 1);

        // Without a listener the quit would take the path of quitWithoutListener and kill the
        // program, so the obeyed quit would not be tested.
        QVERIFY(install.WaitListening());
        QVERIFY(client->QuitBackupProcess());
        QCOMPARE(m_runtime->m_nBackupState.load(), 0);
        QVERIFY(!Alive(pid));
        QVERIFY(client->StartBackupProcess(timeRecord));
        QVERIFY(client->ProcessId() > 0 && client->ProcessId() != pid);
        // Still one socket after the second program: the client must not gather a new one with
        // each start.
        QCOMPARE(client->findChildren<QTcpSocket*>().size(), 1);
        QVERIFY(m_prompt->texts.isEmpty());
    }

    void replies_data() {
        QTest::addColumn<QByteArray>("behaviour");
        QTest::addColumn<bool>("timeRecord");
        QTest::addColumn<int>("command"); // 0 start, 1 pause, 4 restart
        QTest::addColumn<int>("state");
        QTest::addColumn<int>("statusChanges");
        // The program starts in state 2 with timeRecord and in state 3 without, so a row shows a
        // change only against that beginning. "start" goes from 3 to 2 and tells the window once;
        // "restart while paused" stays at 3 and tells it nothing.
        QTest::newRow("start") << QByteArray() << false << 0 << 2 << 1;
        QTest::newRow("pause") << QByteArray() << true << 1 << 3 << 1;
        QTest::newRow("restart while recording") << QByteArray() << true << 4 << 2 << 0;
        QTest::newRow("restart while paused") << QByteArray() << false << 4 << 3 << 0;
        // The reply decides, not the command sent: a pause is sent to a paused program, the answer
        // is the resume line, and the state goes from 3 to 2. The doubled backslash puts a
        // backslash and an n into the variable, not a line feed.
        QTest::newRow("resume reply") << QByteArray("answer=qprocess::resum\\n") << false << 1 << 2 << 1;
        QTest::newRow("quit reply") << QByteArray("answer=qprocess::quite\\n") << false << 0 << 3 << 0;
        QTest::newRow("restart reply") << QByteArray("answer=qprocess::restart\\n") << true << 1 << 2 << 0;
        QTest::newRow("unknown reply") << QByteArray("answer=hello\\n") << false << 0 << 3 << 0;
        QTest::newRow("reply without line feed end") << QByteArray("answer=qprocess::start") << false << 0 << 3 << 0;
        QTest::newRow("two pieces") << QByteArray("split") << false << 0 << 2 << 1;
    }
    // Each line gets its reply; the reply sets the state as the table says and closes the connection.
    void replies() {
        QFETCH(QByteArray, behaviour);
        QFETCH(bool, timeRecord);
        QFETCH(int, command);
        QFETCH(int, state);
        QFETCH(int, statusChanges);
        Arkivo3Install install;
        auto client = NewClient(install, behaviour);
        QVERIFY(client->StartBackupProcess(timeRecord));
        QVERIFY(install.WaitListening());
        const bool sent = command == 0   ? client->SendStartCommand()
                          : command == 1 ? client->SendPauseCommand()
                                         : client->SendRestartCommand();
        QVERIFY(sent);
        QVERIFY(client->IsConnected());
        // Only the row without a line feed matches, since "answer=qprocess::restart" differs right
        // after the colons.
        if (behaviour.startsWith("answer=qprocess::start")) {
            // A reply that never ends its line: the connection stays, nothing changes.
            QTest::qWait(300);
            QVERIFY(client->IsConnected());
        } else {
            // The macro runs the event loop while it polls, which lets the reply come in. The
            // state is compared only after the connection has closed, when the reply has been
            // handled.
            QTRY_VERIFY_WITH_TIMEOUT(!client->IsConnected(), 10000);
        }
        QCOMPARE(m_runtime->m_nBackupState.load(), state);
        QCOMPARE(m_host->statusChanges, statusChanges);
        QVERIFY(m_prompt->texts.isEmpty());
    }

    // After a reply the next line opens a new connection; without one it reuses the open one.
    void connectionPerReply() {
        Arkivo3Install install;
        auto client = NewClient(install);
        QVERIFY(client->StartBackupProcess(true));
        QVERIFY(install.WaitListening());
        QVERIFY(client->SendPauseCommand());
        QTRY_VERIFY_WITH_TIMEOUT(!client->IsConnected(), 10000);
        QCOMPARE(m_runtime->m_nBackupState.load(), 3);
        QVERIFY(client->SendStartCommand());
        QVERIFY(client->IsConnected());
        QTRY_VERIFY_WITH_TIMEOUT(!client->IsConnected(), 10000);
        QCOMPARE(m_runtime->m_nBackupState.load(), 2);
        // One notice for the pause (2 to 3) and one for the start (3 to 2).
        QCOMPARE(m_host->statusChanges, 2);

        Arkivo3Install quiet;
        auto silent = NewClient(quiet, "silent");
        QVERIFY(silent->StartBackupProcess(false));
        QVERIFY(quiet.WaitListening());
        QVERIFY(silent->SendStartCommand());
        auto* socket = silent->findChild<QTcpSocket*>();
        // The local port identifies the connection. If the second command had opened a new one,
        // the system would normally have given it another port; the same number shows that the
        // open connection was used again.
        const quint16 localPort = socket->localPort();
        QVERIFY(silent->SendPauseCommand());
        QVERIFY(silent->IsConnected());
        QCOMPARE(socket->localPort(), localPort);
    }

    // Nothing accepts the connection: the lines are dropped.
    void noConnection() {
        Arkivo3Install install;
        auto client = NewClient(install, "no-listen");
        QVERIFY(!client->SendStartCommand()); // no program started: no socket yet
        QVERIFY(client->StartBackupProcess(false));
        QVERIFY(!client->SendStartCommand());
        QVERIFY(!client->SendPauseCommand());
        QVERIFY(!client->SendRestartCommand());
        QVERIFY(!client->IsConnected());
        // The state is still that of the paused start: a command that could not be delivered must
        // not change it.
        QCOMPARE(m_runtime->m_nBackupState.load(), 3);
    }

    void startFailure() {
        Arkivo3Install empty(false);
        auto client = NewClient(empty);
        m_runtime->m_nBackupState = 0;
        // The result is true although there is no program to run. The failure shows only in the
        // state, which is back at 0, and in a prompt that comes later from the event loop, so a
        // caller cannot rely on the return value.
        QVERIFY(client->StartBackupProcess(true));
        QCOMPARE(m_runtime->m_nBackupState.load(), 0);
        // Told later, not while the start is under way.
        QVERIFY(m_prompt->texts.isEmpty());
        QTRY_COMPARE(m_prompt->texts, QStringList{"Tip.Start backup error!"});
        QCOMPARE(m_prompt->titles, QStringList{"System.Prompt"});
        QVERIFY(m_prompt->okOnly);
        QVERIFY(!client->findChild<QTcpSocket*>());
        QCOMPARE(client->ProcessId(), 0);
        QVERIFY(!client->QuitBackupProcess());

        // The same client is pointed at a complete installation. The failed start must leave it
        // usable, and the folder must be looked up at the start, not when the client is created.
        Arkivo3Install install;
        AppPaths::SetProgramFolder(install.BinFolder());
        QVERIFY(client->StartBackupProcess(true));
        QCOMPARE(m_runtime->m_nBackupState.load(), 2);
        QVERIFY(client->ProcessId() > 0);
        // Still the one prompt of the failed start; the successful one adds none.
        QCOMPARE(m_prompt->texts.size(), 1);
    }

    void quitWithoutProgram() {
        Arkivo3Install install;
        auto client = NewClient(install);
        // Set by hand, with no program behind it. The quit reports false because there was nothing
        // to end, yet it still puts the state right.
        m_runtime->m_nBackupState = 3;
        QVERIFY(!client->QuitBackupProcess());
        QCOMPARE(m_runtime->m_nBackupState.load(), 0);
        QCOMPARE(m_dialogs.shown, 0);
    }

    void quitObeyed_data() {
        QTest::addColumn<bool>("shutdown");
        QTest::addColumn<bool>("restart");
        QTest::newRow("outside a shutdown") << false << false;
        QTest::newRow("shutdown") << true << false;
        QTest::newRow("restart") << true << true;
    }
    // The wait dialog runs until the program has ended; in a shutdown its end completes the
    // shutdown with the stored restart flag.
    void quitObeyed() {
        QFETCH(bool, shutdown);
        QFETCH(bool, restart);
        Arkivo3Install install;
        auto client = NewClient(install);
        QVERIFY(client->StartBackupProcess(true));
        const qint64 pid = client->ProcessId();
        QVERIFY(install.WaitListening());
        // Set after the start and before the quit, so the client has to look at the flags when the
        // program ends. In the "restart" row this gives the single pair (true, false); outside a
        // shutdown the window must stay open.
        m_runtime->m_bShutdownPending = shutdown;
        m_runtime->m_bRestartWanted = restart;
        QVERIFY(client->QuitBackupProcess());
        QCOMPARE(m_runtime->m_nBackupState.load(), 0);
        QCOMPARE(m_dialogs.shown, 1);
        QVERIFY(!Alive(pid));
        // At least one notice is asked for, not an exact number.
        QVERIFY(m_host->statusChanges >= 1);
        QVERIFY(m_prompt->texts.isEmpty());
        if (shutdown)
            QCOMPARE(m_host->closes, (QList<QPair<bool, bool>>{{restart, false}}));
        else
            QVERIFY(m_host->closes.isEmpty());
    }

    // Nothing listens: the program is killed at once, without the wait dialog.
    void quitWithoutListener_data() {
        QTest::addColumn<bool>("shutdown");
        QTest::newRow("outside a shutdown") << false;
        QTest::newRow("shutdown") << true;
    }
    void quitWithoutListener() {
        QFETCH(bool, shutdown);
        Arkivo3Install install;
        auto client = NewClient(install, "no-listen");
        QVERIFY(client->StartBackupProcess(true));
        const qint64 pid = client->ProcessId();
        m_runtime->m_bShutdownPending = shutdown;
        // Set in both rows, so the first one shows that a wanted restart alone does not close the
        // main window: a shutdown must be pending too.
        m_runtime->m_bRestartWanted = 1;
        QVERIFY(client->QuitBackupProcess());
        QCOMPARE(m_dialogs.shown, 0);
        QCOMPARE(m_runtime->m_nBackupState.load(), 0);
        QVERIFY(!Alive(pid));
        QCOMPARE(client->ProcessId(), 0);
        QVERIFY(m_prompt->texts.isEmpty());
        QCOMPARE(m_host->closes.size(), shutdown ? 1 : 0);
        // A killed program must not block the client: it can start the next one straight away.
        QVERIFY(client->StartBackupProcess(false));
        QVERIFY(client->ProcessId() > 0);
    }

    // A program that ignores the quit line is killed at the limit, which completes a shutdown.
    void quitIgnored() {
        Arkivo3Install install;
        auto client = NewClient(install, "ignore-quit");
        QVERIFY(client->StartBackupProcess(true));
        const qint64 pid = client->ProcessId();
        QVERIFY(install.WaitListening());
        QVERIFY(client->QuitBackupProcess());
        QCOMPARE(m_dialogs.shown, 1);
        QCOMPARE(m_runtime->m_nBackupState.load(), 0);
        // init cleared this flag and the test never sets it, so the client itself raised it on
        // reaching the limit. The restart flag is still 0, which is why the window is closed with
        // (false, false).
        QCOMPARE(m_runtime->m_bShutdownPending.load(), 1);
        QVERIFY(!Alive(pid));
        QCOMPARE(m_host->closes, (QList<QPair<bool, bool>>{{false, false}}));
        QVERIFY(m_prompt->texts.isEmpty());
    }

    void programEnds_data() {
        QTest::addColumn<bool>("shutdown");
        QTest::addColumn<bool>("restart");
        QTest::newRow("outside a shutdown") << false << false;
        QTest::newRow("during a restart") << true << true;
    }
    // The program ends by itself: state 0, the window told, and one prompt (or, in a shutdown, the
    // shutdown completed); a later start starts it again.
    void programEnds() {
        QFETCH(bool, shutdown);
        QFETCH(bool, restart);
        Arkivo3Install install;
        auto client = NewClient(install, "exit-after=300");
        m_runtime->m_bShutdownPending = shutdown;
        m_runtime->m_bRestartWanted = restart;
        QVERIFY(client->StartBackupProcess(true));
        QCOMPARE(m_runtime->m_nBackupState.load(), 2);
        // The notice to the window is the signal waited for. State, process id and prompt or close
        // request are then compared without further waiting, so they must be settled by the time
        // the test sees the notice.
        QTRY_COMPARE_WITH_TIMEOUT(m_host->statusChanges, 1, 10000);
        QCOMPARE(m_runtime->m_nBackupState.load(), 0);
        QCOMPARE(client->ProcessId(), 0);
        if (shutdown) {
            QVERIFY(m_prompt->texts.isEmpty());
            QCOMPARE(m_host->closes, (QList<QPair<bool, bool>>{{restart, false}}));
        } else {
            QCOMPARE(m_prompt->texts, QStringList{kBrokeDown});
            QCOMPARE(m_prompt->titles, QStringList{"System.Prompt"});
            QVERIFY(m_prompt->okOnly);
            QVERIFY(m_host->closes.isEmpty());
        }
        // Clears exit-after for the next child; otherwise the second program would also end by
        // itself after a short while.
        qputenv("VELMO_ARKIVO3_TEST", QByteArray());
        QVERIFY(client->StartBackupProcess(false));
        QCOMPARE(m_runtime->m_nBackupState.load(), 3);
    }

    // The controller going away kills a running program quietly.
    void destructionKills() {
        Arkivo3Install install;
        auto client = NewClient(install);
        QVERIFY(client->StartBackupProcess(true));
        const qint64 pid = client->ProcessId();
        // No event loop runs between this and the check, so the destructor itself must kill the
        // program and wait for its end. Neither a prompt nor a notice may result, as the program's
        // end is expected here.
        client.reset();
        QVERIFY(!Alive(pid));
        QVERIFY(m_prompt->texts.isEmpty());
        QCOMPARE(m_host->statusChanges, 0);
    }

    // The program file of the installation; the port is the one the program tells, the fixed one
    // of the installation's setting here.
    void programFileAndPort() {
        Arkivo3Install install;
        auto client = NewClient(install);
        // Canonical paths are compared because the same file may be spelled differently, for
        // example through a link or a ".." step.
        QCOMPARE(QFileInfo(CClient::ProgramFile()).canonicalFilePath(),
                 QFileInfo(install.ProgramFile()).canonicalFilePath());
        QCOMPARE(client->Port(), quint16(0));
        QVERIFY(client->StartBackupProcess(true));
        // Sent without WaitListening: the send itself has to cope with a program that is still
        // starting. Before the start the port is 0; once the command has gone out, it is the one
        // the program uses.
        QVERIFY(client->SendPauseCommand());
        QCOMPARE(client->Port(), install.Port());
    }

    // Two installations with the shipped setting, side by side: each client reaches the program it
    // started, on a port of that program's own, and nothing breaks down.
    void sideBySide() {
        Arkivo3Install first(true, false), second(true, false);
        const QString firstLog = first.UserFolder(QStringLiteral("log")) + QStringLiteral("/arkivo3.log");
        const QString secondLog = second.UserFolder(QStringLiteral("log")) + QStringLiteral("/arkivo3.log");
        auto a = NewClient(first, "log=" + firstLog.toUtf8());
        // Each program is started before the next NewClient call, which replaces the behaviour and
        // the program folder for later starts. Creating both clients first would give both
        // programs the second log and folder.
        QVERIFY(a->StartBackupProcess(true));
        auto b = NewClient(second, "log=" + secondLog.toUtf8());
        QVERIFY(b->StartBackupProcess(true));
        const qint64 pidA = a->ProcessId(), pidB = b->ProcessId();

        QVERIFY(a->SendPauseCommand());
        QTRY_VERIFY_WITH_TIMEOUT(!a->IsConnected(), 10000);
        // The two clients send different commands so that the logs can tell them apart: pause may
        // appear only in the first, restart only in the second.
        QVERIFY(b->SendRestartCommand());
        QTRY_VERIFY_WITH_TIMEOUT(!b->IsConnected(), 10000);
        QVERIFY(a->Port() != 0 && b->Port() != 0 && a->Port() != b->Port());

        // A log that does not exist yet reads as empty, so the polling below simply goes on until
        // the program has written it.
        auto read = [](const QString& path) {
            QFile file(path);
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        };
        QTRY_VERIFY_WITH_TIMEOUT(read(firstLog).contains("qprocess::pause"), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(read(secondLog).contains("qprocess::restart"), 5000);
        QVERIFY(!read(firstLog).contains("qprocess::restart"));
        QVERIFY(!read(secondLog).contains("qprocess::pause"));
        QVERIFY(Alive(pidA) && Alive(pidB));
        QCOMPARE(a->ProcessId(), pidA);
        QCOMPARE(b->ProcessId(), pidB);
        QVERIFY2(m_prompt->texts.isEmpty(), qPrintable(m_prompt->texts.join(',')));
    }

    // A port told by the program that another process holds is not spoken to: the line is dropped
    // and the other process receives nothing.
    void foreignPeer() {
        QTcpServer foreign;
        QVERIFY(foreign.listen(QHostAddress(QHostAddress::LocalHost), 0));
        Arkivo3Install install(true, false);
        // Port 0 in the listen call lets the system pick a free port; the program is then made to
        // announce that port as its own.
        auto client = NewClient(install, "announce=" + QByteArray::number(foreign.serverPort()));
        QVERIFY(client->StartBackupProcess(true));
        QVERIFY(!client->SendPauseCommand());
        QVERIFY(!client->IsConnected());
        QCOMPARE(m_runtime->m_nBackupState.load(), 2);
        // Two outcomes are accepted: no connection at all, or one that is opened but carries no
        // bytes. What counts is that the command never reaches the wrong process.
        if (foreign.waitForNewConnection(200)) {
            QTcpSocket* peer = foreign.nextPendingConnection();
            QVERIFY(!peer->waitForReadyRead(300));
            QCOMPARE(peer->bytesAvailable(), qint64(0));
        }
        QVERIFY(m_prompt->texts.isEmpty());
    }
    // Another account's connections to the program, each with a command, reach the client's log as
    // one line (the program counts its refusals), and the program still obeys the client.
    void refusalsInTheClientLog() {
        if (::getuid() != 0)
            QSKIP("connecting as another account needs root");
        Arkivo3Install install;
        auto client = NewClient(install);
        QVERIFY(client->StartBackupProcess(true));
        QVERIFY(install.WaitListening());
        // Created after the program is listening, so output from its start is not counted.
        LogCapture log;
        QCOMPARE(ConnectAsAnotherAccount(install.Port(), 30, "qprocess::pause\n"), 0);
        QVERIFY(client->SendRestartCommand());
        // The restart is sent after the other account's connections, and its line in the log
        // serves as the mark that the program has got past them. Only then are the refusal lines
        // counted; counting earlier could miss one that is still on its way.
        QTRY_VERIFY_WITH_TIMEOUT(!log.Lines().filter("qprocess::restart: recording").isEmpty(), 10000);
        QCOMPARE(log.Lines().filter("refused").size(), 1);
        QCOMPARE(m_runtime->m_nBackupState.load(), 2);
    }
};

// QtTest finds the private slots through the meta-object and runs a slot ending in _data first, to
// supply the rows for its namesake. As the Q_OBJECT class is defined in a .cpp, the generated moc
// code has to be included after it.
QTEST_MAIN(CClientTest)
#include "CClientTest.moc"
