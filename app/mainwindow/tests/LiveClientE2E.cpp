// The live page of the whole client on an X server, against the simulator through the real native
// adapter and play library: the devices come online with their channels; a double click on the DVR's
// first channel shows it, titled "<device>:<channel name>", with a moving picture, and the side panel
// beside the playing pane still takes X clicks; when the simulator drops the DVR's connections and
// takes it back, the pane shows moving video again without the operator; "Dis.Close Video" from the
// pane's menu closes the pane and leaves the channel idle. The operator's mouse goes through the X
// server; captures stay in client_e2e/.
#include "ClientE2EFixture.h"

#include "CDeviceTreeWidget.h"
#include "CDisplayWidget.h"
#include "CEladticTitle.h"
#include "CElasticWnd.h"
#include "CInitLanguage.h"
#include "CMyFilterTreeView.h"
#include "CPlayWndInfo.h"
#include "CRTMonitorOption.h"
#include "CVideoPane.h"
#include "MenuProbe.h"
#include "RuntimeState.h"
#include "ScreenSamples.h"

namespace {

constexpr int kPane = 0;
constexpr int kChannel = 0;
// Tree icon kinds and states of a channel.
constexpr int kChannelIcon = 2;
constexpr int kChannelPlaying = 0;
constexpr int kChannelIdle = 1;

template <class Read> auto ReadPane(Read read) {
    RuntimeState* state = RuntimeState::GetInstance();
    auto lock = state->LockPlayWnds();
    return read(state->GetPreviewWndInfo(kPane));
}

QTreeWidgetItem* ChannelItem() {
    QTreeWidgetItem* dvr = LiveTreeItem(ClientE2EFixture::kDvr);
    return dvr && dvr->childCount() > kChannel ? dvr->child(kChannel) : nullptr;
}

} // namespace

class LiveClientE2E : public QObject {
    Q_OBJECT
private:
    ClientE2EFixture m_client;
    QImage m_idle;

    CMyFilterTreeView* View() const { return m_client.window->MonitorOption()->DeviceTree()->View(); }
    QWidget* Surface() const { return static_cast<QWidget*>(m_client.window->LiveGrid()->GetHWND(kPane)); }
    QPoint OnScreen(const QModelIndex& index) const {
        return View()->viewport()->mapToGlobal(View()->visualRect(index).center());
    }
    bool ShowsVideo(const QString& name) const {
        return ScreenSamples::ShowsVideo(ScreenSamples::CaptureScreen(QStringLiteral("live-") + name), m_idle,
                                         Surface());
    }
    // The pane shows video whose picture moves within ten seconds.
    void VerifyMovingVideo(const QString& name) {
        QVERIFY2(QTest::qWaitFor([&] { return ShowsVideo(name); }, 30000), qPrintable(name));
        const QImage first = ScreenSamples::CaptureScreen(QStringLiteral("live-%1-first").arg(name));
        QTest::qWait(1000);
        QVERIFY2(QTest::qWaitFor(
                     [&] {
                         return ScreenSamples::Moved(
                             first, ScreenSamples::CaptureScreen(QStringLiteral("live-%1-later").arg(name)), Surface());
                     },
                     10000),
                 qPrintable(name + QStringLiteral(" moves")));
    }

private slots:
    void initTestCase() {
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
        QString error;
        QVERIFY2(m_client.Start(&error), qPrintable(error));
        m_client.window = std::make_unique<CMainWidget>();
        QVERIFY(m_client.ShowOnScreen());
        m_idle = ScreenSamples::CaptureScreen(QStringLiteral("live-idle"));
    }

    void devicesComeOnlineWithTheirChannels() {
        QTRY_VERIFY_WITH_TIMEOUT(LiveTreeItem(ClientE2EFixture::kDvr)->childCount() == 4 &&
                                     HasTreeIcon(LiveTreeItem(ClientE2EFixture::kDvr), 1, 0) &&
                                     HasTreeIcon(LiveTreeItem(ClientE2EFixture::kCamera), 3, 0),
                                 30000);
    }

    void doubleClickShowsTheChannelWithItsTitle() {
        m_client.window->SetActiveWnd(kPane);
        QTRY_COMPARE(RuntimeState::GetInstance()->m_nActiveLiveWnd.load(), kPane);
        const QModelIndex dvr = IndexAt(*View()->model(), QStringLiteral("Root/Test DVR"));
        QVERIFY(XClick(OnScreen(View()->model()->index(kChannel, 0, dvr)), 1, 2));
        const QString title =
            QStringLiteral("Test DVR:") + DataCenter::GetInstance()->GetChannelName(ClientE2EFixture::kDvr, kChannel);
        QTRY_COMPARE_WITH_TIMEOUT(ReadPane([](CPlayWndInfo* r) { return r->m_strTitle; }), title, 30000);
        QVERIFY(ReadPane([](CPlayWndInfo* r) { return r->IsChannel(ClientE2EFixture::kDvr, kChannel); }));
        VerifyMovingVideo(QStringLiteral("open"));
        QVERIFY(HasTreeIcon(ChannelItem(), kChannelIcon, kChannelPlaying));
    }

    // With the pane's native windows playing video, X clicks on the side panel still reach it: the
    // tools' title opens the section and closes it again.
    void sidePanelTakesXClicksWhileVideoPlays() {
        CElasticWnd* tools = m_client.window->MonitorOption()->ToolsSection();
        auto* title = tools->findChild<CEladticTitle*>();
        QVERIFY(title);
        const QRect grid(m_client.window->LiveGrid()->mapToGlobal(QPoint(0, 0)), m_client.window->LiveGrid()->size());
        for (const bool open : {true, false}) {
            // The open section's pages take room in the panel, which may move the title.
            const QPoint at = title->mapToGlobal(title->rect().center());
            QVERIFY2(!grid.contains(at), "the title lies beside the pane grid");
            QVERIFY(XClick(at, 1));
            QTRY_VERIFY2_WITH_TIMEOUT(tools->IsExpanded() == open,
                                      qPrintable(QStringLiteral("the tools section is %1 after an X click at %2,%3")
                                                     .arg(tools->IsExpanded() ? "open" : "closed")
                                                     .arg(at.x())
                                                     .arg(at.y())),
                                      10000);
        }
    }

    void videoComesBackAfterTheDeviceReturns() {
        QVERIFY(m_client.m_sim.refuseLogins("dvr", true));
        QVERIFY(m_client.m_sim.dropAll("dvr"));
        QTRY_VERIFY_WITH_TIMEOUT(ReadPane([](CPlayWndInfo* r) { return r->m_bAwaitReconnect == 1; }), 30000);
        QVERIFY(m_client.m_sim.refuseLogins("dvr", false));
        // No operator action: the live grid's reconnect pass reopens the pane.
        QTRY_VERIFY_WITH_TIMEOUT(ReadPane([](CPlayWndInfo* r) { return r->m_bAwaitReconnect == 0 && r->m_nMode == 1; }),
                                 40000);
        QTRY_VERIFY_WITH_TIMEOUT(!m_client.window->DisplayWidget()->ReconnectTimerRunning(), 5000);
        VerifyMovingVideo(QStringLiteral("reconnected"));
    }

    void closeVideoFromThePaneMenu() {
        QString chosen;
        MenuProbe probe(
            [&](QMenu* menu) {
                for (QAction* action : menu->actions()) {
                    if (action->data().toInt() == 4 && !action->isSeparator()) {
                        chosen = action->text();
                        XClick(menu->mapToGlobal(menu->actionGeometry(action).center()), 1);
                        return;
                    }
                }
                menu->close();
            },
            50);
        QVERIFY(XClick(Surface()->mapToGlobal(Surface()->rect().center()), 3));
        QTRY_COMPARE_WITH_TIMEOUT(ReadPane([](CPlayWndInfo* r) { return r->m_nMode; }), 0, 10000);
        QCOMPARE(chosen, CInitLanguage::GetInstance()->GetText(QStringLiteral("Dis.Close Video")));
        QVERIFY2(QTest::qWaitFor([&] { return !ShowsVideo(QStringLiteral("closed")); }, 15000), "the pane is idle");
        QTRY_VERIFY_WITH_TIMEOUT(HasTreeIcon(ChannelItem(), kChannelIcon, kChannelIdle), 10000);
    }
};

QTEST_MAIN(LiveClientE2E)
#include "LiveClientE2E.moc"
