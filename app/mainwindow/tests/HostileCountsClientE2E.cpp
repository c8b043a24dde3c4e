// The whole client program on a private X server against devices that lie about their counts, one
// of each maker family whose login record carries counts of its own: a native DVR whose information
// record says 2,147,483,647 analog channels (and 8 IP channels beside them), a ync camera that says
// the same, and a Hikvision NVR and a teksdk camera that say it too, which their SDKs' one-byte
// fields carry as the most a byte counts (254 analog and 254 IP channels for the NVR, which the bound
// cuts; 254 channels for the camera, which is within it). The client signs in, logs all in and stays
// up with bounded channel counts and bounded memory, naming each device whose counts were cut once
// in its log, by its name; started again over a data.xml that already holds the huge values, with
// the devices refusing logins, it shows its window all the same, and once they answer again it stays
// so. Captures stay in captures/.
#include "ClientProgramFixture.h"
#include "DeviceCountLimits.h"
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
    using devsim::DevsimFixture;
    std::vector<devsim::DevsimDeviceSpec> devices = DevsimFixture::defaultDevices();
    devices.push_back(DevsimFixture::makerDevice("ync", "ync", "IPC", 1, 0, "02:59:4e:00:00:44", {}));
    devices.push_back(DevsimFixture::makerDevice("hiknvr", "hikvision", "NVR", 8, 8, "02:48:4b:00:00:45",
                                                 {"TypeCode=96", "FirstIp=33"}));
    devices.push_back(DevsimFixture::makerDevice("tekcam", "teksdk", "IPC", 1, 0, "02:54:4b:00:00:46", {}));
    return devices;
}

// A lying device of the test: its simulator key, data.xml id, name and maker (DevFac), the channels of
// its own, the counts it reports, and what its adapter cuts ("" when its record cannot carry more than
// the bound).
struct Liar {
    const char* key;
    int id;
    const char* name;
    int maker;
    int ownChannels;
    const char* counts;
    const char* cut;
};
const Liar kLiars[] = {
    {"dvr", 2, "Test DVR", 0, 4, "analog=2147483647 ip=8 alarmin=2147483647 alarmout=2147483647 audio=2147483647",
     "channels 2147483647"},
    {"ync", 4, "Test YNC", 8, 1, "analog=2147483647 alarmin=2147483647 alarmout=2147483647 audio=2147483647",
     "channels 2147483647"},
    {"hiknvr", 5, "Test HIK", 4, 8,
     "analog=2147483647 ip=2147483647 alarmin=2147483647 alarmout=2147483647 audio=2147483647", "channels 508"},
    {"tekcam", 6, "Test TEK", 6, 1, "analog=2147483647 alarmin=2147483647 alarmout=2147483647", ""},
};
constexpr int kHikvision = 2, kTeksdk = 3; // the vendors whose SDKs carry counts in bytes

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
    // data.xml listing the DVR (id 2), the camera (id 3), the ync camera (id 4), the Hikvision NVR
    // (id 5) and the teksdk camera (id 6), the vendors' with the counts given.
    bool WriteData(const QString& dvrCounts, const QString& vendorCounts) {
        const QByteArray data = RootGroupData(
            QStringLiteral(
                R"(    <Device ID="2" bIp="0" MAC="" DevName="Test DVR" Adress="127.0.0.1" Port="%1" UserName="admin" PassWord="admin" %3 DevFac="0" DevType="1" OrgID="0" />
    <Device ID="3" bIp="0" MAC="" DevName="Test IPC" Adress="127.0.0.1" Port="%2" UserName="admin" PassWord="admin" TotalChannel="1" DigitChannel="0" AlarmChannel="1" DevFac="0" DevType="2" OrgID="0" />
    <Device ID="4" bIp="0" MAC="" DevName="Test YNC" Adress="127.0.0.1" Port="%4" UserName="admin" PassWord="admin" %5 DevFac="8" DevType="1" OrgID="0" />
    <Device ID="5" bIp="0" MAC="" DevName="Test HIK" Adress="127.0.0.1" Port="%6" UserName="admin" PassWord="admin" %5 DevFac="4" DevType="1" OrgID="0" />
    <Device ID="6" bIp="0" MAC="" DevName="Test TEK" Adress="127.0.0.1" Port="%7" UserName="admin" PassWord="admin" %5 DevFac="6" DevType="2" OrgID="0" />)")
                .arg(m_sim.devicePort("dvr"))
                .arg(m_sim.devicePort("ipc"))
                .arg(dvrCounts)
                .arg(m_sim.devicePort("ync"))
                .arg(vendorCounts)
                .arg(m_sim.devicePort("hiknvr"))
                .arg(m_sim.devicePort("tekcam")));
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
        for (const Liar& liar : kLiars)
            QVERIFY(Sim(std::string("counts ") + liar.key + " " + liar.counts));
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
        // Each device whose counts were cut is named in the log by its name (the adapter's line of the
        // address it was given, in the device's login), once; the teksdk camera's are within the bound.
        const auto cutLine = [this](const Liar& liar) {
            return QStringLiteral("login of %1 (id %2): device 127.0.0.1:%3 reported %4")
                .arg(QLatin1String(liar.name))
                .arg(liar.id)
                .arg(m_sim.devicePort(liar.key))
                .arg(QLatin1String(liar.cut));
        };
        QVERIFY2(WaitUntil(
                     [&] {
                         const QString log = Log();
                         for (const Liar& liar : kLiars)
                             if (*liar.cut && !log.contains(cutLine(liar)))
                                 return false;
                         return true;
                     },
                     velmotest::ScaledMs(60000)),
                 qPrintable(QStringLiteral("each device's cut counts are named in the log: ") + Lines("reported")));
        QVERIFY2(!Log().contains(QStringLiteral("device 127.0.0.1:%1 reported").arg(m_sim.devicePort("tekcam"))),
                 qPrintable(Lines("reported")));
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
        for (const Liar& liar : kLiars)
            if (*liar.cut)
                QCOMPARE(Log().count(cutLine(liar)), 1);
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

    // A vendor device whose SDK carries its counts in single bytes, alone in the tree (a device with
    // hundreds of channels fills the tree's shown rows): its hostile counts reach the client as the most
    // a byte counts, and the client stays up. The NVR shows more channels than its own and never more
    // than the bound; the camera (a camera has no channel rows) logs in with them.
    void byteCountsOfAVendorsDevice_data() {
        QTest::addColumn<int>("liar");
        QTest::addColumn<bool>("channelRows");
        QTest::newRow("hikvision") << kHikvision << true;
        QTest::newRow("teksdk") << kTeksdk << false;
    }
    void byteCountsOfAVendorsDevice() {
        QFETCH(int, liar);
        QFETCH(bool, channelRows);
        const Liar& device = kLiars[liar];
        StopAll();
        QVERIFY(WaitUntil([&] { return ProcessesOf(Program()).isEmpty(); }, 20000));
        const QByteArray data = RootGroupData(
            QStringLiteral(
                R"(    <Device ID="%1" bIp="0" MAC="" DevName="%2" Adress="127.0.0.1" Port="%3" UserName="admin" PassWord="admin" TotalChannel="%4" DigitChannel="0" AlarmChannel="1" DevFac="%5" DevType="1" OrgID="0" />)")
                .arg(device.id)
                .arg(QLatin1String(device.name))
                .arg(m_sim.devicePort(device.key))
                .arg(device.ownChannels)
                .arg(device.maker));
        {
            QFile file(Path(QStringLiteral("User/admin/data.xml")));
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(data) == data.size());
        }
        const QString name = QLatin1String(device.name);
        const QString loggedIn =
            QStringLiteral("%1 (127.0.0.1:%2) logged in").arg(name).arg(m_sim.devicePort(device.key));
        const int loggedInBefore = Log().count(loggedIn);
        QVERIFY(StartClient(true));
        SignIn(QStringLiteral("admin"), QString(), QStringLiteral("admin"), QStringLiteral("hostile_") + QLatin1String(device.key));
        QVERIFY(!QTest::currentTestFailed());
        const int own = device.ownChannels;
        QVERIFY2(WaitUntil([&] { return Log().count(loggedIn) > loggedInBefore; }, velmotest::ScaledMs(60000)),
                 qPrintable(Lines("logged in")));
        if (channelRows) {
            const Watch w =
                AskUntil([&](const Watch& seen) { return ChannelRows(seen, name) > own; }, velmotest::ScaledMs(60000));
            QVERIFY2(ChannelRows(w, name) > own, qPrintable(Shown(w)));
            QVERIFY2(ChannelRows(w, name) <= DeviceCountLimits::kMaxChannels, "the channels are bounded");
        }
        if (*device.cut)
            QVERIFY2(Log().contains(QStringLiteral("login of %1 (id %2): device 127.0.0.1:%3 reported %4")
                                        .arg(name)
                                        .arg(device.id)
                                        .arg(m_sim.devicePort(device.key))
                                        .arg(QLatin1String(device.cut))),
                     qPrintable(Lines("reported")));
        CheckUp(QStringLiteral("hostile_") + QLatin1String(device.key) + QStringLiteral("_online"));
    }
};

QTEST_MAIN(HostileCountsClientE2E)
#include "HostileCountsClientE2E.moc"
