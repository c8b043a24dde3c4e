// The playback page in the client's main window on a private X server: the system manager chooses
// playback, and the page lies exactly over the main window (also after maximising it) with its English
// tabs, the three tool-box entries and the nine-pane grid with the playback toolbar; the download-list
// entry shows the list area; the monitor tab brings the main window's monitor page back.
#include "CDisplayWidget.h"
#include "CDownloadList.h"
#include "CInitLanguage.h"
#include "CMainWidget.h"
#include "CMyToolBox.h"
#include "CPlayBackDlg.h"
#include "CToolBoxItem.h"
#include "CVideoPane.h"
#include "DataCenter.h"
#include "DeviceTreeFixture.h"
#include "PlaybackPageTabs.h"
#include "ScreenCapture.h"

#include <QDir>
#include <QScreen>
#include <QToolButton>
#include <QtTest>

#include <memory>
#include <set>

// Drives one real main window through four checks, judging the page both by widget geometry and by
// the pixels of screen captures. Qt Test runs the slots in declared order and they share that
// window, so the order matters: the first check opens the playback page, the next two fetch it
// through PlayBackDlg() and work on it as left, and the monitor check hides it. The last check
// maximises the window and does not restore it, so a check that expects the starting geometry must
// come before it.
class PlaybackPageE2ETest : public QObject {
    Q_OBJECT

    std::unique_ptr<DeviceTreeFixture> m_data;
    // Declared after m_data, so it is destroyed first even if cleanupTestCase never runs.
    std::unique_ptr<CMainWidget> m_window;

    template <class Widget = QWidget> static Widget* Child(QWidget* parent, const char* name) {
        return parent->findChild<Widget*>(QLatin1String(name));
    }
    // Whether something is drawn in the screen area: more than one colour.
    static bool Drawn(const QImage& screen, const QRect& area) {
        // Holds at most two colours, since the scan stops at the second. Sampling every other
        // pixel and row keeps it quick, but a one-pixel line can fall between the samples.
        std::set<QRgb> colours;
        // An area wholly off the screen leaves an empty rectangle; neither loop runs and the
        // answer is false.
        const QRect inside = area.intersected(screen.rect());
        for (int y = inside.top(); y <= inside.bottom(); y += 2) {
            for (int x = inside.left(); x <= inside.right(); x += 2) {
                colours.insert(screen.pixel(x, y));
                if (colours.size() > 1)
                    return true;
            }
        }
        return false;
    }
    // Global coordinates index straight into the capture, which holds while one logical pixel is
    // one image pixel.
    static QRect OnScreen(QWidget* widget) { return QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size()); }
    CPlayBackDlg* ChoosePlayback() {
        Child<QToolButton>(m_window.get(), "tabpage_PlayBack")->click();
        CPlayBackDlg* page = m_window->PlayBackDlg();
        // A page that is not exposed in time is still returned, so the failure shows in the
        // caller's checks.
        if (page && QTest::qWaitForWindowExposed(page))
            QTest::qWait(200); // the window manager's placement
        return page;
    }

private slots:
    void initTestCase() {
        m_data = std::make_unique<DeviceTreeFixture>();
        QVERIFY(m_data->Install(kDeviceTreeNoDevices));
        QVERIFY(DataCenter::GetInstance()->IsAdmin());
        CInitLanguage::GetInstance()->Init(QStringLiteral(VELMO_INSTALLTREE_DIR "/bin"));
        // The tab texts are compared in English later, so the language must be loaded before the
        // window is built.
        QVERIFY(CInitLanguage::GetInstance()->LoadLanguage(QStringLiteral(VELMO_INSTALLTREE_DIR "/User/Config.ini")));
        m_window = std::make_unique<CMainWidget>();
        // Away from the screen's origin, so a page that copied only the size and stayed at 0,0
        // would fail the geometry comparison.
        m_window->setGeometry(60, 40, 1010, 700);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    }
    void cleanupTestCase() {
        // The window goes before the data fixture it was built on.
        m_window.reset();
        m_data.reset();
    }

    void playbackLiesOverTheMainWindow() {
        CPlayBackDlg* page = ChoosePlayback();
        QVERIFY(page);
        QCOMPARE(page->geometry(), m_window->geometry());
        const QImage screen = CaptureScreen(QStringLiteral("playback_page"));
        for (const PlaybackPageTab& t : kPlaybackPageTabs) {
            auto* tab = Child<QToolButton>(page, t.tab);
            QCOMPARE(tab->text(), QLatin1String(t.text));
            // Unlike isVisible(), the visible region is also empty when a parent clips the tab
            // away completely.
            QVERIFY2(!tab->visibleRegion().isEmpty(), t.tab);
            QVERIFY2(Drawn(screen, OnScreen(tab)), t.tab);
        }
        // The title band with the logo and the system buttons.
        QWidget* logo = Child(page, "TextLogoWidget");
        QCOMPARE(logo->size(), QSize(400, 40));
        QVERIFY(Drawn(screen, OnScreen(logo)));
        for (const char* button : {"Minibtn", "maxBtn", "closeBtn"}) {
            QWidget* b = Child(page, button);
            QVERIFY2(b->width() > 0 && b->height() > 0, button);
            QVERIFY2(OnScreen(Child(page, "m_topWidget")).contains(OnScreen(b)), button);
        }
        // The three entries, each with its whole title, the first open.
        const QList<CToolBoxItem*> entries = page->ToolBox()->findChildren<CToolBoxItem*>();
        QCOMPARE(entries.size(), 3);
        for (CToolBoxItem* entry : entries) {
            QVERIFY(entry->height() >= 20);
            QVERIFY(OnScreen(page->ToolBox()).contains(OnScreen(entry)));
            QVERIFY(Drawn(screen, OnScreen(entry)));
        }
        CVideoPane* grid = page->Grid();
        QWidget* display = Child(page, "m_disPlayWidget");
        // geometry() is relative to the parent and rect() starts at 0,0, so equality means the
        // grid fills the display area from its corner.
        QCOMPARE(grid->geometry(), display->rect());
        QVERIFY(OnScreen(page).contains(OnScreen(grid)));
        for (int pane = 0; pane < CPlayBackDlg::kPanes; ++pane) {
            auto* surface = static_cast<QWidget*>(grid->GetHWND(pane));
            QVERIFY(surface && surface->width() > 50 && surface->height() > 30);
            QVERIFY(OnScreen(grid).contains(OnScreen(surface)));
        }
        // Panes count from 0, so kPanes is the first index past the end and must give null.
        QVERIFY(!grid->GetHWND(CPlayBackDlg::kPanes));
        QWidget* toolbar = Child(grid, "CPlaybackToolBar");
        QVERIFY(toolbar && toolbar->height() > 20);
        QVERIFY(Drawn(screen, OnScreen(toolbar)));
    }

    void downloadEntryShowsTheList() {
        CPlayBackDlg* page = m_window->PlayBackDlg();
        // Entries count from 0: 2 is the third, the download list.
        page->ToolBox()->setCurrentItem(2);
        QTest::qWait(100);
        QWidget* display = Child(page, "m_disPlayWidget");
        QCOMPARE(page->DownloadList()->geometry(), display->rect());
        QVERIFY(page->Grid()->isHidden());
        CaptureScreen(QStringLiteral("playback_download_list"));
        // Back to the first entry, so the following checks find the grid showing.
        page->ToolBox()->setCurrentItem(0);
        QTest::qWait(100);
        QCOMPARE(page->Grid()->geometry(), display->rect());
    }

    void monitorTabBringsBackTheMonitorPage() {
        CPlayBackDlg* page = m_window->PlayBackDlg();
        Child<QToolButton>(page, "tabpage_Monitor")->click();
        QTRY_VERIFY(!page->isVisible());
        QCOMPARE(m_window->CurrentCenterPage(), static_cast<QWidget*>(m_window->DisplayWidget()));
        QVERIFY(Child<QToolButton>(m_window.get(), "tabpage_Monitor")->isChecked());
        // The page has its own row of tabs, which must still mark playback while the main window's
        // row marks the monitor.
        QVERIFY(Child<QToolButton>(page, "tabpage_PlayBack")->isChecked());
        const QImage screen = CaptureScreen(QStringLiteral("playback_back_to_monitor"));
        QVERIFY(Drawn(screen, OnScreen(m_window->DisplayWidget())));
    }

    void maximisedWindowCarriesOverToThePage() {
        Child<QToolButton>(m_window.get(), "maxBtn")->click();
        // The new geometry may arrive only after the click returns, so it is read after a pause.
        QTest::qWait(200);
        const QRect maximised = m_window->geometry();
        QCOMPARE(maximised, QGuiApplication::primaryScreen()->availableGeometry());
        CPlayBackDlg* page = ChoosePlayback();
        QCOMPARE(page->geometry(), maximised);
        QVERIFY(page->MaxButtonChecked());
        CaptureScreen(QStringLiteral("playback_page_maximised"));
    }
};

QTEST_MAIN(PlaybackPageE2ETest)
#include "PlaybackPageE2ETest.moc"
