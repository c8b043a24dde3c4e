// The single-instance guard of a program in a scratch installation (bin/ and User/), run as copies of
// a small program that takes it as the client does: the guard lives in the user's private runtime
// folder, or in the installation's User/ folder when that one is missing or open to others; a file
// planted in the shared temporary folder does not stop a start, nor does a guard file left by a
// process that is gone; a running instance is still noticed and told of the later start.
#include "ChildProcess.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <signal.h>
#include <unistd.h>

namespace {

constexpr int kWaitMs = 20000;

// A scratch installation whose bin/Velmo3 is a copy of the probe.
class Install {
public:
    Install() {
        QDir root(m_root.path());
        root.mkpath(QStringLiteral("bin"));
        root.mkpath(QStringLiteral("User"));
        QFile::setPermissions(root.filePath(QStringLiteral("User")),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QFile::copy(QStringLiteral(VELMO_GUARD_PROBE), Program());
    }
    QString Program() const { return QDir(m_root.path()).canonicalPath() + QStringLiteral("/bin/Velmo3"); }
    QString Users() const { return QDir(m_root.path()).canonicalPath() + QStringLiteral("/User"); }
    // The identity the guard is keyed on: the program's path in lower case and the user id.
    QByteArray Key() const {
        return QCryptographicHash::hash((Program().toLower() + QLatin1Char(':') + QString::number(::getuid())).toUtf8(),
                                        QCryptographicHash::Sha1)
            .toHex();
    }

private:
    QTemporaryDir m_root;
};

// One run of the probe; runtime is $XDG_RUNTIME_DIR (a null text: unset).
class Probe {
public:
    Probe(const Install& install, const QString& runtime, const QStringList& arguments) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        if (runtime.isNull())
            env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
        else
            env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        m_process.setProcessEnvironment(env);
        m_process.start(install.Program(), arguments);
    }
    ~Probe() {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
    // The next line it writes (without its line feed); empty when none comes.
    QByteArray Line() {
        QElapsedTimer clock;
        clock.start();
        while (!m_process.canReadLine() && clock.elapsed() < kWaitMs && m_process.state() != QProcess::NotRunning)
            m_process.waitForReadyRead(100);
        return m_process.canReadLine() ? m_process.readLine().trimmed() : QByteArray();
    }
    bool Finish() { return m_process.waitForFinished(kWaitMs) && m_process.exitCode() == 0; }
    void Kill() {
        ::kill(pid_t(m_process.processId()), SIGKILL);
        m_process.waitForFinished(kWaitMs);
    }

private:
    ChildProcess m_process;
};

// A file that holds the probes that "hold" it in their run.
class StopFile {
public:
    StopFile() {
        QFile file(Path());
        file.open(QIODevice::WriteOnly);
    }
    QString Path() const { return m_dir.filePath(QStringLiteral("stop")); }
    void Remove() { QFile::remove(Path()); }

private:
    QTemporaryDir m_dir;
};

QStringList GuardFiles(const QString& folder) {
    return QDir(folder).entryList({QStringLiteral("velmo-single-*.lock")}, QDir::Files | QDir::Hidden);
}

} // namespace

class SingleGuardTest : public QObject {
    Q_OBJECT
private slots:
    void guardLivesInAFolderOfTheUserAlone_data() {
        QTest::addColumn<QString>("runtime"); // "private", "group", "others", "foreign", "unset"
        QTest::addColumn<bool>("inRuntime");
        QTest::newRow("private runtime folder") << "private" << true;
        QTest::newRow("runtime folder open to the group") << "group" << false;
        QTest::newRow("runtime folder open to everyone") << "others" << false;
        QTest::newRow("runtime folder of another user") << "foreign" << false;
        QTest::newRow("no runtime folder") << "unset" << false;
    }
    void guardLivesInAFolderOfTheUserAlone() {
        QFETCH(QString, runtime);
        QFETCH(bool, inRuntime);
        Install install;
        QTemporaryDir scratch;
        const QString folder = scratch.filePath(QStringLiteral("run"));
        QVERIFY(QDir().mkpath(folder));
        const QFile::Permissions owner = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
        QFile::Permissions mode = owner;
        if (runtime == QLatin1String("group"))
            mode |= QFile::ReadGroup | QFile::ExeGroup;
        if (runtime == QLatin1String("others"))
            mode |= QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther | QFile::WriteOther |
                    QFile::ExeOther;
        QVERIFY(QFile::setPermissions(folder, mode));
        if (runtime == QLatin1String("foreign")) {
            if (::getuid() != 0)
                QSKIP("giving the folder to another user needs root");
            QVERIFY(::chown(QFile::encodeName(folder).constData(), 65534, 65534) == 0);
        }
        const QString told = runtime == QLatin1String("unset") ? QString() : folder;

        StopFile stop;
        Probe holder(install, told, {QStringLiteral("hold"), stop.Path()});
        QCOMPARE(holder.Line(), QByteArray("running 0 guard 1"));
        QCOMPARE(GuardFiles(folder).size(), inRuntime ? 1 : 0);
        QCOMPARE(GuardFiles(install.Users()).size(), inRuntime ? 0 : 1);
        // A second start of the same kind finds it there.
        Probe second(install, told, {});
        QCOMPARE(second.Line(), QByteArray("running 1 guard 0"));
        QVERIFY(second.Finish());
        stop.Remove();
        QVERIFY(holder.Finish());
    }

    // Another account could write the shared temporary folder; what lies there at the guard's old
    // place (here a 2-byte file) stops no start.
    void aFilePlantedInTheSharedTempFolderDoesNotBlock() {
        Install install;
        const QString planted =
            QDir::temp().filePath(QStringLiteral("velmo-single-%1.lock").arg(QString::fromLatin1(install.Key())));
        QFile file(planted);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("xx");
        file.close();
        const auto removePlanted = qScopeGuard([&] { QFile::remove(planted); });
        for (const QString& runtime : {QString(), QDir::tempPath()}) {
            Probe start(install, runtime, {});
            QCOMPARE(start.Line(), QByteArray("running 0 guard 1"));
            QVERIFY(start.Finish());
        }
    }

    // What a process that is gone left behind blocks nothing: the guard file of a killed holder, or
    // one holding anything at all.
    void aGuardLeftByAProcessThatIsGoneDoesNotBlock_data() {
        QTest::addColumn<bool>("killed"); // else a file with a stray text
        QTest::newRow("holder killed") << true;
        QTest::newRow("stray text in the guard file") << false;
    }
    void aGuardLeftByAProcessThatIsGoneDoesNotBlock() {
        QFETCH(bool, killed);
        Install install;
        QTemporaryDir runtime;
        QVERIFY(QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        if (killed) {
            StopFile stop;
            Probe holder(install, runtime.path(), {QStringLiteral("hold"), stop.Path()});
            QCOMPARE(holder.Line(), QByteArray("running 0 guard 1"));
            holder.Kill();
        } else {
            QFile file(runtime.filePath(
                QStringLiteral("velmo-single-%1.lock").arg(QString::fromLatin1(install.Key().left(16)))));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("xx");
        }
        QCOMPARE(GuardFiles(runtime.path()).size(), 1);
        Probe start(install, runtime.path(), {});
        QCOMPARE(start.Line(), QByteArray("running 0 guard 1"));
        QVERIFY(start.Finish());
    }

    // A running instance is noticed and told of the later start; one admitted beside it takes the
    // guard once it has ended.
    void aRunningInstanceIsNoticedAndTold() {
        Install install;
        QTemporaryDir runtime;
        QVERIFY(QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        auto stop = std::make_unique<StopFile>();
        Probe holder(install, runtime.path(), {QStringLiteral("hold"), stop->Path()});
        QCOMPARE(holder.Line(), QByteArray("running 0 guard 1"));
        StopFile laterStop;
        Probe later(install, runtime.path(), {QStringLiteral("hold"), laterStop.Path()});
        QCOMPARE(later.Line(), QByteArray("running 1 guard 0"));
        QCOMPARE(holder.Line(), QByteArray("message hold ") + QFile::encodeName(laterStop.Path()));
        stop->Remove();
        QVERIFY(holder.Finish());
        QCOMPARE(later.Line(), QByteArray("guard 1"));
        laterStop.Remove();
        QVERIFY(later.Finish());
    }
};

QTEST_GUILESS_MAIN(SingleGuardTest)
#include "SingleGuardTest.moc"
