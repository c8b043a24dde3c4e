// A scratch installation for the whole-client benchmarks: the assembled one linked in, the test client
// as bin/Velmo3, automatic sign-in of admin, and the given data.xml and preview.xml (the live layout
// the client opens at start). The benchmark target defines VELMO_DIST_DIR, VELMO_TEST_CLIENT and
// VELMO_INSTALLTREE_DIR.
#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QString>
#include <QTemporaryDir>

#include <map>

namespace velmobench {

class ClientInstallation {
public:
    bool Make(const QByteArray& dataXml, const QByteArray& previewXml, QString* error) {
        // Another build's installation and client (the code before a change, run beside this one).
        const QString other = qEnvironmentVariable("VELMO_BENCH_DIST_DIR");
        const QString client = qEnvironmentVariable("VELMO_BENCH_TEST_CLIENT", QStringLiteral(VELMO_TEST_CLIENT));
        const QDir dist(other.isEmpty() ? QStringLiteral(VELMO_DIST_DIR) : other);
        const QDir root(m_dir.path());
        root.mkpath(QStringLiteral("bin"));
        root.mkpath(QStringLiteral("User/admin"));
        for (const QString& entry : dist.entryList(QDir::NoDotAndDotDot | QDir::AllEntries))
            if (entry != QLatin1String("bin") && entry != QLatin1String("User"))
                QFile::link(dist.filePath(entry), root.filePath(entry));
        const QDir bin(dist.filePath(QStringLiteral("bin")));
        for (const QString& entry : bin.entryList(QDir::NoDotAndDotDot | QDir::AllEntries))
            if (entry != QLatin1String("Velmo3"))
                QFile::link(bin.filePath(entry), root.filePath(QStringLiteral("bin/") + entry));
        if (!QFile::copy(client, Program())) {
            *error = QStringLiteral("cannot copy the test client");
            return false;
        }
        for (const char* file :
             {"User/Config.ini", "User/admin/userinfo.xml", "User/admin/userlist.xml", "User/admin/Config.ini"}) {
            const QString target = root.filePath(QLatin1String(file));
            if (!QFile::copy(QStringLiteral(VELMO_INSTALLTREE_DIR "/") + QLatin1String(file), target) ||
                !QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner)) {
                *error = QStringLiteral("cannot copy ") + QLatin1String(file);
                return false;
            }
        }
        QSettings global(root.filePath(QStringLiteral("User/Config.ini")), QSettings::IniFormat);
        global.setValue(QStringLiteral("Login/AutoLogin"), true);
        global.setValue(QStringLiteral("Login/User"), QStringLiteral("admin"));
        global.setValue(QStringLiteral("Login/RemeberPW"), false);
        global.sync();
        QSettings user(root.filePath(QStringLiteral("User/admin/Config.ini")), QSettings::IniFormat);
        user.setValue(QStringLiteral("Basic/RecoverPreview"), true);
        user.setValue(QStringLiteral("Basic/StartRecordPlan"), false); // no backup program to start
        user.sync();
        if (!Write(root.filePath(QStringLiteral("User/admin/data.xml")), dataXml) ||
            !Write(root.filePath(QStringLiteral("User/admin/preview.xml")), previewXml)) {
            *error = QStringLiteral("cannot write data.xml or preview.xml");
            return false;
        }
        return true;
    }
    QString Program() const { return m_dir.filePath(QStringLiteral("bin/Velmo3")); }
    // Starts the client on the X server with its frame counts and prompts that answer themselves (a
    // prompt would stop the start); wrapper: a program that runs it (a tool and its options), or none.
    bool Start(QProcess& client, QStringList wrapper = {}) const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        env.insert(QStringLiteral("VELMO_FRAME_COUNTS"), Counts());
        env.insert(QStringLiteral("VELMO_TIPS_ANSWER"), QStringLiteral("1"));
        client.setProcessEnvironment(env);
        client.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        client.setStandardOutputFile(QProcess::nullDevice());
        wrapper << Program();
        const QString program = wrapper.takeFirst();
        client.start(program, wrapper);
        return client.waitForStarted(10000);
    }
    QString Counts() const { return m_dir.filePath(QStringLiteral("counts.txt")); }
    QString Path(const QString& relative) const { return m_dir.filePath(relative); }

    // The preview.xml of a live layout of n panes, each showing one (device id, channel) in order.
    static QByteArray PreviewXml(int n, const std::vector<std::pair<int, int>>& channels) {
        QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<preview><monitor ScreenNumber=\"" +
                         QByteArray::number(n) + "\" bProj=\"0\" ProjName=\"\">\n";
        int pane = 0;
        for (const auto& channel : channels)
            xml += QStringLiteral("<Wnd WndNo=\"%1\" RealPlayType=\"0\" DevID=\"%2\" ChannelNo=\"%3\" "
                                  "PlayStatus=\"1\" ShowType=\"0\" supportSVAC=\"0\" ROI=\"0\" DECPW=\"\" "
                                  "DECPWEnc=\"1\" />\n")
                       .arg(pane++)
                       .arg(channel.first)
                       .arg(channel.second)
                       .toUtf8();
        return xml + "</monitor></preview>\n";
    }

private:
    static bool Write(const QString& path, const QByteArray& bytes) {
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
    }

    QTemporaryDir m_dir;
};

// The frames each shown surface has painted (VELMO_FRAME_COUNTS), by its place on the screen.
inline std::map<QString, quint64> ReadFrameCounts(const QString& path) {
    std::map<QString, quint64> counts;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return counts;
    for (const QByteArray& line : file.readAll().split('\n')) {
        const QList<QByteArray> f = line.split('\t');
        if (f.size() == 2)
            counts[QString::fromLatin1(f[0])] = f[1].toULongLong();
    }
    return counts;
}

// Surfaces that have shown at least one frame.
inline int PanesShowing(const std::map<QString, quint64>& counts) {
    int showing = 0;
    for (const auto& c : counts)
        showing += c.second > 0 ? 1 : 0;
    return showing;
}

} // namespace velmobench
