// Whole-program start-up under a private X server, each case against a private copy of the
// assembled installation tree whose bin/Velmo3 is the test client (TestClientMain.cpp): the
// single-instance guard, the restart on exit code 773, the prompt of a second instance, starts
// through PATH, a link and a relocated tree, and sign-in with a damaged user card.
#include "ChildProcess.h"
#include "ClientProcesses.h"
#include "SanitizerReport.h"
#include "TestTime.h"
#include "UserCardCases.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMap>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <signal.h>

namespace {

const QString kRunningText = QStringLiteral("The program is already running.");
const QString kTitle = QStringLiteral("Velmo3 at the test site");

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

// One text a reported window showed ("title" for its window title), and where it was.
struct Shown {
    QString name;
    QString text;
    QRect area;
    bool whole;
    bool hidden;
};

QString Text(const QList<Shown>& shown, const QString& name) {
    for (const Shown& s : shown) {
        if (s.name == name)
            return s.text;
    }
    return QString();
}

bool ShowsText(const QList<Shown>& shown, const QString& text) {
    for (const Shown& s : shown) {
        if (s.text == text)
            return true;
    }
    return false;
}

// How the test starts a client.
struct Options {
    QByteArray exitCodes;            // scripted exit codes of the main windows
    bool answerPrompts = true;       // prompts answer themselves instead of showing
    bool report = false;             // dialogs are reported and closed
    QStringList command;             // how to start it; empty: the program itself
    QString workingDir;              // the current folder; empty: the folder of the test
    QMap<QString, QString> settings; // environment overrides
};

class StartupTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        ASSERT_TRUE(CopyTree(QStringLiteral(VELMO_DIST_DIR), m_dir.path()));
        QFile::remove(Program());
        ASSERT_TRUE(QFile::copy(QStringLiteral(VELMO_TEST_CLIENT), Program()));
        QFile::setPermissions(Program(), QFile::permissions(Program()) | QFile::ExeOwner);
        // The tree under test carries the shipped user files, whatever an earlier run left in dist.
        for (const char* file : {"User/Config.ini", "User/admin/userinfo.xml", "User/admin/data.xml"}) {
            QFile shipped(QStringLiteral(VELMO_INSTALLTREE_DIR "/") + QLatin1String(file));
            ASSERT_TRUE(shipped.open(QIODevice::ReadOnly));
            WriteFile(QLatin1String(file), shipped.readAll());
        }
        SetAutoLogin(true);
        QSettings config(m_dir.filePath(QStringLiteral("User/Config.ini")), QSettings::IniFormat);
        config.setValue(QStringLiteral("Basic/Title"), kTitle);
        config.sync();
        m_log = m_dir.filePath(QStringLiteral("starts.log"));
        m_reports = m_dir.filePath(QStringLiteral("reports"));
        QDir().mkpath(m_reports);
    }

    void TearDown() override {
        for (QProcess* p : m_running) {
            p->kill();
            p->waitForFinished(velmotest::ScaledMs(5000));
            // A sanitizer's report inside a client fails the test and is shown in its output.
            if (velmotest::ShowSanitizerReport("client " + std::to_string(Pid(p)), Output(p).toStdString()))
                ADD_FAILURE() << "client " << Pid(p) << " reported a fault (above)";
            delete p;
        }
        // Restarted copies are not children of the test: end those that still run.
        const QList<qint64> running = ProcessesOf(Program());
        for (const StartEvent& e : Events()) {
            if (running.contains(e.pid))
                ::kill(pid_t(e.pid), SIGKILL);
        }
    }

    QString Program() const { return m_dir.filePath(QStringLiteral("bin/Velmo3")); }

    // The backup programs of this tree that run: process id and arguments.
    QList<QPair<qint64, QStringList>> BackupPrograms() const {
        QList<QPair<qint64, QStringList>> found;
        for (const qint64 pid : ProcessesOf(m_dir.filePath(QStringLiteral("bin/Arkivo3.exe")))) {
            QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
            if (!cmdline.open(QIODevice::ReadOnly))
                continue;
            QStringList args;
            for (const QByteArray& arg : cmdline.readAll().split('\0'))
                args << QString::fromLocal8Bit(arg);
            args.removeFirst(); // the program
            if (!args.isEmpty() && args.last().isEmpty())
                args.removeLast(); // after the last argument's terminating zero
            found.append({pid, args});
        }
        return found;
    }

    // Clicks the middle of a reported part of a reported window with the X pointer.
    bool ClickOnScreen(const QString& window, const QString& part) const {
        const QList<Shown> shown = Report(window);
        const QStringList at = Text(shown, QStringLiteral("window")).split(QLatin1Char(' '));
        if (at.size() != 4)
            return false;
        for (const Shown& s : shown) {
            if (s.name != part)
                continue;
            const QPoint centre = QPoint(at[0].toInt(), at[1].toInt()) + s.area.center();
            return QProcess::execute(QStringLiteral(VELMO_XDOTOOL),
                                     {QStringLiteral("mousemove"), QStringLiteral("--sync"),
                                      QString::number(centre.x()), QString::number(centre.y()), QStringLiteral("click"),
                                      QStringLiteral("1")}) == 0;
        }
        return false;
    }

    void WriteFile(const QString& relative, const QByteArray& bytes) {
        QFile file(m_dir.filePath(relative));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }

    void SetAutoLogin(bool on) {
        QSettings config(m_dir.filePath(QStringLiteral("User/Config.ini")), QSettings::IniFormat);
        config.setValue(QStringLiteral("Login/AutoLogin"), on);
        config.setValue(QStringLiteral("Login/User"), QStringLiteral("admin"));
        config.sync();
    }

    QProcess* Start(const QStringList& args, const Options& options) {
        auto* p = new ChildProcess; // ends with the test, also when the test aborts
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("QT_QPA_PLATFORM")); // the X server's screen
        env.insert(QStringLiteral("VELMO_START_LOG"), m_log);
        if (options.answerPrompts)
            env.insert(QStringLiteral("VELMO_TIPS_ANSWER"), QStringLiteral("1"));
        if (options.report)
            env.insert(QStringLiteral("VELMO_WINDOW_REPORT"), m_reports);
        if (options.exitCodes.isEmpty())
            env.remove(QStringLiteral("VELMO_TEST_EXIT_CODES"));
        else
            env.insert(QStringLiteral("VELMO_TEST_EXIT_CODES"), QString::fromLatin1(options.exitCodes));
        for (auto it = options.settings.cbegin(); it != options.settings.cend(); ++it)
            env.insert(it.key(), it.value());
        p->setProcessEnvironment(env);
        p->setProcessChannelMode(QProcess::MergedChannels);
        if (!options.workingDir.isEmpty())
            p->setWorkingDirectory(options.workingDir);
        if (options.command.isEmpty())
            p->start(Program(), args);
        else
            p->start(options.command.first(), options.command.mid(1) + args);
        EXPECT_TRUE(p->waitForStarted(velmotest::ScaledMs(10000)));
        p->setProperty("pid", p->processId()); // processId() is 0 once the process has ended
        m_running.append(p);
        return p;
    }
    QProcess* Start(const QStringList& args = {}, const QByteArray& exitCodes = QByteArray()) {
        Options options;
        options.exitCodes = exitCodes;
        return Start(args, options);
    }

    QList<StartEvent> Events() const { return StartEvents(m_log); }
    QStringList EventsOf(qint64 pid) const {
        QStringList out;
        for (const StartEvent& e : Events()) {
            if (e.pid == pid)
                out.append(e.what);
        }
        return out;
    }
    // The processes that logged this event, in order.
    QList<qint64> PidsWith(const QString& what) const {
        QList<qint64> out;
        for (const StartEvent& e : Events()) {
            if (e.what == what)
                out.append(e.pid);
        }
        return out;
    }
    bool HasEvent(qint64 pid, const QString& what) const { return EventsOf(pid).contains(what); }
    bool HasEvent(const QProcess* p, const QString& what) const { return HasEvent(Pid(p), what); }
    static qint64 Pid(const QProcess* p) { return p->property("pid").toLongLong(); }
    // Everything the client wrote so far (standard output and error).
    QString Output(QProcess* p) {
        QByteArray& kept = m_output[p];
        kept += p->readAll();
        return QString::fromUtf8(kept);
    }

    // Waits (bounded) for a condition that another process brings about.
    static bool WaitUntil(const std::function<bool()>& done, int ms = 30000) {
        QElapsedTimer t;
        t.start();
        while (!done() && t.elapsed() < velmotest::ScaledMs(ms))
            QThread::msleep(20);
        return done();
    }

    // The texts a reported window showed.
    QList<Shown> Report(const QString& window) const {
        QList<Shown> parts;
        QFile f(QDir(m_reports).filePath(window + QStringLiteral(".txt")));
        if (!f.open(QIODevice::ReadOnly))
            return parts;
        for (const QString& line : QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            const QStringList fields = line.split(QLatin1Char('\t'));
            if (fields.size() == 2) {
                parts.append({fields[0], fields[1], QRect(), true, false});
            } else if (fields.size() == 4) {
                const QStringList g = fields[2].split(QLatin1Char(' '));
                parts.append({fields[0], fields[1], QRect(g[0].toInt(), g[1].toInt(), g[2].toInt(), g[3].toInt()),
                              fields[3] == QLatin1String("whole"), fields[3] == QLatin1String("hidden")});
            }
        }
        return parts;
    }

    // Keeps a dialog's capture where a person can look at it after the run.
    void KeepCapture(const QString& dialog, const QString& name) const {
        QDir().mkpath(QStringLiteral(VELMO_CAPTURE_DIR));
        const QString target = QStringLiteral(VELMO_CAPTURE_DIR "/") + name + QStringLiteral(".png");
        QFile::remove(target);
        QFile::copy(QDir(m_reports).filePath(dialog + QStringLiteral(".png")), target);
    }

    // True when the capture of a dialog has something drawn in the area of one of its parts.
    bool DrawnInCapture(const QString& dialog, const QRect& area) const {
        const QImage capture(QDir(m_reports).filePath(dialog + QStringLiteral(".png")));
        if (capture.isNull() || area.isEmpty() || !capture.rect().contains(area))
            return false;
        const QImage part = capture.copy(area);
        for (int y = 0; y < part.height(); ++y) {
            for (int x = 0; x < part.width(); ++x) {
                if (part.pixel(x, y) != part.pixel(0, 0))
                    return true;
            }
        }
        return false;
    }

    // Starts a second, plain instance while one runs: it shows the translated prompt and ends.
    void ExpectRefused(const Options& options = Options()) {
        QProcess* refused = Start({}, options);
        ASSERT_TRUE(refused->waitForFinished(velmotest::ScaledMs(30000)));
        EXPECT_EQ(refused->exitCode(), 0) << Output(refused).toStdString();
        const QString output = Output(refused);
        EXPECT_TRUE(output.contains(QStringLiteral("TipsDlg: Prompt: ") + kRunningText)) << output.toStdString();
        EXPECT_EQ(EventsOf(Pid(refused)), (QStringList{QStringLiteral("start"), QStringLiteral("exit 0")}));
    }

    // Starts an instance that signs in automatically and stays in its main window.
    QProcess* StartResident(const QStringList& args = {}) {
        QProcess* p = Start(args);
        EXPECT_TRUE(WaitUntil([&] { return HasEvent(p, QStringLiteral("window CMainWidget")); }))
            << Output(p).toStdString();
        return p;
    }

    QTemporaryDir m_dir;
    QString m_log;
    QString m_reports;
    QList<QProcess*> m_running;
    QMap<QProcess*, QByteArray> m_output;
};

TEST_F(StartupTest, ExitCode773StartsTheProgramAgainExactlyOnceWithAuto) {
    QFile::remove(m_dir.filePath(QStringLiteral("User/Velmo3.log")));
    QProcess* first = Start({}, "773,0");
    ASSERT_TRUE(first->waitForFinished(velmotest::ScaledMs(30000)));
    // A process status keeps only the low 8 bits of main's 773.
    EXPECT_EQ(first->exitCode(), 773 & 0xFF) << Output(first).toStdString();
    EXPECT_EQ(EventsOf(Pid(first)).last(), QStringLiteral("exit 773"));
    ASSERT_TRUE(WaitUntil([&] { return PidsWith(QStringLiteral("exit 0")).size() == 1; }));
    const QList<qint64> restarts = PidsWith(QStringLiteral("start -Auto"));
    ASSERT_EQ(restarts.size(), 1);
    EXPECT_EQ(PidsWith(QStringLiteral("start")), QList<qint64>{Pid(first)});
    EXPECT_EQ(EventsOf(restarts.first()).last(), QStringLiteral("exit 0"));

    // The two never ran at once: the first wrote its last line into the log (its devices and workers
    // ended with its main window) before the second wrote its first. The test client's first instance
    // lingers after the restart until the second shows its window, as a slow end would.
    QFile log(m_dir.filePath(QStringLiteral("User/Velmo3.log")));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    QStringList order;
    for (const QByteArray& line : log.readAll().split('\n')) {
        if (line.contains("Velmo3 started from"))
            order << QStringLiteral("start");
        else if (line.contains("Velmo3 ends with"))
            order << QStringLiteral("end");
    }
    EXPECT_EQ(order, (QStringList{QStringLiteral("start"), QStringLiteral("end"), QStringLiteral("start"),
                                  QStringLiteral("end")}));
}

TEST_F(StartupTest, SecondInstanceShowsTipAndEndsUnlessAuto) {
    QProcess* first = StartResident();
    ExpectRefused();

    QProcess* lowerCase = Start({QStringLiteral("-auto")});
    ASSERT_TRUE(lowerCase->waitForFinished(velmotest::ScaledMs(30000)));
    EXPECT_TRUE(Output(lowerCase).contains(kRunningText));
    EXPECT_FALSE(HasEvent(lowerCase, QStringLiteral("window CMainWidget")));

    QProcess* restart = Start({QStringLiteral("-Auto")}, "0");
    ASSERT_TRUE(restart->waitForFinished(velmotest::ScaledMs(30000)));
    EXPECT_EQ(restart->exitCode(), 0) << Output(restart).toStdString();
    EXPECT_TRUE(HasEvent(restart, QStringLiteral("window CMainWidget")));
    EXPECT_EQ(first->state(), QProcess::Running);
}

TEST_F(StartupTest, AutoWithoutRunningInstanceIsAnOrdinaryStart) {
    QProcess* p = Start({QStringLiteral("-Auto")}, "0");
    ASSERT_TRUE(p->waitForFinished(velmotest::ScaledMs(30000)));
    EXPECT_EQ(p->exitCode(), 0) << Output(p).toStdString();
    QStringList events = EventsOf(Pid(p));
    events.removeAll(QStringLiteral("guard")); // whether the guard's check ran before the exit does not matter
    // The threads left at the end are checked with the main window's frame.
    events.erase(std::remove_if(events.begin(), events.end(),
                                [](const QString& e) { return e.startsWith(QLatin1String("threads ")); }),
                 events.end());
    EXPECT_EQ(events, (QStringList{QStringLiteral("start -Auto"), QStringLiteral("window CMainWidget"),
                                   QStringLiteral("exit 0")}));
}

// A runs; B is admitted beside it with "-Auto"; once A has ended, B holds the guard and a plain C
// is refused.
TEST_F(StartupTest, InstanceAdmittedBesideAnotherTakesTheGuardWhenItEnds) {
    QProcess* a = StartResident();
    ASSERT_TRUE(WaitUntil([&] { return HasEvent(a, QStringLiteral("guard")); }));
    QProcess* b = StartResident({QStringLiteral("-Auto")});
    EXPECT_FALSE(HasEvent(b, QStringLiteral("guard")));
    a->terminate();
    ASSERT_TRUE(a->waitForFinished(velmotest::ScaledMs(10000)));
    ASSERT_TRUE(WaitUntil([&] { return HasEvent(b, QStringLiteral("guard")); }));
    ExpectRefused();
}

// The restart after 773 keeps the program guarded: a plain start after it is refused.
TEST_F(StartupTest, PlainStartAfterARestartIsRefused) {
    QProcess* first = Start({}, "773");
    ASSERT_TRUE(first->waitForFinished(velmotest::ScaledMs(30000)));
    ASSERT_TRUE(WaitUntil([&] { return PidsWith(QStringLiteral("start -Auto")).size() == 1; }));
    const qint64 restarted = PidsWith(QStringLiteral("start -Auto")).first();
    ASSERT_TRUE(WaitUntil([&] { return HasEvent(restarted, QStringLiteral("guard")); }));
    ExpectRefused();
}

// The real prompt of a second instance, on the screen: its text and OK button can be seen.
TEST_F(StartupTest, SecondInstancePromptIsReadableOnTheScreen) {
    StartResident();
    Options options;
    options.answerPrompts = false;
    options.report = true;
    QProcess* second = Start({}, options);
    ASSERT_TRUE(second->waitForFinished(velmotest::ScaledMs(30000)));
    EXPECT_EQ(second->exitCode(), 0) << Output(second).toStdString();
    KeepCapture(QStringLiteral("TipsDlg"), QStringLiteral("second-instance-prompt"));
    const QList<Shown> shown = Report(QStringLiteral("TipsDlg"));
    const QMap<QString, QString> expected{{QStringLiteral("m_Tips"), kRunningText},
                                          {QStringLiteral("m_OKBtn"), QStringLiteral("OK")},
                                          {QStringLiteral("m_labTitle"), QStringLiteral("Prompt")}};
    for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
        SCOPED_TRACE(it.key().toStdString());
        EXPECT_EQ(Text(shown, it.key()), it.value());
        for (const Shown& part : shown) {
            if (part.name != it.key())
                continue;
            EXPECT_TRUE(part.whole) << "clipped";
            EXPECT_TRUE(DrawnInCapture(QStringLiteral("TipsDlg"), part.area)) << "nothing drawn";
        }
    }
}

// However the program is started, it finds its own installation: translated texts, the title, the
// adapters, and the prompt of a second instance.
TEST_F(StartupTest, StartsThroughPathLinkAndRelocatedTreeFindTheInstallation) {
    // A folder outside the tree, with a link to the program in it.
    QTemporaryDir other;
    const QString elsewhere = other.filePath(QStringLiteral("links"));
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    ASSERT_TRUE(QFile::link(Program(), elsewhere + QStringLiteral("/v3")));
    // The program in a mount namespace of its own, in which an empty folder covers the build tree.
    const QString hide = QStringLiteral("mount -t tmpfs none \"$0\" && test ! -e \"$0/CMakeCache.txt\" && exec \"$@\"");
    const bool canHide = QProcess::execute(QStringLiteral("unshare"),
                                           {QStringLiteral("-m"), QStringLiteral("sh"), QStringLiteral("-c"), hide,
                                            QStringLiteral(VELMO_BUILD_DIR), QStringLiteral("true")}) == 0;
    struct Way {
        const char* name;
        QStringList command;
    };
    QList<Way> ways{
        {"direct", {}},
        {"through PATH",
         {QStringLiteral("sh"), QStringLiteral("-c"), QStringLiteral("exec Velmo3 \"$@\""), QStringLiteral("Velmo3")}},
        {"through a link", {elsewhere + QStringLiteral("/v3")}}};
    if (canHide)
        ways.append({"with the build tree hidden",
                     {QStringLiteral("unshare"), QStringLiteral("-m"), QStringLiteral("sh"), QStringLiteral("-c"), hide,
                      QStringLiteral(VELMO_BUILD_DIR), Program()}});
    else
        std::printf("[  SKIPPED ] the build tree cannot be hidden here (no mount namespace)\n");

    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        Options options;
        options.command = way.command;
        options.workingDir = elsewhere;
        options.settings.insert(QStringLiteral("PATH"), m_dir.filePath(QStringLiteral("bin")) + QLatin1Char(':') +
                                                            qEnvironmentVariable("PATH"));
        options.report = true;

        // Signed in: the main window carries the title, and the adapters loaded from bin/SDK.
        SetAutoLogin(true);
        options.exitCodes = "0";
        QProcess* signedIn = Start({}, options);
        ASSERT_TRUE(signedIn->waitForFinished(velmotest::ScaledMs(30000)));
        const QString output = Output(signedIn);
        EXPECT_TRUE(HasEvent(signedIn, QStringLiteral("window CMainWidget"))) << output.toStdString();
        EXPECT_TRUE(ShowsText(Report(QStringLiteral("CMainWidget")), kTitle));
        EXPECT_FALSE(output.contains(QStringLiteral("loading SDK"))) << output.toStdString();

        // While one runs, a second start the same way is refused with the translated text.
        options.exitCodes.clear();
        options.report = false;
        QProcess* resident = Start({}, options);
        ASSERT_TRUE(WaitUntil([&] { return HasEvent(resident, QStringLiteral("guard")); }));
        ExpectRefused(options);
        resident->kill();
        resident->waitForFinished(velmotest::ScaledMs(10000));

        // The login dialog in English, with its title.
        SetAutoLogin(false);
        options.report = true;
        QFile::remove(QDir(m_reports).filePath(QStringLiteral("LoginDialog.txt")));
        QProcess* login = Start({}, options);
        ASSERT_TRUE(login->waitForFinished(velmotest::ScaledMs(30000)));
        const QList<Shown> shown = Report(QStringLiteral("LoginDialog"));
        EXPECT_EQ(Text(shown, QStringLiteral("title")), kTitle);
        EXPECT_EQ(Text(shown, QStringLiteral("m_OKBtn")), QStringLiteral("OK"));
        EXPECT_TRUE(ShowsText(shown, QStringLiteral("User name:")));
    }
}

// Without Config.ini the login dialog shows the installation's English texts, not the keys.
TEST_F(StartupTest, LoginDialogIsTranslatedWithoutConfig) {
    ASSERT_TRUE(QFile::remove(m_dir.filePath(QStringLiteral("User/Config.ini"))));
    Options options;
    options.report = true;
    QProcess* p = Start({}, options);
    ASSERT_TRUE(p->waitForFinished(velmotest::ScaledMs(30000)));
    KeepCapture(QStringLiteral("LoginDialog"), QStringLiteral("login-without-config"));
    const QList<Shown> shown = Report(QStringLiteral("LoginDialog"));
    ASSERT_FALSE(shown.isEmpty());
    EXPECT_EQ(Text(shown, QStringLiteral("m_OKBtn")), QStringLiteral("OK"));
    EXPECT_TRUE(ShowsText(shown, QStringLiteral("User name:")));
    for (const Shown& s : shown)
        EXPECT_FALSE(s.text.startsWith(QLatin1String("Login."))) << s.text.toStdString();
}

// The login dialog as the operator first sees it: a 428 x 308 window on the X screen with its
// English texts, the check pictures of remember password and automatic login, and no port row.
TEST_F(StartupTest, LoginDialogIsOnTheScreen) {
    SetAutoLogin(false);
    Options options;
    options.report = true;
    QProcess* p = Start({}, options);
    ASSERT_TRUE(p->waitForFinished(velmotest::ScaledMs(30000)));
    EXPECT_EQ(p->exitCode(), 0) << Output(p).toStdString();
    EXPECT_FALSE(HasEvent(p, QStringLiteral("window CMainWidget")));
    KeepCapture(QStringLiteral("LoginDialog"), QStringLiteral("login-dialog"));
    KeepCapture(QStringLiteral("LoginDialog-screen"), QStringLiteral("login-screen"));
    const QList<Shown> shown = Report(QStringLiteral("LoginDialog"));
    ASSERT_FALSE(shown.isEmpty());

    // The screen is not blank, and the window on it is 428 x 308 and shows what its capture shows.
    const QStringList at = Text(shown, QStringLiteral("window")).split(QLatin1Char(' '));
    ASSERT_EQ(at.size(), 4);
    const QRect window(at[0].toInt(), at[1].toInt(), at[2].toInt(), at[3].toInt());
    EXPECT_EQ(window.size(), QSize(428, 308));
    const QImage screen(QDir(m_reports).filePath(QStringLiteral("LoginDialog-screen.png")));
    const QImage capture(QDir(m_reports).filePath(QStringLiteral("LoginDialog.png")));
    ASSERT_FALSE(screen.isNull());
    ASSERT_TRUE(screen.rect().contains(window));
    EXPECT_TRUE(DrawnInCapture(QStringLiteral("LoginDialog-screen"), screen.rect()));
    EXPECT_EQ(screen.copy(window), capture.convertToFormat(screen.format()));
    EXPECT_TRUE(DrawnInCapture(QStringLiteral("LoginDialog"), QRect(QPoint(), window.size())));

    const struct {
        const char* name;
        const char* text;
    } parts[] = {{"m_lbTitle", "Video Surveillance System"},
                 {"m_lbUserName", "User name:"},
                 {"m_lbPassword", "Password:"},
                 {"m_usrCombo", ""},
                 {"m_PswEdit", ""},
                 {"m_SaveBtn", ""},
                 {"m_lbSavePW", "Remember password"},
                 {"m_Autobtn", ""},
                 {"m_lbAuto", "Automatic login"},
                 {"m_OKBtn", "OK"},
                 {"m_CancelBtn", "Cancel"},
                 {"m_lbPort", nullptr},
                 {"m_portEdit", nullptr}};
    for (const auto& part : parts) {
        SCOPED_TRACE(part.name);
        const auto entry = std::find_if(shown.cbegin(), shown.cend(),
                                        [&](const Shown& s) { return s.name == QLatin1String(part.name); });
        ASSERT_NE(entry, shown.cend());
        if (!part.text) {
            EXPECT_TRUE(entry->hidden);
            continue;
        }
        EXPECT_EQ(entry->text, QString::fromUtf8(part.text));
        EXPECT_TRUE(entry->whole) << "clipped or hidden";
        EXPECT_TRUE(QRect(QPoint(), window.size()).contains(entry->area));
        EXPECT_TRUE(DrawnInCapture(QStringLiteral("LoginDialog"), entry->area)) << "nothing drawn";
    }
}

// Automatic login goes ahead only on an intact user card; a damaged one stops at the login dialog.
TEST_F(StartupTest, AutomaticLoginStopsAtTheDialogOnADamagedCard) {
    for (const UserCardCase& card : UserCardCases()) {
        SCOPED_TRACE(card.name);
        WriteFile(QStringLiteral("User/admin/userinfo.xml"), card.bytes);
        Options options;
        options.report = true;
        options.exitCodes = "0";
        QProcess* p = Start({}, options);
        ASSERT_TRUE(p->waitForFinished(velmotest::ScaledMs(30000)));
        EXPECT_EQ(p->exitCode(), 0) << Output(p).toStdString();
        EXPECT_EQ(HasEvent(p, QStringLiteral("window CMainWidget")), card.signsIn);
        EXPECT_EQ(HasEvent(p, QStringLiteral("window LoginDialog")), !card.signsIn);
    }
}

// The main window after a sign-in through the login dialog: the frameless 1010 x 700 frame with the
// logo, the six tabs in English, the status bar and the processor-load gauge in the bottom-right
// corner, as the widget tree reports them and the screen shows them; a user without rights sees
// the monitor and system tabs only.
TEST_F(StartupTest, MainWindowFrameAfterSignIn) {
    const struct {
        const char* name;
        const char* text;
        bool forEveryone;
    } tabs[] = {{"tabpage_Monitor", "Monitor", true},          {"tabpage_PlayBack", "Playback", false},
                {"tabpage_PersonnelManage", "Users", false},   {"tabpage_DevManage", "Devices", false},
                {"tabpage_BusinessManage", "Business", false}, {"tabpage_SystemManage", "System", true}};
    const auto find = [](const QList<Shown>& shown, const char* name) {
        return std::find_if(shown.cbegin(), shown.cend(),
                            [&](const Shown& s) { return s.name == QLatin1String(name); });
    };
    const QString window = QStringLiteral("CMainWidget");
    for (const char* user : {"admin", "viewer"}) {
        SCOPED_TRACE(user);
        const bool manager = QLatin1String(user) == QLatin1String("admin");
        if (!manager) {
            // A second user with the same (empty) password and no rights.
            QDir(m_dir.path()).mkpath(QStringLiteral("User/viewer"));
            QFile card(QStringLiteral(VELMO_INSTALLTREE_DIR "/User/admin/userinfo.xml"));
            ASSERT_TRUE(card.open(QIODevice::ReadOnly));
            WriteFile(QStringLiteral("User/viewer/userinfo.xml"),
                      card.readAll()
                          .replace("UserName=\"admin\"", "UserName=\"viewer\"")
                          .replace("UserPower=\"-1\"", "UserPower=\"0\""));
            QFile data(QStringLiteral(VELMO_INSTALLTREE_DIR "/User/admin/data.xml"));
            ASSERT_TRUE(data.open(QIODevice::ReadOnly));
            WriteFile(QStringLiteral("User/viewer/data.xml"), data.readAll());
            QSettings config(m_dir.filePath(QStringLiteral("User/Config.ini")), QSettings::IniFormat);
            config.setValue(QStringLiteral("Login/User"), QStringLiteral("viewer"));
        }
        QFile::remove(QDir(m_reports).filePath(window + QStringLiteral(".txt")));
        Options options;
        options.report = true;
        options.exitCodes = "0";
        QProcess* p = Start({}, options);
        ASSERT_TRUE(p->waitForFinished(velmotest::ScaledMs(60000)));
        EXPECT_EQ(p->exitCode(), 0) << Output(p).toStdString();
        ASSERT_TRUE(HasEvent(p, QStringLiteral("window CMainWidget"))) << Output(p).toStdString();
        KeepCapture(window, QStringLiteral("mainwindow_") + QLatin1String(user));
        // The main window's end stops the client's and the adapters' threads in order: none runs on
        // while the process exits, where the leak checker of the sanitizer builds cannot follow it.
        // Only Qt's own D-Bus thread, which Qt ends itself, is left.
        const QStringList events = EventsOf(Pid(p));
        const auto threads = std::find_if(events.cbegin(), events.cend(),
                                          [](const QString& e) { return e.startsWith(QLatin1String("threads ")); });
        ASSERT_NE(threads, events.cend());
        QStringList left = threads->mid(8).split(QLatin1Char(','));
        left.removeAll(QStringLiteral("QDBusConnection"));
        left.removeAll(QStringLiteral("-"));
        EXPECT_TRUE(left.isEmpty()) << threads->toStdString();

        const QList<Shown> shown = Report(window);
        const QStringList frame = Text(shown, QStringLiteral("window")).split(QLatin1Char(' '));
        ASSERT_EQ(frame.size(), 4);
        EXPECT_EQ(QSize(frame[2].toInt(), frame[3].toInt()), QSize(1010, 700));
        const QRect inside(0, 0, 1010, 700);
        for (const auto& tab : tabs) {
            SCOPED_TRACE(tab.name);
            const auto entry = find(shown, tab.name);
            ASSERT_NE(entry, shown.cend());
            if (!manager && !tab.forEveryone) {
                EXPECT_TRUE(entry->hidden);
                continue;
            }
            EXPECT_EQ(entry->text, QLatin1String(tab.text));
            EXPECT_TRUE(entry->whole) << "clipped or hidden";
            EXPECT_TRUE(DrawnInCapture(window, entry->area)) << "nothing drawn";
        }
        const auto logo = find(shown, "TextLogoWidget");
        ASSERT_NE(logo, shown.cend());
        EXPECT_EQ(logo->area.size(), QSize(400, 40));
        EXPECT_TRUE(DrawnInCapture(window, logo->area));
        const auto status = find(shown, "statusBar");
        ASSERT_NE(status, shown.cend());
        EXPECT_FALSE(status->hidden);
        EXPECT_EQ(status->area.bottom(), inside.bottom() - 1); // inside the frame's 1-pixel border
        const auto gauge = find(shown, "CpuGauge");
        ASSERT_NE(gauge, shown.cend());
        EXPECT_EQ(gauge->area.bottomRight(), inside.bottomRight());
        EXPECT_TRUE(DrawnInCapture(window, gauge->area));
    }
}

// The whole client from the sign-in to the close button: the poll thread is started before the
// bus's callback is registered, the backup program runs with the user's name and without time
// recording (a new installation), and the close button, answered OK, ends the client with 0 and the
// backup program with it.
TEST_F(StartupTest, MainWindowCloseButtonEndsTheClientAndTheBackupProgram) {
    Options options;
    options.report = true;
    QProcess* p = Start({}, options);
    const QString window = QStringLiteral("CMainWidget");
    // The report is written whole once the window is on the screen.
    ASSERT_TRUE(WaitUntil(
        [&] {
            const QList<Shown> shown = Report(window);
            return std::any_of(shown.cbegin(), shown.cend(),
                               [](const Shown& s) { return s.name == QLatin1String("closeBtn"); });
        },
        60000))
        << Output(p).toStdString();

    QList<QPair<qint64, QStringList>> backups;
    ASSERT_TRUE(WaitUntil([&] {
        backups = BackupPrograms();
        return !backups.isEmpty();
    })) << Output(p).toStdString();
    ASSERT_EQ(backups.size(), 1);
    EXPECT_EQ(backups.first().second, (QStringList{QStringLiteral("admin"), QStringLiteral("NoTimeRecord")}));

    // Prompts answer OK: the shutdown question, then the backup program is asked to quit.
    ASSERT_TRUE(ClickOnScreen(window, QStringLiteral("closeBtn")));
    ASSERT_TRUE(p->waitForFinished(velmotest::ScaledMs(30000))) << Output(p).toStdString();
    EXPECT_EQ(p->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p->exitCode(), 0) << Output(p).toStdString();
    EXPECT_EQ(EventsOf(Pid(p)).last(), QStringLiteral("exit 0"));
    const QString output = Output(p);
    EXPECT_TRUE(output.contains(QStringLiteral("TipsDlg: Prompt: Are you sure to shut down?"))) << output.toStdString();
    const int pollStarted = output.indexOf(QStringLiteral("Main window: poll thread started"));
    const int callbackSet = output.indexOf(QStringLiteral("Main window: bus callback registered"));
    EXPECT_GE(pollStarted, 0) << output.toStdString();
    EXPECT_GT(callbackSet, pollStarted) << output.toStdString();
    EXPECT_TRUE(WaitUntil([&] { return !ProcessAlive(backups.first().first); }, 10000));
    EXPECT_TRUE(BackupPrograms().isEmpty());
}

// After a sign-in that remembers the password, the files that hold secrets are the owner's only:
// ../User itself, ../User/Config.ini (the password and its key), the user's folder and every file in
// it; the log file beside them too.
TEST_F(StartupTest, SignInRememberingThePasswordLeavesPrivateFiles) {
    {
        QSettings config(m_dir.filePath(QStringLiteral("User/Config.ini")), QSettings::IniFormat);
        config.setValue(QStringLiteral("Login/RemeberPW"), true);
    }
    for (const char* path : {"User/Config.ini", "User/admin/userinfo.xml", "User/admin/data.xml"})
        ASSERT_TRUE(QFile::setPermissions(m_dir.filePath(QLatin1String(path)),
                                          QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
    for (const char* folder : {"User", "User/admin"})
        ASSERT_TRUE(QFile::setPermissions(m_dir.filePath(QLatin1String(folder)),
                                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                                              QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther));
    Options options;
    options.exitCodes = "0";
    QProcess* p = Start({}, options);
    ASSERT_TRUE(p->waitForFinished(velmotest::ScaledMs(60000)));
    ASSERT_TRUE(HasEvent(p, QStringLiteral("window CMainWidget"))) << Output(p).toStdString();
    const QSettings config(m_dir.filePath(QStringLiteral("User/Config.ini")), QSettings::IniFormat);
    EXPECT_TRUE(config.value(QStringLiteral("Login/RemeberPW")).toBool());

    const QFile::Permissions others =
        QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
    EXPECT_EQ(QFile::permissions(m_dir.filePath(QStringLiteral("User"))) & others, QFile::Permissions())
        << "../User itself is the owner's only";
    const QString admin = m_dir.filePath(QStringLiteral("User/admin"));
    EXPECT_EQ(QFile::permissions(admin) & (others | QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner),
              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QStringList files{m_dir.filePath(QStringLiteral("User/Config.ini")),
                      m_dir.filePath(QStringLiteral("User/Velmo3.log"))};
    for (const QString& name : QDir(admin).entryList(QDir::Files))
        files << admin + QLatin1Char('/') + name;
    for (const QString& file : files) {
        SCOPED_TRACE(file.toStdString());
        EXPECT_TRUE(QFile::exists(file));
        EXPECT_EQ(QFile::permissions(file) & others, QFile::Permissions());
    }
}

// A client ended by a signal or a crash leaves no backup program behind.
TEST_F(StartupTest, BackupProgramEndsWithTheClient) {
    for (const int signal : {SIGTERM, SIGKILL, SIGSEGV}) {
        SCOPED_TRACE(signal);
        Options options;
        options.workingDir = m_dir.path(); // where a crash leaves its dump
        QProcess* p = Start({}, options);
        QList<QPair<qint64, QStringList>> backups;
        ASSERT_TRUE(WaitUntil(
            [&] {
                backups = BackupPrograms();
                return !backups.isEmpty();
            },
            60000))
            << Output(p).toStdString();
        ASSERT_EQ(backups.size(), 1);
        ::kill(pid_t(Pid(p)), signal);
        ASSERT_TRUE(p->waitForFinished(velmotest::ScaledMs(30000)));
        EXPECT_TRUE(WaitUntil([&] { return !ProcessAlive(backups.first().first); }, 10000));
        EXPECT_TRUE(BackupPrograms().isEmpty());
    }
}

// A second start of the program brings the running client's main window back from the task bar.
TEST_F(StartupTest, MainWindowComesBackOnASecondStart) {
    Options options;
    options.settings.insert(QStringLiteral("VELMO_TEST_MINIMIZE"), QStringLiteral("1"));
    QProcess* first = Start({}, options);
    ASSERT_TRUE(WaitUntil([&] { return HasEvent(first, QStringLiteral("state CMainWidget minimized")); }))
        << Output(first).toStdString();
    EXPECT_FALSE(HasEvent(first, QStringLiteral("state CMainWidget normal")));
    ExpectRefused();
    EXPECT_TRUE(WaitUntil([&] { return HasEvent(first, QStringLiteral("state CMainWidget normal")); }))
        << Output(first).toStdString();
    EXPECT_EQ(first->state(), QProcess::Running);
}

// How the program ends, and the line its log keeps of it.
struct EndCase {
    const char* name;
    bool autoLogin;   // signs in by itself, up to the main window
    bool report;      // dialogs are reported and rejected, as Cancel does
    const char* seen; // the window shown when the program is ended
    int signal;       // sent once the window is shown; 0: none
    const char* line; // the log's line of the end
};

class StartupEndTest : public StartupTest, public ::testing::WithParamInterface<EndCase> {};

TEST_P(StartupEndTest, TheLogTellsHowTheProgramEnded) {
    const EndCase& c = GetParam();
    SetAutoLogin(c.autoLogin);
    Options options;
    options.report = c.report;
    QProcess* p = Start({}, options);
    ASSERT_TRUE(WaitUntil([&] { return HasEvent(p, QString::fromLatin1(c.seen)); })) << Output(p).toStdString();
    if (c.signal != 0) {
        ASSERT_EQ(::kill(pid_t(Pid(p)), c.signal), 0);
    }
    ASSERT_TRUE(p->waitForFinished(velmotest::ScaledMs(30000))) << Output(p).toStdString();
    if (c.signal != 0) {
        // The program still ends as the signal ends it.
        EXPECT_EQ(p->exitStatus(), QProcess::CrashExit);
    } else {
        EXPECT_EQ(p->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p->exitCode(), 0);
    }
    QFile log(m_dir.filePath(QStringLiteral("User/Velmo3.log")));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = log.readAll().split('\n');
    const auto told = std::count_if(lines.cbegin(), lines.cend(),
                                    [&](const QByteArray& line) { return line.endsWith(QByteArray(" ") + c.line); });
    EXPECT_EQ(told, 1) << Output(p).toStdString();
}

INSTANTIATE_TEST_SUITE_P(Ends, StartupEndTest,
                         ::testing::Values(EndCase{"CancelAtTheSignIn", false, true, "window LoginDialog", 0,
                                                   "Velmo3 ends: the sign-in was cancelled"},
                                           EndCase{"SigintAtTheSignIn", false, false, "window LoginDialog", SIGINT,
                                                   "Velmo3 ends on signal SIGINT"},
                                           EndCase{"SigtermAtTheMainWindow", true, false, "window CMainWidget", SIGTERM,
                                                   "Velmo3 ends on signal SIGTERM"}),
                         [](const ::testing::TestParamInfo<EndCase>& info) { return std::string(info.param.name); });

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
