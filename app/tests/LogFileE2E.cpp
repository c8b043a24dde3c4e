// The client's log file over a live session: a scratch installation whose user opens 16 live panes
// at start, 8 of a native DVR and 8 of a Hikvision one (through its adapter). While the panes play, the log grows by
// events only: fewer lines than 100 for a minute of 16 panes at 25 frames a second, counted against the frames the
// panes showed.
#include "ChildProcess.h"
#include "DevsimFixture.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>

#include <map>

namespace {

// The sum of both devices' panes: pane numbers below kPerDevice belong to the native DVR and the
// rest to the Hikvision one, so this has to stay twice kPerDevice.
constexpr int kPanes = 16;
constexpr int kPerDevice = 8;
// Written as the Device ID in data.xml and as DevID in preview.xml; the two files must agree, or a
// saved pane refers to no device.
constexpr int kNativeId = 2, kHikvisionId = 3;
// One minute of 16 panes at 25 frames a second, and the lines it may write.
constexpr double kFramesPerMinute = kPanes * 25 * 60;
// Scaled by the frames really shown, not by the clock: 16 * 25 * 60 = 24000 frames allow 100
// lines, so 240 frames allow one.
constexpr double kLinesPerMinute = 100;

// False on a failed open or a short write. The file is closed on return, so a client started
// afterwards finds the whole content.
bool Write(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Frames shown so far, summed over the surfaces, and how many surfaces showed any.
std::pair<quint64, int> Frames(const QString& counts) {
    QFile file(counts);
    quint64 total = 0;
    int showing = 0;
    // The client may not have written its counts yet; zeros let the caller simply poll again.
    if (!file.open(QIODevice::ReadOnly))
        return {0, 0};
    for (const QByteArray& line : file.readAll().split('\n')) {
        const QList<QByteArray> f = line.split('\t');
        // Skips the empty piece after the last newline and any other line that is not two
        // tab-separated fields.
        if (f.size() != 2)
            continue;
        total += f[1].toULongLong();
        showing += f[1].toULongLong() > 0 ? 1 : 0;
    }
    return {total, showing};
}

// The log's lines without the empty ones: "a\nb\n" splits into three pieces and counts as 2. A log
// that cannot be opened gives an empty list.
QList<QByteArray> Lines(const QString& log) {
    QFile file(log);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QList<QByteArray> lines = file.readAll().split('\n');
    lines.removeAll(QByteArray());
    return lines;
}

} // namespace

TEST(LogFileE2E, LivePanesWriteEventsOnly) {
    devsim::DevsimDeviceSpec dvr;
    dvr.key = "dvr";
    dvr.name = "Log DVR";
    dvr.channels = kPerDevice;
    dvr.alarmInputs = 0;
    dvr.alarmOutputs = 0;
    devsim::DevsimDeviceSpec hik =
        devsim::DevsimFixture::makerDevice("hik", "hikvision", "DVR", kPerDevice, 0, "02:48:00:00:00:07", {});
    hik.alarmInputs = 0;
    hik.alarmOutputs = 0;
    // Declared before the scratch folder and the client, so it is destroyed after both and the
    // devices outlast the client.
    devsim::DevsimFixture sim({dvr, hik});
    std::string why;
    ASSERT_TRUE(sim.start(&why)) << why;

    // The installation: the assembled one linked in, the test client as bin/Velmo3, automatic
    // sign-in of admin and a saved layout of 16 live panes.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QDir dist(QStringLiteral(VELMO_DIST_DIR));
    const QDir root(dir.path());
    ASSERT_TRUE(root.mkpath(QStringLiteral("bin")) && root.mkpath(QStringLiteral("User/admin")));
    // User is left out because the client writes there, and bin because one of its files is
    // replaced; links to either would reach into the shared tree.
    for (const QString& entry : dist.entryList(QDir::NoDotAndDotDot | QDir::AllEntries)) {
        if (entry != QLatin1String("bin") && entry != QLatin1String("User")) {
            ASSERT_TRUE(QFile::link(dist.filePath(entry), root.filePath(entry)));
        }
    }
    const QDir bin(dist.filePath(QStringLiteral("bin")));
    for (const QString& entry : bin.entryList(QDir::NoDotAndDotDot | QDir::AllEntries)) {
        if (entry != QLatin1String("Velmo3")) {
            ASSERT_TRUE(QFile::link(bin.filePath(entry), root.filePath(QStringLiteral("bin/") + entry)));
        }
    }
    const QString program = root.filePath(QStringLiteral("bin/Velmo3"));
    // A copy and not a link, since the program folder is taken from the real path of the running
    // file; a link would lead the client out of this installation.
    ASSERT_TRUE(QFile::copy(QStringLiteral(VELMO_TEST_CLIENT), program));
    for (const char* file :
         {"User/Config.ini", "User/admin/userinfo.xml", "User/admin/userlist.xml", "User/admin/Config.ini"}) {
        const QString target = root.filePath(QLatin1String(file));
        ASSERT_TRUE(QFile::copy(QStringLiteral(VELMO_INSTALLTREE_DIR "/") + QLatin1String(file), target));
        // QFile::copy carries the source's permissions over, so a read-only original would make
        // the settings below fail to save.
        ASSERT_TRUE(QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner));
    }
    {
        // QSettings writes its changes at the latest when destroyed; the enclosing block ends that
        // before the client starts.
        QSettings global(root.filePath(QStringLiteral("User/Config.ini")), QSettings::IniFormat);
        global.setValue(QStringLiteral("Login/AutoLogin"), true);
        global.setValue(QStringLiteral("Login/User"), QStringLiteral("admin"));
        QSettings user(root.filePath(QStringLiteral("User/admin/Config.ini")), QSettings::IniFormat);
        user.setValue(QStringLiteral("Basic/RecoverPreview"), true);
        user.setValue(QStringLiteral("Basic/StartRecordPlan"), false);
    }
    // Each arg() call fills the lowest marker left, so the calls below must keep the order id,
    // name, port, channels, DevFac.
    const QString device = QStringLiteral(
        "<Device ID=\"%1\" bIp=\"0\" MAC=\"\" DevName=\"%2\" Adress=\"127.0.0.1\" Port=\"%3\" UserName=\"admin\" "
        "PassWord=\"admin\" TotalChannel=\"%4\" DigitChannel=\"0\" AlarmChannel=\"0\" DevFac=\"%5\" DevType=\"1\" "
        "OrgID=\"0\" />\n");
    ASSERT_TRUE(Write(root.filePath(QStringLiteral("User/admin/data.xml")),
                      "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<GlobalID ID=\"100\" />\n<DeviceInfo>\n" +
                          device.arg(kNativeId)
                              .arg(QStringLiteral("Log DVR"))
                              .arg(sim.devicePort("dvr"))
                              .arg(kPerDevice)
                              .arg(0)
                              .toUtf8() +
                          device.arg(kHikvisionId)
                              .arg(QStringLiteral("Log Hik"))
                              .arg(sim.devicePort("hik"))
                              .arg(kPerDevice)
                              .arg(4)
                              .toUtf8() +
                          "</DeviceInfo>\n<OrgInfo>\n<Org ID=\"0\" OrgID=\"0\" OrgName=\"Root\" />\n</OrgInfo>\n"));
    QByteArray preview = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<preview><monitor ScreenNumber=\"" +
                         QByteArray::number(kPanes) + "\" bProj=\"0\" ProjName=\"\">\n";
    // Panes 0 to 7 take channels 0 to 7 of device 2, panes 8 to 15 the same channels of device 3;
    // pane 11, for instance, shows channel 3 of device 3.
    for (int pane = 0; pane < kPanes; ++pane)
        preview += QStringLiteral("<Wnd WndNo=\"%1\" RealPlayType=\"0\" DevID=\"%2\" ChannelNo=\"%3\" PlayStatus=\"1\" "
                                  "ShowType=\"0\" supportSVAC=\"0\" ROI=\"0\" DECPW=\"\" DECPWEnc=\"1\" />\n")
                       .arg(pane)
                       .arg(pane < kPerDevice ? kNativeId : kHikvisionId)
                       .arg(pane % kPerDevice)
                       .toUtf8();
    ASSERT_TRUE(Write(root.filePath(QStringLiteral("User/admin/preview.xml")), preview + "</monitor></preview>\n"));

    const QString counts = root.filePath(QStringLiteral("counts.txt"));
    const QString log = root.filePath(QStringLiteral("User/Velmo3.log"));
    ChildProcess client;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // An inherited value would choose the client's Qt platform; without it the client opens on the
    // X server's screen.
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    env.insert(QStringLiteral("VELMO_FRAME_COUNTS"), counts);
    // Prompts answer themselves, as nobody is there to close one.
    env.insert(QStringLiteral("VELMO_TIPS_ANSWER"), QStringLiteral("1"));
    client.setProcessEnvironment(env);
    // Nothing reads the client's output while this test sleeps, so a full pipe could block the
    // client.
    client.setStandardOutputFile(QProcess::nullDevice());
    client.setStandardErrorFile(QProcess::nullDevice());
    client.start(program, QStringList());
    ASSERT_TRUE(client.waitForStarted(10000));

    QElapsedTimer clock;
    clock.start();
    while (Frames(counts).second < kPanes && clock.elapsed() < 120000 && client.state() == QProcess::Running)
        QThread::msleep(500);
    ASSERT_EQ(Frames(counts).second, kPanes) << "not every pane showed pictures";

    QThread::msleep(2000); // the panes' start is over
    // Frames are read before lines here and again after the pause, so both differences cover
    // nearly the same ten seconds.
    const quint64 framesBefore = Frames(counts).first;
    const int linesBefore = Lines(log).size();
    QThread::msleep(10000);
    const quint64 frames = Frames(counts).first - framesBefore;
    const QList<QByteArray> lines = Lines(log);
    const int written = lines.size() - linesBefore;

    // Stopped before the checks below, on figures already taken, so that lines written while
    // ending are not counted.
    client.terminate();
    if (!client.waitForFinished(15000)) {
        client.kill();
        client.waitForFinished();
    }

    // More than 400 frames, one second's worth at full rate, must come in the ten seconds;
    // otherwise the line count would say little about playing panes.
    ASSERT_GT(frames, quint64(kPanes * 25)) << "the panes hardly played";
    std::string during;
    for (int i = linesBefore; i < lines.size(); ++i)
        during += lines[i].toStdString() + "\n";
    // At full rate ten seconds bring 4000 frames and a limit of 16.7, so 16 lines pass and 17
    // fail; at half the rate 8 pass.
    EXPECT_LT(written, kLinesPerMinute * double(frames) / kFramesPerMinute)
        << frames << " frames shown, lines written meanwhile:\n"
        << during;
    // The events before stay, each with its time.
    bool signedIn = false;
    // In a stamp of the form yyyy-MM-dd hh:mm:ss.zzz, index 4 is the first dash and index 19 the
    // dot before the milliseconds.
    for (const QByteArray& line : lines)
        signedIn = signedIn || (line.contains(" signed in: admin") && line.at(4) == '-' && line.at(19) == '.');
    EXPECT_TRUE(signedIn);
}

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
