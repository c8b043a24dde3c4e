// The whole client program under X against a device that floods events: signed in automatically
// as admin with the simulator's DVR and IP camera, it takes 300,000 video-loss events of the DVR (raised
// and cleared in turn, as fast as its connection takes them), with the default alarm settings and with
// every alarm accepted as a notice. Meanwhile the window's event loop answers within a bound (a 50 ms
// timer of the GUI thread, VELMO_LOOP_PROBE, never waits longer), the log grows by a few lines only
// and is not rotated, the sign-in line stays in it and in the sign-in log, and the client is idle
// again soon after the flood. With every alarm accepted the flood reaches the alarm log as a few
// notices, each standing for many like starts, not as one notice per event and not as none. The client
// takes a device's waiting events once a second, so a notice follows its events by up to a second of
// idle time: the test waits for the notices themselves, never for a time.
#include "ClientProgramFixture.h"

#include "DevsimControl.h"
#include "ProcessUse.h"
#include "TestTime.h"

#include <QElapsedTimer>
#include <QSettings>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QThread>
#include <QtTest>

namespace {

constexpr int kFlood = 300000;
// The longest the window may not answer while the flood runs, and the lines the flood may add to the
// log (none of them per event).
constexpr int kAnswerMs = 1000;
constexpr int kFloodLines = 100;
// How soon after the flood's last event the client is idle again.
constexpr int kIdleMs = 15000;
// The most alarm notices the flood may leave when every alarm is accepted (one per event would be
// 150,000).
constexpr int kFloodNotices = 2000;

QList<QByteArray> Lines(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QList<QByteArray> lines = file.readAll().split('\n');
    lines.removeAll(QByteArray());
    return lines;
}

bool Holds(const QString& path, const QByteArray& text) {
    for (const QByteArray& line : Lines(path))
        if (line.contains(text))
            return true;
    return false;
}

// The steady clock as the client's loop probe reads it.
qint64 SteadyMs() {
    QElapsedTimer now;
    now.start();
    return now.msecsSinceReference();
}

// The video-loss alarms in admin's alarm log, or -1 when it cannot be read.
int VideoLossNotices(const QString& file) {
    int count = -1;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("flood-check"));
        db.setDatabaseName(file);
        if (db.open()) {
            QSqlQuery query(db);
            if (query.exec(QStringLiteral("SELECT COUNT(*) FROM adminalarm WHERE alarmType=3")) && query.next())
                count = query.value(0).toInt();
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("flood-check"));
    return count;
}

} // namespace

class EventFloodClientE2E : public QObject, public ClientProgramFixture {
    Q_OBJECT
private slots:
    void initTestCase() {
        QString error;
        QVERIFY2(Prepare(&error), qPrintable(error));
    }
    void cleanup() { StopAll(); }

    void aFloodOfEventsLeavesTheLogAndTheWindowAnswering_data() {
        QTest::addColumn<bool>("acceptAll");
        QTest::newRow("default settings") << false;
        QTest::newRow("every alarm accepted") << true;
    }

    void aFloodOfEventsLeavesTheLogAndTheWindowAnswering() {
        QFETCH(bool, acceptAll);
        // Each row starts with no log of the one before.
        for (const char* name :
             {"User/Velmo3.log", "User/Velmo3.log.1", "User/Velmo3.log.2", "User/Velmo3.audit.log", "loop.txt"})
            QFile::remove(Path(QLatin1String(name)));
        {
            QSettings user(Path(QStringLiteral("User/admin/Config.ini")), QSettings::IniFormat);
            user.setValue(QStringLiteral("Alarm/AcceptAll"), acceptAll);
        }
        {
            QSettings config(Path(QStringLiteral("User/Config.ini")), QSettings::IniFormat);
            config.setValue(QStringLiteral("Login/AutoLogin"), true);
            config.setValue(QStringLiteral("Login/User"), QStringLiteral("admin"));
        }
        // The client's own echo of its log stays out of the test's output.
        const QString loop = Path(QStringLiteral("loop.txt"));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("QT_QPA_PLATFORM")); // the X server's screen
        env.insert(QStringLiteral("VELMO_TIPS_ANSWER"), QStringLiteral("1"));
        env.insert(QStringLiteral("VELMO_LOOP_PROBE"), loop);
        m_client.setProcessEnvironment(env);
        m_client.setStandardOutputFile(QProcess::nullDevice());
        m_client.setStandardErrorFile(QProcess::nullDevice());
        m_client.start(Program(), QStringList());
        QVERIFY(m_client.waitForStarted(10000));

        const QString log = Path(QStringLiteral("User/Velmo3.log"));
        QVERIFY2(WaitUntil([&] { return Holds(log, " signed in: admin"); }, velmotest::ScaledMs(60000)), "no sign-in");
        const QString notices = Path(QStringLiteral("User/ProcessInfo.db"));
        const int noticesOfEarlierRows = qMax(0, VideoLossNotices(notices));
        // The DVR's alarm channel is open once a small flood reaches it.
        const auto flood = [this](int count) {
            return devsim::controlCommand("127.0.0.1", m_sim.controlPort(),
                                          "flood dvr videoloss 0 " + std::to_string(count),
                                          velmotest::ScaledMs(300000));
        };
        QVERIFY2(WaitUntil([&] { return flood(2) == "OK 2"; }, velmotest::ScaledMs(60000)),
                 "the DVR's alarms never came");
        // The small flood is taken (the client's compare of the channel's states logs them), and with every
        // alarm accepted its notice is stored, before the big flood is measured.
        QVERIFY2(WaitUntil([&] { return Holds(log, " after status"); }, velmotest::ScaledMs(30000)),
                 "the small flood was never taken");
        if (acceptAll)
            QVERIFY2(
                WaitUntil([&] { return VideoLossNotices(notices) > noticesOfEarlierRows; }, velmotest::ScaledMs(30000)),
                "the small flood left no notice");

        const int linesBefore = Lines(log).size();
        const int noticesBefore = qMax(0, VideoLossNotices(notices));
        const qint64 cpuBefore = CpuTicks(m_client.processId());
        const qint64 from = SteadyMs();
        QCOMPARE(flood(kFlood), "OK " + std::to_string(kFlood));
        const qint64 sent = SteadyMs();
        // Idle again: less than a tenth of a core over half a second.
        const qint64 tick = ::sysconf(_SC_CLK_TCK);
        qint64 previous = CpuTicks(m_client.processId());
        qint64 sampled = SteadyMs();
        const bool idle = WaitUntil(
            [&] {
                if (SteadyMs() - sampled < 500)
                    return false;
                const qint64 now = CpuTicks(m_client.processId());
                const bool quiet = now >= 0 && (now - previous) * 1000 < (SteadyMs() - sampled) * tick / 10;
                previous = now;
                sampled = SteadyMs();
                return quiet;
            },
            velmotest::ScaledMs(kIdleMs));
        const qint64 to = SteadyMs();
        QVERIFY(m_client.state() == QProcess::Running);
        qInfo("flood sent in %lld ms, client idle %lld ms later, %.1f s of processor time", sent - from, to - sent,
              double(previous - cpuBefore) / double(tick));

        // The window answered throughout.
        // The turns from the last one before the flood to the first one after the client was idle
        // again (or that moment itself).
        qint64 last = -1, longest = 0, turns = 0;
        for (const QByteArray& line : Lines(loop)) {
            const qint64 at = line.toLongLong();
            if (at < from) {
                last = at;
                continue;
            }
            if (last >= 0)
                longest = qMax(longest, qMin(at, to) - last);
            last = at;
            ++turns;
            if (at > to)
                break;
        }
        if (last >= 0 && last < to)
            longest = qMax(longest, to - last);
        const QList<QByteArray> lines = Lines(log);
        qInfo("the window's longest wait %lld ms over %lld turns; %d lines written, the log rotated: %s", longest,
              turns, int(lines.size() - linesBefore), QFile::exists(log + QStringLiteral(".1")) ? "yes" : "no");
        QVERIFY2(turns > 0, "the window's timer never ran");
        QVERIFY2(longest < velmotest::ScaledMs(kAnswerMs),
                 qPrintable(QStringLiteral("the window did not answer for %1 ms").arg(longest)));
        QVERIFY2(idle, "the client was still busy long after the flood");

        // The log: a few lines, no rotation, the sign-in kept in it and in the sign-in log.
        QByteArray during;
        for (int i = linesBefore; i < lines.size(); ++i)
            during += lines[i] + '\n';
        QVERIFY2(lines.size() - linesBefore < kFloodLines, during.constData());
        QVERIFY(!QFile::exists(log + QStringLiteral(".1")));
        QVERIFY(Holds(log, " signed in: admin"));
        QVERIFY(Holds(Path(QStringLiteral("User/Velmo3.audit.log")), " signed in: admin"));

        // The alarm log: with every alarm accepted, the flood left notices, a few of them (the last of
        // its events may still wait for their turn, up to a second, while the client is idle).
        if (acceptAll)
            QVERIFY2(WaitUntil([&] { return VideoLossNotices(notices) > noticesBefore; }, velmotest::ScaledMs(30000)),
                     "the flood left no notice");
        const int flooded = VideoLossNotices(notices) - noticesBefore;
        qInfo("%d video-loss notices of the flood in the alarm log", flooded);
        if (acceptAll)
            QVERIFY2(flooded < kFloodNotices, qPrintable(QString::number(flooded)));
    }
};

QTEST_MAIN(EventFloodClientE2E)
#include "EventFloodClientE2E.moc"
