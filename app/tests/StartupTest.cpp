// Whole-program start-up: the single-instance guard, the restart on exit code 773 and the prompt
// of a second instance, each run against a private copy of the assembled installation tree.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>

namespace {

bool CopyTree(const QString& from, const QString& to) {
    QDir src(from);
    if (!QDir().mkpath(to))
        return false;
    for (const QFileInfo& info : src.entryInfoList(QDir::NoDotAndDotDot | QDir::AllEntries)) {
        const QString target = to + QLatin1Char('/') + info.fileName();
        if (info.isDir()) {
            if (!CopyTree(info.filePath(), target))
                return false;
        } else if (!QFile::copy(info.filePath(), target)) {
            return false;
        }
    }
    return true;
}

class StartupTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        ASSERT_TRUE(CopyTree(QStringLiteral(VELMO_DIST_DIR), m_dir.path()));
        QFile::setPermissions(Program(), QFile::permissions(Program()) | QFile::ExeOwner);
        QSettings config(m_dir.filePath(QStringLiteral("User/Config.ini")), QSettings::IniFormat);
        config.setValue(QStringLiteral("Login/AutoLogin"), true);
        config.setValue(QStringLiteral("Login/User"), QStringLiteral("admin"));
        config.sync();
        m_log = m_dir.filePath(QStringLiteral("starts.log"));
    }

    void TearDown() override {
        for (QProcess* p : m_running) {
            p->kill();
            p->waitForFinished(5000);
            delete p;
        }
    }

    QString Program() const { return m_dir.filePath(QStringLiteral("bin/Velmo3")); }

    QProcess* Start(const QStringList& args, const QByteArray& exitCodes = QByteArray()) {
        auto* p = new QProcess;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("VELMO_START_LOG"), m_log);
        env.insert(QStringLiteral("VELMO_TIPS_ANSWER"), QStringLiteral("1"));
        if (exitCodes.isEmpty())
            env.remove(QStringLiteral("VELMO_TEST_EXIT_CODES"));
        else
            env.insert(QStringLiteral("VELMO_TEST_EXIT_CODES"), QString::fromLatin1(exitCodes));
        p->setProcessEnvironment(env);
        p->setProcessChannelMode(QProcess::MergedChannels);
        p->start(Program(), args);
        EXPECT_TRUE(p->waitForStarted(10000));
        m_running.append(p);
        return p;
    }

    QStringList LogLines() const {
        QFile f(m_log);
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    // Waits until the start log holds the given number of lines.
    bool WaitForLines(int count, int ms = 20000) const {
        QElapsedTimer t;
        t.start();
        while (LogLines().size() < count && t.elapsed() < ms)
            QThread::msleep(20);
        return LogLines().size() >= count;
    }

    QTemporaryDir m_dir;
    QString m_log;
    QList<QProcess*> m_running;
};

TEST_F(StartupTest, ExitCode773StartsTheProgramAgainExactlyOnceWithAuto) {
    QProcess* first = Start({}, "773,0");
    ASSERT_TRUE(first->waitForFinished(20000));
    // A process status keeps only the low 8 bits of main's 773.
    EXPECT_EQ(first->exitCode(), 773 & 0xFF);
    ASSERT_TRUE(WaitForLines(4)) << LogLines().join(QLatin1Char('|')).toStdString();
    QThread::msleep(500); // a third start would show up here
    EXPECT_EQ(LogLines(), (QStringList{QStringLiteral("start"), QStringLiteral("exit 773"),
                                       QStringLiteral("start -Auto"), QStringLiteral("exit 0")}));
}

TEST_F(StartupTest, SecondInstanceShowsTipAndEndsUnlessAuto) {
    Start({}); // stays in its main window
    ASSERT_TRUE(WaitForLines(1));

    QProcess* second = Start({});
    ASSERT_TRUE(second->waitForFinished(20000));
    EXPECT_EQ(second->exitCode(), 0);
    const QString output = QString::fromUtf8(second->readAll());
    EXPECT_TRUE(output.contains(QStringLiteral("The program is already running."))) << output.toStdString();
    EXPECT_EQ(LogLines().size(), 1); // never got past the guard

    QProcess* lowerCase = Start({QStringLiteral("-auto")});
    ASSERT_TRUE(lowerCase->waitForFinished(20000));
    EXPECT_EQ(LogLines().size(), 1);

    QProcess* restart = Start({QStringLiteral("-Auto")}, "0");
    ASSERT_TRUE(restart->waitForFinished(20000));
    EXPECT_EQ(restart->exitCode(), 0);
    EXPECT_EQ(LogLines().mid(1), (QStringList{QStringLiteral("start -Auto"), QStringLiteral("exit 0")}));
}

TEST_F(StartupTest, AutoWithoutRunningInstanceIsAnOrdinaryStart) {
    QProcess* p = Start({QStringLiteral("-Auto")}, "0");
    ASSERT_TRUE(p->waitForFinished(20000));
    EXPECT_EQ(p->exitCode(), 0);
    EXPECT_EQ(LogLines(), (QStringList{QStringLiteral("start -Auto"), QStringLiteral("exit 0")}));
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
