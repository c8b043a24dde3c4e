// The placeholder main window's device tree: the monitor panel holds it beside the live grid, the
// device-status events of the poll thread reach it, and so do the main window's device-tree signals.
#include "MainWidgetFixture.h"

#include "CSubRemoteCfg.h"

#include "CDeviceTreeWidget.h"
#include "CRTMonitorOption.h"
#include "CVideoPane.h"
#include "QMyTreeWidget.h"
#include "RuntimeState.h"

#include <QtTest>

namespace {

QRect InWindow(const QWidget* widget, const QWidget* window) {
    return QRect(widget->mapTo(window, QPoint(0, 0)), widget->size());
}

} // namespace

class MainWidgetDeviceTreeTest : public QObject, private MainWidgetFixture {
    Q_OBJECT
private:
    CDeviceTreeWidget* Tree() { return m_window->MonitorOption()->DeviceTree(); }
    QString Shown() { return DumpTree(*Tree()->Store()->model()); }

private slots:
    void init() {
        QVERIFY(InstallData());
        OpenWindow();
    }
    void cleanup() { CloseAll(); }

    void treeStandsBesideTheLiveGrid() {
        m_window->resize(1200, 800);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        const QRect grid = InWindow(m_window->LiveGrid(), m_window.get());
        const QRect tree = InWindow(Tree(), m_window.get());
        QVERIFY(tree.left() > grid.right());
        QVERIFY(tree.top() < grid.center().y() && tree.bottom() > grid.center().y());
        // At least the skin's side width less its first two content margins (240 - 4 - 4), at most
        // what the tree's layout lets it grow to: the view's 241.
        QCOMPARE(Tree()->minimumWidth(), 232);
        QVERIFY(tree.width() >= 232 && tree.width() <= 241);
        QVERIFY(Shown().startsWith(QStringLiteral("Root{South{Dvr South")));
    }

    void deviceStatusEventsOfThePollThreadReachTheTree() {
        QTreeWidgetItem* dvr = LiveTreeItem(2);
        QVERIFY(dvr);
        RuntimeState* state = RuntimeState::GetInstance();
        CommandMessage event;
        event.code = 1;
        event.kind = 2;
        event.deviceId = 2;
        DataCenter::GetInstance()->SetDeviceStatus(2, 2);
        state->PostEvent(event);
        QTRY_COMPARE(dvr->childCount(), 3);
        DataCenter::GetInstance()->SetDeviceStatus(2, 0);
        state->PostEvent(event);
        QTRY_COMPARE(dvr->childCount(), 0);
        QCOMPARE(LiveTreeItem(2), dvr);
    }

    void mainWindowSignalsReachTheTree() {
        CMainWidget* window = m_window.get();
        QTreeWidgetItem* dvr = LiveTreeItem(2);
        DataCenter::GetInstance()->SetDeviceStatus(2, 2); // online: its icon may show so
        emit window->sig_CreateDevChannelItem(dvr, 2, 3, 0, false);
        QCOMPARE(dvr->childCount(), 3);
        const QIcon* online = RuntimeState::GetInstance()->GetTreeIcon(1, 0);
        emit window->sig_SetDevImage(dvr, 0, false);
        QCOMPARE(dvr->icon(0).cacheKey(), online->cacheKey());
        const QIcon* recording = RuntimeState::GetInstance()->GetTreeIcon(2, 3);
        emit window->sig_SetChannelImage(dvr, 1, 3, false, false);
        QCOMPARE(dvr->child(1)->icon(0).cacheKey(), recording->cacheKey());
        // A call the facades hand over from another thread arrives on the GUI thread.
        static_cast<MainWindowHost*>(window)->SetChannelImage(dvr, 2, 3, false, false);
        QTRY_COMPARE(dvr->child(2)->icon(0).cacheKey(), recording->cacheKey());

        DEVICE_INFO* device = DataCenter::GetInstance()->GetDevice(2);
        std::strcpy(device->DevName, "Dvr Renamed");
        DataCenter::ReleaseDevice(device);
        emit window->sig_UpdateDevice(2);
        QCOMPARE(dvr->text(0), QStringLiteral("Dvr Renamed"));

        emit window->sig_DelDevTreeItem(LiveTreeItem(7), true);
        emit window->sig_DelDevTreeItem(dvr, true);
        QVERIFY(!Shown().contains(QStringLiteral("South")));
        // A stale item changes nothing.
        const QString before = Shown();
        emit window->sig_SetDevImage(dvr, 1, false);
        emit window->sig_DelDevTreeItem(dvr, true);
        QCOMPARE(Shown(), before);
        emit window->sig_AddDevice(7);
        QVERIFY(Shown().endsWith(QStringLiteral("South{Decoder South}}")));
    }

    void remoteConfigurationOpensItsPage() {
        static_cast<MainWindowHost*>(m_window.get())->ShowRemoteConfigure(2);
        QVERIFY(m_heard.TakeCalls().isEmpty()); // handed to the GUI thread's next turn
        QCoreApplication::processEvents();
        QVERIFY(m_window->RemoteCfgPage());
        QCOMPARE(m_window->RemoteCfgPage()->Device(), 2L);
        const QList<MainWindowCall> calls = m_heard.TakeCalls();
        QCOMPARE(calls.size(), 1);
        QCOMPARE(calls[0].name, QStringLiteral("ShowRemoteConfigure"));
        QCOMPARE(calls[0].args, QList<qint64>{2});
    }
};

QTEST_MAIN(MainWidgetDeviceTreeTest)
#include "MainWidgetDeviceTreeTest.moc"
