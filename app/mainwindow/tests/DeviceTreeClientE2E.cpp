// The live page's device tree in the placeholder client on an X server, against the simulator through
// the real native adapter and play library: the devices show offline at first and come online with
// their channels as the login module logs them in; a double click on a channel shows its moving
// picture in the active pane and makes the next pane active; "Dev.Close All Channel" returns the panes
// to idle; a device whose connections drop goes offline and loses its channels. The operator's mouse
// goes through the X server; captures stay in client_e2e/.
#include "ClientE2EFixture.h"

#include "CDeviceTreeWidget.h"
#include "CInitLanguage.h"
#include "CMyFilterTreeView.h"
#include "CPlayWndInfo.h"
#include "CRTMonitorOption.h"
#include "CVideoPane.h"
#include "MenuProbe.h"
#include "RuntimeState.h"
#include "ScreenSamples.h"

namespace {

int ActivePane() {
    return RuntimeState::GetInstance()->m_nActiveLiveWnd.load();
}

int PaneMode(int pane) {
    RuntimeState* state = RuntimeState::GetInstance();
    auto lock = state->LockPlayWnds();
    return state->GetPreviewWndInfo(pane)->m_nMode;
}

} // namespace

class DeviceTreeClientE2E : public QObject {
    Q_OBJECT
private:
    ClientE2EFixture m_client;
    QImage m_idle;

    CMyFilterTreeView* View() const { return m_client.window->MonitorOption()->DeviceTree()->View(); }
    QWidget* Surface(int pane) const { return static_cast<QWidget*>(m_client.window->LiveGrid()->GetHWND(pane)); }
    QModelIndex DvrRow() const { return IndexAt(*View()->model(), QStringLiteral("Root/Test DVR")); }
    // The centre of a row of the tree on the X screen.
    QPoint OnScreen(const QModelIndex& index) const {
        return View()->viewport()->mapToGlobal(View()->visualRect(index).center());
    }
    bool ShowsVideo(int pane, const QString& name) const {
        return ScreenSamples::ShowsVideo(ScreenSamples::CaptureScreen(QStringLiteral("tree-") + name), m_idle,
                                         Surface(pane));
    }

private slots:
    void initTestCase() {
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
        QString error;
        QVERIFY2(m_client.Start(&error), qPrintable(error));
        m_client.window = std::make_unique<CMainWidget>();
        // Queued for login at start-up; the tree hears of a login only through its event queue.
        QTreeWidgetItem* dvr = LiveTreeItem(ClientE2EFixture::kDvr);
        QTreeWidgetItem* camera = LiveTreeItem(ClientE2EFixture::kCamera);
        QCOMPARE(DumpTree(*View()->model()), QStringLiteral("Root{Test DVR,Test IPC}"));
        QVERIFY(HasTreeIcon(dvr, 1, 1));
        QVERIFY(HasTreeIcon(camera, 3, 1));
        QVERIFY(m_client.ShowOnScreen());
        m_idle = ScreenSamples::CaptureScreen(QStringLiteral("tree-idle"));
    }

    void devicesComeOnlineWithTheirChannels() {
        QTreeWidgetItem* dvr = LiveTreeItem(ClientE2EFixture::kDvr);
        QTreeWidgetItem* camera = LiveTreeItem(ClientE2EFixture::kCamera);
        QTRY_VERIFY_WITH_TIMEOUT(dvr->childCount() == 4 && HasTreeIcon(dvr, 1, 0) && HasTreeIcon(camera, 3, 0), 30000);
        QCOMPARE(camera->childCount(), 0);
        QVERIFY(View()->isExpanded(DvrRow()));
        QCOMPARE(View()->model()->rowCount(DvrRow()), 4);
        ScreenSamples::CaptureScreen(QStringLiteral("tree-online"));
    }

    void doubleClickShowsTheChannelAndMovesToTheNextPane() {
        m_client.window->SetActiveWnd(0);
        QTRY_COMPARE(ActivePane(), 0);
        for (int channel : {0, 1}) {
            const QModelIndex row = View()->model()->index(channel, 0, DvrRow());
            QVERIFY(XClick(OnScreen(row), 1, 2));
            QTRY_COMPARE_WITH_TIMEOUT(ActivePane(), channel + 1, 10000);
            QVERIFY2(
                QTest::qWaitFor([&] { return ShowsVideo(channel, QStringLiteral("open-%1").arg(channel)); }, 30000),
                qPrintable(QStringLiteral("pane %1 shows video").arg(channel)));
            const QImage first = ScreenSamples::CaptureScreen(QStringLiteral("tree-first-%1").arg(channel));
            QVERIFY2(QTest::qWaitFor(
                         [&] {
                             return ScreenSamples::Moved(
                                 first, ScreenSamples::CaptureScreen(QStringLiteral("tree-later-%1").arg(channel)),
                                 Surface(channel));
                         },
                         10000),
                     "the picture moves");
        }
    }

    void closeAllChannelsReturnsThePanesToIdle() {
        // The menu runs its own event loop: its entry is clicked from within it.
        QString chosen;
        MenuProbe probe(
            [&](QMenu* menu) {
                for (QAction* action : menu->actions()) {
                    if (action->data().toInt() == 309) {
                        chosen = action->text();
                        XClick(menu->mapToGlobal(menu->actionGeometry(action).center()), 1);
                        return;
                    }
                }
                menu->close();
            },
            50);
        QVERIFY(XClick(OnScreen(DvrRow()), 3));
        QTRY_VERIFY_WITH_TIMEOUT(PaneMode(0) == 0 && PaneMode(1) == 0, 10000);
        QCOMPARE(chosen, CInitLanguage::GetInstance()->GetText(QStringLiteral("Dev.Close All Channel")));
        QVERIFY2(
            QTest::qWaitFor(
                [&] { return !ShowsVideo(0, QStringLiteral("closed")) && !ShowsVideo(1, QStringLiteral("closed")); },
                15000),
            "both panes are idle");
    }

    void droppedConnectionsTakeTheDeviceOffline() {
        QVERIFY(m_client.m_sim.refuseLogins("dvr", true));
        QVERIFY(m_client.m_sim.dropAll("dvr"));
        QTreeWidgetItem* dvr = LiveTreeItem(ClientE2EFixture::kDvr);
        QTRY_VERIFY_WITH_TIMEOUT(dvr->childCount() == 0 && HasTreeIcon(dvr, 1, 1), 30000);
        QVERIFY(HasTreeIcon(LiveTreeItem(ClientE2EFixture::kCamera), 3, 0));
        ScreenSamples::CaptureScreen(QStringLiteral("tree-offline"));
        QVERIFY(m_client.m_sim.refuseLogins("dvr", false));
    }
};

QTEST_MAIN(DeviceTreeClientE2E)
#include "DeviceTreeClientE2E.moc"
