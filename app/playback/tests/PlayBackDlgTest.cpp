// The playback page with the playback facade and the record store behind a seam (the facade posts to
// a host that keeps the requests): its place beside the main window, the tabs, the rights, the side
// panel, full screen, the active pane, the device relays, the display area and the hand-overs to the
// facade.
#include "CPlayBackDlg.h"

#include "CDevRecordSearchWidget.h"
#include "CDownloadList.h"
#include "CInitLanguage.h"
#include "CLocalRecordSearchWidget.h"
#include "CMyToolBox.h"
#include "CPlayBackMdl.h"
#include "CPlaybackHandle.h"
#include "CSearchResultFrame.h"
#include "CVideoPane.h"
#include "DataCenter.h"
#include "DeviceTreeFixture.h"
#include "DownloadTaskRecord.h"
#include "MainWindowHost.h"
#include "PageTestLanguage.h"
#include "PlaybackStore.h"
#include "RecordEntries.h"
#include "RecordSearchTree.h"
#include "RuntimeState.h"
#include "TipsDlg.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QCalendarWidget>
#include <QComboBox>
#include <QFrame>
#include <QGuiApplication>
#include <QScreen>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTableWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QtTest>

// The stopped column of deviceRelays_data and its QFETCH carry this type through QMetaType, which
// needs the declaration before the first use.
Q_DECLARE_METATYPE(std::vector<int>)

namespace {

// What a pane record shows in a case of the active-pane table.
struct PaneLook {
    // Copied to m_nMode. 0 is an idle pane, for which the test stores no selection; the rows also
    // use 2, as PlayRemoteFile does, and 3 for a local file.
    int mode = 0;
    // Copied to m_nPlayStatus. In the rows 1 leaves the play button unchecked and 2, paused,
    // checks it.
    int playState = 0;
    bool byTime = false;
    // The audio button is expected checked only in rows where sound and audio are both set and no
    // talk is on; the by-time row has audio alone and expects it unchecked.
    bool sound = false;
    // Decides whether the record button is checked; whether it is enabled is a separate
    // expectation, since record types 4 and 9 show it checked but disabled.
    bool recording = false;
    bool audio = false;
};

} // namespace

// The macro specialises a Qt template, so it has to stand at global scope, outside the unnamed
// namespace that holds the type.
Q_DECLARE_METATYPE(PaneLook)

class PlayBackDlgTest : public QObject {
    Q_OBJECT

    std::unique_ptr<DeviceTreeFixture> m_data;
    // Shared by the facade and the page of a test. Both are locals of the test function, so they
    // are gone before init clears the store for the next test.
    PlaybackStore m_store;
    // Copies of the posted requests in posting order. init empties the list, so m_posted[0] is the
    // first request of the running test.
    QList<CommandMessage> m_posted;

    // The main window as the facade sees it: posts are kept here.
    class KeepingHost : public MainWindowHost {
    public:
        // The list stays with the test object; the host only keeps its address.
        explicit KeepingHost(QList<CommandMessage>* posted) : m_posted(posted) {}
        int Post(CommandMessage* m) override {
            // Registration gets the message itself, before the copy is taken, so whatever it
            // writes into the message is also in the kept request that a test later answers.
            RuntimeState::GetInstance()->RegisterRequest(m);
            m_posted->append(*m);
            // No answer follows a post. A test that needs one builds it with Answer and hands it
            // to the page itself; with 0 returned here, DownloadFile reports success.
            return 0;
        }

    private:
        QList<CommandMessage>* m_posted;
    } m_host{&m_posted};

    // Tests declare the facade before the page, so that the page is destroyed first: its
    // destructor still takes itself out of the facade, as installsItselfInTheFacadeAndTheProcess
    // checks.
    std::unique_ptr<CPlaybackHandle> Facade() { return std::make_unique<CPlaybackHandle>(nullptr, nullptr, &m_store); }
    std::unique_ptr<CPlayBackDlg> Page(CPlaybackHandle* facade) {
        return std::make_unique<CPlayBackDlg>(nullptr, facade, &m_store);
    }
    // Starts from a copy of the request, so code, device and parameters still match it; only kind
    // and result differ. A result of -3, for example, is reported as an offline device.
    static CommandMessage Answer(const CommandMessage& request, int result) {
        CommandMessage answer = request;
        answer.kind = 1;
        answer.result = result;
        return answer;
    }
    // Searches the whole tree below the widget, not only direct children. A wrong name or type
    // gives null, and the callers use the result without a check, so object names must match the
    // form.
    template <class Widget = QWidget> static Widget* Child(QWidget* page, const char* name) {
        return page->findChild<Widget*>(QLatin1String(name));
    }
    // Whether the point of the widget is shown: inside the widget and every widget around it, up to its
    // window.
    static bool Shown(QWidget* widget, QPoint point) {
        // QRect::contains takes 0 to width - 1, which is why callers pass corners at width() - 1
        // and height() - 1.
        if (!widget->isVisible() || !widget->rect().contains(point))
            return false;
        // Moves the point one level up at a time and tests it against that parent. A corner at y 0
        // of a widget placed at y 500 becomes 500 there and fails in a parent 400 high, so a
        // control scrolled out of its viewport counts as not shown although isVisible() is true.
        for (QWidget* w = widget; !w->isWindow(); w = w->parentWidget()) {
            point = w->mapToParent(point);
            if (!w->parentWidget()->rect().contains(point))
                return false;
        }
        return true;
    }
    // Runs the change while the lock on the pane records is held and releases it on return. The
    // change gets the live record, not a copy, so it can set fields as well as check them.
    template <class Change> static void WithPane(int pane, Change change) {
        RuntimeState* state = RuntimeState::GetInstance();
        auto lock = state->LockPlayWnds();
        change(*state->GetPlaybackWndInfo(pane));
    }
    // The pane records live in the RuntimeState singleton and outlast page and facade. Without
    // this, a pane left playing by one test would add a stop request to the next.
    static void ResetPanes() {
        for (int pane = 0; pane < CPlayBackDlg::kPanes; ++pane)
            WithPane(pane, [](CPlayWndInfo& p) { p.Reset(); });
        // Pane 0 becomes the active one, which downloadEntryReplacesTheGrid relies on when it
        // plays a file there without activating it.
        RuntimeState::GetInstance()->m_nActivePlaybackWnd = 0;
        // 0 means that no talk is going on.
        RuntimeState::GetInstance()->m_nTalkingDevice = 0;
    }
    // The pane plays a file of the device remotely; the store keeps the selection with nReserved2.
    void PlayRemoteFile(int pane, int deviceId, int session, int reserved2 = 0) {
        // Playback is described in two places, the store's selection and the pane's record. Both
        // get the same session and device here, so that the facade can find one from the other.
        Series_Play_Info_t selection;
        selection.nWndNo = pane;
        selection.nDevId = deviceId;
        selection.nPlayId = uint32_t(session);
        selection.nReserved2 = reserved2;
        selection.vecFiles = {MakeRecord(deviceId, 0)};
        m_store.AddFilePlayback(session, selection);
        // Captures by value and fills the pane as a running remote playback: mode 2, play status
        // 1. Leaving the page or losing the device then posts a stop for this pane.
        WithPane(pane, [=](CPlayWndInfo& p) {
            p.m_nMode = 2;
            p.m_nSessionId = session;
            p.m_nDevID = deviceId;
            p.m_nPlayStatus = 1;
        });
    }
    // The panes that stop requests (404) were posted for, in posting order.
    std::vector<int> StoppedPanes() const {
        std::vector<int> panes;
        for (const CommandMessage& m : m_posted) {
            // Other requests may be in the list too; only the stops count, and param8 holds their
            // pane. Posts for panes 3 and 7 give {3, 7}, so comparisons also check the order.
            if (m.code == CPlayBackMdl::kCodeStop)
                panes.push_back(m.param8);
        }
        return panes;
    }
    static QStringList VisibleTabs(QWidget* page) {
        QStringList tabs;
        // The result follows this order, so the expected lists of rightsDecideTheTabs_data have to
        // be written in it as well.
        for (const char* name : {"tabpage_Monitor", "tabpage_PlayBack", "tabpage_PersonnelManage", "tabpage_DevManage",
                                 "tabpage_BusinessManage", "tabpage_SystemManage", "tabpage_fullScreen"}) {
            // isHidden() asks for the tab's own flag. isVisible() would be false for each tab
            // here, because the rights test never shows the page.
            if (!Child(page, name)->isHidden())
                tabs << QLatin1String(name);
        }
        return tabs;
    }
    static void SignIn(const QString& user, int32_t rights) {
        DataCenter* store = DataCenter::GetInstance();
        store->SetCurrentUser(user, store->UserFolder());
        // Written after the user is set, so the rights go into the card that the store returns for
        // this user.
        store->GetUserCard()->UserPower = rights;
    }
    // Delivers the move straight to the page, before the call returns and without moving the real
    // cursor, so the result does not depend on where the pointer is.
    static void MoveMouse(QWidget* page, const QPoint& at) {
        QMouseEvent move(QEvent::MouseMove, at, page->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(page, &move);
    }
    // The devices a search panel offers, in the order it shows them.
    static QList<long> Listed(QWidget* panel) {
        QList<long> ids;
        const auto* tree = panel->findChild<QTreeWidget*>(QStringLiteral("m_deviceTree"));
        // The iterator wants a non-const tree, hence the cast; nothing is changed. It visits
        // nested items too, and KindOf leaves out those that are not devices. A device listed
        // twice appears twice, which deviceRelays counts on.
        for (QTreeWidgetItemIterator it(const_cast<QTreeWidget*>(tree)); *it; ++it) {
            if (RecordSearchTree::KindOf(*it) == RecordSearchTree::Device)
                ids << RecordSearchTree::IdOf(*it);
        }
        return ids;
    }

private slots:
    // Qt Test runs none of the tests when this fails, so missing language texts show up once here
    // instead of as wrong labels throughout.
    void initTestCase() { QVERIFY(BeginPageTest(&m_host)); }
    void cleanupTestCase() { EndPageTest(); }
    // Runs before each test function and again before each data row, so rows cannot see each
    // other's requests, selections or panes.
    void init() {
        m_data = std::make_unique<DeviceTreeFixture>();
        QVERIFY(m_data->Install(kDeviceTreeData));
        // Cleared after the device data is installed, so anything posted during the installation
        // is not counted in the test.
        m_posted.clear();
        m_store.Clear();
        ResetPanes();
    }
    // The test function has returned by now, so its page and facade are destroyed; the panes are
    // reset while the device data is still installed.
    void cleanup() {
        ResetPanes();
        m_data.reset();
    }

    void installsItselfInTheFacadeAndTheProcess() {
        auto facade = Facade();
        auto first = Page(facade.get());
        QCOMPARE(facade->Page(), static_cast<IPlaybackPage*>(first.get()));
        QCOMPARE(CPlayBackDlg::Instance(), first.get());
        // A second page on the same facade takes over both places while the first is still alive,
        // so the last page built is the current one.
        auto second = Page(facade.get());
        QCOMPARE(facade->Page(), static_cast<IPlaybackPage*>(second.get()));
        QCOMPARE(CPlayBackDlg::Instance(), second.get());
        first.reset(); // no longer the facade's page nor the process's: leaves the second in place
        QCOMPARE(facade->Page(), static_cast<IPlaybackPage*>(second.get()));
        QCOMPARE(CPlayBackDlg::Instance(), second.get());
        // The page now destroyed is the registered one, so this time both pointers have to become
        // null.
        second.reset();
        QVERIFY(!CPlayBackDlg::Instance());
        QVERIFY(!facade->Page());
        // Looked up by name, as queued connections do for their arguments. The registration lasts
        // for the process, so it is still found after both pages are gone.
        for (const char* name : {"RQ_Record_Result_Info", "Series_Play_Info_t"})
            QVERIFY2(QMetaType::type(name) != QMetaType::UnknownType, name);
    }

    void formAndTexts() {
        auto facade = Facade();
        auto page = Page(facade.get());
        QCOMPARE(page->objectName(), QStringLiteral("CPlayBackDlg"));
        // A frameless page gets no buttons from the window system, so closing and maximising go
        // through its own closeBtn and maxBtn. It is still a top-level window, as the next check
        // shows.
        QVERIFY(page->windowFlags() & Qt::FramelessWindowHint);
        QVERIFY(page->isWindow());
        const struct {
            const char* tab;
            const char* key;
        } texts[] = {{"tabpage_Monitor", "Playback.Monitor"},
                     {"tabpage_PlayBack", "Playback.Playback"},
                     {"tabpage_PersonnelManage", "Playback.UserManage"},
                     {"tabpage_DevManage", "Playback.DeviceManage"},
                     {"tabpage_BusinessManage", "Playback.Business"},
                     {"tabpage_SystemManage", "Playback.SystemManage"},
                     {"tabpage_fullScreen", "Tab.FullScreen"}};
        // The first check alone would also pass if label and lookup both fell back to the bare
        // key; the second one rules that out.
        for (const auto& t : texts) {
            QCOMPARE(Child<QToolButton>(page.get(), t.tab)->text(), LanguageText(t.key));
            QVERIFY2(LanguageText(t.key) != QLatin1String(t.key), t.key); // the installation has the text
        }
        QVERIFY(Child<QToolButton>(page.get(), "tabpage_PlayBack")->isChecked());
        QCOMPARE(page->ToolBox()->CurrentIndex(), 0);
        QCOMPARE(page->ToolBox()->CurrentWidget(), static_cast<QWidget*>(page->DevRecordPanel()));
        QCOMPARE(page->DevRecordPanel()->ShownPanes(), 9);
        QVERIFY(page->ResultFrame()->isHidden());
        QVERIFY(page->DownloadList()->isHidden());
        QCOMPARE(Child(page.get(), "left")->width(), RuntimeState::GetInstance()->m_playbackSideWidth);
        // Every pane's record knows its surface.
        for (int pane = 0; pane < CPlayBackDlg::kPanes; ++pane)
            WithPane(pane, [&](CPlayWndInfo& p) {
                // A failing QCOMPARE returns from the lambda only, so the failure is recorded and
                // the loop goes on with the next pane.
                QCOMPARE(static_cast<void*>(p.m_pRenderWnd), page->Grid()->GetHWND(pane));
            });
    }

    void tabsLeaveThePage_data() {
        // The id is the value sig_changeMainPage has to carry for the tab. 1 is the playback page
        // itself, so that click must leave everything as it is.
        QTest::addColumn<int>("id");
        QTest::addColumn<QString>("tab");
        QTest::newRow("playback stays") << 1 << "tabpage_PlayBack";
        QTest::newRow("monitor") << 0 << "tabpage_Monitor";
        QTest::newRow("users") << 2 << "tabpage_PersonnelManage";
        QTest::newRow("devices") << 3 << "tabpage_DevManage";
        QTest::newRow("business") << 4 << "tabpage_BusinessManage";
        QTest::newRow("system") << 5 << "tabpage_SystemManage";
    }
    void tabsLeaveThePage() {
        QFETCH(int, id);
        QFETCH(QString, tab);
        auto facade = Facade();
        auto page = Page(facade.get());
        QSignalSpy changes(page.get(), &CPlayBackDlg::sig_changeMainPage);
        // Page and result window are shown first; otherwise the checks for hidden windows below
        // would pass without the click doing anything.
        page->ShowOnGeometry(QRect(20, 20, 1000, 700), false);
        page->slot_ShowSearchResult();
        // Two panes with idle ones around them: the expected {3, 7} also shows that idle panes get
        // no stop request.
        PlayRemoteFile(3, 2, 501);
        PlayRemoteFile(7, 3, 502);
        page->findChild<QToolButton*>(tab)->click();
        const bool leaves = id != 1;
        QCOMPARE(StoppedPanes(), leaves ? (std::vector<int>{3, 7}) : std::vector<int>{});
        QCOMPARE(page->isHidden(), leaves);
        QCOMPARE(page->ResultFrame()->isHidden(), leaves);
        QCOMPARE(changes.size(), leaves ? 1 : 0);
        if (leaves)
            QCOMPARE(changes[0][0].toInt(), id);
        // A click checks the clicked tab, so the page has to check its own again; it then shows
        // the right tab when it comes back.
        QVERIFY(Child<QToolButton>(page.get(), "tabpage_PlayBack")->isChecked());
    }

    void closeButtonStopsEveryPaneAndHides() {
        auto facade = Facade();
        auto page = Page(facade.get());
        page->ShowOnGeometry(QRect(20, 20, 1000, 700), false);
        PlayRemoteFile(0, 2, 601);
        PlayRemoteFile(8, 2, 602);
        QSignalSpy changes(page.get(), &CPlayBackDlg::sig_changeMainPage);
        Child<QToolButton>(page.get(), "closeBtn")->click();
        QCOMPARE(StoppedPanes(), (std::vector<int>{0, 8}));
        QVERIFY(page->isHidden());
        // Unlike a tab, the close button names no page to go to, so no change of the main page is
        // announced.
        QCOMPARE(changes.size(), 0);
        // The host answers no request, so mode 0 here means the pane is freed as the stop is
        // posted, without waiting for the device.
        WithPane(0, [](CPlayWndInfo& p) { QCOMPARE(p.m_nMode, 0); });
    }

    void rightsDecideTheTabs_data() {
        QTest::addColumn<QString>("user");
        QTest::addColumn<int>("rights");
        QTest::addColumn<QStringList>("tabs");
        const QString monitor = QStringLiteral("tabpage_Monitor"), playback = QStringLiteral("tabpage_PlayBack"),
                      devices = QStringLiteral("tabpage_DevManage"),
                      business = QStringLiteral("tabpage_BusinessManage"),
                      system = QStringLiteral("tabpage_SystemManage"), full = QStringLiteral("tabpage_fullScreen");
        // The system manager sees all seven tabs although the rights value is 0, so for this user
        // the bits do not matter.
        QTest::newRow("system manager") << "admin" << 0
                                        << QStringList{monitor, playback, QStringLiteral("tabpage_PersonnelManage"),
                                                       devices, business, system,
                                                       full};
        // Bit n stands for right n. Here rights 2 and 5 are set, 4 + 32 = 36, and neither opens a
        // tab; monitor, system and full screen need no right.
        QTest::newRow("no rights") << "viewer" << ((1 << 2) | (1 << 5)) << QStringList{monitor, system, full};
        QTest::newRow("right 1") << "viewer" << (1 << 1) << QStringList{monitor, playback, system, full};
        QTest::newRow("right 4") << "viewer" << (1 << 4) << QStringList{monitor, devices, system, full};
        // Any one of these four rights is enough for the business tab: the rows use 1, 8, 64 and
        // 128.
        for (int right : {0, 3, 6, 7})
            QTest::newRow(qPrintable(QStringLiteral("right %1").arg(right)))
                << "viewer" << (1 << right) << QStringList{monitor, business, system, full};
        // -1 sets every bit, yet the personnel tab stays away: it depends on being the system
        // manager, not on a right.
        QTest::newRow("all") << "viewer" << -1 << QStringList{monitor, playback, devices, business, system, full};
    }
    void rightsDecideTheTabs() {
        QFETCH(QString, user);
        QFETCH(int, rights);
        QFETCH(QStringList, tabs);
        // Has to come before the page is built, since the tabs are read straight after
        // construction with no update in between.
        SignIn(user, rights);
        auto facade = Facade();
        auto page = Page(facade.get());
        QCOMPARE(VisibleTabs(page.get()), tabs);
    }

    void sidePanelAndFullScreenEdges_data() {
        QTest::addColumn<int>("leftRight");
        QTest::newRow("left") << 0;
        QTest::newRow("right") << 1;
    }
    void sidePanelAndFullScreenEdges() {
        QFETCH(int, leftRight);
        // Set before the page is built, so that its layout starts with the side panel on the
        // wanted side: 0 left, 1 right.
        RuntimeState::GetInstance()->m_leftRight = leftRight;
        auto facade = Facade();
        auto page = Page(facade.get());
        page->ShowOnGeometry(QRect(0, 0, 1000, 700), false);
        // Positions are compared next, and they only mean something once the window is shown and
        // its layout has run.
        QVERIFY(QTest::qWaitForWindowExposed(page.get()));
        QWidget* side = Child(page.get(), "left");
        QWidget* display = Child(page.get(), "m_disPlayWidget");
        QVERIFY(side->width() > 0 && display->width() > 0);
        // One comparison covers both rows: the panel has to be left of the display for 0 and must
        // not be for 1.
        QCOMPARE(side->x() < display->x(), leftRight == 0);
        QCOMPARE(side->geometry().top(), display->geometry().top());

        page->SetFullScreen(true);
        QVERIFY(page->IsFullScreen());
        QVERIFY(side->isHidden());
        auto* full = Child<QToolButton>(page.get(), "tabpage_fullScreen");
        QVERIFY(full->isChecked());
        QCOMPARE(full->text(), LanguageText("Tab.ExitFullScreen"));
        // Read after the switch, because full screen may change the page's size. With a width of
        // 1000 the panel's own edge is x 1 on the left or x 999 on the right.
        const int width = page->width();
        const QPoint ownEdge(leftRight ? width - 1 : 1, page->height() / 2);
        const QPoint otherEdge(leftRight ? 1 : width - 1, page->height() / 2);
        // The far edge comes first, while the panel is still hidden, to show that only the panel's
        // own side brings it out.
        MoveMouse(page.get(), otherEdge);
        QVERIFY(side->isHidden());
        MoveMouse(page.get(), ownEdge);
        QVERIFY(!side->isHidden());
        // Leaving the side panel or the title band hides it again.
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(side, &leave);
        QVERIFY(side->isHidden());
        QWidget* top = Child(page.get(), "topWiget");
        QCoreApplication::sendEvent(top, &leave);
        QVERIFY(top->isHidden());
        // The middle of the top edge is far from both side edges, so this move concerns the title
        // band alone.
        MoveMouse(page.get(), QPoint(width / 2, 1));
        QVERIFY(!top->isHidden());

        page->SetFullScreen(false);
        QVERIFY(!page->IsFullScreen());
        // Side panel and title band must both be back whatever the mouse moves left behind; the
        // panel was hidden by the leave event just before.
        QVERIFY(!side->isHidden() && !top->isHidden());
        QCOMPARE(full->text(), LanguageText("Tab.FullScreen"));
        QVERIFY(!full->isChecked());
    }

    void maximiseAndRestore() {
        auto facade = Facade();
        auto page = Page(facade.get());
        const QRect normal(40, 30, 900, 650);
        page->ShowOnGeometry(normal, false);
        QVERIFY(QTest::qWaitForWindowExposed(page.get()));
        QCOMPARE(page->geometry(), normal);
        auto* maximise = Child<QToolButton>(page.get(), "maxBtn");
        maximise->click();
        QVERIFY(maximise->isChecked());
        // The available geometry leaves out areas such as a task bar, so maximising is not the
        // same as full screen.
        QCOMPARE(page->geometry(), QGuiApplication::primaryScreen()->availableGeometry());
        maximise->click();
        // The geometry from before the first click must come back exactly, so the page has to
        // remember it when it maximises.
        QCOMPARE(page->geometry(), normal);
        page->SetMaxButtonChecked(true);
        QVERIFY(page->MaxButtonChecked());
        page->SetMaxButtonChecked(false);
        QVERIFY(!page->MaxButtonChecked());
    }

    void deviceRelays_data() {
        // A set of flags: 1 stops the device's panes, 2 takes it out of the local panel, and 3
        // does both and also takes it out of the device panel.
        QTest::addColumn<int>("kinds");
        QTest::addColumn<bool>("synchronised");
        QTest::addColumn<std::vector<int>>("stopped");
        QTest::addColumn<bool>("devicePanelKeeps");
        QTest::addColumn<bool>("localPanelKeeps");
        // A device gone offline stays listed in the device panel for its return.
        QTest::newRow("offline") << 1 << false << std::vector<int>{1, 4} << true << true;
        // Pane 6 plays device 3, which is still there, but synchronised panes run together, so
        // losing device 2 stops them all.
        QTest::newRow("offline, synchronised") << 1 << true << std::vector<int>{1, 4, 6} << true << true;
        QTest::newRow("deleted") << 3 << false << std::vector<int>{1, 4} << false << false;
        // Without flag 1 the playbacks go on and the device panel keeps its entry; only the local
        // panel lets the device go.
        QTest::newRow("local only") << 2 << false << std::vector<int>{} << true << false;
    }
    void deviceRelays() {
        QFETCH(int, kinds);
        QFETCH(bool, synchronised);
        QFETCH(std::vector<int>, stopped);
        QFETCH(bool, devicePanelKeeps);
        QFETCH(bool, localPanelKeeps);
        auto facade = Facade();
        auto page = Page(facade.get());
        // Kind 0 (logged in) goes to the device panel, others (added) to the local one.
        page->slot_InsertDev(2, 0);
        page->slot_InsertDev(3, 0);
        page->slot_InsertDev(2, 1);
        QCOMPARE(Listed(page->DevRecordPanel()), (QList<long>{2, 3}));
        // The local panel lists every device from the start, each once.
        QCOMPARE(Listed(page->LocalRecordPanel()).count(2), 1);
        QCOMPARE(Listed(page->LocalRecordPanel()).count(3), 1);

        // Panes 1 and 4 play the device that goes away, pane 6 another one, which shows whether a
        // stop is limited to the device.
        PlayRemoteFile(1, 2, 701);
        PlayRemoteFile(4, 2, 702);
        PlayRemoteFile(6, 3, 703);
        if (synchronised) {
            // An empty list is enough to switch the facade to synchronised playback, and the panes
            // set up above stay as they are.
            std::vector<TimePlaybackEntry> none;
            facade->PlayByTimeList(none);
            QVERIFY(facade->IsSynchronised());
        }
        page->slot_DelGroupDev(2, 4, kinds);
        QCOMPARE(StoppedPanes(), stopped);
        // Holds in each row: synchronised playback ends with the lost device, and the other rows
        // never started it.
        QVERIFY(!facade->IsSynchronised());
        QCOMPARE(Listed(page->DevRecordPanel()).contains(2), devicePanelKeeps);
        QCOMPARE(Listed(page->LocalRecordPanel()).contains(2), localPanelKeeps);
        QVERIFY(Listed(page->DevRecordPanel()).contains(3));

        // An edited device takes its new name in the local panel.
        page->slot_InsertDev(3, 1);
        // The store is changed first, because the slot below gets only the id and the page has to
        // look the new name up.
        QVERIFY(ChangeStoreDevice(3, [](DEVICE_INFO* d) { std::strcpy(d->DevName, "Booth West"); }));
        page->slot_UpDateDevice(3);
        QStringList texts;
        for (QTreeWidgetItemIterator it(page->LocalRecordPanel()->Tree()); *it; ++it) {
            if (RecordSearchTree::KindOf(*it) == RecordSearchTree::Device && RecordSearchTree::IdOf(*it) == 3)
                texts << (*it)->text(0);
        }
        // Comparing the whole list also shows that the device has a single entry, although it was
        // inserted again just before.
        QCOMPARE(texts, QStringList{QStringLiteral("Booth West")});
    }

    // The device panel marks a device offline with the live tree's icon while it is away, its items as
    // the operator left them (unfolded, checked, selected), and online again once it logs in.
    void anOfflineDeviceIsMarkedAndKept_data() {
        QTest::addColumn<int>("device");
        QTest::addColumn<int>("iconKind"); // the live tree's: 1 a recorder, 3 an IP camera
        QTest::newRow("DVR") << 2 << 1;
        QTest::newRow("IP camera") << 3 << 3;
    }
    void anOfflineDeviceIsMarkedAndKept() {
        QFETCH(int, device);
        QFETCH(int, iconKind);
        RuntimeState* state = RuntimeState::GetInstance();
        // Copies of an icon share its cache key, so equal keys mean the same icon without
        // comparing pixels.
        const qint64 online = state->GetTreeIcon(iconKind, 0)->cacheKey();
        const qint64 offline = state->GetTreeIcon(iconKind, 1)->cacheKey();
        // If both states had the same icon, the checks below could not tell online from offline.
        QVERIFY(online != offline);
        auto facade = Facade();
        auto page = Page(facade.get());
        DataCenter* store = DataCenter::GetInstance();
        // The status goes into the store before the slot is called, since the slot gets no status:
        // 2 goes with the online icon here and 1 with the offline one.
        store->SetDeviceStatus(device, 2);
        page->slot_InsertDev(device, 0);
        QTreeWidget* tree = page->DevRecordPanel()->Tree();
        QTreeWidgetItem* item = nullptr;
        for (QTreeWidgetItemIterator it(tree); *it; ++it)
            if (RecordSearchTree::KindOf(*it) == RecordSearchTree::Device && RecordSearchTree::IdOf(*it) == device)
                item = *it;
        QVERIFY(item);
        QCOMPARE(item->icon(0).cacheKey(), online);
        // Three traces of the operator's work, on the device and its second child. Refilling the
        // tree or the device's children would lose them.
        item->setExpanded(true);
        item->child(1)->setCheckState(0, Qt::Checked);
        tree->setCurrentItem(item->child(1));

        store->SetDeviceStatus(device, 1);
        page->slot_DelGroupDev(device, 0, CPlayBackDlg::kDeviceWentOffline);
        // Read through the pointer found before the device went offline, so the panel has to keep
        // this very item and may not replace it by a new one.
        QCOMPARE(item->icon(0).cacheKey(), offline);
        QVERIFY(item->isExpanded());
        QCOMPARE(item->child(1)->checkState(0), Qt::Checked);
        QCOMPARE(tree->currentItem(), item->child(1));

        store->SetDeviceStatus(device, 2);
        // The same call that first listed the device must now find the existing entry and only
        // change its icon.
        page->slot_InsertDev(device, 0);
        QCOMPARE(item->icon(0).cacheKey(), online);
        QVERIFY(item->isExpanded());
        QCOMPARE(item->child(1)->checkState(0), Qt::Checked);
        QCOMPARE(tree->currentItem(), item->child(1));
        // The store is shared by the whole process, so the device is not left marked as logged in.
        store->SetDeviceStatus(device, 0);
    }

    void downloadEntryReplacesTheGrid() {
        auto facade = Facade();
        auto page = Page(facade.get());
        page->ShowOnGeometry(QRect(0, 0, 1000, 700), false);
        QVERIFY(QTest::qWaitForWindowExposed(page.get()));
        QWidget* display = Child(page.get(), "m_disPlayWidget");
        CVideoPane* grid = page->Grid();
        QVERIFY(grid->height() > 100);

        page->ToolBox()->setCurrentItem(2);
        // Lets pending layout and queued calls run before the geometry is read.
        QCoreApplication::processEvents();
        // The list becomes a child of the display area and fills it, so the two geometries are in
        // the same coordinates and take the grid's place.
        QCOMPARE(page->DownloadList()->parentWidget(), display);
        QCOMPARE(page->DownloadList()->geometry(), display->rect());
        QVERIFY(grid->isHidden());

        // The active pane plays files: a search entry brings the grid back with the progress slider.
        PlayRemoteFile(0, 2, 801);
        page->ToolBox()->setCurrentItem(0);
        QCoreApplication::processEvents();
        QVERIFY(page->DownloadList()->isHidden());
        QCOMPARE(grid->geometry(), display->rect());
        // The slider for files and the time bar exclude each other; pane 0 is active and plays a
        // file, so the slider is due.
        QVERIFY(!Child(grid, "m_fileTypeWidget")->isHidden());
        QVERIFY(Child(grid, "m_timerTypeWidget")->isHidden());
    }

    // On an 800 x 600 screen every control of both search panels can be reached: brought into view
    // (scrolled to, where the panel scrolls), it is shown whole; the calendar shows every week of the
    // month and the device tree some six rows.
    void searchPanelsAreWholeOnASmallScreen_data() {
        QTest::addColumn<int>("entry");
        QTest::newRow("device record") << 0;
        QTest::newRow("local record") << 1;
    }
    void searchPanelsAreWholeOnASmallScreen() {
        QFETCH(int, entry);
        auto facade = Facade();
        auto page = Page(facade.get());
        page->ShowOnGeometry(QRect(0, 0, 800, 600), false);
        QVERIFY(QTest::qWaitForWindowExposed(page.get()));
        page->ToolBox()->setCurrentItem(entry);
        QCoreApplication::processEvents();
        QWidget* panel = entry == 0 ? static_cast<QWidget*>(page->DevRecordPanel())
                                    : static_cast<QWidget*>(page->LocalRecordPanel());
        QTRY_VERIFY(panel->isVisible());
        // A window cannot be smaller than its layout allows, so a panel that needs more room would
        // push the page beyond 600 instead of being cut off.
        QVERIFY(page->height() <= 600);
        QStringList controls;
        for (QWidget* w : panel->findChildren<QWidget*>()) {
            const bool control = qobject_cast<QAbstractButton*>(w) || qobject_cast<QAbstractSpinBox*>(w) ||
                                 qobject_cast<QComboBox*>(w) || qobject_cast<QTreeWidget*>(w) ||
                                 qobject_cast<QCalendarWidget*>(w);
            // Leaves out unnamed widgets and Qt's own inner parts, whose names start with qt_, and
            // controls the panel itself hides. isVisibleTo ignores whether the windows around the
            // panel are shown.
            if (!control || w->objectName().isEmpty() || w->objectName().startsWith(QLatin1String("qt_")) ||
                !w->isVisibleTo(panel))
                continue;
            controls << w->objectName();
            QScrollArea* area = nullptr;
            // Stops at the nearest scroll area around the control, or at the panel, in which case
            // area stays null and the control must fit without scrolling.
            for (QWidget* up = w->parentWidget(); up && up != panel && !area; up = up->parentWidget())
                area = qobject_cast<QScrollArea*>(up);
            if (area) {
                // The whole widget (not its text cursor, which ensureWidgetVisible would take for it).
                const QPoint centre = w->mapTo(area->widget(), w->rect().center());
                // The margins reach from the centre past both ends. For a width of 100 the centre
                // is 49 and the margin 51, which covers -2 to 100 and so the whole control.
                area->ensureVisible(centre.x(), centre.y(), w->width() / 2 + 1, w->height() / 2 + 1);
            }
            QCoreApplication::processEvents();
            // The order matters below: top left, top right, bottom left, bottom right, so index +
            // 2 is the bottom corner on the same side.
            const QPoint corners[] = {{0, 0}, {w->width() - 1, 0}, {0, w->height() - 1}, {w->width() - 1, w->height() - 1}};
            const int room = area ? area->viewport()->width() : panel->width();
            // A control that fits must show all four corners at once; the message gives the
            // corner, the size and the position in the panel.
            if (w->width() <= room) {
                for (const QPoint& corner : corners)
                    QVERIFY2(Shown(w, corner), qPrintable(QStringLiteral("%1 (%2,%3) of %4x%5 at %6,%7")
                                                              .arg(w->objectName())
                                                              .arg(corner.x())
                                                              .arg(corner.y())
                                                              .arg(w->width())
                                                              .arg(w->height())
                                                              .arg(w->mapTo(panel, QPoint()).x())
                                                              .arg(w->mapTo(panel, QPoint()).y())));
                continue;
            }
            // Wider than the panel: scrolls bring its left and its right end in, each its whole height.
            QVERIFY2(area, qPrintable(w->objectName()));
            for (int end : {0, 1}) {
                const QPoint at = w->mapTo(area->widget(), corners[end]);
                // The vertical margin is 0 because the control was already brought in at full
                // height; this scroll should only move it sideways.
                area->ensureVisible(at.x(), at.y(), 1, 0);
                QCoreApplication::processEvents();
                QVERIFY2(Shown(w, corners[end]) && Shown(w, corners[end + 2]), qPrintable(w->objectName()));
            }
        }
        // The loop passes over controls that are hidden or have no name, so this makes sure the
        // important ones were really checked.
        for (const char* name : {"m_deviceTree", "m_calendar", "m_timeBeg", "m_timeEnd", "m_radioRecord",
                                 "m_radioPicture", "m_cmbsearchtype", "m_btnSearch"})
            QVERIFY2(controls.contains(QLatin1String(name)), name);
        auto* calendar = Child<QCalendarWidget>(panel, "m_calendar");
        // A calendar squeezed below its minimum hint would lose week rows even though its corners
        // are in view.
        QVERIFY2(calendar->height() >= calendar->minimumSizeHint().height(), qPrintable(QString::number(calendar->height())));
        // Being shown whole is not enough for a tree, which could be one row high. With a font
        // height of 16 this asks for at least 80.
        QVERIFY(Child(panel, "m_deviceTree")->height() >= 5 * panel->fontMetrics().height());
    }

    void activePaneSetsTheToolbar_data() {
        QTest::addColumn<PaneLook>("look");
        QTest::addColumn<int>("reserved2");
        // A talk with the pane's device is expected to clear the audio button only; the rest of
        // the toolbar stays as in the row without a talk.
        QTest::addColumn<bool>("talking");
        QTest::addColumn<bool>("localPanel");
        QTest::addColumn<bool>("playChecked");
        QTest::addColumn<bool>("recordChecked");
        QTest::addColumn<bool>("recordEnabled");
        QTest::addColumn<bool>("audioChecked");
        QTest::addColumn<bool>("toolbarEnabled");
        QTest::addColumn<bool>("timeBar");
        // 0 for the device panel, 1 for the local one. It follows the open panel and not the pane:
        // the local file row still expects 0.
        QTest::addColumn<int>("source");
        PaneLook idle;
        // The values follow the order of the fields: mode 2, state 1, not by time, then sound,
        // recording and audio all on.
        PaneLook playing{2, 1, false, true, true, true};
        PaneLook paused{2, 2, false, false, false, false};
        PaneLook byTime{2, 1, true, false, false, true};
        PaneLook localFile{3, 1, false, false, false, true};
        // An idle pane has no playback to choose the bar, so the open panel does: the time bar
        // with the device panel, the file slider with the local one in the next row.
        QTest::newRow("idle") << idle << 0 << false << false << false << false << false << false << false << true << 0;
        QTest::newRow("idle, local panel")
            << idle << 0 << false << true << false << false << false << false << false << false << 1;
        QTest::newRow("playing file") << playing << 0 << false << false << false << true << true << true << true
                                      << false << 0;
        QTest::newRow("playing during a talk")
            << playing << 0 << true << false << false << true << true << false << true << false << 0;
        QTest::newRow("paused") << paused << 0 << false << false << true << false << true << false << true << false
                                << 0;
        // The type comes from the nReserved2 of the stored selection. 4 and 9 disable the record
        // button but leave it checked, while 3 changes nothing.
        QTest::newRow("record type 4") << playing << 4 << false << false << false << true << false << true << true
                                       << false << 0;
        QTest::newRow("record type 9") << playing << 9 << false << false << false << true << false << true << true
                                       << false << 0;
        QTest::newRow("record type 3") << playing << 3 << false << false << false << true << true << true << true
                                       << false << 0;
        QTest::newRow("by time") << byTime << 0 << false << false << false << false << true << false << true << true
                                 << 0;
        QTest::newRow("local file") << localFile << 0 << false << false << false << false << true << false << true
                                    << false << 0;
    }
    void activePaneSetsTheToolbar() {
        QFETCH(PaneLook, look);
        QFETCH(int, reserved2);
        QFETCH(bool, talking);
        QFETCH(bool, localPanel);
        QFETCH(bool, playChecked);
        QFETCH(bool, recordChecked);
        QFETCH(bool, recordEnabled);
        QFETCH(bool, audioChecked);
        QFETCH(bool, toolbarEnabled);
        QFETCH(bool, timeBar);
        QFETCH(int, source);
        auto facade = Facade();
        auto page = Page(facade.get());
        page->ShowOnGeometry(QRect(0, 0, 1000, 700), false);
        CVideoPane* grid = page->Grid();
        constexpr int pane = 5;
        // Stores the selection, from which the record type is read. It also sets the pane to mode
        // 2, so the look has to be written afterwards; the local file row then turns it into 3.
        if (look.mode != 0)
            PlayRemoteFile(pane, 2, 901, reserved2);
        WithPane(pane, [&](CPlayWndInfo& p) {
            p.m_nMode = look.mode;
            p.m_nPlayStatus = look.playState;
            p.m_bTimePlayback = look.byTime;
            p.m_bSoundOn = look.sound;
            p.m_bRecording = look.recording;
            p.m_bAudioChannel = look.audio;
        });
        // Device 2 is the one the pane plays.
        RuntimeState::GetInstance()->m_nTalkingDevice = talking ? 2 : 0;
        if (localPanel)
            page->ToolBox()->setCurrentItem(1);
        // Comes last, because activating the pane is what reads the record, the talk and the open
        // panel and sets the toolbar from them.
        grid->SetActiveWnd(pane);
        QCOMPARE(RuntimeState::GetInstance()->m_nActivePlaybackWnd.load(), pane);
        auto button = [grid](const char* name) { return Child<QToolButton>(grid, name); };
        QCOMPARE(button("m_playBtn")->isChecked(), playChecked);
        QCOMPARE(button("m_saveBtn")->isChecked(), recordChecked);
        QCOMPARE(button("m_saveBtn")->isEnabled(), recordEnabled);
        QCOMPARE(button("m_audioBtn")->isChecked(), audioChecked);
        QCOMPARE(button("m_stopBtn")->isEnabled(), toolbarEnabled);
        QCOMPARE(!Child(grid, "m_timerTypeWidget")->isHidden(), timeBar);
        QCOMPARE(!Child(grid, "m_fileTypeWidget")->isHidden(), !timeBar);
        QCOMPARE(page->ResultFrame()->QuerySource(), source);

        // Panes outside the grid are ignored.
        for (int outside : {-1, 9})
            page->SetPaneButtonState(outside, BTN_PLAY, playChecked ? 0 : 1);
        QCOMPARE(button("m_playBtn")->isChecked(), playChecked);
    }

    // A pane in remote playback shows its own day on the time bar when it becomes active.
    void activePaneShowsItsDayInTheTimeBar() {
        auto facade = Facade();
        auto page = Page(facade.get());
        CVideoPane& grid = *page->Grid();
        page->ShowOnGeometry(QRect(0, 0, 1000, 700), false);
        // Opaque red in ARGB for the whole day, so any point of the strip shows it, the middle
        // included.
        std::vector<uint32_t> day(CPlayWndInfo::kTimelineEntries, 0xFFFF0000u);
        PlayRemoteFile(4, 2, 1001);
        WithPane(4, [&](CPlayWndInfo& p) {
            p.m_bTimePlayback = 1;
            // The pane gets its day while it is not yet active, so nothing should be drawn until
            // it is.
            p.SaveLastFrame(day.data());
        });
        auto* dayScale = grid.findChild<QWidget*>(QStringLiteral("m_dayWidget"));
        QVERIFY(dayScale);
        // The strip is looked up by type, as a direct child, so it must stay the first plain frame
        // directly below the day widget.
        auto* strip = dayScale->findChild<QFrame*>(QString(), Qt::FindDirectChildrenOnly);
        QVERIFY(strip);
        // Repaints at once instead of waiting for the event loop, then samples the centre pixel.
        const auto middle = [strip] {
            strip->repaint();
            return QColor(strip->grab().toImage().pixel(strip->width() / 2, strip->height() / 2));
        };
        // Makes sure that the red found later comes from pane 4 and was not there from the start.
        QVERIFY(middle() != QColor(Qt::red));
        grid.SetActiveWnd(4);
        emit facade->sig_activeWnd(4);
        QCOMPARE(middle(), QColor(Qt::red));
    }

    void answersAndEventsReachTheFacade() {
        auto facade = Facade();
        auto page = Page(facade.get());
        QSignalSpy states(page.get(), &CPlayBackDlg::sig_FlushDownLoadStatus);
        QSignalSpy resets(page.get(), &CPlayBackDlg::sig_ResetWndBtnStatus);

        Series_Play_Info_t record;
        record.vecFiles.resize(1);
        QVERIFY(facade->DownloadFile(record, QStringLiteral("/nonexistent/folder/file.h264")));
        QCOMPARE(m_posted.size(), 1);
        // The page gets request and answer as a pair; the kept copy serves as the request, so its
        // identifiers are the ones the facade posted.
        page->OnRequestResult(m_posted[0], Answer(m_posted[0], -3)); // the device is offline
        QCOMPARE(states.size(), 1);
        QCOMPARE(states[0][0].value<unsigned long>(), static_cast<unsigned long>(record.nPlayId));
        QCOMPARE(states[0][1].toInt(), 0);
        QCOMPARE(states[0][2].toString(), LanguageText("Playback.Device offline"));

        // A stop answer of a file playback resets the buttons of its pane; "no linked pane" is no pane.
        CommandMessage stop;
        stop.code = CPlayBackMdl::kCodeStop;
        stop.param1 = 5;
        stop.param8 = 3;
        // -1 stands for no linked pane, so exactly one reset is expected, for pane 3, and none for
        // -1.
        stop.param4 = -1;
        page->OnRequestResult(stop, Answer(stop, 0));
        QCOMPARE(resets.size(), 1);
        QCOMPARE(resets[0][0].toInt(), 3);
        for (int pane : {-1, 9})
            page->EmitResetWndBtnStatus(pane);
        // Still one: numbers outside 0 to 8 are dropped before the signal is emitted.
        QCOMPARE(resets.size(), 1);

        // Other answers are the page's own: the facade does nothing with them.
        for (int code : {402, 405, 406, 408}) {
            CommandMessage other = stop;
            other.code = code;
            // A failed result is used, so an answer taken for a download or a stop by mistake
            // would have something to report.
            page->OnRequestResult(other, Answer(other, -1));
        }
        QCOMPARE(states.size(), 1);
        QCOMPARE(resets.size(), 1);
        QSignalSpy progress(page.get(), &CPlayBackDlg::sig_PlaybackProgress);
        CommandMessage event;
        event.code = 7;
        event.kind = 2;
        // Three different values, 3, 12 and 10000, so that a mix-up of the signal's arguments
        // cannot go unnoticed. The device comes first in the signal although param1 is set first
        // here.
        event.param1 = 3;
        event.deviceId = 12;
        event.param7 = 10000;
        page->OnPlaybackEvent(event);
        QCOMPARE(progress.size(), 1);
        QCOMPARE(progress[0][0].toInt(), 12);
        QCOMPARE(progress[0][1].toInt(), 3);
        QCOMPARE(progress[0][2].toInt(), 10000);
    }

    // A search result reaches the result window directly and is copied there: the array may go as
    // soon as the emission returns, and nothing is left waiting in the event queue.
    void searchResultsAreHandedOverDirectly() {
        auto facade = Facade();
        auto page = Page(facade.get());
        auto* table = page->ResultFrame()->findChild<QTableWidget*>(QStringLiteral("m_tableWidget"));
        OwnedResult device = OwnedResult::Make(2, 3);
        emit page->sig_ShowDevRecords(device.info);
        // Freed before the table is read, so the rows below can only come from the result window's
        // own copies.
        device.Free();
        QCOMPARE(table->rowCount(), 3);
        // Rows start at 08:00 and take an hour each, so row 2 is 10:00 to 11:00 with number 1002,
        // and row 1 in the local result is 09:00 with 1001.
        QCOMPARE(table->item(2, 1)->text(), QStringLiteral("10:00:00---11:00:00(1002)"));

        OwnedResult local = OwnedResult::Make(2, 2, true);
        emit page->LocalRecordPanel()->sig_InsertRecords(local.info);
        local.Free();
        // The second result replaces the first: 2 rows, not 5.
        QCOMPARE(table->rowCount(), 2);
        QCOMPARE(page->ResultFrame()->QuerySource(), 1);
        QCOMPARE(table->item(1, 1)->text(), QStringLiteral("09:00:00---10:00:00(1001)"));
        // A late delivery would read the freed arrays or change the table now; the row count has
        // to stay the same.
        QCoreApplication::processEvents();
        QCOMPARE(table->rowCount(), 2);

        // The local panel's clearing reaches the result window through the page.
        emit page->LocalRecordPanel()->sig_ClearResult();
        QCoreApplication::processEvents();
        QCOMPARE(table->rowCount(), 0);
    }

    void downloadTasksReachTheList() {
        auto facade = Facade();
        auto page = Page(facade.get());
        // Handed over as a raw pointer: once AddDownloadTask returns true the test no longer
        // deletes it.
        auto* task = new DownloadTaskRecord;
        task->bByFile = 1;
        task->nDevId = 2;
        task->nMode = 2;
        task->vecFiles = {MakeRecord(2, 0)};
        QVERIFY(page->AddDownloadTask(task));
        QCOMPARE(page->DownloadList()->TaskCount(), 1);
        QCOMPARE(page->DownloadList()->Count(), 1);
        QVERIFY(!page->AddDownloadTask(nullptr));
        // A task the list cannot show stays with its producer.
        DownloadTaskRecord unknown;
        unknown.nDevId = 99;
        QVERIFY(!page->AddDownloadTask(&unknown));
        QCOMPARE(page->DownloadList()->TaskCount(), 1);
    }
};

// Creates the application object and runs the private slots. The moc output is included below it
// because the Q_OBJECT class is defined in this source and not in a header.
QTEST_MAIN(PlayBackDlgTest)
#include "PlayBackDlgTest.moc"
