// The playback page of the whole client program on a private X server, against the simulator: the
// operator types "admin" into the login dialog and signs in, chooses the playback tab, and the page
// lies exactly over the main window with its English tabs, the three tool-box entries, the nine
// panes and the playback toolbar; the download-list entry shows the list area and the device entry
// brings the grid back; the monitor tab brings back the monitor page with the playback page gone;
// after the main window is maximised the page again covers it exactly. The client is the program's
// own entry with the test switches (velmo3_testclient), started from a scratch copy of the
// installation tree; what it shows is read from its watch reports and the screen captures, and the
// operator's mouse and keys go through the X server. Captures stay in captures/.
#include "ClientE2EFixture.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QImage>
#include <QSettings>
#include <QTcpServer>
#include <QTemporaryDir>

#include <functional>
#include <set>

namespace {

// One widget of a watch report.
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

QString Describe(const Part& p) {
    return QStringLiteral("%1 %2 \"%3\" %4,%5 %6x%7 %8")
        .arg(p.className, p.name, p.text)
        .arg(p.area.x())
        .arg(p.area.y())
        .arg(p.area.width())
        .arg(p.area.height())
        .arg(p.state);
}

QString Shown(const Watch& watch) {
    QStringList windows;
    for (const Window& w : watch.windows)
        windows << Describe(w.self);
    return windows.join(QStringLiteral("; "));
}

QPoint Centre(const Part& p) {
    return p.area.center();
}

int FreePort() {
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHost, 0) ? probe.serverPort() : 0;
}

bool WaitUntil(const std::function<bool()>& done, int ms) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > ms)
            return false;
        QTest::qWait(100);
    }
    return true;
}

} // namespace

class PlaybackClientE2E : public QObject {
    Q_OBJECT

    devsim::DevsimFixture m_sim;
    QTemporaryDir m_root;
    QProcess m_client;
    int m_asked = 0;

    QString WatchFolder() const { return m_root.filePath(QStringLiteral("watch")); }

    // The scratch installation: bin/ holds the client as Velmo3 beside links to the installation's
    // programs and libraries (the backup program left out), the skin and the language are linked,
    // and the user folder is the shipped one with data.xml listing the simulator's devices and no
    // user chosen for the login dialog.
    bool Install(QString* error) {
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
        if (!QFile::copy(QStringLiteral(VELMO_TEST_CLIENT), Program())) {
            *error = QStringLiteral("cannot copy the client");
            return false;
        }
        QFile::setPermissions(Program(), QFile::permissions(Program()) | QFile::ExeOwner);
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
        config.setValue(QStringLiteral("Backup/Port"), FreePort());
        config.sync();
        return config.status() == QSettings::NoError;
    }
    QString Program() const { return m_root.filePath(QStringLiteral("bin/Velmo3")); }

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
        if (!WaitUntil([&] { return QFile::exists(text); }, 10000))
            return watch;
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
    static bool Type(const QString& text) {
        return QProcess::execute(QStringLiteral(VELMO_XDOTOOL),
                                 {QStringLiteral("key"), QStringLiteral("--clearmodifiers"), QStringLiteral("ctrl+a"),
                                  QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("50"), text}) == 0;
    }
    static bool PageShown(const Watch& w) {
        const Window* page = w.Find(QStringLiteral("CPlayBackDlg"));
        const Window* main = w.Find(QStringLiteral("CMainWidget"));
        return page && main && page->self.area == main->self.area &&
               !page->OfClass(QStringLiteral("CPlaybackWidget")).isEmpty();
    }

    // The page over the main window: same place and size, its tabs, entries, panes and toolbar.
    void VerifyPage(const Watch& w) {
        const Window* page = w.Find(QStringLiteral("CPlayBackDlg"));
        const Window* main = w.Find(QStringLiteral("CMainWidget"));
        QVERIFY2(page && main, qPrintable(Shown(w)));
        QVERIFY2(page->self.area == main->self.area, qPrintable(Shown(w)));
        const struct {
            const char* tab;
            const char* text;
        } tabs[] = {{"tabpage_Monitor", "Monitor"},         {"tabpage_PlayBack", "Playback"},
                    {"tabpage_PersonnelManage", "Users"},   {"tabpage_DevManage", "Devices"},
                    {"tabpage_BusinessManage", "Business"}, {"tabpage_SystemManage", "System"},
                    {"tabpage_fullScreen", "Full Screen"}};
        for (const auto& t : tabs) {
            const Part* tab = page->Find(QLatin1String(t.tab));
            QVERIFY2(tab, t.tab);
            QVERIFY2(tab->text == QLatin1String(t.text) && tab->Whole(), qPrintable(Describe(*tab)));
            QVERIFY2(page->self.area.contains(tab->area) && w.Drawn(tab->area), qPrintable(Describe(*tab)));
        }
        const QList<Part> entries = page->OfClass(QStringLiteral("CToolBoxItem"));
        QStringList titles;
        for (const Part& entry : entries) {
            titles << entry.text;
            QVERIFY2(entry.Whole() && entry.area.height() >= 20 && w.Drawn(entry.area), qPrintable(Describe(entry)));
        }
        QCOMPARE(titles, (QStringList{QStringLiteral("Device Records"), QStringLiteral("Local Records"),
                                      QStringLiteral("Download List")}));
        const QList<Part> grids = page->OfClass(QStringLiteral("CVideoPane"));
        QCOMPARE(grids.size(), 1);
        const Part* display = page->Find(QStringLiteral("m_disPlayWidget"));
        QVERIFY(display);
        QVERIFY2(grids[0].Visible() && grids[0].area == display->area,
                 qPrintable(Describe(grids[0]) + QStringLiteral(" in ") + Describe(*display)));
        const QList<Part> panes = page->OfClass(QStringLiteral("CPlaybackWidget"));
        QCOMPARE(panes.size(), 9);
        for (const Part& pane : panes)
            QVERIFY2(pane.Visible() && pane.area.width() > 50 && pane.area.height() > 30 &&
                         grids[0].area.contains(pane.area) && w.Drawn(pane.area),
                     qPrintable(Describe(pane)));
        const Part* toolbar = page->Find(QStringLiteral("CPlaybackToolBar"));
        QVERIFY(toolbar);
        QVERIFY2(toolbar->Visible() && grids[0].area.contains(toolbar->area) && w.Drawn(toolbar->area),
                 qPrintable(Describe(*toolbar)));
    }
    void Click(const Window* window, const QString& name) {
        QVERIFY2(window, qPrintable(name));
        const Part* part = window->Find(name);
        QVERIFY2(part && part->Whole(), qPrintable(name));
        QVERIFY(XClick(Centre(*part), 1));
    }

private slots:
    void initTestCase() {
        QVERIFY(m_root.isValid());
        std::string why;
        QVERIFY2(m_sim.start(&why), why.c_str());
        m_sim.exportPorts();
        QString error;
        QVERIFY2(Install(&error), qPrintable(error));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("QT_QPA_PLATFORM")); // the X server's screen
        env.insert(QStringLiteral("VELMO_WINDOW_WATCH"), WatchFolder());
        env.insert(QStringLiteral("VELMO_TIPS_ANSWER"), QStringLiteral("1"));
        m_client.setProcessEnvironment(env);
        m_client.setProcessChannelMode(QProcess::ForwardedChannels);
        m_client.start(Program(), QStringList());
        QVERIFY(m_client.waitForStarted(10000));
    }
    void cleanupTestCase() {
        if (m_client.state() != QProcess::NotRunning) {
            m_client.terminate();
            if (!m_client.waitForFinished(10000)) {
                m_client.kill();
                m_client.waitForFinished(5000);
            }
        }
        m_sim.stop();
    }

    void adminSignsInThroughTheLoginDialog() {
        Watch w = AskUntil([](const Watch& seen) { return seen.Find(QStringLiteral("LoginDialog")); });
        const Window* login = w.Find(QStringLiteral("LoginDialog"));
        QVERIFY2(login, qPrintable(Shown(w)));
        Keep(w, QStringLiteral("client_login"));
        const Part* user = login->Find(QStringLiteral("m_usrCombo"));
        QVERIFY(user);
        QVERIFY2(user->text.isEmpty(), qPrintable(Describe(*user)));
        QVERIFY(XClick(user->area.topLeft() + QPoint(user->area.height(), user->area.height() / 2), 1));
        QVERIFY(Type(QStringLiteral("admin")));
        w = AskUntil([](const Watch& seen) {
            const Window* login = seen.Find(QStringLiteral("LoginDialog"));
            const Part* user = login ? login->Find(QStringLiteral("m_usrCombo")) : nullptr;
            return user && user->text == QLatin1String("admin");
        });
        login = w.Find(QStringLiteral("LoginDialog"));
        QVERIFY2(login && login->Find(QStringLiteral("m_usrCombo"))->text == QLatin1String("admin"),
                 qPrintable(Shown(w)));
        Click(login, QStringLiteral("m_OKBtn"));
        w = AskUntil([](const Watch& seen) {
            const Window* main = seen.Find(QStringLiteral("CMainWidget"));
            const Part* tab = main ? main->Find(QStringLiteral("tabpage_PlayBack")) : nullptr;
            return !seen.Find(QStringLiteral("LoginDialog")) && tab && tab->Whole();
        });
        QVERIFY2(w.Find(QStringLiteral("CMainWidget")) && !w.Find(QStringLiteral("LoginDialog")), qPrintable(Shown(w)));
        Keep(w, QStringLiteral("client_main"));
    }

    void playbackPageLiesOverTheMainWindow() {
        Click(Ask().Find(QStringLiteral("CMainWidget")), QStringLiteral("tabpage_PlayBack"));
        const Watch w = AskUntil(PageShown);
        Keep(w, QStringLiteral("client_playback"));
        VerifyPage(w);
    }

    void downloadEntryShowsTheListArea() {
        Watch w = Ask();
        const Window* page = w.Find(QStringLiteral("CPlayBackDlg"));
        QVERIFY2(page, qPrintable(Shown(w)));
        const QList<Part> entries = page->OfClass(QStringLiteral("CToolBoxItem"));
        QCOMPARE(entries.size(), 3);
        QVERIFY(XClick(Centre(entries[2]), 1));
        w = AskUntil([](const Watch& seen) {
            const Window* page = seen.Find(QStringLiteral("CPlayBackDlg"));
            return page && !page->OfClass(QStringLiteral("CDownloadList")).isEmpty() &&
                   page->OfClass(QStringLiteral("CDownloadList"))[0].Visible();
        });
        Keep(w, QStringLiteral("client_playback_download_list"));
        page = w.Find(QStringLiteral("CPlayBackDlg"));
        QVERIFY2(page, qPrintable(Shown(w)));
        const QList<Part> lists = page->OfClass(QStringLiteral("CDownloadList"));
        QCOMPARE(lists.size(), 1);
        const Part* display = page->Find(QStringLiteral("m_disPlayWidget"));
        QVERIFY(display);
        QVERIFY2(lists[0].Visible() && lists[0].area == display->area && w.Drawn(lists[0].area),
                 qPrintable(Describe(lists[0]) + QStringLiteral(" in ") + Describe(*display)));
        QCOMPARE(page->OfClass(QStringLiteral("CVideoPane")).value(0).state, QStringLiteral("hidden"));

        // The device entry brings the grid back.
        QVERIFY(XClick(Centre(page->OfClass(QStringLiteral("CToolBoxItem"))[0]), 1));
        w = AskUntil([](const Watch& seen) {
            const Window* page = seen.Find(QStringLiteral("CPlayBackDlg"));
            return page && page->OfClass(QStringLiteral("CVideoPane")).value(0).Visible();
        });
        VerifyPage(w);
    }

    void monitorTabBringsBackTheMonitorPage() {
        Click(Ask().Find(QStringLiteral("CPlayBackDlg")), QStringLiteral("tabpage_Monitor"));
        const Watch w = AskUntil([](const Watch& seen) { return !seen.Find(QStringLiteral("CPlayBackDlg")); });
        Keep(w, QStringLiteral("client_back_to_monitor"));
        QVERIFY2(!w.Find(QStringLiteral("CPlayBackDlg")), qPrintable(Shown(w)));
        const Window* main = w.Find(QStringLiteral("CMainWidget"));
        QVERIFY2(main, qPrintable(Shown(w)));
        const QList<Part> monitor = main->OfClass(QStringLiteral("CDisplayWidget"));
        QCOMPARE(monitor.size(), 1);
        QVERIFY2(monitor[0].Visible() && w.Drawn(monitor[0].area), qPrintable(Describe(monitor[0])));
    }

    void maximisedMainWindowCarriesOverToThePage() {
        Watch w = Ask();
        const Window* main = w.Find(QStringLiteral("CMainWidget"));
        QVERIFY2(main, qPrintable(Shown(w)));
        const QRect normal = main->self.area;
        Click(main, QStringLiteral("maxBtn"));
        w = AskUntil([&](const Watch& seen) {
            const Window* main = seen.Find(QStringLiteral("CMainWidget"));
            return main && main->self.area != normal;
        });
        main = w.Find(QStringLiteral("CMainWidget"));
        QVERIFY2(main && main->self.area == w.screen.rect(), qPrintable(Shown(w)));
        Click(main, QStringLiteral("tabpage_PlayBack"));
        w = AskUntil(PageShown);
        Keep(w, QStringLiteral("client_playback_maximised"));
        VerifyPage(w);
        QCOMPARE(w.Find(QStringLiteral("CPlayBackDlg"))->self.area, w.screen.rect());
    }
};

QTEST_GUILESS_MAIN(PlaybackClientE2E)
#include "PlaybackClientE2E.moc"
