// The whole client program on a private X server against devices that lie about their counts: a
// native DVR whose information record says 2,147,483,647 analog channels (and 8 IP channels beside
// them) and a ync camera that says the same. The client signs in, logs both in and stays up with a
// bounded channel count and bounded memory, naming each device once in its log; started again over
// a data.xml that already holds the huge values, with the devices refusing logins, it shows its
// window all the same, and once they answer again it stays so. Captures stay in captures/.
#include "ClientProgramFixture.h"
#include "TestTime.h"

#include <QRegularExpression>

namespace {

// Far above what the client takes with a few devices, far below what one entry per reported channel
// costs (the old client passed a gigabyte within half a minute).
constexpr qint64 kMemoryLimitKb = 700 * 1024;

const Window* Main(const Watch& w) {
    return w.Find(QStringLiteral("CMainWidget"));
}

std::vector<devsim::DevsimDeviceSpec> Devices() {
    std::vector<devsim::DevsimDeviceSpec> devices = devsim::DevsimFixture::defaultDevices();
    devices.push_back(devsim::DevsimFixture::makerDevice("ync", "ync", "IPC", 1, 0, "02:59:4e:00:00:44", {}));
    return devices;
}

// The resident memory of a process in KB; -1 when it is gone.
qint64 ResidentKb(qint64 pid) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QRegularExpression rss(QStringLiteral("^VmRSS:\\s+(\\d+) kB"), QRegularExpression::MultilineOption);
    const QRegularExpressionMatch m = rss.match(QString::fromLatin1(status.readAll()));
    return m.hasMatch() ? m.captured(1).toLongLong() : -1;
}

// The visible channel rows of a device in the live page's tree.
int ChannelRows(const Watch& w, const QString& device) {
    const Window* main = Main(w);
    int rows = 0;
    if (main)
        for (const Part& row : main->OfClass(QStringLiteral("TreeItem")))
            rows += row.text.startsWith(QStringLiteral("Root/") + device + QLatin1Char('/')) ? 1 : 0;
    return rows;
}

} // namespace

class HostileCountsClientE2E : public QObject, public ClientProgramFixture {
    Q_OBJECT

public:
    HostileCountsClientE2E() : ClientProgramFixture(Devices()) {}

private:
    bool Sim(const std::string& line) { return m_sim.command(line).rfind("OK", 0) == 0; }
    // data.xml listing the DVR (id 2), the camera (id 3) and the ync camera (id 4) with the counts given.
    bool WriteData(const QString& dvrCounts, const QString& yncCounts) {
        const QByteArray data = RootGroupData(
            QStringLiteral(
                R"(    <Device ID="2" bIp="0" MAC="" DevName="Test DVR" Adress="127.0.0.1" Port="%1" UserName="admin" PassWord="admin" %3 DevFac="0" DevType="1" OrgID="0" />
    <Device ID="3" bIp="0" MAC="" DevName="Test IPC" Adress="127.0.0.1" Port="%2" UserName="admin" PassWord="admin" TotalChannel="1" DigitChannel="0" AlarmChannel="1" DevFac="0" DevType="2" OrgID="0" />
    <Device ID="4" bIp="0" MAC="" DevName="Test YNC" Adress="127.0.0.1" Port="%4" UserName="admin" PassWord="admin" %5 DevFac="8" DevType="1" OrgID="0" />)")
                .arg(m_sim.devicePort("dvr"))
                .arg(m_sim.devicePort("ipc"))
                .arg(dvrCounts)
                .arg(m_sim.devicePort("ync"))
                .arg(yncCounts));
        QFile file(Path(QStringLiteral("User/admin/data.xml")));
        return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(data) == data.size();
    }
    QString Log() const {
        QString text;
        for (const char* name : {"User/Velmo3.log.1", "User/Velmo3.log"}) {
            QFile file(Path(QLatin1String(name)));
            if (file.open(QIODevice::ReadOnly))
                text += QString::fromUtf8(file.readAll());
        }
        return text;
    }
    // The log's lines that contain part.
    QString Lines(const char* part) const {
        QStringList lines = Log().split(QLatin1Char('\n'));
        lines = lines.filter(QLatin1String(part));
        return lines.join(QLatin1Char('\n'));
    }
    // The client is up, answers a watch report, and keeps within the memory limit.
    void CheckUp(const QString& capture) {
        const qint64 pid = m_client.processId();
        QVERIFY2(m_client.state() == QProcess::Running, "the client ended");
        const Watch w = Ask();
        QVERIFY2(Main(w), qPrintable(QStringLiteral("no answering main window: ") + Shown(w)));
        Keep(w, capture);
        const qint64 rss = ResidentKb(pid);
        qInfo("%s: the client holds %lld KB", qPrintable(capture), rss);
        QVERIFY2(rss > 0 && rss < kMemoryLimitKb, qPrintable(QStringLiteral("resident %1 KB").arg(rss)));
    }

private slots:
    void initTestCase() {
        QString error;
        QVERIFY2(Prepare(&error), qPrintable(error));
        QVERIFY(WriteData(QStringLiteral(R"(TotalChannel="4" DigitChannel="0" AlarmChannel="4")"),
                          QStringLiteral(R"(TotalChannel="1" DigitChannel="0" AlarmChannel="0")")));
        // Each count a device can lie with, at once.
        QVERIFY(Sim("counts dvr analog=2147483647 ip=8 alarmin=2147483647 alarmout=2147483647 audio=2147483647"));
        QVERIFY(Sim("counts ync analog=2147483647 alarmin=2147483647 alarmout=2147483647 audio=2147483647"));
    }
    void cleanupTestCase() {
        StopAll();
        m_sim.stop();
        QVERIFY2(ProcessesOf(Program()).isEmpty(), "a process of the client is left");
    }

    // Both devices log in with their huge counts: the client keeps the bound and stays up.
    void hugeReportedCounts() {
        QVERIFY(StartClient(true));
        SignIn(QStringLiteral("admin"), QString(), QString(), QStringLiteral("hostile_first"));
        QVERIFY(!QTest::currentTestFailed());
        // The DVR's tree shows its channels once it is logged in: more than its own 4.
        const Watch w = AskUntil([](const Watch& seen) { return ChannelRows(seen, QStringLiteral("Test DVR")) > 4; },
                                 velmotest::ScaledMs(60000));
        QVERIFY2(ChannelRows(w, QStringLiteral("Test DVR")) > 4, qPrintable(Shown(w)));
        // Each adapter names its device by address and port, once.
        const QString dvrLine =
            QStringLiteral("device 127.0.0.1:%1 reported channels 2147483647").arg(m_sim.devicePort("dvr"));
        const QString yncLine =
            QStringLiteral("device 127.0.0.1:%1 reported channels 2147483647").arg(m_sim.devicePort("ync"));
        QVERIFY2(
            WaitUntil([&] { return Log().contains(dvrLine) && Log().contains(yncLine); }, velmotest::ScaledMs(60000)),
            qPrintable(QStringLiteral("both devices' counts are named in the log: ") + Lines("reported")));
        CheckUp(QStringLiteral("hostile_online"));
        // Logged in again after a loss: the same bound, no new line.
        QVERIFY(m_sim.dropAll("dvr"));
        QVERIFY(m_sim.dropAll("ync"));
        QVERIFY2(WaitUntil([&] { return m_sim.loginAttempts("dvr") >= 2 && m_sim.loginAttempts("ync") >= 2; },
                           velmotest::ScaledMs(60000)),
                 "the devices are logged in again");
        const Watch again =
            AskUntil([](const Watch& seen) { return ChannelRows(seen, QStringLiteral("Test DVR")) > 4; },
                     velmotest::ScaledMs(60000));
        QVERIFY2(ChannelRows(again, QStringLiteral("Test DVR")) > 4, qPrintable(Shown(again)));
        QCOMPARE(Log().count(dvrLine), 1);
        QCOMPARE(Log().count(yncLine), 1);
        CheckUp(QStringLiteral("hostile_again"));
    }

    // Started again over a data.xml that holds the huge counts, with both devices refusing logins:
    // the window comes, and stays once they answer.
    void restartOverHugeDocument() {
        StopAll();
        QVERIFY(WaitUntil([&] { return ProcessesOf(Program()).isEmpty(); }, 20000));
        const QString huge =
            QStringLiteral(R"(TotalChannel="2147483647" DigitChannel="2147483647" AlarmChannel="2147483647")");
        QVERIFY(WriteData(huge, huge));
        QVERIFY(Sim("refuse dvr on"));
        QVERIFY(Sim("refuse ync on"));
        QVERIFY(StartClient(true));
        SignIn(QStringLiteral("admin"), QString(), QStringLiteral("admin"), QStringLiteral("hostile_restart"));
        QVERIFY(!QTest::currentTestFailed());
        QVERIFY2(WaitUntil([&] { return m_sim.loginAttempts("dvr") >= 3; }, velmotest::ScaledMs(60000)),
                 "the offline DVR is tried");
        QVERIFY2(Log().contains(QStringLiteral("device Test DVR (id 2) in data.xml has channels 2147483647")),
                 "the document's counts are named in the log");
        CheckUp(QStringLiteral("hostile_offline"));
        QVERIFY(Sim("refuse dvr off"));
        QVERIFY(Sim("refuse ync off"));
        const Watch w = AskUntil([](const Watch& seen) { return ChannelRows(seen, QStringLiteral("Test DVR")) > 4; },
                                 velmotest::ScaledMs(90000));
        QVERIFY2(ChannelRows(w, QStringLiteral("Test DVR")) > 4, qPrintable(Shown(w)));
        CheckUp(QStringLiteral("hostile_back"));
        // Every device is still listed.
        QFile data(Path(QStringLiteral("User/admin/data.xml")));
        QVERIFY(data.open(QIODevice::ReadOnly));
        const QByteArray text = data.readAll();
        for (const char* id : {"ID=\"2\"", "ID=\"3\"", "ID=\"4\""})
            QVERIFY2(text.contains(id), text.constData());
    }
};

QTEST_MAIN(HostileCountsClientE2E)
#include "HostileCountsClientE2E.moc"
