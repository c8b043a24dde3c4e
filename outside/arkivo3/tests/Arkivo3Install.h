#pragma once

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSettings>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>

// A scratch installation for the backup program: bin/Arkivo3.exe (a copy of the built program, so
// that its program folder is this one) and User/Config.ini naming a free loopback port, or, without
// a fixed port, the shipped setting that lets the program choose one.
class Arkivo3Install {
public:
    explicit Arkivo3Install(bool withProgram = true, bool fixedPort = true) {
        QDir root(m_dir.path());
        root.mkpath(QStringLiteral("bin"));
        root.mkpath(QStringLiteral("User"));
        m_port = fixedPort ? FreePort() : 0;
        QSettings config(root.filePath(QStringLiteral("User/Config.ini")), QSettings::IniFormat);
        config.setValue(QStringLiteral("Backup/Port"), m_port);
        config.sync();
        if (withProgram)
            QFile::copy(QStringLiteral(VELMO_ARKIVO3_FILE), ProgramFile());
    }

    bool IsValid() const { return m_dir.isValid(); }
    QString BinFolder() const { return m_dir.filePath(QStringLiteral("bin")); }
    QString ProgramFile() const { return m_dir.filePath(QStringLiteral("bin/Arkivo3.exe")); }
    // The fixed port; 0 when the program chooses one.
    quint16 Port() const { return m_port; }
    // The folder of a user of the installation (User/<user>), created on first use.
    QString UserFolder(const QString& user) const {
        const QString folder = m_dir.filePath(QStringLiteral("User/") + user);
        QDir().mkpath(folder);
        return folder;
    }
    // Writes text into a file of that user's folder.
    bool WriteUserFile(const QString& user, const QString& name, const QByteArray& text) const {
        QFile file(UserFolder(user) + QLatin1Char('/') + name);
        return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text) == text.size();
    }

    static quint16 FreePort() {
        QTcpServer probe;
        return probe.listen(QHostAddress(QHostAddress::LocalHost), 0) ? probe.serverPort() : 0;
    }

    // Waits until something accepts connections on the port: the program has begun to listen.
    bool WaitListening(int timeoutMs = 10000) const {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < timeoutMs) {
            QTcpSocket probe;
            probe.connectToHost(QHostAddress(QHostAddress::LocalHost), m_port);
            if (probe.waitForConnected(1000))
                return true;
            QThread::msleep(20);
        }
        return false;
    }

private:
    QTemporaryDir m_dir;
    quint16 m_port = 0;
};
