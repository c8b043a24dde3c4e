// The playback page of the whole client program on a private X server, against the simulator: the
// operator types "admin" into the login dialog and signs in, chooses the playback tab, and the page
// lies exactly over the main window with its English tabs, the three tool-box entries, the nine
// panes and the playback toolbar; the download-list entry shows the list area and the device entry
// brings the grid back; the monitor tab brings back the monitor page with the playback page gone;
// after the main window is maximised the page again covers it exactly. The client is the program's
// own entry with the test switches (velmo3_testclient), started from a scratch copy of the
// installation tree; what it shows is read from its watch reports and the screen captures, and the
// operator's mouse and keys go through the X server. Captures stay in captures/.
#include "ClientProgramFixture.h"
#include "PlaybackPageTabs.h"

class PlaybackClientE2E : public QObject, public ClientProgramFixture {
    Q_OBJECT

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
        for (const PlaybackPageTab& t : kPlaybackPageTabs) {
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
private slots:
    void initTestCase() {
        QString error;
        QVERIFY2(Prepare(&error), qPrintable(error));
        QVERIFY(StartClient(true));
    }
    void cleanupTestCase() {
        StopAll();
        m_sim.stop();
    }

    void adminSignsInThroughTheLoginDialog() {
        SignIn(QStringLiteral("admin"), QString(), QString(), QStringLiteral("client"));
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
