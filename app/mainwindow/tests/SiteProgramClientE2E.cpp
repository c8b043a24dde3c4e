// The whole client program on a private X server at a site's size, against the simulator:
// - under a low limit of open files (soft and hard, as a session may set them) with more devices than
//   the limit lets it hold: the main window shows (the prompt that the backup program cannot start
//   comes after it, not inside its making), no device that answers is called unreachable, and the log
//   says once, naming the limit, that no more devices are logged in;
// - ended by SIGTERM, as a desktop's logout or shutdown ends it: every device online gets its logout
//   (counted at the simulator), the log tells the signal, and the client ends within its bound and by
//   the signal.
#include "ClientProgramFixture.h"
#include "TestTime.h"

#include <signal.h>

namespace {

constexpr int kCameras = 200;
constexpr int kFirstCameraId = 100;
// Soft and hard: the program holds about 80 descriptors before its first device.
constexpr int kLowLimit = 200;

std::vector<devsim::DevsimDeviceSpec> SiteDevices() {
    std::vector<devsim::DevsimDeviceSpec> devices = devsim::DevsimFixture::defaultDevices();
    for (int i = 0; i < kCameras; ++i)
        devices.push_back(devsim::DevsimFixture::siteCamera(i, "02:53:50"));
    return devices;
}

} // namespace

class SiteProgramClientE2E : public QObject, public ClientProgramFixture {
    Q_OBJECT
public:
    SiteProgramClientE2E() : ClientProgramFixture(SiteDevices()) {}

private:
    long long Count(const std::string& command) const {
        const std::string answer = m_sim.command(command);
        return answer.rfind("OK ", 0) == 0 ? std::stoll(answer.substr(3)) : -1;
    }
    // The installation lists the simulator's devices and signs admin in by itself.
    bool InstallSite(QString* error) {
        if (!Install(error))
            return false;
        QByteArray devices;
        for (int i = 0; i < kCameras; ++i)
            devices += "    <Device ID=\"" + QByteArray::number(kFirstCameraId + i) +
                       "\" bIp=\"0\" MAC=\"\" DevName=\"Cam " + QByteArray::number(i) +
                       "\" Adress=\"127.0.0.1\" Port=\"" +
                       QByteArray::number(m_sim.devicePort("cam" + std::to_string(i))) +
                       "\" UserName=\"admin\" PassWord=\"admin\" TotalChannel=\"1\" DigitChannel=\"0\" "
                       "AlarmChannel=\"1\" DevFac=\"0\" DevType=\"2\" OrgID=\"0\" />\n";
        QFile file(Path(QStringLiteral("User/admin/data.xml")));
        if (!file.open(QIODevice::ReadOnly)) {
            *error = QStringLiteral("no data.xml");
            return false;
        }
        QByteArray data = file.readAll();
        file.close();
        const int end = data.indexOf("</DeviceInfo>");
        if (end < 0) {
            *error = QStringLiteral("no device list in data.xml");
            return false;
        }
        data.insert(end, devices);
        const QByteArray idHead = "<GlobalID ID=\"";
        const int id = data.indexOf(idHead) + idHead.size();
        const int idEnd = id < idHead.size() ? -1 : data.indexOf('"', id);
        if (idEnd < 0) {
            *error = QStringLiteral("no GlobalID in data.xml");
            return false;
        }
        data.replace(id, idEnd - id, QByteArray::number(kFirstCameraId + kCameras));
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(data) != data.size()) {
            *error = QStringLiteral("cannot write data.xml");
            return false;
        }
        file.close();
        QSettings config(Path(QStringLiteral("User/Config.ini")), QSettings::IniFormat);
        config.setValue(QStringLiteral("Login/AutoLogin"), true);
        config.setValue(QStringLiteral("Login/User"), QStringLiteral("admin"));
        config.sync();
        return config.status() == QSettings::NoError;
    }
    // Starts the program, under prlimit's open-file limit when one is given.
    bool Start(int openFiles) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        env.remove(QStringLiteral("QT_LOGGING_RULES")); // the log keeps what it keeps for an operator
        env.remove(QStringLiteral("VELMO_TIPS_ANSWER"));
        env.insert(QStringLiteral("VELMO_WINDOW_WATCH"), WatchFolder());
        env.insert(QStringLiteral("VELMO_START_LOG"), StartLog());
        m_client.setProcessEnvironment(env);
        m_client.setProcessChannelMode(QProcess::ForwardedChannels);
        if (openFiles > 0)
            m_client.start(QStringLiteral("prlimit"),
                           {QStringLiteral("--nofile=%1:%1").arg(openFiles), QStringLiteral("--"), Program()});
        else
            m_client.start(Program(), QStringList());
        return m_client.waitForStarted(10000);
    }
    QStringList LogLines() const {
        QFile log(Path(QStringLiteral("User/Velmo3.log")));
        if (!log.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(log.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    int LinesWith(const QString& text) const {
        int count = 0;
        for (const QString& line : LogLines())
            count += line.contains(text);
        return count;
    }
    void Stop() {
        StopAll();
        m_sim.command("logins all reset");
        m_sim.command("logouts all reset");
        QFile::remove(Path(QStringLiteral("User/Velmo3.log")));
    }

private slots:
    void initTestCase() {
        std::string why;
        QVERIFY2(m_sim.start(&why), why.c_str());
        QString error;
        QVERIFY2(InstallSite(&error), qPrintable(error));
    }
    void cleanupTestCase() {
        StopAll();
        m_sim.stop();
        QVERIFY2(ProcessesOf(Program()).isEmpty(), "a process of the client is left");
    }

    // More devices than the limit lets the program hold.
    void lowOpenFileLimit() {
        QVERIFY(Start(kLowLimit));
        const Watch w = AskUntil(
            [](const Watch& seen) {
                const Window* main = seen.Find(QStringLiteral("CMainWidget"));
                return main && main->self.Visible();
            },
            60000);
        Keep(w, QStringLiteral("low_limit_main"));
        QVERIFY2(w.Find(QStringLiteral("CMainWidget")), qPrintable(Shown(w)));
        // Logins reach the devices, up to what the limit holds, and stop there: the line says so.
        const QString limitLine = QStringLiteral("may open %1 files (its open-file limit)").arg(kLowLimit);
        QVERIFY2(WaitUntil([&] { return LinesWith(limitLine) > 0; }, 60000),
                 qPrintable(LogLines().filter(QStringLiteral("files")).join(QLatin1Char('\n'))));
        const long long logins = Count("logins all");
        qInfo("under a limit of %d open files: %lld of %d devices got a login", kLowLimit, logins, kCameras + 2);
        QVERIFY(logins > 0);
        QVERIFY(logins < kCameras + 2);
        // A while longer: still one line, and no device that answers is called unreachable.
        const long long more = logins + 1;
        WaitUntil([&] { return Count("logins all") >= more; }, 5000);
        QCOMPARE(LinesWith(limitLine), 1);
        const QStringList blamed = LogLines().filter(QStringLiteral("nothing answered"));
        QVERIFY2(blamed.isEmpty(), qPrintable(blamed.mid(0, 5).join(QLatin1Char('\n'))));
        QVERIFY(ProcessAlive(m_client.processId()));
        Stop();
    }

    // SIGTERM ends the program as its close does: every login is logged out first.
    void signalEndsAsTheCloseDoes() {
        QVERIFY(Start(0));
        QVERIFY2(WaitUntil([&] { return Count("logins all") >= kCameras + 2; }, 120000), "every device gets its login");
        // The logins' answers reach the program, and it holds every device online.
        QVERIFY(WaitUntil(
            [&] { return LinesWith(QStringLiteral("signed in:")) > 0 && Count("logins all") == kCameras + 2; }, 30000));
        const Watch w = AskUntil([](const Watch& seen) { return seen.Find(QStringLiteral("CMainWidget")); });
        QVERIFY2(w.Find(QStringLiteral("CMainWidget")), qPrintable(Shown(w)));
        const long long logins = Count("logins all");
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(::kill(pid_t(m_client.processId()), SIGTERM), 0);
        QVERIFY2(m_client.waitForFinished(60000), "the program ended");
        qInfo("SIGTERM with %lld devices logged in: the program ended after %lld ms, %lld logouts", logins,
              qint64(clock.elapsed()), Count("logouts all"));
        QVERIFY2(clock.elapsed() < velmotest::ScaledMs(20000), "the program ends within its close's bound");
        QCOMPARE(Count("logouts all"), logins);
        QCOMPARE(m_client.exitStatus(), QProcess::CrashExit); // it ends by the signal, once done
        QCOMPARE(LinesWith(QStringLiteral("Velmo3 ends on signal SIGTERM")), 1);
        Stop();
    }
};

QTEST_MAIN(SiteProgramClientE2E)
#include "SiteProgramClientE2E.moc"
