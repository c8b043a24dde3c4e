// The device-rights tree of the users page: built from the data store, following device and group
// changes, and its check helpers, under the item-model tester.
#include "CUserDeviceModel.h"
#include "DeviceTreeFixture.h"

#include <QAbstractItemModelTester>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

// Root{South{Dvr South,Decoder South},North{North Gate{Gate Booth{Ipc Booth}},...},Cam 1,Big NVR}
const char* kBuilt = "Root{South{Dvr South,Decoder South},North{North Gate{Gate Booth{Ipc Booth}},192.168.1.2,"
                     "192a168},Cam 1,Big NVR}";

// Removes the device from the store first and only then tells the model, so the slot runs against
// a store that no longer has it. A failing QVERIFY in here leaves just this helper, and the
// calling test goes on.
void DeleteStoreDevice(CUserDeviceModel* model, int id) {
    DEVICE_INFO* device = DataCenter::GetInstance()->GetDevice(id);
    QVERIFY(device);
    // Copied while the record is still held: after the release the pointer must not be used, and
    // after the deletion the store can no longer say which group the device was in.
    const int group = device->OrgID;
    DataCenter::ReleaseDevice(device);
    DataCenter::GetInstance()->DeleteDevice(id);
    model->slot_DelDevice(id, group);
}

// Writes name and group into the store, then reports the update. Passing the group the device
// already has makes it a pure rename; passing another one tests what the model does with a moved
// device.
void Rename(CUserDeviceModel* model, int id, const char* name, int group) {
    QVERIFY(ChangeStoreDevice(id, [&](DEVICE_INFO* device) {
        // strncpy fills the rest of the range with zeros, so a shorter or empty name leaves
        // nothing of the old one. The last byte of the field is not written and has to be zero
        // already.
        std::strncpy(device->DevName, name, sizeof device->DevName - 1);
        device->OrgID = group;
    }));
    model->slot_UpDateDevice(id);
}

using Change = std::function<void(CUserDeviceModel*)>;

} // namespace

// Lets a std::function travel through the test data table by addColumn and QFETCH. The macro
// specialises a Qt template and so has to stand at global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(Change)

class UserDeviceModelTest : public QObject {
    Q_OBJECT

    std::unique_ptr<DeviceTreeFixture> m_fixture;
    // Watches the model and reports broken row signals or indexes as test failures while a change
    // runs. It must go before the model it observes.
    std::unique_ptr<QAbstractItemModelTester> m_tester;

    // Tears down in the order tester, model, fixture, then builds up the other way round. The
    // store has to be filled before GetInstance, because the model builds its tree from it.
    // Returns null when the data cannot be installed, which the callers check.
    CUserDeviceModel* Make() {
        m_tester.reset();
        CUserDeviceModel::ReleaseInstance();
        // Dropped explicitly, since the assignment below would otherwise construct the new fixture
        // while the old one is still alive.
        m_fixture.reset();
        m_fixture = std::make_unique<DeviceTreeFixture>();
        if (!m_fixture->Install(kDeviceTreeData))
            return nullptr;
        CUserDeviceModel* model = CUserDeviceModel::GetInstance();
        m_tester =
            std::make_unique<QAbstractItemModelTester>(model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        return model;
    }

private slots:
    void cleanup() {
        m_tester.reset();
        CUserDeviceModel::ReleaseInstance();
        m_fixture.reset();
    }

    void buildAndFollow_data() {
        QTest::addColumn<Change>("change");
        QTest::addColumn<QString>("tree");
        QTest::newRow("built: empty and unreachable groups left out")
            << Change([](CUserDeviceModel*) {}) << QString::fromLatin1(kBuilt);
        // Device 3 is all that Gate Booth holds and Gate Booth is all that North Gate holds, so
        // the removal climbs two levels. It stops at North, which still has two devices.
        QTest::newRow("only device of the only sub-group: both groups go")
            << Change([](CUserDeviceModel* m) { DeleteStoreDevice(m, 3); })
            << QStringLiteral("Root{South{Dvr South,Decoder South},North{192.168.1.2,192a168},Cam 1,Big NVR}");
        QTest::newRow("last device below the root: the root item stays") << Change([](CUserDeviceModel* m) {
            // These are the seven devices of the built tree. Device 3 goes last, so North, North
            // Gate and Gate Booth empty in one step and the clean-up runs all the way up to the
            // root, which must survive it.
            for (int id : {2, 7, 4, 5, 6, 11, 3})
                DeleteStoreDevice(m, id);
        }) << QStringLiteral("Root");
        QTest::newRow("one of two devices") << Change([](CUserDeviceModel* m) { DeleteStoreDevice(m, 2); })
                                            << QStringLiteral("Root{South{Decoder South},North{North Gate{Gate "
                                                              "Booth{Ipc Booth}},192.168.1.2,192a168},Cam 1,Big NVR}");
        // Only the slot is called and the store keeps its records, so these group rows test the
        // model's own removal of a whole branch.
        QTest::newRow("root group deleted: empty root item")
            << Change([](CUserDeviceModel* m) { m->slot_DelGroup(0); }) << QStringLiteral("Root");
        QTest::newRow("sub-group deleted") << Change([](CUserDeviceModel* m) { m->slot_DelGroup(1); })
                                           << QStringLiteral("Root{South{Dvr South,Decoder South},Cam 1,Big NVR}");
        QTest::newRow("only sub-group of a group deleted: the emptied parent goes too")
            << Change([](CUserDeviceModel* m) { m->slot_DelGroup(3); })
            << QStringLiteral("Root{South{Dvr South,Decoder South},North{192.168.1.2,192a168},Cam 1,Big NVR}");
        // Group 20 is put below group 5, which has no devices and is therefore not shown. Adding
        // one camera has to create Empty, then Deep, then the device. The expected text cuts the
        // closing brace of Root to append the new branch.
        QTest::newRow("device in a new sub-group of a hidden group: ancestors first")
            << Change([](CUserDeviceModel* m) {
                   AddStoreGroup(20, 5, "Deep");
                   const int id = AddStoreDevice("New Cam", "10.0.0.50", 20, 2, 1, 0);
                   QVERIFY(id > 0);
                   m->slot_AddDevice(id);
               })
            << QString::fromLatin1(kBuilt).chopped(1) + QStringLiteral(",Empty{Deep{New Cam}}}");
        // Neither a device whose group 77 does not exist nor an id the store does not know may
        // create an item.
        QTest::newRow("device of a missing group left out") << Change([](CUserDeviceModel* m) {
            const int id = AddStoreDevice("Nowhere", "10.0.0.51", 77, 2, 1, 0);
            m->slot_AddDevice(id);
            m->slot_AddDevice(9999);
        }) << QString::fromLatin1(kBuilt);
        QTest::newRow("update renames in place")
            << Change([](CUserDeviceModel* m) { Rename(m, 2, "Renamed", 4); })
            << QString::fromLatin1(kBuilt).replace(QStringLiteral("Dvr South"), QStringLiteral("Renamed"));
        QTest::newRow("update without a name shows the address")
            << Change([](CUserDeviceModel* m) { Rename(m, 2, "", 4); })
            << QString::fromLatin1(kBuilt).replace(QStringLiteral("Dvr South"), QStringLiteral("10.0.0.2"));
        // The store now has device 2 in group 1, but its item stays under South and even keeps the
        // old name, so an update that comes with a group change leaves the tree as it was.
        QTest::newRow("update never moves")
            << Change([](CUserDeviceModel* m) { Rename(m, 2, "Moved", 1); }) << QString::fromLatin1(kBuilt);
        QTest::newRow("group renamed") << Change([](CUserDeviceModel* m) {
            OrgRecord org;
            QCOMPARE(DataCenter::GetInstance()->GetOrg(4, &org), 0);
            std::strcpy(org.OrgName, "Sud");
            // The store is changed before the slot is called, since the slot gets only the group
            // id and has to look the new name up.
            DataCenter::GetInstance()->ModifyOrg(org);
            m->slot_UpDateGroup(4);
            m->slot_UpDateGroup(5); // not shown: nothing
        }) << QString::fromLatin1(kBuilt).replace(QStringLiteral("South{"), QStringLiteral("Sud{"));
        QTest::newRow("changes for items not in the tree do nothing") << Change([](CUserDeviceModel* m) {
            m->slot_DelDevice(9, 8);
            m->slot_UpDateDevice(10);
            m->slot_DelGroup(5);
            m->slot_DelGroup(99);
        }) << QString::fromLatin1(kBuilt);
    }
    void buildAndFollow() {
        QFETCH(Change, change);
        QFETCH(QString, tree);
        CUserDeviceModel* model = Make();
        QVERIFY(model);
        change(model);
        // The dump covers names, nesting and order in one string; the two checks after it make
        // sure that the root is the single top-level item.
        QCOMPARE(DumpTree(*model), tree);
        QCOMPARE(model->rowCount(), 1);
        QCOMPARE(model->RootItem(), model->item(0));
    }

    void itemsCarryTheirNodes() {
        CUserDeviceModel* model = Make();
        QVERIFY(model);
        const QModelIndex booth = IndexAt(*model, QStringLiteral("Root/North/North Gate/Gate Booth/Ipc Booth"));
        const Tree_Item_Node* node = TreeNodeOf(booth);
        QVERIFY(node);
        // The kind is needed beside the id because devices and groups are numbered separately:
        // device 3 sits in group 3.
        QCOMPARE(node->kind, int(Tree_Item_Node::Device));
        QCOMPARE(node->id, 3);
        QCOMPARE(QByteArray(node->address), QByteArray("10.0.0.3"));
        QCOMPARE(node->port, 8000);
        QCOMPARE(node->item, static_cast<void*>(model->itemFromIndex(booth)));
        QVERIFY(booth.flags() & Qt::ItemIsUserCheckable);
        QVERIFY(!(booth.flags() & Qt::ItemIsEditable));
        QVERIFY(!(booth.flags() & Qt::ItemIsDragEnabled));
        const Tree_Item_Node* north = TreeNodeOf(IndexAt(*model, QStringLiteral("Root/North")));
        QVERIFY(north);
        QCOMPARE(north->kind, int(Tree_Item_Node::Group));
        QCOMPARE(north->id, 1);
        // The second argument is the group to search below. Root group 0 finds the device three
        // groups further down, and its own group 3 finds the same item.
        QCOMPARE(model->FindDeviceItem(3, 0), model->itemFromIndex(booth));
        QCOMPARE(model->FindDeviceItem(3, 3), model->itemFromIndex(booth));
        QVERIFY(!model->FindDeviceItem(9, 8));
    }

    void childItemBounds() {
        CUserDeviceModel* model = Make();
        QVERIFY(model);
        QStandardItem* root = model->RootItem();
        // South, North, Cam 1 and Big NVR make rows 0 to 3 valid, so 4 is the first row past the
        // end. That row, a negative one and a null parent must all give null.
        QCOMPARE(root->rowCount(), 4);
        QCOMPARE(CUserDeviceModel::ChildItem(root, 3)->text(), QStringLiteral("Big NVR"));
        QVERIFY(!CUserDeviceModel::ChildItem(root, 4));
        QVERIFY(!CUserDeviceModel::ChildItem(root, -1));
        QVERIFY(!CUserDeviceModel::ChildItem(nullptr, 0));
    }

    void clearChecksUnchecksGroups() {
        CUserDeviceModel* model = Make();
        QVERIFY(model);
        for (const char* path : {"Root", "Root/North", "Root/North/North Gate/Gate Booth/Ipc Booth", "Root/Cam 1"})
            model->itemFromIndex(IndexAt(*model, QLatin1String(path)))->setCheckState(Qt::Checked);
        model->ClearChecks();
        int checked = 0;
        // A std::function, because the lambda calls itself for each child and needs a name it can
        // capture.
        std::function<void(const QModelIndex&)> walk = [&](const QModelIndex& parent) {
            for (int row = 0; row < model->rowCount(parent); ++row) {
                const QModelIndex index = model->index(row, 0, parent);
                // Each item that is not unchecked adds one, so a partially checked group would
                // count as well. The walk covers devices and groups alike.
                checked += index.data(Qt::CheckStateRole).toInt() != Qt::Unchecked;
                walk(index);
            }
        };
        walk(QModelIndex());
        QCOMPARE(checked, 0);
    }

    // A store without devices gives no root item when the model is built, unlike a tree emptied
    // later, which keeps its root. Make is not used because it installs the full data set; cleanup
    // has released the earlier model, so GetInstance builds a new one here.
    void emptyStoreHasNoRoot() {
        m_fixture = std::make_unique<DeviceTreeFixture>();
        QVERIFY(m_fixture->Install(kDeviceTreeNoDevices));
        CUserDeviceModel* model = CUserDeviceModel::GetInstance();
        QCOMPARE(model->rowCount(), 0);
        QVERIFY(!model->RootItem());
        model->ClearChecks();
        model->slot_DelGroup(0);
        QVERIFY(!model->FindDeviceItem(1, 0));
        // The first device has to bring the missing root and its group North with it.
        const int id = AddStoreDevice("First", "10.0.0.60", 1, 2, 1, 0);
        model->slot_AddDevice(id);
        QCOMPARE(DumpTree(*model), QStringLiteral("Root{North{First}}"));
    }
};

QTEST_MAIN(UserDeviceModelTest)
#include "UserDeviceModelTest.moc"
