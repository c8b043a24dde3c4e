#pragma once

// The whole client program against the simulator, for QtTest classes (QObject first, this second):
// a scratch copy of the installation whose bin/ holds the test client (velmo3_testclient) as
// Velmo3 beside links to the installation's programs and libraries, and a user folder with the
// shipped files and a data.xml listing the simulator's DVR (id 2) and IP camera (id 3). The client
// runs with its watch switch (VELMO_WINDOW_WATCH): what it shows is read from watch reports and
// screen captures, and the operator's mouse and keys go through the X server. Copies the client
// starts again itself ("-Auto") and backup programs of the scratch tree end with the fixture; the
// client and the simulator also end when the test process ends in any way.
// Needs VELMO_DIST_DIR, VELMO_TEST_CLIENT, VELMO_INSTALLTREE_DIR, VELMO_XDOTOOL and
// VELMO_CAPTURE_DIR.

#include "ChildProcess.h"
#include "ClientE2EFixture.h"
#include "ClientProcesses.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QSettings>
#include <QTemporaryDir>

#include <functional>
#include <set>
#include <signal.h>

// One widget of a watch report (or a tree row or menu entry, by its class).
struct Part {
    QString className, name, text;
    QRect area; // screen coordinates
    QString state;
    bool Whole() const { return state == QLatin1String("whole"); }
    // Shown, though perhaps partly covered (by its own children, for a container).
    bool Visible() const { return state != QLatin1String("hidden"); }
};

// One shown top-level window of a watch report and its widgets.
struct Window {
    Part self;
    QList<Part> parts;
    const Part* Find(const QString& name) const {
        for (const Part& p : parts)
            if (p.name == name)
                return &p;
        return nullptr;
    }
    const Part* FindText(const QString& className, const QString& text) const {
        for (const Part& p : parts)
            if (p.className == className && p.text == text)
                return &p;
        return nullptr;
    }
    QList<Part> OfClass(const QString& className) const {
        QList<Part> found;
        for (const Part& p : parts)
            if (p.className == className)
                found << p;
        return found;
    }
};

// A watch report: the windows the client showed, and the capture of the screen taken with it.
struct Watch {
    QList<Window> windows;
    QImage screen;
    const Window* Find(const QString& className) const {
        for (const Window& w : windows)
            if (w.self.className == className)
                return &w;
        return nullptr;
    }
    // Whether something is drawn in the area: more than one colour.
    bool Drawn(const QRect& area) const {
        std::set<QRgb> colours;
        const QRect inside = area.intersected(screen.rect());
        for (int y = inside.top(); y <= inside.bottom(); y += 2)
            for (int x = inside.left(); x <= inside.right(); x += 2) {
                colours.insert(screen.pixel(x, y));
                if (colours.size() > 1)
                    return true;
            }
        return false;
    }
};

inline QString Describe(const Part& p) {
    return QStringLiteral("%1 %2 \"%3\" %4,%5 %6x%7 %8")
        .arg(p.className, p.name, p.text)
        .arg(p.area.x())
        .arg(p.area.y())
        .arg(p.area.width())
        .arg(p.area.height())
        .arg(p.state);
}

inline QString Shown(const Watch& watch) {
    QStringList windows;
    for (const Window& w : watch.windows)
        windows << Describe(w.self);
    return windows.join(QStringLiteral("; "));
}

inline QPoint Centre(const Part& p) {
    return p.area.center();
}

// Runs the event loop until done (at most ms); whether it is done.
inline bool WaitUntil(const std::function<bool()>& done, int ms) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > ms)
            return false;
        QTest::qWait(100);
    }
    return true;
}

class ClientProgramFixture {
protected:
    ClientProgramFixture() = default;
    // A simulator of the given devices, which must hold "dvr" and "ipc" (the data.xml it installs).
    explicit ClientProgramFixture(std::vector<devsim::DevsimDeviceSpec> devices) : m_sim(std::move(devices)) {}
    ~ClientProgramFixture() { StopAll(); }

    // The simulator, its ports told to this process (and so to the client), and the scratch
    // installation.
    bool Prepare(QString* error, bool withBackupProgram = false) {
        std::string why;
        if (!m_sim.start(&why)) {
            *error = QString::fromStdString(why);
            return false;
        }
        m_sim.exportPorts();
        return Install(error, withBackupProgram);
    }
    // The scratch installation; with the backup program, bin/ holds a copy of Arkivo3.exe (so that
    // its processes are known as this tree's).
    bool Install(QString* error, bool withBackupProgram = false) {
        if (!m_root.isValid()) {
            *error = QStringLiteral("no scratch folder");
            return false;
        }
        const QDir dist(QStringLiteral(VELMO_DIST_DIR));
        const QDir root(m_root.path());
        if (!root.mkpath(QStringLiteral("bin")) || !root.mkpath(QStringLiteral("User/admin")) ||
            !root.mkpath(QStringLiteral("watch"))) {
            *error = QStringLiteral("cannot make the scratch folders");
            return false;
        }
        for (const QString& entry : dist.entryList(QDir::NoDotAndDotDot | QDir::AllEntries))
            if (entry != QLatin1String("bin") && entry != QLatin1String("User") &&
                !QFile::link(dist.filePath(entry), root.filePath(entry))) {
                *error = QStringLiteral("cannot link ") + entry;
                return false;
            }
        const QDir bin(dist.filePath(QStringLiteral("bin")));
        for (const QString& entry : bin.entryList(QDir::NoDotAndDotDot | QDir::AllEntries))
            if (entry != QLatin1String("Velmo3") && entry != QLatin1String("Arkivo3.exe") &&
                !QFile::link(bin.filePath(entry), root.filePath(QStringLiteral("bin/") + entry))) {
                *error = QStringLiteral("cannot link bin/") + entry;
                return false;
            }
        if (!CopyProgram(QStringLiteral(VELMO_TEST_CLIENT), Program()) ||
            (withBackupProgram && !CopyProgram(bin.filePath(QStringLiteral("Arkivo3.exe")), BackupProgram()))) {
            *error = QStringLiteral("cannot copy the programs");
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
        QFile data(root.filePath(QStringLiteral("User/admin/data.xml")));
        const QByteArray devices = SimDevicesData(m_sim);
        if (!data.open(QIODevice::WriteOnly) || data.write(devices) != devices.size()) {
            *error = QStringLiteral("cannot write data.xml");
            return false;
        }
        QSettings config(root.filePath(QStringLiteral("User/Config.ini")), QSettings::IniFormat);
        config.setValue(QStringLiteral("Login/AutoLogin"), false);
        config.setValue(QStringLiteral("Login/User"), QString());
        config.sync();
        return config.status() == QSettings::NoError;
    }
    QString Path(const QString& relative) const { return m_root.filePath(relative); }
    QString Program() const { return Path(QStringLiteral("bin/Velmo3")); }
    QString BackupProgram() const { return Path(QStringLiteral("bin/Arkivo3.exe")); }
    QString WatchFolder() const { return Path(QStringLiteral("watch")); }
    QString StartLog() const { return Path(QStringLiteral("starts.log")); }

    // Starts the client with its watch switch; prompts show unless answered is set.
    bool StartClient(bool answerPrompts) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("QT_QPA_PLATFORM")); // the X server's screen
        env.insert(QStringLiteral("VELMO_WINDOW_WATCH"), WatchFolder());
        env.insert(QStringLiteral("VELMO_START_LOG"), StartLog());
        if (answerPrompts)
            env.insert(QStringLiteral("VELMO_TIPS_ANSWER"), QStringLiteral("1"));
        else
            env.remove(QStringLiteral("VELMO_TIPS_ANSWER"));
        m_client.setProcessEnvironment(env);
        // A copy the client starts again writes where the test does, also after the client ended.
        m_client.setProcessChannelMode(QProcess::ForwardedChannels);
        m_client.start(Program(), QStringList());
        return m_client.waitForStarted(10000);
    }

    // The processes of the start log that logged the event ("start -Auto", "exit 0" ...), in order.
    QList<qint64> PidsWith(const QString& event) const {
        QList<qint64> pids;
        for (const StartEvent& e : StartEvents(StartLog()))
            if (e.what == event)
                pids << e.pid;
        return pids;
    }

    // Asks the client for a watch report and reads it (empty when none comes within 10 s).
    Watch Ask() {
        const QString name = QStringLiteral("watch%1").arg(++m_asked);
        const QString text = QDir(WatchFolder()).filePath(name + QStringLiteral(".txt"));
        QFile ask(QDir(WatchFolder()).filePath(QStringLiteral("ask.part")));
        if (!ask.open(QIODevice::WriteOnly) || ask.write(name.toUtf8()) <= 0)
            return {};
        ask.close();
        ask.rename(QDir(WatchFolder()).filePath(QStringLiteral("ask")));
        Watch watch;
        if (!WaitUntil([&] { return QFile::exists(text); }, 10000)) {
            QFile::remove(QDir(WatchFolder()).filePath(QStringLiteral("ask")));
            return watch;
        }
        QFile file(text);
        if (!file.open(QIODevice::ReadOnly))
            return watch;
        for (const QString& line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            const QStringList f = line.split(QLatin1Char('\t'));
            if (f.size() != 5)
                continue;
            const QStringList g = f[3].split(QLatin1Char(' '));
            if (g.size() != 4)
                continue;
            const Part part{f[0], f[1], f[2], QRect(g[0].toInt(), g[1].toInt(), g[2].toInt(), g[3].toInt()), f[4]};
            // A window's own line comes first; its widgets follow it.
            if (part.state == QLatin1String("window"))
                watch.windows.append(Window{part, {}});
            else if (!watch.windows.isEmpty())
                watch.windows.last().parts.append(part);
        }
        watch.screen = QImage(QDir(WatchFolder()).filePath(name + QStringLiteral(".png")));
        return watch;
    }
    // Watch reports until one satisfies the condition (at most ms); the last one.
    Watch AskUntil(const std::function<bool(const Watch&)>& done, int ms = 30000) {
        Watch watch;
        WaitUntil(
            [&] {
                watch = Ask();
                return done(watch);
            },
            ms);
        return watch;
    }
    static void Keep(const Watch& watch, const QString& name) {
        QDir().mkpath(QStringLiteral(VELMO_CAPTURE_DIR));
        watch.screen.save(QStringLiteral(VELMO_CAPTURE_DIR "/") + name + QStringLiteral(".png"));
    }
    // Replaces the text of the focused field with text, typed key by key.
    static bool Type(const QString& text) {
        return QProcess::execute(QStringLiteral(VELMO_XDOTOOL),
                                 {QStringLiteral("key"), QStringLiteral("--clearmodifiers"), QStringLiteral("ctrl+a"),
                                  QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("50"), text}) == 0;
    }
    // Presses keys ("Return", "Escape" ...) on the focused window.
    static bool Keys(const QStringList& keys) {
        return QProcess::execute(QStringLiteral(VELMO_XDOTOOL),
                                 QStringList{QStringLiteral("key"), QStringLiteral("--clearmodifiers")} + keys) == 0;
    }
    void Click(const Window* window, const QString& name) {
        QVERIFY2(window, qPrintable(name));
        const Part* part = window->Find(name);
        QVERIFY2(part && part->Whole(), qPrintable(name));
        QVERIFY(XClick(Centre(*part), 1));
    }

    // Signs in through the login dialog, which first shows the name shownUser, with the user's name
    // and password; the captures of the dialog and of the main window after it are kept as
    // <capture>_login and <capture>_main.
    void SignIn(const QString& user, const QString& password, const QString& shownUser, const QString& capture) {
        Watch w = AskUntil([](const Watch& seen) { return seen.Find(QStringLiteral("LoginDialog")); });
        const Window* login = w.Find(QStringLiteral("LoginDialog"));
        QVERIFY2(login, qPrintable(Shown(w)));
        Keep(w, capture + QStringLiteral("_login"));
        const Part* name = login->Find(QStringLiteral("m_usrCombo"));
        QVERIFY(name);
        QVERIFY2(name->text == shownUser, qPrintable(Describe(*name)));
        QVERIFY(XClick(name->area.topLeft() + QPoint(name->area.height(), name->area.height() / 2), 1));
        QVERIFY(Type(user));
        if (!password.isEmpty()) {
            Click(login, QStringLiteral("m_PswEdit"));
            QVERIFY(Type(password));
        }
        w = AskUntil([&](const Watch& seen) {
            const Window* login = seen.Find(QStringLiteral("LoginDialog"));
            const Part* name = login ? login->Find(QStringLiteral("m_usrCombo")) : nullptr;
            return name && name->text == user;
        });
        login = w.Find(QStringLiteral("LoginDialog"));
        QVERIFY2(login && login->Find(QStringLiteral("m_usrCombo"))->text == user, qPrintable(Shown(w)));
        Click(login, QStringLiteral("m_OKBtn"));
        w = AskUntil(
            [](const Watch& seen) {
                const Window* main = seen.Find(QStringLiteral("CMainWidget"));
                const Part* tab = main ? main->Find(QStringLiteral("tabpage_PlayBack")) : nullptr;
                return !seen.Find(QStringLiteral("LoginDialog")) && tab && tab->Whole();
            },
            60000);
        QVERIFY2(w.Find(QStringLiteral("CMainWidget")) && !w.Find(QStringLiteral("LoginDialog")), qPrintable(Shown(w)));
        Keep(w, capture + QStringLiteral("_main"));
    }

    // Ends the client, the copies it started again and the backup programs of the scratch tree.
    void StopAll() {
        if (m_client.state() != QProcess::NotRunning) {
            m_client.terminate();
            if (!m_client.waitForFinished(10000)) {
                m_client.kill();
                m_client.waitForFinished(5000);
            }
        }
        for (const qint64 pid : PidsWith(QStringLiteral("start -Auto"))) {
            if (ProcessesOf(Program()).contains(pid))
                ::kill(pid_t(pid), SIGKILL);
        }
        for (const qint64 pid : ProcessesOf(BackupProgram()))
            ::kill(pid_t(pid), SIGKILL);
    }

    devsim::DevsimFixture m_sim;
    QTemporaryDir m_root;
    ChildProcess m_client; // ends with the test, also when the test aborts

private:
    static bool CopyProgram(const QString& from, const QString& to) {
        return QFile::copy(from, to) && QFile::setPermissions(to, QFile::permissions(to) | QFile::ExeOwner);
    }
    int m_asked = 0;
};
