// The device models and the filter tree view in the running client under a private X server: the
// placeholder main window over the installation's demo data.xml, the real LumeSDK, Jovision and ync
// adapters and play library (bin/SDK beside this program is the installation's) and the simulated
// demo devices.
#include "AppPaths.h"
#include "CConfigureHandle.h"
#include "CInitLanguage.h"
#include "CMainWidget.h"
#include "CMyDeviceListModeModel.h"
#include "CMyDeviceListModel.h"
#include "CMyFilterProxyModel.h"
#include "CMyFilterTreeView.h"
#include "DataCenter.h"
#include "DevsimClient.h"
#include "DevsimFixture.h"
#include "Tree_Item_Node.h"
#include "tests/DemoInstallation.h"

#include "BusCodes.h"
#include "Corvane.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QtTest>

#include <cstring>
#include <memory>

namespace {

// The simulator's standard devices (the same kinds and counts as the installation's demo devices)
// under the demo devices' names, and the demo Jovision and ync cameras as demo-devices.ini has them.
std::vector<devsim::DevsimDeviceSpec> DemoDevices() {
    std::vector<devsim::DevsimDeviceSpec> devices = devsim::DevsimFixture::defaultDevices();
    for (devsim::DevsimDeviceSpec& device : devices)
        device.name = device.key == "dvr" ? "Demo DVR 4ch" : device.key == "ipc" ? "Demo IP Camera" : "Demo NVR 8ch";
    devices.push_back(
        devsim::DevsimFixture::makerDevice("jvcam", "jovision", "IPC", 1, 0, "02:4a:56:00:00:08", {"TypeCode=3"}));
    devices.push_back(devsim::DevsimFixture::makerDevice("yncam", "ync", "IPC", 1, 0, "02:59:4e:00:00:09", {}));
    for (devsim::DevsimDeviceSpec& device : devices) {
        if (device.maker != "native")
            device.alarmInputs = device.alarmOutputs = 0;
    }
    return devices;
}

// The texts of the rows a tree view shows, top to bottom.
QStringList ShownRows(QTreeView* view) {
    QStringList rows;
    for (QModelIndex index = view->model()->index(0, 0); index.isValid(); index = view->indexBelow(index))
        rows << index.data().toString();
    return rows;
}

// True when something is drawn in the area: not every pixel is the same.
bool Drawn(const QImage& image, const QRect& area) {
    const QRect inside = area & image.rect();
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            if (image.pixel(x, y) != image.pixel(inside.topLeft()))
                return true;
        }
    }
    return false;
}

} // namespace

class DeviceTreeE2ETest : public QObject {
    Q_OBJECT
private:
    devsim::DevsimFixture m_sim{DemoDevices()};
    QTemporaryDir m_root;
    std::unique_ptr<CMainWidget> m_window;

    // The whole X screen, kept in the captures folder under name.
    QImage CaptureScreen(const QString& name) {
        QCoreApplication::processEvents();
        const QImage screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
        QDir().mkpath(QStringLiteral(VELMO_CAPTURE_DIR));
        screen.save(QStringLiteral(VELMO_CAPTURE_DIR "/") + name + QStringLiteral(".png"));
        return screen;
    }

    // Sends input events through the X server, as the operator's mouse and keyboard do.
    static bool XInput(const QStringList& arguments) {
        QProcess tool;
        tool.start(QStringLiteral(VELMO_XDOTOOL), arguments);
        return tool.waitForFinished(10000) && tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0;
    }

    // Renames the first channels of a simulated device through a login of our own.
    bool RenameOnDevice(const std::string& key, const std::vector<std::string>& names) {
        std::shared_ptr<devsim::DevsimSession> session;
        if (devsim::DevsimSession::login("127.0.0.1", m_sim.devicePort(key), "admin", "admin", 2000, session) !=
            devsim::ResultOk)
            return false;
        session->start([](int, int, int) {}, [] {});
        std::vector<uint8_t> block(names.size() * 64, 0);
        for (size_t i = 0; i < names.size(); ++i)
            std::memcpy(&block[i * 64], names[i].data(), std::min<size_t>(names[i].size(), 63));
        devsim::Writer w;
        w.i32(CORVANE_CFG_CHANNEL_NAMES).i32(-1).bytes(block.data(), block.size());
        const bool renamed = session->request(devsim::OpSetConfig, w.data(), nullptr, 2000) == devsim::ResultOk;
        session->close();
        return renamed;
    }

    // Logs a device in through the command bus: queued with 203, then logged in with 202.
    static void LogIn(int deviceId) {
        CommandMessage queue{};
        queue.code = kCodeQueueDevice;
        queue.kind = kMessageNotify;
        queue.deviceId = deviceId;
        CMainWidget::PostRequest(&queue);
        CommandMessage login{};
        login.code = kCodeLoginDevice;
        login.kind = kMessageRequest;
        login.deviceId = deviceId;
        CMainWidget::PostRequest(&login);
    }

private slots:
    void initTestCase() {
        std::string error;
        QVERIFY2(m_sim.start(&error), error.c_str());
        m_sim.exportPorts();

        QVERIFY(InstallDemoClient(m_root.path(), {{"37001", m_sim.devicePort("dvr")},
                                                  {"37002", m_sim.devicePort("ipc")},
                                                  {"37003", m_sim.devicePort("nvr")},
                                                  {"37008", m_sim.devicePort("jvcam")},
                                                  {"37009", m_sim.devicePort("yncam")}}));
        m_window = std::make_unique<CMainWidget>();
    }
    void cleanupTestCase() {
        m_window.reset();
        AppPaths::SetProgramFolder(QString());
        m_sim.stop();
    }

    void sharedModelShowsTheDemoDevices() {
        const CMyDeviceListModel* shared = CMyDeviceListModel::GetInstance();
        QCOMPARE(shared->rowCount(), 1);
        const QModelIndex group = shared->index(0, 0, shared->index(0, 0));
        QCOMPARE(group.data().toString(), QStringLiteral("Demo devices"));
        QStringList devices;
        for (int row = 0; row < shared->rowCount(group); ++row) {
            const QModelIndex device = shared->index(row, 0, group);
            devices << QStringLiteral("%1:%2").arg(device.data().toString()).arg(shared->rowCount(device));
        }
        QCOMPARE(devices, (QStringList{QStringLiteral("Demo DVR 4ch:4"), QStringLiteral("Demo IP Camera:1"),
                                       QStringLiteral("Demo NVR 8ch:8"), QStringLiteral("Demo Hikvision NVR:8"),
                                       QStringLiteral("Demo gtnet Camera:1"), QStringLiteral("Demo Dahua DVR:4"),
                                       QStringLiteral("Demo teksdk Camera:1"), QStringLiteral("Demo Jovision Camera:1"),
                                       QStringLiteral("Demo ync Camera:1"), QStringLiteral("Demo Decoder:4")}));
        QCOMPARE(shared->index(3, 0, shared->index(0, 0, group)).data().toString(), QStringLiteral("Channel4"));
    }

    void namesReadAtLoginReachTheModels() {
        LogIn(2);
        RQ_CHANNELNAME_CFG names{};
        QTRY_VERIFY_WITH_TIMEOUT(DataCenter::GetInstance()->GetDeviceStatus(2) == 2 &&
                                     DataCenter::GetInstance()->GetDeviceChannelNames(2, &names) == 0,
                                 20000);
        QCOMPARE(QString::fromUtf8(names.entries[0].name), QStringLiteral("CH1"));

        // A model created after the login shows the device's own channel names.
        CMyDeviceListModeModel cameras(ListMode(ListModeDevices | ListModeChannels));
        const QModelIndex dvr = cameras.index(0, 0, cameras.index(0, 0, cameras.index(0, 0)));
        QCOMPARE(dvr.data().toString(), QStringLiteral("Demo DVR 4ch"));
        QStringList texts;
        for (int row = 0; row < cameras.rowCount(dvr); ++row)
            texts << cameras.index(row, 0, dvr).data().toString();
        QCOMPARE(texts, (QStringList{"CH1", "CH2", "CH3", "CH4"}));

        // The shared model was built before the login. The main window's live tree shows the device,
        // so the names read at the login, and names read again through the configuration facade (264),
        // rename its channels.
        DEVICE_INFO* device = DataCenter::GetInstance()->GetDevice(2);
        QVERIFY(device);
        const bool shown = device->TreeItem != nullptr;
        DataCenter::ReleaseDevice(device);
        QVERIFY(shown);
        CMyDeviceListModel* shared = CMyDeviceListModel::GetInstance();
        const QModelIndex sharedDvr = shared->index(0, 0, shared->index(0, 0, shared->index(0, 0)));
        QTRY_COMPARE_WITH_TIMEOUT(shared->index(0, 0, sharedDvr).data().toString(), QStringLiteral("CH1"), 10000);
        QVERIFY(RenameOnDevice("dvr", {"Gate", "Yard"}));
        CConfigureHandle::GetInstance()->GetChannelNames(2);
        QTRY_COMPARE_WITH_TIMEOUT(shared->index(0, 0, sharedDvr).data().toString(), QStringLiteral("Gate"), 10000);
        QCOMPARE(shared->index(1, 0, sharedDvr).data().toString(), QStringLiteral("Yard"));
        QCOMPARE(shared->index(3, 0, sharedDvr).data().toString(), QStringLiteral("CH4"));
    }

    // The main window queued every device at its start, so the reconnect pass logs the NVR in, with no
    // login answer; its coming online brings the names read at that login to the models all the same.
    void namesReadByTheReconnectPassReachTheModels() {
        CMyDeviceListModel* shared = CMyDeviceListModel::GetInstance();
        const QModelIndex sharedNvr = shared->index(2, 0, shared->index(0, 0, shared->index(0, 0)));
        QCOMPARE(sharedNvr.data().toString(), QStringLiteral("Demo NVR 8ch"));
        QTRY_VERIFY_WITH_TIMEOUT(DataCenter::GetInstance()->GetDeviceStatus(4) == 2, 30000);
        QTRY_COMPARE_WITH_TIMEOUT(shared->index(0, 0, sharedNvr).data().toString(), QStringLiteral("CH1"), 10000);
        QCOMPARE(shared->index(7, 0, sharedNvr).data().toString(), QStringLiteral("CH8"));
    }

    // The demo cameras of the Jovision and ync makers log in through the installation's catalogue
    // (bin/SDK/SDKInfo.xml) with the data.xml entries as shipped.
    void vendorDemoCamerasLogIn() {
        for (int id : {9, 10}) {
            DEVICE_INFO* device = DataCenter::GetInstance()->GetDevice(id);
            QVERIFY(device);
            const int maker = device->DevFac;
            DataCenter::ReleaseDevice(device);
            QCOMPARE(maker, id == 9 ? 12 : 8);
            LogIn(id);
        }
        QTRY_VERIFY_WITH_TIMEOUT(DataCenter::GetInstance()->GetDeviceStatus(9) == 2, 20000);
        QTRY_VERIFY_WITH_TIMEOUT(DataCenter::GetInstance()->GetDeviceStatus(10) == 2, 20000);
    }

    void typingHidesTheDevicesThatDoNotMatch() {
        CMyFilterTreeView view;
        view.GetFilterModel()->setSourceModel(CMyDeviceListModel::GetInstance());
        view.setGeometry(40, 40, 320, 460);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        view.expandAll();
        view.activateWindow();
        QTRY_VERIFY(view.isActiveWindow());
        QCOMPARE(ShownRows(&view).size(),
                 2 + 10 + 4 + 1 + 8 + 8 + 1 + 4 + 1 + 1 + 1 + 4); // root, group, devices, their channels

        auto* field = view.findChild<QLineEdit*>();
        QVERIFY(field);
        const QRect viewArea(view.viewport()->mapToGlobal(QPoint(0, 0)), view.viewport()->size());
        const QModelIndex lastBefore = view.model()->index(2, 0, view.model()->index(0, 0, view.model()->index(0, 0)));
        const QRect nvrRow = view.visualRect(lastBefore).translated(viewArea.topLeft());
        const QImage before = CaptureScreen(QStringLiteral("device_tree_before"));
        QVERIFY(Drawn(before, nvrRow));

        // The operator's click and keys, through the X server.
        const QPoint fieldCentre = field->mapToGlobal(field->rect().center());
        QVERIFY(XInput({QStringLiteral("mousemove"), QString::number(fieldCentre.x()), QString::number(fieldCentre.y()),
                        QStringLiteral("click"), QStringLiteral("1")}));
        QTRY_VERIFY(field->hasFocus());
        QVERIFY(XInput(
            {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), QStringLiteral("ip cam")}));
        QTRY_COMPARE(field->text(), QStringLiteral("ip cam"));
        // The camera's one channel shows "Channel1", or the device's own name for it once the reconnect
        // pass has logged the camera in.
        const QStringList shownRows = ShownRows(&view);
        QCOMPARE(shownRows.size(), 4);
        QCOMPARE(shownRows.mid(0, 3), (QStringList{"Root", "Demo devices", "Demo IP Camera"}));
        QVERIFY2(shownRows[3] == QStringLiteral("Channel1") || shownRows[3] == QStringLiteral("CH1"),
                 qPrintable(shownRows[3]));

        const QImage after = CaptureScreen(QStringLiteral("device_tree_filtered"));
        QModelIndex last = view.model()->index(0, 0);
        for (QModelIndex below = view.indexBelow(last); below.isValid(); below = view.indexBelow(below))
            last = below;
        for (QModelIndex index = view.model()->index(0, 0); index.isValid(); index = view.indexBelow(index))
            QVERIFY2(Drawn(after, view.visualRect(index).translated(viewArea.topLeft())),
                     qPrintable(index.data().toString()));
        // Below the last row the view is empty where the other devices and their channels were.
        const int emptyTop = view.visualRect(last).translated(viewArea.topLeft()).bottom() + 1;
        QVERIFY(nvrRow.top() >= emptyTop);
        QVERIFY(!Drawn(after, QRect(viewArea.left(), emptyTop, viewArea.width(), viewArea.bottom() - emptyTop)));
        QVERIFY(Drawn(before, QRect(viewArea.left(), emptyTop, viewArea.width(), viewArea.bottom() - emptyTop)));
    }
};

QTEST_MAIN(DeviceTreeE2ETest)
#include "DeviceTreeE2ETest.moc"
