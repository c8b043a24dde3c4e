// The shared device model and the list-mode models over a data store fixture: tree shape and order,
// the removal rules, following changes, channel names, list modes, records and drags.
#include "DeviceTreeFixture.h"

#include "CConfigureHandle.h"
#include "CInitLanguage.h"
#include "CMyDeviceListModeModel.h"
#include "CMyDeviceListModel.h"

#include <QMimeData>
#include <QSettings>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {

const QString kShapeNoChannels = QStringLiteral("Root{South{Dvr South,Decoder South},North{North Gate{Gate Booth{Ipc "
                                                "Booth}},192.168.1.2,192a168},Cam 1,Big NVR}");
// What list modes 1 and 5 show. South stays although its decoder is left out, because Dvr South
// still needs it.
const QString kShapeWithoutDecoders =
    QStringLiteral("Root{South{Dvr South},North{North Gate{Gate Booth{Ipc Booth}},192.168.1.2,192a168},Cam 1,Big NVR}");

// Device 11 has 40 channels but init() stores 32 names, so the last eight fall back to the given
// key plus their number: "Channel" gives N1,...,N32,Channel33,...,Channel40.
QString BigNvrChannels(const char* defaultKey) {
    return Numbered(QStringLiteral("N"), 1, 32) + QLatin1Char(',') + Numbered(QLatin1String(defaultKey), 33, 40);
}

// The shared model's tree as the fixture gives it.
QString SharedShape() {
    // Ipc Booth has the stored names "Gate A", "" and "Gate C"; at creation the empty one is
    // replaced by the default text, hence Channel2 between them. Alarm inputs do not appear in
    // this model, unlike in a mode model with mode 15.
    return QStringLiteral("Root{South{Dvr South{Channel1,Channel2,Channel3},Decoder South{Channel1,Channel2}},"
                          "North{North Gate{Gate Booth{Ipc Booth{Gate A,Channel2,Gate C}}},192.168.1.2{Channel1,"
                          "Channel2},192a168{Channel1}},Cam 1{Channel1},Big NVR{") +
           BigNvrChannels("Channel") + QStringLiteral("}}");
}

// The texts of the channel items below a device.
QString ChannelTexts(const QAbstractItemModel& model, const QString& devicePath) {
    // The dump starts below the device, so its own name is not part of the result.
    return DumpTree(model, 0, IndexAt(model, devicePath));
}

// The item at path with everything below it, "" when there is none.
QString Subtree(const QAbstractItemModel& model, const QString& path) {
    const QModelIndex index = IndexAt(model, path);
    // Qt takes an invalid index as the top of a model, so without this check a missing path could
    // not be told from the whole tree.
    if (!index.isValid())
        return QString();
    // An item without children comes back bare, "Cam 1", and one with children as "Cam
    // 1{Channel1}"; listModes() tells modes 1 and 5 apart by this.
    const QString below = DumpTree(model, 0, index);
    return index.data().toString() + (below.isEmpty() ? QString() : QLatin1Char('{') + below + QLatin1Char('}'));
}

} // namespace

// QTest runs init() and cleanup() around each test function and each of its data rows, so a row
// starts from a freshly installed store and may change it freely. Models have to be created inside
// the test, after the data they are to show is in place.
class DeviceModelsTest : public QObject {
    Q_OBJECT
private:
    // Holds the installation under the data store; tests that need other data replace it through
    // Install().
    std::unique_ptr<DeviceTreeFixture> m_fixture;

    void Install(const char* data) {
        // The old fixture has to be gone before the next one is built. Assigning the result of
        // make_unique alone would construct the new one first and destroy the old one after it.
        m_fixture.reset();
        m_fixture = std::make_unique<DeviceTreeFixture>();
        // A failure returns from this helper and not from its caller, though the test is already
        // marked as failed by then. An existing shared model is not renewed here; the caller has
        // to release it.
        QVERIFY(m_fixture->Install(data));
    }

private slots:
    void init() {
        Install(kDeviceTreeData);
        // The two stored blocks cover the edge cases of channel naming: an empty name between two
        // real ones, and fewer names than channels. Dvr South gets none, so it shows the default
        // texts.
        DeviceTreeFixture::StoreChannelNames(3, {QStringLiteral("Gate A"), QString(), QStringLiteral("Gate C")});
        QStringList names;
        for (int i = 1; i <= 32; ++i)
            names << QStringLiteral("N%1").arg(i);
        DeviceTreeFixture::StoreChannelNames(11, names);
    }
    void cleanup() {
        // The shared model goes before the store it was built from. The next GetInstance() then
        // builds a new one from the next test's data.
        CMyDeviceListModel::ReleaseInstance();
        m_fixture.reset();
    }

    void userWithoutDevicesSeesNoGroups() {
        // Replaces the data init() installed. No shared model exists yet at this point, so none
        // has to be released.
        Install(kDeviceTreeNoDevices);
        CMyDeviceListModel* shared = CMyDeviceListModel::GetInstance();
        QCOMPARE(shared->rowCount(), 0);
        // Without a device to show not even the root item is made, so callers of RootItem() have
        // to expect null.
        QVERIFY(!shared->RootItem());
        CMyDeviceListModeModel everything(ListMode(15));
        QCOMPARE(everything.rowCount(), 0);
    }

    void treeFollowsTheStoreOrder() {
        CMyDeviceListModel* shared = CMyDeviceListModel::GetInstance();
        QCOMPARE(DumpTree(*shared), SharedShape());
        QCOMPARE(shared->columnCount(), 1);
        // The root group is the single top-level row, and RootItem() is that same item rather than
        // the model's invisible root.
        QCOMPARE(shared->RootItem(), shared->item(0));
    }

    void groupCircleAndBrokenChainSkipTheirDevices() {
        CMyDeviceListModel* shared = CMyDeviceListModel::GetInstance();
        // 8 sits in a circle of parents, 9 below a missing group, 10 in a group that does not exist.
        for (const long id : {8L, 9L, 10L})
            shared->slot_AddDevice(id);
        // The parents run 21 to 22 to 23 and back to 21, so a walk up from group 23 never reaches
        // the root group 0. Adding the device has to end all the same and leave no half-built
        // chain behind.
        AddStoreGroup(21, 22, "Circle A");
        AddStoreGroup(22, 23, "Circle B");
        AddStoreGroup(23, 21, "Circle C");
        shared->slot_AddDevice(AddStoreDevice("Circle Cam", "10.0.1.1", 23, 2, 1, 0));
        QCOMPARE(DumpTree(*shared), SharedShape());
        // This model is built after the circle is in the store, so it meets the bad chains while
        // building its tree, where the shared model met them in slot_AddDevice().
        CMyDeviceListModeModel everything(ListMode(15));
        QCOMPARE(DumpTree(everything, DumpNoChannels), kShapeNoChannels);
    }

    // Kinds are 0 for a group, 1 for a device and 2 for a channel. A channel's record carries its
    // device's id and a channel number counted from zero: Gate C is id 3, channel 2, and Channel40
    // is channel 39.
    void itemsCarryTheirRecords_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("id");
        QTest::addColumn<int>("channel");
        QTest::addColumn<QString>("letter");
        QTest::addColumn<bool>("editable");
        QTest::addColumn<bool>("draggable");
        QTest::addColumn<int>("iconKind");
        QTest::newRow("root") << "Root" << 0 << 0 << 0 << "R" << false << false << 0;
        QTest::newRow("sub-group") << "Root/North/North Gate" << 0 << 2 << 0 << "R" << false << false << 0;
        QTest::newRow("decoder") << "Root/South/Decoder South" << 1 << 7 << 0 << "D" << true << false << 1;
        QTest::newRow("DVR") << "Root/South/Dvr South" << 1 << 2 << 0 << "E" << true << false << 1;
        QTest::newRow("NVR named by address") << "Root/North/192.168.1.2" << 1 << 4 << 0 << "E" << true << false << 1;
        QTest::newRow("channel") << "Root/North/North Gate/Gate Booth/Ipc Booth/Gate C" << 2 << 3 << 2 << "C" << false
                                 << true << 2;
        QTest::newRow("channel 40") << "Root/Big NVR/Channel40" << 2 << 11 << 39 << "C" << false << true << 2;
    }
    void itemsCarryTheirRecords() {
        QFETCH(QString, path);
        QFETCH(int, kind);
        QFETCH(int, id);
        QFETCH(int, channel);
        QFETCH(QString, letter);
        QFETCH(bool, editable);
        QFETCH(bool, draggable);
        QFETCH(int, iconKind);
        CMyDeviceListModel* shared = CMyDeviceListModel::GetInstance();
        const QModelIndex index = IndexAt(*shared, path);
        QVERIFY(index.isValid());
        // The record sits in the item data as a plain 64-bit integer, which a drag can write to
        // its stream like any other value.
        QCOMPARE(index.data(kTreeNodeRole).type(), QVariant::LongLong);
        const Tree_Item_Node* node = TreeNodeOf(index);
        QVERIFY(node);
        QCOMPARE(node->kind, kind);
        QCOMPARE(node->id, id);
        QCOMPARE(node->channel, channel);
        // The shared model leaves the flag at 0 even for video channels; a mode model sets it to 1
        // for them, as listModes() checks.
        QCOMPARE(node->channelFlag, 0);
        QCOMPARE(node->reserved, 0);
        QCOMPARE(node->port, 0);
        QCOMPARE(node->address[0], '\0');
        QVERIFY(!node->item);
        QCOMPARE(index.data(kTreeLetterRole).toString(), letter);
        QCOMPARE(bool(index.flags() & Qt::ItemIsEditable), editable);
        QCOMPARE(bool(index.flags() & Qt::ItemIsDragEnabled), draggable);
        QVERIFY(index.flags() & Qt::ItemIsSelectable);
        QVERIFY(index.flags() & Qt::ItemIsDropEnabled);
        const QIcon icon = index.data(Qt::DecorationRole).value<QIcon>();
        QVERIFY(!icon.isNull());
        // QIcon has no comparison operator. Equal cache keys show that the item holds the very
        // icon the runtime state hands out for this kind.
        QCOMPARE(icon.cacheKey(), RuntimeState::GetInstance()->GetTreeIcon(iconKind, 0)->cacheKey());
    }

    // The two lists run in parallel: devices[i] is deleted with groups[i] as the group passed to
    // the slot.
    void deletingDevicesRemovesEmptiedGroups_data() {
        QTest::addColumn<QList<int>>("devices");
        QTest::addColumn<QList<int>>("groups"); // the group each device was in, as the signal gives it
        QTest::addColumn<QString>("shape");
        // Ipc Booth is the one device below both Gate Booth and North Gate, so both groups go with
        // it. North stays, since it still holds two devices.
        QTest::newRow("only device of a sub-group: its emptied ancestors go")
            << QList<int>{3} << QList<int>{3}
            << "Root{South{Dvr South,Decoder South},North{192.168.1.2,192a168},Cam 1,Big NVR}";
        QTest::newRow("device directly under the root")
            << QList<int>{6} << QList<int>{0}
            << "Root{South{Dvr South,Decoder South},North{North Gate{Gate Booth{Ipc Booth}},192.168.1.2,192a168},"
               "Big NVR}";
        QTest::newRow("one of two devices") << QList<int>{2} << QList<int>{4}
                                            << "Root{South{Decoder South},North{North Gate{Gate Booth{Ipc "
                                               "Booth}},192.168.1.2,192a168},Cam 1,Big NVR}";
        QTest::newRow("both devices of a group")
            << QList<int>{2, 7} << QList<int>{4, 4}
            << "Root{North{North Gate{Gate Booth{Ipc Booth}},192.168.1.2,192a168},Cam 1,Big NVR}";
        QTest::newRow("everything: the root group stays")
            << QList<int>{2, 7, 3, 4, 5, 11, 6} << QList<int>{4, 4, 3, 1, 1, 0, 0} << "Root";
        // The record of device 2 is gone, so the slot relies on the group it is given. It looks in
        // group 1, does not find the device there and leaves Dvr South under South.
        QTest::newRow("wrong group for a gone device") << QList<int>{2} << QList<int>{1} << kShapeNoChannels;
        QTest::newRow("unknown device") << QList<int>{99} << QList<int>{0} << kShapeNoChannels;
    }
    void deletingDevicesRemovesEmptiedGroups() {
        QFETCH(QList<int>, devices);
        QFETCH(QList<int>, groups);
        QFETCH(QString, shape);
        CMyDeviceListModel* shared = CMyDeviceListModel::GetInstance();
        CMyDeviceListModeModel everything(ListMode(15));
        for (int i = 0; i < devices.size(); ++i) {
            // The record is deleted before the slots run, so the models can no longer look up the
            // device's group and need the one in the call.
            DataCenter::GetInstance()->DeleteDevice(devices[i]);
            shared->slot_DelDevice(devices[i], groups[i]);
            everything.slot_DelDevice(devices[i], groups[i]);
        }
        QCOMPARE(DumpTree(*shared, DumpNoChannels), shape);
        QCOMPARE(DumpTree(everything, DumpNoChannels), shape);
        // The root item survives even when the last device has gone, in contrast to a model built
        // without devices.
        QVERIFY(shared->RootItem());
    }

    void deletingAStoredDeviceFindsItsCurrentGroup() {
        CMyDeviceListModel* shared = CMyDeviceListModel::GetInstance();
        shared->slot_DelDevice(3, 0); // the record still exists: its own group counts
        QCOMPARE(DumpTree(*shared, DumpNoChannels),
                 QStringLiteral("Root{South{Dvr South,Decoder South},North{192.168.1.2,192a168},Cam 1,Big NVR}"));
    }

    // Group 0 stands for the root group, whose item must stay while its content goes.
    void deletingGroups_data() {
        QTest::addColumn<int>("group");
        QTest::addColumn<QString>("shape");
        QTest::newRow("root group: only what is under it") << 0 << "Root";
        // Gate Booth is all that North Gate contains, so removing it empties the parent, and North
        // Gate has to disappear as well.
        QTest::newRow("group whose parent empties") << 3
                                                    << "Root{South{Dvr South,Decoder South},North{192.168.1.2,"
                                                       "192a168},Cam 1,Big NVR}";
        QTest::newRow("group beside devices") << 1 << "Root{South{Dvr South,Decoder South},Cam 1,Big NVR}";
        // Group 5 has no item in the tree, so there is nothing to remove; it must be passed over
        // just like the unknown id 99.
        QTest::newRow("group without an item") << 5 << kShapeNoChannels;
        QTest::newRow("unknown group") << 99 << kShapeNoChannels;
    }
    void deletingGroups() {
        QFETCH(int, group);
        QFETCH(QString, shape);
        CMyDeviceListModel* shared = CMyDeviceListModel::GetInstance();
        // Kept to show at the end that the root item is the same object, not one that was removed
        // and made again.
        QStandardItem* root = shared->RootItem();
        // The group's rows go at once, with what is under them: one notification, not one an item.
        int removals = 0;
        const QMetaObject::Connection counting =
            connect(shared, &QAbstractItemModel::rowsAboutToBeRemoved, [&removals] { ++removals; });
        shared->slot_DelGroup(group);
        // The lambda refers to a local variable, while the model lives on until cleanup(). The
        // connection has to end before this function can return.
        disconnect(counting);
        // Zero is right for groups without an item. For group 3 the limit of one means that North
        // Gate is removed whole, not Gate Booth first and its emptied parent after it.
        QVERIFY2(removals <= 1, qPrintable(QString::number(removals)));
        QCOMPARE(DumpTree(*shared, DumpNoChannels), shape);
        QCOMPARE(shared->RootItem(), root);
    }

    void addingADeviceCreatesItsGroupChain() {
        CMyDeviceListModel* shared = CMyDeviceListModel::GetInstance();
        AddStoreGroup(20, 0, "East");
        AddStoreGroup(21, 20, "East Yard");
        // Neither East nor East Yard has an item yet, so the slot makes both on the way to the
        // device. The new group lands behind the devices under the root, after Big NVR, whereas a
        // freshly built tree has groups first.
        shared->slot_AddDevice(AddStoreDevice("Yard Cam", "10.0.1.2", 21, 2, 1, 0));
        shared->slot_AddDevice(AddStoreDevice("South Cam", "10.0.1.3", 4, 2, 2, 0));
        QCOMPARE(DumpTree(*shared, DumpNoChannels),
                 QStringLiteral("Root{South{Dvr South,Decoder South,South Cam},North{North Gate{Gate Booth{Ipc "
                                "Booth}},192.168.1.2,192a168},Cam 1,Big NVR,East{East Yard{Yard Cam}}}"));
        QCOMPARE(ChannelTexts(*shared, QStringLiteral("Root/East/East Yard/Yard Cam")), QStringLiteral("Channel1"));

        Install(kDeviceTreeNoDevices);
        // The shared model still shows the earlier data until it is released. The old pointer is
        // dead after this, so it has to be fetched again.
        CMyDeviceListModel::ReleaseInstance();
        shared = CMyDeviceListModel::GetInstance();
        QCOMPARE(shared->rowCount(), 0);
        // Here the tree is empty, so the root item itself has to be created along with group 1 and
        // the device.
        shared->slot_AddDevice(AddStoreDevice("First Cam", "10.0.1.4", 1, 2, 1, 0));
        QCOMPARE(DumpTree(*shared), QStringLiteral("Root{North{First Cam{Channel1}}}"));
        QCOMPARE(shared->RootItem(), shared->item(0));
    }

    void updatingADevice() {
        CMyDeviceListModel* shared = CMyDeviceListModel::GetInstance();
        // A persistent index follows the item through the renames below, where looking up the path
        // again would fail.
        const QPersistentModelIndex device = IndexAt(*shared, QStringLiteral("Root/South/Dvr South"));
        // If the device's children were rebuilt on a mere rename, this pointer would no longer
        // match.
        QStandardItem* firstChannel = shared->itemFromIndex(shared->index(0, 0, device));

        QVERIFY(ChangeStoreDevice(2, [](DEVICE_INFO* d) { std::strcpy(d->DevName, "Dvr South 2"); }));
        shared->slot_UpDateDevice(2);
        QCOMPARE(device.data().toString(), QStringLiteral("Dvr South 2"));
        QCOMPARE(shared->itemFromIndex(shared->index(0, 0, device)), firstChannel); // the channels stay

        // A changed channel count, 3 to 5 here, does change the children: the tree must then show
        // Channel1 to Channel5.
        QVERIFY(ChangeStoreDevice(2, [](DEVICE_INFO* d) { d->TotalChannel = 5; }));
        shared->slot_UpDateDevice(2);
        QCOMPARE(DumpTree(*shared, 0, device), Numbered(QStringLiteral("Channel"), 1, 5));

        QVERIFY(ChangeStoreDevice(2, [](DEVICE_INFO* d) { d->DevName[0] = '\0'; }));
        shared->slot_UpDateDevice(2);
        QCOMPARE(device.data().toString(), QStringLiteral("10.0.0.2"));

        // A device moved to another group is not found there and stays where it is.
        QVERIFY(ChangeStoreDevice(2, [](DEVICE_INFO* d) {
            d->OrgID = 1;
            std::strcpy(d->DevName, "Moved");
        }));
        // The slot looks for the device in group 1, where the record now puts it. The item is
        // still under South, so even the new name "Moved" does not reach it.
        shared->slot_UpDateDevice(2);
        QCOMPARE(device.data().toString(), QStringLiteral("10.0.0.2"));
        shared->slot_UpDateDevice(99);
    }

    void updatingAGroupRenamesIt() {
        CMyDeviceListModel* shared = CMyDeviceListModel::GetInstance();
        OrgRecord org;
        QCOMPARE(DataCenter::GetInstance()->GetOrg(1, &org), 0);
        std::strcpy(org.OrgName, "North Wing");
        // The changed name is written to the store first, because the slot receives just the id
        // and takes the name from there.
        DataCenter::GetInstance()->ModifyOrg(org);
        shared->slot_UpDateGroup(1);
        shared->slot_UpDateGroup(5); // not shown
        // Finding North Gate below the new name shows that the group's item was renamed in place
        // with its children kept.
        QVERIFY(IndexAt(*shared, QStringLiteral("Root/North Wing/North Gate")).isValid());
    }

    // Creation and refresh name channels by different rules, so each row gives both results.
    // Creation replaces an empty stored name with Channel and the number, while a refresh shows it
    // empty. Where no name is stored, creation uses the key Channel and a refresh
    // Playback.Channel. No language is loaded, so the keys themselves appear as text.
    void channelNames_data() {
        QTest::addColumn<int>("mode"); // 0: the shared model
        QTest::addColumn<QString>("device");
        QTest::addColumn<bool>("shownInLiveTree");
        QTest::addColumn<QString>("created");
        QTest::addColumn<QString>("refreshed");
        const QString dvr = QStringLiteral("Root/South/Dvr South");
        const QString booth = QStringLiteral("Root/North/North Gate/Gate Booth/Ipc Booth");
        const QString big = QStringLiteral("Root/Big NVR");
        QTest::newRow("no stored names") << 0 << dvr << true << "Channel1,Channel2,Channel3"
                                         << "Playback.Channel1,Playback.Channel2,Playback.Channel3";
        QTest::newRow("a stored empty name") << 0 << booth << true << "Gate A,Channel2,Gate C"
                                             << "Gate A,,Gate C";
        QTest::newRow("channels beyond the stored block")
            << 0 << big << true << BigNvrChannels("Channel") << BigNvrChannels("Playback.Channel");
        // A refresh does nothing for a device that the live tree does not show, so the texts from
        // creation remain.
        QTest::newRow("not shown by the live tree") << 0 << dvr << false << "Channel1,Channel2,Channel3"
                                                    << "Channel1,Channel2,Channel3";
        QTest::newRow("mode model: alarm inputs keep their texts")
            << 15 << dvr << true << "Channel1,Channel2,Channel3,AlarmChannel1,AlarmChannel2"
            << "Playback.Channel1,Playback.Channel2,Playback.Channel3,AlarmChannel1,AlarmChannel2";
        QTest::newRow("mode model, a stored empty name")
            << 15 << booth << true << "Gate A,Channel2,Gate C,AlarmChannel1"
            << "Gate A,,Gate C,AlarmChannel1";
    }
    void channelNames() {
        QFETCH(int, mode);
        QFETCH(QString, device);
        QFETCH(bool, shownInLiveTree);
        QFETCH(QString, created);
        QFETCH(QString, refreshed);
        // Owns the mode model until the end of the test; the shared model is not owned here and is
        // released in cleanup().
        std::unique_ptr<CMyDeviceListModeModel> own;
        CDeviceTreeModelBase* model = CMyDeviceListModel::GetInstance();
        if (mode != 0) {
            own = std::make_unique<CMyDeviceListModeModel>(ListMode(mode));
            model = own.get();
        }
        QCOMPARE(ChannelTexts(*model, device), created);
        const int id = TreeNodeOf(IndexAt(*model, device))->id;
        // Declared outside the condition so that its address stays valid while the refresh runs;
        // its value does not matter.
        int liveItem = 0;
        if (shownInLiveTree)
            DeviceTreeFixture::SetShownInLiveTree(id, &liveItem);
        model->slot_RefreshChannelName(id);
        QCOMPARE(ChannelTexts(*model, device), refreshed);
    }

    void refreshShowsNamesStoredLater() {
        // The model is created before the names are stored, so its channels start as Channel1 to
        // Channel3 and the new names can come from the refresh alone.
        CMyDeviceListModel* shared = CMyDeviceListModel::GetInstance();
        int liveItem = 0;
        DeviceTreeFixture::SetShownInLiveTree(2, &liveItem);
        DeviceTreeFixture::StoreChannelNames(2,
                                             {QStringLiteral("Gate"), QStringLiteral("Yard"), QStringLiteral("Hall")});
        shared->slot_RefreshChannelName(2);
        QCOMPARE(ChannelTexts(*shared, QStringLiteral("Root/South/Dvr South")), QStringLiteral("Gate,Yard,Hall"));
        shared->slot_RefreshChannelName(99);
    }

    // The configuration facade's channel-name and login signals reach both kinds of model.
    void facadeSignalsRefreshTheNames() {
        CMyDeviceListModel* shared = CMyDeviceListModel::GetInstance();
        // Nothing is connected in this test: both models have to listen to the facade by
        // themselves from their creation on.
        CMyDeviceListModeModel cameras(ListMode(5));
        const QString dvr = QStringLiteral("Root/South/Dvr South");
        int liveItem = 0;
        DeviceTreeFixture::SetShownInLiveTree(2, &liveItem);
        DeviceTreeFixture::StoreChannelNames(2,
                                             {QStringLiteral("Gate"), QStringLiteral("Yard"), QStringLiteral("Hall")});
        emit CConfigureHandle::GetInstance()->sig_RefreshChannelName(2);
        QCOMPARE(ChannelTexts(*shared, dvr), QStringLiteral("Gate,Yard,Hall"));
        QCOMPARE(ChannelTexts(cameras, dvr), QStringLiteral("Gate,Yard,Hall"));
        // A second set of names is needed, since otherwise the texts left by the first signal
        // would hide a login signal that has no effect.
        DeviceTreeFixture::StoreChannelNames(2,
                                             {QStringLiteral("One"), QStringLiteral("Two"), QStringLiteral("Three")});
        emit CConfigureHandle::GetInstance()->sig_deviceLogined(2);
        QCOMPARE(ChannelTexts(*shared, dvr), QStringLiteral("One,Two,Three"));
        QCOMPARE(ChannelTexts(cameras, dvr), QStringLiteral("One,Two,Three"));
    }

    // The mode is a sum of bits: 1 lists devices other than decoders, 2 decoders, 4 adds video
    // channels and 8 alarm inputs. So 5 is 1 + 4, and 15 is all of them.
    void listModes_data() {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("shape");  // without channels
        QTest::addColumn<QString>("south");  // South with everything below it
        QTest::addColumn<QString>("camera"); // Cam 1 with its channels
        // North, Cam 1 and Big NVR are missing because groups without a listed device get no item;
        // the empty camera text means that Cam 1 was not found.
        QTest::newRow("2: decoders") << 2 << "Root{South{Decoder South}}"
                                     << "South{Decoder South}"
                                     << "";
        QTest::newRow("1: devices without children") << 1 << kShapeWithoutDecoders << "South{Dvr South}"
                                                     << "Cam 1";
        QTest::newRow("5: devices with their video channels")
            << 5 << kShapeWithoutDecoders << "South{Dvr South{Channel1,Channel2,Channel3}}"
            << "Cam 1{Channel1}";
        QTest::newRow("15: everything") << 15 << kShapeNoChannels
                                        << "South{Dvr South{Channel1,Channel2,Channel3,AlarmChannel1,AlarmChannel2},"
                                           "Decoder South{Channel1,Channel2}}"
                                        << "Cam 1{Channel1,AlarmChannel1}";
        // Bit 8 adds children to devices but selects none itself, so the model stays empty,
        // without even a root item.
        QTest::newRow("8 alone lists no device") << 8 << ""
                                                 << ""
                                                 << "";
    }
    void listModes() {
        QFETCH(int, mode);
        QFETCH(QString, shape);
        QFETCH(QString, south);
        QFETCH(QString, camera);
        // The braces matter: with parentheses this line would declare a function named model with
        // a parameter named mode.
        CMyDeviceListModeModel model{ListMode(mode)};
        QCOMPARE(model.Mode(), ListMode(mode));
        QCOMPARE(DumpTree(model, DumpNoChannels), shape);
        QCOMPARE(Subtree(model, QStringLiteral("Root/South")), south);
        QCOMPARE(Subtree(model, QStringLiteral("Root/Cam 1")), camera);
        QCOMPARE(model.supportedDragActions(), Qt::CopyAction);

        // Records and flags of the mode model: no letters, devices and channels draggable.
        if (mode == 15) {
            const QModelIndex video = IndexAt(model, QStringLiteral("Root/Cam 1/Channel1"));
            const QModelIndex input = IndexAt(model, QStringLiteral("Root/Cam 1/AlarmChannel1"));
            // Video channels and alarm inputs share the kind Channel, and this flag tells them
            // apart: 1 for video, 0 for an input.
            QCOMPARE(TreeNodeOf(video)->channelFlag, 1);
            QCOMPARE(TreeNodeOf(input)->kind, int(Tree_Item_Node::Channel));
            QCOMPARE(TreeNodeOf(input)->channelFlag, 0);
            QCOMPARE(input.data(Qt::DecorationRole).value<QIcon>().cacheKey(),
                     RuntimeState::GetInstance()->GetTreeIcon(5, 0)->cacheKey());
            // Devices differ from the shared model here: there they can be edited but not dragged,
            // here it is the other way round.
            for (const QModelIndex& index : {IndexAt(model, QStringLiteral("Root/Cam 1")), video, input}) {
                QVERIFY(!index.data(kTreeLetterRole).isValid());
                QVERIFY(!(index.flags() & Qt::ItemIsEditable));
                QVERIFY(index.flags() & Qt::ItemIsDragEnabled);
            }
            const QModelIndex group = IndexAt(model, QStringLiteral("Root/South"));
            QVERIFY(!(group.flags() & (Qt::ItemIsEditable | Qt::ItemIsDragEnabled)));
        }
    }

    void modeModelAddsOnlyListedTypes() {
        CMyDeviceListModeModel decoders(ListModeDecoders);
        CMyDeviceListModeModel devices(ListModeDevices);
        // The third argument is the group, 4 for South, and the fourth the device type: 4 makes a
        // decoder, 1 a DVR.
        const int dvr = AddStoreDevice("New DVR", "10.0.1.5", 4, 1, 4, 4);
        const int decoder = AddStoreDevice("New Decoder", "10.0.1.6", 4, 4, 4, 0);
        // The two pointers have different types, so the braced list needs the casts to have one
        // element type.
        for (CDeviceTreeModelBase* model :
             {static_cast<CDeviceTreeModelBase*>(&decoders), static_cast<CDeviceTreeModelBase*>(&devices)}) {
            // Both models are told of both devices, and each has to ignore the one its mode does
            // not list.
            model->slot_AddDevice(dvr);
            model->slot_AddDevice(decoder);
        }
        QCOMPARE(DumpTree(decoders), QStringLiteral("Root{South{Decoder South,New Decoder}}"));
        QCOMPARE(DumpTree(devices), QStringLiteral("Root{South{Dvr South,New DVR},North{North Gate{Gate Booth{Ipc "
                                                   "Booth}},192.168.1.2,192a168},Cam 1,Big NVR}"));
    }

    void changingTheListMode() {
        CMyDeviceListModeModel model(ListModeDecoders);
        QStandardItem* root = model.RootItem();
        // The spies are set up after the model has built its first tree, so they count just what
        // the mode changes do.
        QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        // Setting the current mode again must not rebuild: no row signals, and the same root item,
        // so views keep their state.
        model.slot_changeListMode(ListModeDecoders);
        QCOMPARE(removed.count() + inserted.count(), 0);
        QCOMPARE(model.RootItem(), root);

        model.slot_changeListMode(ListMode(ListModeDevices | ListModeChannels));
        QCOMPARE(model.Mode(), ListMode(5));
        QCOMPARE(DumpTree(model, DumpNoChannels), kShapeWithoutDecoders);
        // The old tree has to leave by way of row removal signals, which attached views follow.
        QVERIFY(removed.count() > 0);
        model.slot_changeListMode(ListModeDecoders);
        QCOMPARE(DumpTree(model), QStringLiteral("Root{South{Decoder South}}"));
    }

    void dragCarriesTheRecordAndAMoveDropKeepsTheTree() {
        CMyDeviceListModel* shared = CMyDeviceListModel::GetInstance();
        CMyDeviceListModeModel cameras(ListMode(5));
        for (CDeviceTreeModelBase* model :
             {static_cast<CDeviceTreeModelBase*>(shared), static_cast<CDeviceTreeModelBase*>(&cameras)}) {
            const QString before = DumpTree(*model);
            QCOMPARE(model->supportedDragActions(), Qt::CopyAction);
            const QModelIndex channel = IndexAt(*model, QStringLiteral("Root/South/Dvr South/Channel2"));
            QVERIFY(channel.flags() & Qt::ItemIsDragEnabled);
            // The caller owns the object mimeData() returns, hence the unique_ptr.
            std::unique_ptr<QMimeData> data(model->mimeData({channel}));
            const QString format = QStringLiteral("application/x-qabstractitemmodeldatalist");
            QVERIFY(data && data->hasFormat(format));
            QByteArray encoded = data->data(format);
            QDataStream stream(&encoded, QIODevice::ReadOnly);
            int row = -1, column = -1;
            QMap<int, QVariant> roles;
            // Qt's item list format holds row, column and a map of roles to values for each
            // dragged item. One item was dragged, so one read is enough.
            stream >> row >> column >> roles;
            QCOMPARE(row, 1);
            QCOMPARE(column, 0);
            // The same number as in the item means that the drag refers to the model's own record
            // and not to a copy of it.
            QCOMPARE(roles.value(kTreeNodeRole).toLongLong(), channel.data(kTreeNodeRole).toLongLong());
            QCOMPARE(TreeNodeFromData(roles.value(kTreeNodeRole))->channel, 1);
            QCOMPARE(roles.value(Qt::DisplayRole).toString(), QStringLiteral("Channel2"));

            // Another view takes the drop as a move, then asks this model to remove the rows.
            QStandardItemModel other;
            QVERIFY(other.dropMimeData(data.get(), Qt::MoveAction, 0, 0, QModelIndex()));
            // The models report success but keep their rows, so a move drop in another view cannot
            // take channels out of the tree. The next call tries the same with the root row.
            QVERIFY(model->removeRows(channel.row(), 1, channel.parent()));
            QVERIFY(model->removeRows(0, 1, QModelIndex()));
            QCOMPARE(DumpTree(*model), before);
            QCOMPARE(other.item(0)->text(), QStringLiteral("Channel2"));
        }
    }

    // Runs last: the program's translation service keeps the language once loaded.
    void namesComeFromTheLanguageFile() {
        QDir root(m_fixture->Path(QString()));
        QVERIFY(root.mkpath(QStringLiteral("Language")));
        {
            // QSettings writes its file at the latest when destroyed. The inner block ends both
            // objects so that the files are complete before the language service reads them.
            QSettings language(root.filePath(QStringLiteral("Language/Test.ini")), QSettings::IniFormat);
            // This name has to equal Basic/Language in Config.ini. The language is found by this
            // entry, not by the file name, which is Test.
            language.setValue(QStringLiteral("Info/Language"), QStringLiteral("Testish"));
            language.setValue(QStringLiteral("String/Channel"), QStringLiteral("Cam-"));
            language.setValue(QStringLiteral("String/Playback.Channel"), QStringLiteral("Ch-"));
            language.setValue(QStringLiteral("String/AlarmChannel"), QStringLiteral("Input-"));
            QSettings config(root.filePath(QStringLiteral("User/Config.ini")), QSettings::IniFormat);
            config.setValue(QStringLiteral("Basic/Language"), QStringLiteral("Testish"));
        }
        CInitLanguage* language = CInitLanguage::GetInstance();
        QVERIFY(language->Init(root.filePath(QStringLiteral("bin"))));
        QVERIFY(language->LoadLanguage(root.filePath(QStringLiteral("User/Config.ini"))));

        // The model is created after the language is loaded, because the channel texts are set
        // when the items are made.
        CMyDeviceListModeModel model(ListMode(15));
        const QString dvr = QStringLiteral("Root/South/Dvr South");
        QCOMPARE(ChannelTexts(model, dvr), QStringLiteral("Cam-1,Cam-2,Cam-3,Input-1,Input-2"));
        int liveItem = 0;
        DeviceTreeFixture::SetShownInLiveTree(2, &liveItem);
        // The refresh swaps the Channel text for the Playback.Channel one, so Cam-1 becomes Ch-1,
        // while the alarm inputs keep Input-1 and Input-2.
        model.slot_RefreshChannelName(2);
        QCOMPARE(ChannelTexts(model, dvr), QStringLiteral("Ch-1,Ch-2,Ch-3,Input-1,Input-2"));
    }
};

// Runs the private slots in the order of their declaration, which the language test relies on to
// come last.
QTEST_MAIN(DeviceModelsTest)
#include "DeviceModelsTest.moc"
