// The live page's device tree over a data store fixture: the build, login states, icons, removal
// and queued signals whose item went away.
#include "DeviceTreeFixture.h"

#include "CDeviceTreeWidget.h"
#include "CInitLanguage.h"
#include "CMyFilterTreeView.h"
#include "CommandMessage.h"
#include "QMyTreeWidget.h"
#include "RuntimeState.h"

#include <QtTest>

#include <memory>
#include <thread>

namespace {

// Looks the expected text up under the same key in the language table, so the checks hold in
// whichever language is loaded.
QString Tr(const char* key) {
    return CInitLanguage::GetInstance()->GetText(QString::fromLatin1(key));
}

// Reads the tree-item slot of the group's record in the store. Null stands both for a group the
// store does not know and for a known group that has no item, so a null result does not tell the
// two apart.
void* GroupItem(int id) {
    OrgRecord group;
    return DataCenter::GetInstance()->GetOrg(id, &group) == 0 ? group.TreeItem : nullptr;
}

// Puts the status in the store first, then builds the event. The event carries just a code, a kind
// and the device id, so the tree has to take the status from the store when it handles the event.
CommandMessage StatusEvent(int deviceId, int status) {
    DataCenter::GetInstance()->SetDeviceStatus(deviceId, status);
    return DeviceStatusEvent(deviceId);
}

} // namespace

// Each test function, and each row of a data-driven one, gets a newly signed-in store and a new
// tree over it. Tests send status events or call the tree's slots directly, then compare a dump of
// the model, the icons and the item slots in the store's records.
class DeviceTreeWidgetTest : public QObject {
    Q_OBJECT
private:
    // Declared before the tree, so that member destruction, which runs in reverse order, takes the
    // tree down while the store still exists.
    std::unique_ptr<DeviceTreeFixture> m_fixture;
    std::unique_ptr<CDeviceTreeWidget> m_tree;

    // Replaces the store with a new one over data. The old tree goes first because its teardown
    // still clears the item slots of the store's groups. No tree is built here: m_tree stays null
    // until the caller creates one.
    void Install(const char* data) {
        m_tree.reset();
        m_fixture.reset();
        m_fixture = std::make_unique<DeviceTreeFixture>();
        QVERIFY(m_fixture->Install(data));
    }
    // The model behind the unfiltered item store, not the filter model that the view shows.
    QAbstractItemModel& Model() { return *m_tree->Store()->model(); }

private slots:
    void init() {
        Install(kDeviceTreeData);
        QStringList names;
        for (int i = 1; i <= 32; ++i)
            names << QStringLiteral("N%1").arg(i);
        // Device 11 has 40 channels, but the name block holds 32 entries, so channels 33 to 40
        // stay without a stored name. The names go in before the tree is created.
        DeviceTreeFixture::StoreChannelNames(11, names);
        m_tree = std::make_unique<CDeviceTreeWidget>();
    }
    // The tree goes before the fixture, whose destructor releases the data store the tree still
    // writes to while it is torn down.
    void cleanup() {
        m_tree.reset();
        m_fixture.reset();
    }

    void buildsGroupsInOrderOfTheirFirstDevice() {
        // Groups appear when the first device below them is placed, and devices come in id order.
        // Device 2 brings Root and South, device 3 brings North, North Gate and Gate Booth, and
        // device 7 then joins the existing South. Device 4 has no name and shows its address.
        // Devices 8, 9 and 10 have no group path up to Root and are left out.
        QCOMPARE(DumpTree(Model()), QStringLiteral("Root{South{Dvr South,Decoder South},North{North Gate{Gate Booth{"
                                                   "Ipc Booth}},192.168.1.2,192a168},Cam 1,Big NVR}"));
        QVERIFY(m_tree->Store()->topLevelItem(0)->isExpanded());
        // Group 5 holds no device, 6 is part of the parent circle and 8 hangs below a missing
        // parent, so none of them gets an item.
        QVERIFY(GroupItem(0) && GroupItem(3) && !GroupItem(5) && !GroupItem(6) && !GroupItem(8));
        QCOMPARE(LiveTreeItem(2)->text(0), QStringLiteral("Dvr South"));
        QVERIFY(!LiveTreeItem(9) && !LiveTreeItem(10));
        // Icon kind 1 belongs to the DVR and kind 3 to the IP camera. State 1 is the offline
        // picture, shown here as no login has happened yet.
        QVERIFY(HasTreeIcon(LiveTreeItem(2), 1, 1));
        QVERIFY(HasTreeIcon(LiveTreeItem(3), 3, 1));
        // The view shows the store through its filter, with the root open.
        QAbstractItemModel* shown = m_tree->View()->model();
        // With no filter text entered, the filter model must pass each row through in the same
        // order.
        QCOMPARE(DumpTree(*shown), DumpTree(Model()));
        QVERIFY(m_tree->View()->isExpanded(shown->index(0, 0)));
    }

    void loginCreatesChannelItemsOnceAndOfflineRemovesThem() {
        QTreeWidgetItem* dvr = LiveTreeItem(2);
        // The second pass repeats the online event without an offline one between. It must leave
        // the three channel items as they are instead of adding three more.
        for (int pass = 0; pass < 2; ++pass) {
            QCOMPARE(m_tree->OnDevLoginMsg(StatusEvent(2, 2)), 0);
            QCOMPARE(dvr->childCount(), 3);
        }
        const QString channel = Tr("Playback.Channel");
        // No names are stored for device 2, so its channels show the translated default word
        // followed by a number counted from 1.
        QCOMPARE(DumpTree(Model(), 0, IndexAt(Model(), QStringLiteral("Root/South/Dvr South"))),
                 Numbered(channel, 1, 3));
        QVERIFY(HasTreeIcon(dvr, 1, 0));
        QVERIFY(HasTreeIcon(dvr->child(0), 2, 1));

        m_tree->OnDevLoginMsg(StatusEvent(2, 1));
        // Going offline removes the channel items but keeps the device's own item, so pointers to
        // it remain valid.
        QCOMPARE(LiveTreeItem(2), dvr);
        QCOMPARE(dvr->childCount(), 0);
        QVERIFY(HasTreeIcon(dvr, 1, 1));

        // Other event codes are ignored.
        CommandMessage other = StatusEvent(2, 2);
        // The store already says online at this point. If the code were not checked, the channel
        // items would come back.
        other.code = 10;
        QCOMPARE(m_tree->OnDevLoginMsg(other), 0);
        QCOMPARE(dvr->childCount(), 0);
    }

    // A device the operator folded stays folded when it logs in again; one left open opens again.
    void reconnectionKeepsWhatTheOperatorFolded() {
        const QString dvrPath = QStringLiteral("Root/South/Dvr South");
        const QString openPath = QStringLiteral("Root/North/192a168");
        CMyFilterTreeView* view = m_tree->View();
        // Two devices go through the same events, one to be folded and one left open, so that
        // neither "open all" nor "fold all" at login could pass.
        for (int id : {2, 5})
            m_tree->OnDevLoginMsg(StatusEvent(id, 2));
        QVERIFY(view->isExpanded(IndexAt(*view->model(), dvrPath)));
        QVERIFY(view->isExpanded(IndexAt(*view->model(), openPath)));
        // Folds through the view, as the operator's click would. The index is looked up by its
        // path each time, because rows come and go between the steps.
        view->collapse(IndexAt(*view->model(), dvrPath));
        // A second round shows that the fold is still remembered after a login has already applied
        // it once. Each offline event removes the channel rows, so the view has nothing left to
        // keep open in between.
        for (int pass = 0; pass < 2; ++pass) {
            for (int id : {2, 5})
                m_tree->OnDevLoginMsg(StatusEvent(id, 1));
            for (int id : {2, 5})
                m_tree->OnDevLoginMsg(StatusEvent(id, 2));
            QCOMPARE(LiveTreeItem(2)->childCount(), 3);
            QVERIFY2(!view->isExpanded(IndexAt(*view->model(), dvrPath)), "the folded device stays folded");
            QVERIFY2(view->isExpanded(IndexAt(*view->model(), openPath)), "the open device opens again");
        }
        // Opened again by the operator, it stays open across the next reconnection.
        view->expand(IndexAt(*view->model(), dvrPath));
        m_tree->OnDevLoginMsg(StatusEvent(2, 1));
        m_tree->OnDevLoginMsg(StatusEvent(2, 2));
        QVERIFY(view->isExpanded(IndexAt(*view->model(), dvrPath)));
    }

    // The device the program talks with is marked in the tree while the talk runs.
    void talkingDeviceIsMarked() {
        RuntimeState* state = RuntimeState::GetInstance();
        // Fetches the item anew at each call, so QTRY_VERIFY sees the current state of the role
        // each time it polls.
        auto talks = [](int id) { return LiveTreeItem(id)->data(0, CDeviceTreeWidget::kTalkingRole).toBool(); };
        QVERIFY(!talks(2) && !LiveTreeItem(2)->font(0).bold());
        state->m_nTalkingDevice = 2;
        // The test sets just the field in RuntimeState and calls nothing on the tree, so the mark
        // may arrive later and has to be waited for.
        QTRY_VERIFY(talks(2));
        QVERIFY(LiveTreeItem(2)->font(0).bold());
        QCOMPARE(LiveTreeItem(2)->toolTip(0), Tr("Dev.Talking"));
        QVERIFY(!talks(11));
        // The talk moves to another device, then ends.
        state->m_nTalkingDevice = 11;
        // Both halves are waited for together: the mark must have reached device 11 and have left
        // device 2.
        QTRY_VERIFY(talks(11) && !talks(2));
        QVERIFY(!LiveTreeItem(2)->font(0).bold());
        // Zero means that no talk is running.
        state->m_nTalkingDevice = 0;
        QTRY_VERIFY(!talks(11));
        QVERIFY(LiveTreeItem(11)->toolTip(0).isEmpty());
    }

    // An offline device's row says why its last login failed, a refused password above anything
    // else; once online it says nothing of it.
    void offlineDeviceSaysWhyItsLoginFailed_data() {
        QTest::addColumn<int>("failure");
        QTest::addColumn<int>("refusal");
        QTest::addColumn<int>("status");
        // Holds the language key of the reason, not its text. The test function translates it.
        QTest::addColumn<QString>("reason"); // empty: no note
        QTest::newRow("nothing answered")
            << int(LoginFailureUnreachable) << 0 << 0 << "Tip.The device did not answer at its address.";
        QTest::newRow("took the connection, no answer")
            << int(LoginFailureSilent) << 0 << 3 << "Tip.The device took the connection and did not answer the login.";
        QTest::newRow("answered, broke off")
            << int(LoginFailureBrokenOff) << 0 << 0 << "Tip.The device answered, then broke the connection off.";
        QTest::newRow("busy") << int(LoginFailureRefused) << 0 << 0 << "Tip.The device refused the login.";
        // Both values are set here, a silent failure and refused credentials. The refusal must
        // win, so the note speaks of the password and not of the missing answer.
        QTest::newRow("password refused") << int(LoginFailureSilent) << int(LoginFailureCredentials) << 0
                                          << "Tip.The device refused the user name or password.";
        // The old failure is still stored, but status 2 means online, so the row must carry no
        // note.
        QTest::newRow("online") << int(LoginFailureSilent) << 0 << 2 << QString();
        QTest::newRow("never failed") << 0 << 0 << 0 << QString();
    }
    void offlineDeviceSaysWhyItsLoginFailed() {
        QFETCH(int, failure);
        QFETCH(int, refusal);
        QFETCH(int, status);
        QFETCH(QString, reason);
        DataCenter* store = DataCenter::GetInstance();
        // Both values are stored before the status event, since the tooltip is checked straight
        // after it without waiting.
        store->SetDeviceLoginFailure(2, failure);
        store->SetDeviceLoginRefusal(2, refusal);
        m_tree->OnDevLoginMsg(StatusEvent(2, status));
        // The whole note is a translated sentence with the device name as %1 and the translated
        // reason as %2. An empty reason expects an empty tooltip.
        const QString note =
            reason.isEmpty()
                ? QString()
                : Tr("Tip.The device %1 could not log in: %2").arg(QStringLiteral("Dvr South"), Tr(qPrintable(reason)));
        QCOMPARE(LiveTreeItem(2)->toolTip(0), note);
    }

    void channelsPastTheStoredNamesShowTheDefaultName() {
        // Turns the 40-channel NVR record (DevType 3) into a DVR (DevType 1) before the login
        // event.
        QVERIFY(ChangeStoreDevice(11, [](DEVICE_INFO* d) { d->DevType = 1; }));
        m_tree->OnDevLoginMsg(StatusEvent(11, 2));
        // Numbering runs on across the change of source: channel 32 shows the stored "N32", and
        // channel 33 shows the default word with 33, not 1.
        QCOMPARE(DumpTree(Model(), 0, IndexAt(Model(), QStringLiteral("Root/Big NVR"))),
                 Numbered(QStringLiteral("N"), 1, 32) + QLatin1Char(',') + Numbered(Tr("Playback.Channel"), 33, 40));
    }

    void ipCameraGetsNoChannelItemsAndItsIconFollowsTheChannelState() {
        QTreeWidgetItem* camera = LiveTreeItem(6);
        m_tree->OnDevLoginMsg(StatusEvent(6, 2));
        QCOMPARE(camera->childCount(), 0);
        QVERIFY(HasTreeIcon(camera, 3, 0));
        for (int state = 0; state < 4; ++state) {
            // The fourth argument marks a single-channel camera, so the state of channel 0 lands
            // on the camera's own icon. There is no channel item that could show it.
            m_tree->slot_SetChannelImage(camera, 0, state, true, false);
            QVERIFY(HasTreeIcon(camera, 3, state));
        }
    }

    // An icon change posted while a device was online reaches the tree after its loss was shown (the
    // close of a broken stream, a recording's end): the device goes on showing offline until it is
    // online again, whether lost (reconnecting) or logged out.
    void lateIconChangesLeaveALostDeviceOffline_data() {
        // Status 3 is a lost device that is reconnecting and 0 one that is logged out. Both must
        // hold back late icon changes.
        QTest::addColumn<int>("deviceId");
        QTest::addColumn<bool>("single");
        QTest::addColumn<int>("status");
        QTest::newRow("camera lost") << 6 << true << 3;
        QTest::newRow("camera logged out") << 6 << true << 0;
        QTest::newRow("dvr lost") << 2 << false << 3;
    }
    void lateIconChangesLeaveALostDeviceOffline() {
        QFETCH(int, deviceId);
        QFETCH(bool, single);
        QFETCH(int, status);
        QTreeWidgetItem* device = LiveTreeItem(deviceId);
        const int kind = single ? 3 : 1;
        m_tree->OnDevLoginMsg(StatusEvent(deviceId, 2));
        m_tree->OnDevLoginMsg(StatusEvent(deviceId, status));
        QVERIFY(HasTreeIcon(device, kind, 1));
        // A DVR's own icon is online or offline; a camera's shows its channel's state too.
        for (int state : single ? QList<int>{0, 2, 3} : QList<int>{0}) {
            m_tree->slot_SetDevImage(device, state, single);
            QVERIFY2(HasTreeIcon(device, kind, 1), qPrintable(QStringLiteral("device image %1").arg(state)));
            if (single) {
                m_tree->slot_SetChannelImage(device, 0, state, true, false);
                QVERIFY2(HasTreeIcon(device, kind, 1), qPrintable(QStringLiteral("channel image %1").arg(state)));
            }
        }
        // Online again: the changes show.
        m_tree->OnDevLoginMsg(StatusEvent(deviceId, 2));
        QVERIFY(HasTreeIcon(device, kind, 0));
        if (single) {
            // States 2 and 3 both differ from the online picture 0 set by the login, so each check
            // proves that its own call took effect.
            m_tree->slot_SetChannelImage(device, 0, 2, true, false);
            QVERIFY(HasTreeIcon(device, kind, 2));
            m_tree->slot_SetDevImage(device, 3, true);
            QVERIFY(HasTreeIcon(device, kind, 3));
        }
    }

    void unknownChannelIndexChangesNoIcon() {
        QTreeWidgetItem* dvr = LiveTreeItem(2);
        m_tree->OnDevLoginMsg(StatusEvent(2, 2));
        // Gives the middle channel a picture unlike its neighbours, so that a stray change to any
        // of the three would show.
        m_tree->slot_SetChannelImage(dvr, 1, 0, false, false);
        QVERIFY(HasTreeIcon(dvr->child(1), 2, 0));
        // The DVR has channels 0 to 2, so index 7 matches no item. The expected states stay 1, 0,
        // 1.
        m_tree->slot_SetChannelImage(dvr, 7, 3, false, false);
        for (int i = 0; i < 3; ++i)
            QVERIFY(HasTreeIcon(dvr->child(i), 2, i == 1 ? 0 : 1));
    }

    void alarmOutputsOfMaker3FollowTheirState() {
        // Alarm outputs get items for maker 3. With 3 channels and 2 outputs the DVR ends up with
        // 5 children: channels at 0 to 2, outputs at 3 and 4.
        QVERIFY(ChangeStoreDevice(2, [](DEVICE_INFO* d) {
            d->DevFac = 3;
            d->AlarmOutChannel = 2;
        }));
        QTreeWidgetItem* dvr = LiveTreeItem(2);
        m_tree->OnDevLoginMsg(StatusEvent(2, 2));
        QCOMPARE(dvr->childCount(), 5);
        const QString output = Tr("Dev.Alarm output Channel");
        QCOMPARE(dvr->child(3)->text(0), output + QStringLiteral("1"));
        QCOMPARE(dvr->child(4)->text(0), output + QStringLiteral("2"));
        QVERIFY(HasTreeIcon(dvr->child(4), 4, 1));
        // With the last argument true the index counts among the alarm outputs, so index 1 is
        // child 4 and not channel item 1.
        m_tree->slot_SetChannelImage(dvr, 1, 0, false, true);
        QVERIFY(HasTreeIcon(dvr->child(4), 4, 0));
        QCOMPARE(TreeNodeFromData(dvr->child(4)->data(0, kTreeNodeRole))->channelFlag, 1);
        m_tree->OnDevLoginMsg(StatusEvent(2, 0));
        QCOMPARE(dvr->childCount(), 0);
    }

    void removingTheLastDeviceOfTheRootRemovesTheRoot() {
        // This also drops the tree that init() built, so a new one has to be created over the new
        // store.
        Install(kDeviceTreeNoDevices);
        m_tree = std::make_unique<CDeviceTreeWidget>();
        // The store knows Root and North, but groups without a device get no rows.
        QCOMPARE(Model().rowCount(), 0);
        const int id = AddStoreDevice("Solo", "10.1.1.1", 0, 1, 2, 0);
        QVERIFY(id > 0);
        m_tree->slot_AddDevice(id);
        QCOMPARE(DumpTree(Model()), QStringLiteral("Root{Solo}"));
        QVERIFY(GroupItem(0));
        // The true argument removes the device's item itself, where false would remove just its
        // children. Root is left without children and goes too, and its slot in the store is
        // cleared.
        m_tree->slot_DeleteDevTreeItem(LiveTreeItem(id), true);
        QCOMPARE(Model().rowCount(), 0);
        QVERIFY(!GroupItem(0));
        // Uses another address, since the store answers a duplicate one with id 0. Adding this
        // device must build Root again along with North, which shows that nothing still points to
        // the removed Root item.
        const int later = AddStoreDevice("Later", "10.1.1.2", 1, 1, 2, 0);
        m_tree->slot_AddDevice(later);
        QCOMPARE(DumpTree(Model()), QStringLiteral("Root{North{Later}}"));
        QVERIFY(GroupItem(0) && GroupItem(1));
    }

    // The tree goes at once when the widget goes, however many items it holds, and the groups let go
    // of their items.
    void teardownTakesTheTreeAtOnce() {
        for (int id : {2, 5})
            m_tree->OnDevLoginMsg(StatusEvent(id, 2));
        QVERIFY(GroupItem(0) && GroupItem(3));
        int removals = 0;
        // Counts row removals. Taking items out one by one would announce each removal to the
        // filter and the view; dropping the whole tree at once announces none.
        connect(&Model(), &QAbstractItemModel::rowsAboutToBeRemoved, [&removals] { ++removals; });
        m_tree.reset();
        QCOMPARE(removals, 0);
        // The store outlives the tree here, so a slot left set would point to a freed item.
        QVERIFY(!GroupItem(0) && !GroupItem(3));
    }

    void updateRenamesTheDevice() {
        // With the name cleared, the row falls back to the device's address, as it does for a
        // device stored without a name.
        QVERIFY(ChangeStoreDevice(5, [](DEVICE_INFO* d) { std::memset(d->DevName, 0, sizeof d->DevName); }));
        m_tree->slot_UpdateDevice(5);
        QCOMPARE(LiveTreeItem(5)->text(0), QStringLiteral("10.0.0.5"));
        // The store has no device 404. The call just has to return without touching the tree.
        m_tree->slot_UpdateDevice(404);
    }

    void selfConnectedSignalsReachTheirSlots() {
        QTreeWidgetItem* dvr = LiveTreeItem(2);
        DataCenter::GetInstance()->SetDeviceStatus(2, 2); // online: its icon may show so
        // Emitted on the tree's own thread, the signal runs its slot at once, so the result can be
        // checked on the next line without processing events.
        emit m_tree->OnCreateDevChannelItem(dvr, 2, 3, 0, false);
        QCOMPARE(dvr->childCount(), 3);
        emit m_tree->OnSetDevImage(dvr, 0, false);
        QVERIFY(HasTreeIcon(dvr, 1, 0));
        emit m_tree->OnDeleteDevTreeItem(dvr, false);
        QCOMPARE(dvr->childCount(), 0);
        QCOMPARE(LiveTreeItem(2), dvr);

        // From the poll thread they wait for the tree's thread.
        std::thread poll([this] { m_tree->OnDevLoginMsg(StatusEvent(2, 2)); });
        poll.join();
        QCOMPARE(dvr->childCount(), 0);
        QCoreApplication::processEvents();
        QCOMPARE(dvr->childCount(), 3);
        QVERIFY(HasTreeIcon(dvr, 1, 0));
        std::thread offline([this] { m_tree->OnDevLoginMsg(StatusEvent(2, 0)); });
        offline.join();
        // The store already says offline, but the three items stay until the tree's thread
        // processes the queued signals.
        QCOMPARE(dvr->childCount(), 3);
        QCoreApplication::processEvents();
        QCOMPARE(dvr->childCount(), 0);
        QVERIFY(HasTreeIcon(dvr, 1, 1));
    }

    void queuedSignalForADeletedItemTouchesNothing() {
        // This pointer is kept on purpose after its item is deleted below, to stand for the one
        // carried by the queued signals.
        QTreeWidgetItem* dvr = LiveTreeItem(2);
        // Delivery on the tree's thread from another thread: the signals wait in the queue.
        std::thread poll([this] { m_tree->OnDevLoginMsg(StatusEvent(2, 2)); });
        poll.join();
        QCOMPARE(dvr->childCount(), 0);
        // Deletes the item while the login's signals for it are still waiting in the queue.
        m_tree->slot_DeleteDevTreeItem(dvr, true);
        // Taken after the deletion, so it is the state that both the queued signals and the direct
        // calls below must leave unchanged.
        const QString before = DumpTree(Model());
        QCoreApplication::processEvents();
        QCOMPARE(DumpTree(Model()), before);
        QVERIFY(!IndexAt(Model(), QStringLiteral("Root/South/Dvr South")).isValid());
        // A direct call with a freed item is refused too.
        m_tree->slot_SetDevImage(dvr, 0, false);
        m_tree->slot_SetChannelImage(dvr, 0, 0, false, false);
        // By now dvr points to freed memory, so the slots have to find out that it is no longer in
        // the tree without reading through it.
        m_tree->slot_CreateDevChannelItem(dvr, 2, 3, 0, false);
        QCOMPARE(DumpTree(Model()), before);
    }
};

// Supplies main() with an application object, which the widgets need, and runs the test slots in
// the order of their declaration.
QTEST_MAIN(DeviceTreeWidgetTest)
#include "DeviceTreeWidgetTest.moc"
