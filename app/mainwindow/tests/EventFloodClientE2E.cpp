// The whole client program under X against a device that floods events, one row per maker family
// whose devices send events: signed in automatically as admin with the row's device and the
// simulator's IP camera, it takes 300,000 events of the device (raised and cleared in turn, as fast as
// its connection takes them): video loss of a channel for the maker's own DVR (with the default alarm
// settings and with every alarm accepted as a notice), the Hikvision NVR and the Dahua DVR, and an
// alarm input the gtnet camera does not have (which its adapter drops). Meanwhile the window's event
// loop answers within a bound (a 50 ms timer of the GUI thread, VELMO_LOOP_PROBE, never waits
// longer), the log, which takes debug lines too (VELMO_LOG_DEBUG), grows by a few lines only and is
// not rotated (no adapter writes a line per event), the sign-in line stays in it and in the sign-in
// log, and the client is idle again soon after the flood. With every alarm accepted the flood reaches the alarm log as a few notices, each
// standing for many like starts, not as one notice per event and not as none. The client takes a
// device's waiting events once a second, so a notice follows its events by up to a second of idle
// time: the test waits for the notices themselves, never for a time.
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

// The devices of the rows, beside the simulator's standard ones.
std::vector<devsim::DevsimDeviceSpec> Devices() {
    using devsim::DevsimFixture;
    std::vector<devsim::DevsimDeviceSpec> devices = DevsimFixture::defaultDevices();
    devices.push_back(DevsimFixture::makerDevice("hiknvr", "hikvision", "NVR", 8, 8, "02:48:4b:00:00:44",
                                                 {"TypeCode=96", "FirstIp=33"}));
    devices.push_back(DevsimFixture::makerDevice("gtcam", "gtnet", "IPC", 1, 0, "02:47:54:00:00:45", {"Disks=1"}));
    devices.push_back(DevsimFixture::makerDevice("dhdvr", "dahua", "DVR", 4, 0, "3c:ef:8c:00:00:46", {"TypeCode=0"}));
    return devices;
}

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

public:
    EventFloodClientE2E() : ClientProgramFixture(Devices()) {}

private:
    // data.xml listing the row's device as "Test device" (id 2) and the IP camera (id 3).
    bool WriteData(const QString& key, int maker, int kind, const QString& counts) {
        const QByteArray data = RootGroupData(
            QStringLiteral(
                R"(    <Device ID="2" bIp="0" MAC="" DevName="Test device" Adress="127.0.0.1" Port="%1" UserName="admin" PassWord="admin" %2 DevFac="%3" DevType="%4" OrgID="0" />
    <Device ID="3" bIp="0" MAC="" DevName="Test IPC" Adress="127.0.0.1" Port="%5" UserName="admin" PassWord="admin" TotalChannel="1" DigitChannel="0" AlarmChannel="1" DevFac="0" DevType="2" OrgID="0" />)")
                .arg(m_sim.devicePort(key.toStdString()))
                .arg(counts)
                .arg(maker)
                .arg(kind)
                .arg(m_sim.devicePort("ipc")));
        QFile file(Path(QStringLiteral("User/admin/data.xml")));
        return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(data) == data.size();
    }

private slots:
    void initTestCase() {
        QString error;
        QVERIFY2(Prepare(&error), qPrintable(error));
    }
    void cleanup() { StopAll(); }

    void aFloodOfEventsLeavesTheLogAndTheWindowAnswering_data() {
        QTest::addColumn<QString>("device");  // the simulator's key
        QTest::addColumn<int>("maker");       // DevFac
        QTest::addColumn<int>("kind");        // DevType
        QTest::addColumn<QString>("counts");  // the data.xml counts
        QTest::addColumn<QString>("events");  // the flood's kind and channel
        QTest::addColumn<QString>("taken");   // a log line that shows the small flood was taken
        QTest::addColumn<bool>("acceptAll");
        const auto row = [](const char* name, const char* device, int maker, int kind, const char* counts,
                            const char* events, const char* taken, bool acceptAll) {
            QTest::newRow(name) << QString::fromLatin1(device) << maker << kind << QString::fromLatin1(counts)
                                << QString::fromLatin1(events) << QString::fromLatin1(taken) << acceptAll;
        };
        const char* const dvr = R"(TotalChannel="4" DigitChannel="0" AlarmChannel="4")";
        row("own maker, default settings", "dvr", 0, 1, dvr, "videoloss 0", " after status", false);
        row("own maker, every alarm accepted", "dvr", 0, 1, dvr, "videoloss 0", " after status", true);
        row("hikvision", "hiknvr", 4, 1, R"(TotalChannel="8" DigitChannel="8" AlarmChannel="4")", "videoloss 0",
            " after status", false);
        row("gtnet, an input it does not have", "gtcam", 9, 2, R"(TotalChannel="1" DigitChannel="0" AlarmChannel="2")",
            "alarm 40", "gtnet alarm input 40 outside the row", false);
        row("dahua", "dhdvr", 3, 1, dvr, "videoloss 0", " after status", false);
    }

    void aFloodOfEventsLeavesTheLogAndTheWindowAnswering() {
        QFETCH(QString, device);
        QFETCH(int, maker);
        QFETCH(int, kind);
        QFETCH(QString, counts);
        QFETCH(QString, events);
        QFETCH(QString, taken);
        QFETCH(bool, acceptAll);
        QVERIFY(WriteData(device, maker, kind, counts));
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
        // Debug lines reach the log too: a line an adapter or the client writes per event would show.
        env.insert(QStringLiteral("VELMO_LOG_DEBUG"), QStringLiteral("1"));
        m_client.setProcessEnvironment(env);
        m_client.setStandardOutputFile(QProcess::nullDevice());
        m_client.setStandardErrorFile(QProcess::nullDevice());
        m_client.start(Program(), QStringList());
        QVERIFY(m_client.waitForStarted(10000));

        const QString log = Path(QStringLiteral("User/Velmo3.log"));
        QVERIFY2(WaitUntil([&] { return Holds(log, " signed in: admin"); }, velmotest::ScaledMs(60000)), "no sign-in");
        const QString notices = Path(QStringLiteral("User/ProcessInfo.db"));
        const int noticesOfEarlierRows = qMax(0, VideoLossNotices(notices));
        // The device's alarm channel is open once a small flood reaches it.
        const auto flood = [&](int count) {
            return devsim::controlCommand("127.0.0.1", m_sim.controlPort(),
                                          "flood " + device.toStdString() + " " + events.toStdString() + " " +
                                              std::to_string(count),
                                          velmotest::ScaledMs(300000));
        };
        QVERIFY2(WaitUntil([&] { return flood(2) == "OK 2"; }, velmotest::ScaledMs(60000)),
                 "the device's alarms never came");
        // The small flood is taken (for video loss the client's compare of the channel's states logs
        // them; the gtnet adapter names the input it drops), and with every alarm accepted its notice is
        // stored, before the big flood is measured. (The device's channel may have opened a moment before
        // its login heard so: a small flood goes again until one is taken.)
        QVERIFY2(WaitUntil([&] { return Holds(log, taken.toUtf8()) || (flood(2), false); }, velmotest::ScaledMs(30000)),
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
