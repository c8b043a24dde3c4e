#include "AnotherAccount.h"
#include "Arkivo3Install.h"
#include "BackupCommand.h"
#include "BackupStandIn.h"
#include "ChildProcess.h"
#include "ProcessUse.h"

#include <QProcess>
#include <QSignalSpy>
#include <QtTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <vector>

namespace {
// Each constant carries its own line feed, because answers are compared byte by byte and a line
// without the feed is not obeyed. The "fixed answer" row in behaviours_data spells qprocess::resum
// once more as a literal, so that spelling must change in both places or in neither.
const QByteArray kStart("qprocess::start\n");
const QByteArray kPause("qprocess::pause\n");
const QByteArray kResume("qprocess::resum\n");
const QByteArray kQuit("qprocess::quite\n");
const QByteArray kRestart("qprocess::restart\n");

// A plan of channels and periods: backup.xml with the channels (device, channel) and
// backupPeriod.xml with one week 1 holding the periods (start, end).
QByteArray ChannelsFile(const QList<QPair<int, int>>& channels) {
    // Each pair becomes one Channel element: {7, 3} gives DevID="7", ChannelNo="3" and
    // Name="Channel3", since arg() fills both places marked %2. An empty list still gives
    // well-formed XML, which the "empty plan" row needs.
    QByteArray text = "<?xml version=\"1.0\" ?>\n<BackupManager>\n<Maininfo PacketTime=\"15\" />\n<ChannelS>\n";
    for (const auto& c : channels)
        text += QStringLiteral("<Channel DevID=\"%1\" ChannelNo=\"%2\" Name=\"Channel%2\" channeltype=\"2\" />\n")
                    .arg(c.first)
                    .arg(c.second)
                    .toLatin1();
    return text + "</ChannelS>\n</BackupManager>\n";
}
QByteArray PeriodsFile(const QList<QPair<int, int>>& periods) {
    // All periods go under the single Week element, so planValues expects weekNo 1 for its period
    // although the number is not in the pair.
    QByteArray text = "<?xml version=\"1.0\" ?>\n<BackupManager>\n<Weeks>\n<Week WeekNo=\"1\">\n";
    for (const auto& p : periods)
        text += QStringLiteral("<Period Status=\"2\" StartTime=\"%1\" EndTime=\"%2\" />\n")
                    .arg(p.first)
                    .arg(p.second)
                    .toLatin1();
    return text + "</Week>\n</Weeks>\n</BackupManager>\n";
}

// Connections to the loopback port that say nothing; closed on destruction.
struct SilentCrowd {
    SilentCrowd(quint16 port, int count) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        for (int i = 0; i < count; ++i) {
            // Not waited for: those beyond the program's queue are let in as it takes others.
            const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
            // Stopping early leaves fds shorter than count; operatorPassesSilentCrowd compares the
            // two so that it never runs with a smaller crowd than its row asks for.
            if (fd < 0)
                break;
            ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
            // Kept whatever connect returned, because a non-blocking connect normally reports that
            // it is still in progress.
            fds.push_back(fd);
        }
    }
    ~SilentCrowd() {
        for (int fd : fds)
            ::close(fd);
    }
    // Owned by the crowd: the connections last exactly as long as this object does.
    std::vector<int> fds;
};

// The lines of a file that hold the text.
QList<QByteArray> LinesWith(const QString& path, const QByteArray& text) {
    // A file that cannot be opened gives an empty list, just like one without the text. A test
    // that expects no lines therefore also needs one that expects some from the same file, as
    // anotherAccountIsRefused does. The lines come without their line feed, so endsWith can be
    // used on them.
    QFile file(path);
    QList<QByteArray> lines;
    if (file.open(QIODevice::ReadOnly))
        for (const QByteArray& line : file.readAll().split('\n'))
            if (line.contains(text))
                lines << line;
    return lines;
}
} // namespace

// The stand-in's line table, its test behaviours, and the program itself over a loopback socket.
class Arkivo3Test : public QObject {
    Q_OBJECT
private:
    // Members are destroyed in reverse order, so the process goes before the installation whose
    // folder it runs from. Keep install declared first.
    struct Running {
        // With fixedPort false, install.Port() is 0 and Connect cannot be used; the port must then
        // be read from the program's output, as portTold does.
        explicit Running(bool fixedPort = true) : install(true, fixedPort) {}
        Arkivo3Install install;
        ChildProcess process; // ends with the test, also when it aborts
    };
    // Starts the installed program and waits until it listens.
    static void Launch(Running& run, const QStringList& arguments, const QString& behaviour = QString()) {
        // The behaviour is added to a copy of the test's own environment, so the child keeps
        // everything else it needs to run. The wait at the end covers only the start of the
        // process, which lets badArguments and portTaken launch programs that never listen;
        // Connect does the waiting for the port.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("VELMO_ARKIVO3_TEST"), behaviour);
        run.process.setProcessEnvironment(environment);
        run.process.start(run.install.ProgramFile(), arguments);
        QVERIFY(run.process.waitForStarted());
    }
    // WaitListening opens and drops a probe connection of its own, so the program sees at least
    // one more connection than the test makes. QVERIFY returns from this helper only: after a
    // failure the calling test still runs its next line.
    static void Connect(QTcpSocket& socket, const Running& run) {
        QVERIFY(run.install.WaitListening());
        socket.connectToHost(QHostAddress(QHostAddress::LocalHost), run.install.Port());
        QVERIFY(socket.waitForConnected(5000));
    }
    // Reads until a line feed came (or the peer closed).
    static QByteArray ReadLine(QTcpSocket& socket) {
        // The 5 seconds apply to each wait for more bytes, not to the whole line. One read may
        // bring several answers at once, and then all of them are returned; on silence or a close
        // the caller gets whatever came, so the failed comparison shows it.
        QByteArray got;
        while (!got.endsWith('\n') && socket.waitForReadyRead(5000))
            got += socket.readAll();
        return got;
    }

private slots:
    // Rows with an empty answer expect the state to stay as it was. The near misses of the start
    // line begin paused, so obeying one by mistake would show in recordingAfter as well as in the
    // answer.
    void lineTable_data() {
        QTest::addColumn<bool>("recording");
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<bool>("recordingAfter");
        QTest::addColumn<bool>("quit");
        QTest::newRow("start while paused") << false << kStart << kStart << true << false;
        QTest::newRow("start while recording") << true << kStart << kStart << true << false;
        QTest::newRow("pause") << true << kPause << kPause << false << false;
        QTest::newRow("resume") << false << kResume << kResume << true << false;
        // Restart is tried from both states because its answer is the same in each; only
        // recordingAfter shows that it leaves the state alone.
        QTest::newRow("restart keeps recording") << true << kRestart << kRestart << true << false;
        QTest::newRow("restart keeps pause") << false << kRestart << kRestart << false << false;
        QTest::newRow("quit") << true << kQuit << kQuit << true << true;
        QTest::newRow("no line feed") << false << QByteArray("qprocess::start") << QByteArray() << false << false;
        QTest::newRow("other case") << false << QByteArray("QPROCESS::START\n") << QByteArray() << false << false;
        QTest::newRow("carriage return") << false << QByteArray("qprocess::start\r\n") << QByteArray() << false
                                         << false;
        QTest::newRow("unknown") << true << QByteArray("hello\n") << QByteArray() << true << false;
        QTest::newRow("empty line") << true << QByteArray("\n") << QByteArray() << true << false;
    }
    void lineTable() {
        QFETCH(bool, recording);
        QFETCH(QByteArray, line);
        QFETCH(QByteArray, answer);
        QFETCH(bool, recordingAfter);
        QFETCH(bool, quit);
        BackupStandIn standIn(recording, BackupStandIn::Behaviour());
        // Begins as the opposite of the expected value, so a row passes only if Obey writes the
        // flag. For "pause" it starts true and must be cleared; for "quit" it starts false and
        // must be set.
        bool quitting = !quit;
        QCOMPARE(standIn.Obey(line, &quitting), answer);
        QCOMPARE(standIn.IsRecording(), recordingAfter);
        QCOMPARE(quitting, quit);
    }

    void behaviours_data() {
        QTest::addColumn<QString>("behaviour");
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<bool>("recordingAfter");
        QTest::addColumn<bool>("quit");
        QTest::newRow("silent still obeys") << "silent" << kStart << QByteArray() << true << false;
        QTest::newRow("silent quits") << "silent" << kQuit << QByteArray() << false << true;
        QTest::newRow("ignore quit") << "ignore-quit" << kQuit << QByteArray() << false << false;
        QTest::newRow("ignore quit answers others") << "ignore-quit" << kPause << kPause << false << false;
        // The literal holds a backslash and an n as two characters; the expected answer ends in a
        // real line feed, so ParseBehaviour has to turn the pair into one.
        QTest::newRow("fixed answer") << "answer=qprocess::resum\\n" << kPause << kResume << false << false;
        // The fixed answer replaces answers but does not widen the table: the line x is unknown
        // and gets nothing, although it equals the configured answer.
        QTest::newRow("fixed answer, unknown line") << "answer=x\\n"
                                                    << QByteArray("x\n") << QByteArray() << false << false;
        QTest::newRow("several") << "split,silent,exit-after=5" << kStart << QByteArray() << true << false;
        // An unknown word is passed over without an error, so the start line works as it does with
        // no behaviour at all.
        QTest::newRow("unknown behaviour") << "bogus" << kStart << kStart << true << false;
    }
    void behaviours() {
        QFETCH(QString, behaviour);
        QFETCH(QByteArray, line);
        QFETCH(QByteArray, answer);
        QFETCH(bool, recordingAfter);
        QFETCH(bool, quit);
        BackupStandIn standIn(false, BackupStandIn::ParseBehaviour(behaviour));
        bool quitting = false;
        QCOMPARE(standIn.Obey(line, &quitting), answer);
        QCOMPARE(standIn.IsRecording(), recordingAfter);
        QCOMPARE(quitting, quit);
    }

    void parseBehaviour() {
        const BackupStandIn::Behaviour b =
            BackupStandIn::ParseBehaviour(QStringLiteral("ignore-quit,split,no-listen,exit-after=250"));
        QVERIFY(b.ignoreQuit && b.split && b.noListen && !b.silent);
        QCOMPARE(b.exitAfterMs, 250);
        // Without exit-after the field is -1, which keeps "not asked for" apart from a delay of 0.
        QCOMPARE(BackupStandIn::ParseBehaviour(QString()).exitAfterMs, -1);
    }

    // The program: a line outside the table gets nothing, the next one its answer on the same
    // connection, and the quit line its answer and the program's end.
    void programAnswersAndQuits() {
        Running run;
        QVERIFY(run.install.IsValid());
        Launch(run, {"admin", "NoTimeRecord"});
        QTcpSocket socket;
        Connect(socket, run);
        // Both lines go out in one write. An answer to hello would come ahead of the pause answer,
        // so the exact comparison that follows also shows that hello got none.
        socket.write("hello\n" + kPause);
        QCOMPARE(ReadLine(socket), kPause);
        socket.write(kRestart);
        QCOMPARE(ReadLine(socket), kRestart);
        socket.write(kQuit);
        QCOMPARE(ReadLine(socket), kQuit);
        QVERIFY(run.process.waitForFinished(5000));
        QCOMPARE(run.process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(run.process.exitCode(), 0);
    }

    // Each connection is served; lines sent in one write are answered one by one.
    void severalConnections() {
        Running run;
        Launch(run, {"admin", "TimeRecord"});
        QTcpSocket first;
        QTcpSocket second;
        Connect(first, run);
        // Both connections are open before anything is said, so the second has to be served while
        // the first is still idle, and the first must still work afterwards.
        Connect(second, run);
        second.write(kPause + kStart);
        QByteArray got = ReadLine(second);
        // ReadLine may return after the first answer or with both, depending on how the bytes
        // arrive. Counting line feeds covers both cases: one feed means wait again, two means
        // done.
        while (got.count('\n') < 2 && second.waitForReadyRead(5000))
            got += second.readAll();
        QCOMPARE(got, kPause + kStart);
        first.write(kQuit);
        QCOMPARE(ReadLine(first), kQuit);
        QVERIFY(run.process.waitForFinished(5000));
    }

    void split() {
        Running run;
        Launch(run, {"admin", "TimeRecord"}, "split");
        QTcpSocket socket;
        Connect(socket, run);
        socket.write(kRestart);
        QVERIFY(socket.waitForReadyRead(5000));
        // The first piece must hold some bytes but no line feed, and the rest must complete it to
        // the whole answer. This depends on the program leaving a gap between the pieces; if both
        // came in one read, the line feed check would fail.
        const QByteArray first = socket.readAll();
        QVERIFY(!first.isEmpty());
        QVERIFY(!first.contains('\n'));
        QCOMPARE(first + ReadLine(socket), kRestart);
        // No quit line was sent, so the program would go on running; it is ended here.
        run.process.kill();
        run.process.waitForFinished();
    }

    void exitsByItself() {
        Running run;
        Launch(run, {"admin", "TimeRecord"}, "exit-after=100");
        QVERIFY(run.process.waitForFinished(5000));
        QCOMPARE(run.process.exitCode(), 0);
    }

    void neverListens() {
        Running run;
        Launch(run, {"admin", "TimeRecord"}, "no-listen");
        run.process.setReadChannel(QProcess::StandardOutput);
        QByteArray output;
        // The connection attempt below means something only once the program has said that it does
        // not listen. Before that, a refusal could simply mean that it was still starting. The
        // output is gathered because the note may arrive in pieces.
        while (!output.contains("Arkivo3: not listening\n") && run.process.waitForReadyRead(5000))
            output += run.process.readAllStandardOutput();
        QVERIFY(output.contains("Arkivo3: not listening\n"));
        QTcpSocket socket;
        socket.connectToHost(QHostAddress(QHostAddress::LocalHost), run.install.Port());
        QVERIFY(!socket.waitForConnected(2000));
        // Tells a program that runs without listening from one that has ended, since both refuse
        // connections.
        QCOMPARE(run.process.state(), QProcess::Running);
        run.process.kill();
        run.process.waitForFinished();
    }

    void badArguments_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("none") << QStringList();
        QTest::newRow("user only") << QStringList{"admin"};
        // The mode is compared with case: TimeRecord is accepted elsewhere in these tests,
        // timerecord is not.
        QTest::newRow("unknown mode") << QStringList{"admin", "timerecord"};
        QTest::newRow("empty user") << QStringList{"", "TimeRecord"};
        QTest::newRow("three") << QStringList{"admin", "TimeRecord", "x"};
        // The user names a folder below User, so this name and the one of dots would lead out of
        // it.
        QTest::newRow("user with a path") << QStringList{"../admin", "TimeRecord"};
        QTest::newRow("user of dots") << QStringList{"..", "TimeRecord"};
    }
    void badArguments() {
        QFETCH(QStringList, arguments);
        Running run;
        Launch(run, arguments);
        QVERIFY(run.process.waitForFinished(5000));
        // The exit codes tell the endings apart: 2 for bad arguments, 1 for a port that is taken
        // (portTaken), 0 for a quit line or exit-after.
        QCOMPARE(run.process.exitCode(), 2);
    }

    // Without a fixed port each program listens on a port of its own and tells it on its output
    // before anything else; with one it tells that one.
    void portTold() {
        Running first(false), second(false), fixed;
        // Pointers, because a Running holds a temporary folder and a process and cannot be copied
        // into a list.
        Running* runs[] = {&first, &second, &fixed};
        QList<quint16> told;
        for (Running* run : runs) {
            Launch(*run, {"admin", "TimeRecord"});
            quint16 port = 0;
            // Lines already buffered are used up before waiting, since waitForReadyRead waits for
            // new data even when a whole line is at hand. A line that gives 0 is passed over and
            // reading goes on, so the loop finds the port line wherever it stands.
            while (!port && (run->process.canReadLine() || run->process.waitForReadyRead(5000)))
                while (!port && run->process.canReadLine())
                    port = ParseBackupPortLine(run->process.readLine());
            QVERIFY(port);
            told << port;
        }
        // All three programs are still running here, so the first two cannot share a port.
        QVERIFY(told[0] != told[1]);
        QCOMPARE(told[2], fixed.install.Port());
        for (int i = 0; i < 3; ++i) {
            QTcpSocket socket;
            socket.connectToHost(QHostAddress(QHostAddress::LocalHost), told[i]);
            QVERIFY(socket.waitForConnected(5000));
            socket.write(kPause);
            QCOMPARE(ReadLine(socket), kPause);
        }
    }

    void portTaken() {
        Running run;
        QTcpServer holder;
        // The holder keeps the port until the test ends, so the program finds it occupied whenever
        // it tries to listen.
        QVERIFY(holder.listen(QHostAddress(QHostAddress::LocalHost), run.install.Port()));
        Launch(run, {"admin", "TimeRecord"});
        QVERIFY(run.process.waitForFinished(5000));
        QCOMPARE(run.process.exitCode(), 1);
    }

    // The plan files: both are needed; what is not a plan is an error, never a crash.
    void planFiles_data() {
        QTest::addColumn<QByteArray>("channels");
        QTest::addColumn<QByteArray>("periods");
        QTest::addColumn<bool>("read");
        QTest::addColumn<QString>("summary");
        const QByteArray twoChannels = ChannelsFile({{2, 0}, {3, 1}});
        const QByteArray onePeriod = PeriodsFile({{3600, 7200}});
        QTest::newRow("plan") << twoChannels << onePeriod << true << "2 channels, 1 periods";
        // A plan without entries is still a plan: Load succeeds and the summary counts zeros.
        QTest::newRow("empty plan") << ChannelsFile({}) << PeriodsFile({}) << true << "0 channels, 0 periods";
        // Without channels the summary shows 0 periods too, although the period file holds one.
        // The other way round, in the next row, the 2 channels that were read stay counted.
        QTest::newRow("no channel file") << QByteArray() << onePeriod << false << "0 channels, 0 periods";
        QTest::newRow("no period file") << twoChannels << QByteArray() << false << "2 channels, 0 periods";
        QTest::newRow("not xml") << QByteArray("<BackupManager><Channel") << onePeriod << false
                                 << "0 channels, 0 periods";
        // Well-formed XML with a Channel in it, refused for its root element alone.
        QTest::newRow("other root") << QByteArray("<Plan><Channel DevID=\"1\"/></Plan>") << onePeriod << false
                                    << "0 channels, 0 periods";
        QTest::newRow("deep nesting") << twoChannels << QByteArray(100000, '<') << false << "2 channels, 0 periods";
    }
    void planFiles() {
        QFETCH(QByteArray, channels);
        QFETCH(QByteArray, periods);
        QFETCH(bool, read);
        QFETCH(QString, summary);
        // No program is copied, because BackupPlan runs inside the test process.
        Arkivo3Install install(false);
        // An empty array means that the file is not written at all, so these rows test a missing
        // file, not an empty one. UserFolder below creates the folder in either case.
        if (!channels.isEmpty())
            QVERIFY(install.WriteUserFile("admin", "backup.xml", channels));
        if (!periods.isEmpty())
            QVERIFY(install.WriteUserFile("admin", "backupPeriod.xml", periods));
        BackupPlan plan;
        QCOMPARE(plan.Load(install.UserFolder("admin")), read);
        QCOMPARE(plan.Summary(), summary);
        // The error text must be empty exactly when Load succeeded, so a failure without a message
        // fails the row too.
        QCOMPARE(plan.Error().isEmpty(), read);
    }

    void planValues() {
        Arkivo3Install install(false);
        QVERIFY(install.WriteUserFile("admin", "backup.xml", ChannelsFile({{7, 3}})));
        QVERIFY(install.WriteUserFile("admin", "backupPeriod.xml", PeriodsFile({{60, 86400}})));
        BackupPlan plan;
        QVERIFY(plan.Load(install.UserFolder("admin")));
        QCOMPARE(plan.Channels().size(), 1);
        // The values differ from one another so that attributes read in the wrong order show up: 7
        // and 3 come from the pair, while type 2 is the channeltype that ChannelsFile writes for
        // each channel.
        QCOMPARE(plan.Channels()[0].devId, 7);
        QCOMPARE(plan.Channels()[0].channelNo, 3);
        QCOMPARE(plan.Channels()[0].type, 2);
        QCOMPARE(plan.Periods().size(), 1);
        QCOMPARE(plan.Periods()[0].weekNo, 1);
        QCOMPARE(plan.Periods()[0].start, 60);
        QCOMPARE(plan.Periods()[0].end, 86400);
    }

    // The program reads the plan of its user at the start and again on the reload line.
    void planReadAtStartAndOnRestart() {
        Running run;
        QVERIFY(run.install.WriteUserFile("guard", "backup.xml", ChannelsFile({{2, 0}})));
        QVERIFY(run.install.WriteUserFile("guard", "backupPeriod.xml", PeriodsFile({{0, 3600}, {7200, 9000}})));
        const QString log = run.install.UserFolder("guard") + QStringLiteral("/arkivo3.log");
        Launch(run, {"guard", "NoTimeRecord"}, "log=" + log);
        QTcpSocket socket;
        Connect(socket, run);
        // Written only after Connect has found the program listening. The log shows the first plan
        // read before the listening line, so that read cannot pick up this file; the step from 1
        // to 3 channels must come from the restart line.
        QVERIFY(run.install.WriteUserFile("guard", "backup.xml", ChannelsFile({{2, 0}, {2, 1}, {3, 0}})));
        socket.write(kRestart);
        QCOMPARE(ReadLine(socket), kRestart);
        socket.write(kQuit);
        QCOMPARE(ReadLine(socket), kQuit);
        QVERIFY(run.process.waitForFinished(5000));
        QFile file(log);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = file.readAll().split('\n');
        // Guards the four indexed lines below; later lines are not checked. The probe connection
        // of WaitListening must leave no line of its own, or the fixed positions would shift.
        QVERIFY(lines.size() >= 4);
        QCOMPARE(lines[0], QByteArray("Arkivo3: plan read: 1 channels, 2 periods"));
        QVERIFY(lines[1].startsWith("Arkivo3: listening on 127.0.0.1:"));
        QVERIFY(lines[1].endsWith(", paused"));
        QCOMPARE(lines[2], QByteArray("Arkivo3: plan read: 3 channels, 2 periods"));
        QCOMPARE(lines[3], QByteArray("Arkivo3: qprocess::restart: paused"));
    }

    // A peer that sends a long text without a line feed is cut off; the program serves on.
    void overlongLine() {
        Running run;
        Launch(run, {"admin", "TimeRecord"});
        QTcpSocket bad;
        Connect(bad, run);
        bad.write(QByteArray(1000, 'x'));
        QVERIFY(bad.waitForDisconnected(5000));
        QTcpSocket good;
        // A fresh connection, since the first one is gone; its quit answer shows that cutting off
        // one peer did not stop the program.
        Connect(good, run);
        good.write(kQuit);
        QCOMPARE(ReadLine(good), kQuit);
        QVERIFY(run.process.waitForFinished(5000));
    }

    // Only the program's own user drives it: a connection whose other end belongs to another user,
    // or to no user the system names, is closed as it is accepted, unanswered and noted; the
    // program's own user's is served.
    void onlyItsOwnUserDrivesIt_data() {
        QTest::addColumn<int>("user"); // relative: 0 the program's own, 1 another, -1 none known
        QTest::addColumn<bool>("obeyed");
        QTest::newRow("own user") << 0 << true;
        QTest::newRow("another user") << 1 << false;
        QTest::newRow("user not known") << -1 << false;
    }
    void onlyItsOwnUserDrivesIt() {
        QFETCH(int, user);
        QFETCH(bool, obeyed);
        // Starts recording, so a pause that gets through is visible in IsRecording.
        BackupStandIn standIn(true, BackupStandIn::Behaviour());
        QList<std::pair<quint16, quint16>> asked;
        // Takes the place of the lookup of the peer's user, so that no second account is needed.
        // It also records the ports it is asked about; adding 1 to the test's own user id gives
        // another user, and -1 stands for none known.
        standIn.SetPeerUser([&](quint16 peerPort, quint16 localPort) {
            asked.append({peerPort, localPort});
            return user < 0 ? -1L : long(::getuid()) + user;
        });
        const quint16 port = Arkivo3Install::FreePort();
        QVERIFY(standIn.Start(port));
        QTcpSocket socket;
        socket.connectToHost(QHostAddress(QHostAddress::LocalHost), port);
        QVERIFY(socket.waitForConnected(5000));
        const quint16 peerPort = socket.localPort();
        socket.write(kPause);
        if (obeyed) {
            QByteArray got;
            QTRY_COMPARE(got += socket.readAll(), kPause);
        } else {
            QTRY_VERIFY(socket.state() == QAbstractSocket::UnconnectedState);
            QVERIFY(socket.readAll().isEmpty());
        }
        QCOMPARE(standIn.IsRecording(), !obeyed);
        QCOMPARE(asked, (QList<std::pair<quint16, quint16>>{{peerPort, port}}));
    }

    // The same with a real second account (it needs root to become one): its connections are closed
    // as they come, before they say anything, unanswered, and leave the program recording; a crowd of
    // them makes one line in its notes and a count at the end; the program's own user still drives
    // it.
    void anotherAccountIsRefused_data() {
        QTest::addColumn<int>("connections");
        QTest::addColumn<QByteArray>("say");
        QTest::newRow("one with a pause") << 1 << kPause;
        QTest::newRow("a silent crowd") << 50 << QByteArray();
    }
    void anotherAccountIsRefused() {
        QFETCH(int, connections);
        QFETCH(QByteArray, say);
        if (::getuid() != 0)
            QSKIP("connecting as another account needs root");
        Running run;
        QTemporaryDir scratch;
        const QString log = scratch.filePath(QStringLiteral("arkivo3.log"));
        Launch(run, {"admin", "TimeRecord"}, QStringLiteral("log=") + log);
        QVERIFY(run.install.WaitListening());
        QCOMPARE(ConnectAsAnotherAccount(run.install.Port(), connections, say), 0);
        // Its own user: the state it has is still recording.
        QTcpSocket socket;
        Connect(socket, run);
        // Restart leaves the state alone and its log line names it, so the "recording" looked for
        // below shows that the other account's pause had no effect.
        socket.write(kRestart);
        QCOMPARE(ReadLine(socket), kRestart);
        socket.write(kQuit);
        QCOMPARE(ReadLine(socket), kQuit);
        QVERIFY(run.process.waitForFinished(5000));
        QVERIFY(LinesWith(log, "qprocess::pause").isEmpty());
        QCOMPARE(LinesWith(log, "qprocess::restart: recording").size(), 1);
        const QList<QByteArray> refusals = LinesWith(log, "refused: user 65534 is not this program's");
        // One connection leaves one line. Fifty leave two: the first refusal, and at the end one
        // that closes with "(49 like lines held back)". The log is read after the program has
        // finished because the count is written only then.
        QCOMPARE(refusals.size(), connections > 1 ? 2 : 1);
        if (connections > 1)
            QVERIFY2(refusals[1].endsWith(QStringLiteral("(%1 like lines held back)").arg(connections - 1).toLatin1()),
                     refusals[1].constData());
    }

    // Refusals are counted, not each noted: a minute's worth of them makes one line, and what was
    // held back is told with its count when the program ends.
    void refusalsAreCounted() {
        QTemporaryDir scratch;
        BackupStandIn::Behaviour behaviour;
        behaviour.logFile = scratch.filePath(QStringLiteral("arkivo3.log"));
        // Held by pointer so that the test can destroy it at a chosen moment; the line with the
        // held-back count is written by then, and the log is read right after.
        auto standIn = std::make_unique<BackupStandIn>(true, behaviour);
        standIn->SetPeerUser([](quint16, quint16) { return long(::getuid()) + 1; });
        const quint16 port = Arkivo3Install::FreePort();
        QVERIFY(standIn->Start(port));
        constexpr int kRefused = 30;
        for (int i = 0; i < kRefused; ++i) {
            QTcpSocket socket;
            socket.connectToHost(QHostAddress(QHostAddress::LocalHost), port);
            QVERIFY(socket.waitForConnected(5000));
            socket.write(kPause);
            // Each refusal is complete before the next connection starts. All 30 have to fall
            // within the same minute, otherwise more than one line would be noted before the end.
            QTRY_VERIFY(socket.state() == QAbstractSocket::UnconnectedState);
        }
        QVERIFY(standIn->IsRecording());
        standIn.reset();
        const QList<QByteArray> refusals = LinesWith(behaviour.logFile, "refused");
        // With 30 refusals the first is noted in full and the last line ends in "(29 like lines
        // held back)".
        QCOMPARE(refusals.size(), 2);
        QVERIFY2(!refusals[0].contains("held back"), refusals[0].constData());
        QVERIFY2(refusals[1].endsWith(QStringLiteral("(%1 like lines held back)").arg(kRefused - 1).toLatin1()),
                 refusals[1].constData());
    }

    // A connection of its own user that says nothing is closed after the silence; one that speaks is
    // answered.
    void silentConnectionIsClosed() {
        Running run;
        Launch(run, {"admin", "TimeRecord"}, "idle=300");
        QTcpSocket silent;
        Connect(silent, run);
        // The test sends nothing and waits for the program to close the connection. The limit is
        // far above the idle time, so a slow machine does not fail the test.
        QTRY_VERIFY_WITH_TIMEOUT(silent.state() == QAbstractSocket::UnconnectedState, 10000);
        QTcpSocket speaking;
        Connect(speaking, run);
        speaking.write(kPause);
        QCOMPARE(ReadLine(speaking), kPause);
    }

    // Silent connections of its own user, more than it serves at once or than its descriptors allow
    // (and fewer than the port's queue of 50 holds, so that each is whole when accepted), do not keep
    // the operator's command out, and a full descriptor table does not spin the program while it waits
    // for room (its CPU time stays low).
    void operatorPassesSilentCrowd_data() {
        QTest::addColumn<int>("silent");
        QTest::addColumn<int>("descriptorRoom"); // descriptors free beside those open; 0: no limit set
        QTest::newRow("silent crowd") << 40 << 0;
        // Forty connections against room for four descriptors: the program runs out long before
        // the operator's connection has its turn.
        QTest::newRow("out of descriptors") << 40 << 4;
    }
    void operatorPassesSilentCrowd() {
        QFETCH(int, silent);
        QFETCH(int, descriptorRoom);
        Running run;
        Launch(run, {"admin", "TimeRecord"}, "idle=4000");
        QVERIFY(run.install.WaitListening());
        const qint64 pid = run.process.processId();
        if (descriptorRoom > 0) {
            // The limits are read first so that the hard limit is written back unchanged; only the
            // soft one is lowered, in the running process. With 12 descriptors open and room for 4
            // it becomes 16.
            rlimit limit{};
            QCOMPARE(::prlimit(pid_t(pid), RLIMIT_NOFILE, nullptr, &limit), 0);
            limit.rlim_cur = rlim_t(OpenDescriptors(pid) + descriptorRoom);
            QCOMPARE(::prlimit(pid_t(pid), RLIMIT_NOFILE, &limit, nullptr), 0);
        }
        // Taken once the program listens, so that its start-up does not count.
        const qint64 ticksBefore = CpuTicks(pid);
        QVERIFY(ticksBefore >= 0);
        SilentCrowd crowd(run.install.Port(), silent);
        QCOMPARE(int(crowd.fds.size()), silent);

        QTcpSocket operatorSocket;
        // Connects after the crowd, so the operator stands behind all the silent connections in
        // the queue.
        operatorSocket.connectToHost(QHostAddress(QHostAddress::LocalHost), run.install.Port());
        QVERIFY(operatorSocket.waitForConnected(30000));
        operatorSocket.write(kPause);
        QByteArray got;
        // Has its own loop because ReadLine gives up after 5 seconds without data, while here room
        // may appear only as silent connections reach their idle time.
        while (!got.endsWith('\n') && operatorSocket.waitForReadyRead(30000))
            got += operatorSocket.readAll();
        QCOMPARE(got, kPause);
        const qint64 ticks = CpuTicks(pid) - ticksBefore;
        // Where a second has 100 ticks, 80 ticks are 0.8 seconds of work. A program that spun on a
        // full descriptor table for the idle time of 4 seconds would use several times that.
        QVERIFY2(ticks < 80, qPrintable(QStringLiteral("%1 ticks of CPU time").arg(ticks)));
        QCOMPARE(run.process.state(), QProcess::Running);
    }
};

// Supplies main with an application object, which gives the QTRY macros their event loop. The
// include after it is needed because the Q_OBJECT class is defined in a source file.
QTEST_MAIN(Arkivo3Test)
#include "Arkivo3Test.moc"
