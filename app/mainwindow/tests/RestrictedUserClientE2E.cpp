// The client on an X server against the simulator, signed in as a user who holds only the playback
// and PTZ rights: both devices log in, and the DVR's menu in the live page's tree, opened with the
// operator's mouse, offers neither remote configuration nor the device clock. Captures stay in
// client_e2e/.
#include "ClientE2EFixture.h"

#include "CDeviceTreeWidget.h"
#include "CMyFilterTreeView.h"
#include "CRTMonitorOption.h"
#include "MenuProbe.h"
#include "ScreenSamples.h"

namespace {

constexpr int kPlaybackAndPtz = (1 << 1) | (1 << 2);

} // namespace

class RestrictedUserClientE2E : public QObject {
    Q_OBJECT
private:
    ClientE2EFixture m_client;

    CMyFilterTreeView* View() const { return m_client.window->MonitorOption()->DeviceTree()->View(); }

private slots:
    void initTestCase() {
        QString error;
        const bool started = m_client.StartOnScreen(&error, [this] {
            DataCenter* store = DataCenter::GetInstance();
            store->SetCurrentUser(QStringLiteral("guard"), m_client.m_tree.Path(QStringLiteral("User/admin")));
            store->GetUserCard()->UserPower = kPlaybackAndPtz;
        });
        QVERIFY2(started, qPrintable(error));
    }

    void theDvrMenuLacksTheDeviceActions() {
        QTreeWidgetItem* dvr = LiveTreeItem(ClientE2EFixture::kDvr);
        QTRY_VERIFY_WITH_TIMEOUT(dvr->childCount() == 4, 30000);
        const QModelIndex row = IndexAt(*View()->model(), QStringLiteral("Root/Test DVR"));
        QVERIFY(row.isValid());
        QList<int> entries;
        MenuProbe probe(
            [&](QMenu* menu) {
                for (QAction* action : menu->actions())
                    entries << action->data().toInt();
                ScreenSamples::CaptureScreen(QStringLiteral("restricted-menu"));
                menu->close();
            },
            50);
        QVERIFY(XClick(View()->viewport()->mapToGlobal(View()->visualRect(row).center()), 3));
        QTRY_VERIFY_WITH_TIMEOUT(!entries.isEmpty(), 10000);
        // The online DVR's menu (talk, names, streams) without remote configuration and clock.
        QCOMPARE(entries, (QList<int>{302, 303, 307, 308, 309}));
    }
};

QTEST_MAIN(RestrictedUserClientE2E)
#include "RestrictedUserClientE2E.moc"
