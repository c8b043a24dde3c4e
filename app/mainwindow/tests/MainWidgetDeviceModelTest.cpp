// The main window and the device models: it creates the shared model, feeds it its device and group
// signals (queued when emitted from another thread), lets list-mode models follow it while it exists
// and releases the shared model when it closes.
#include "MainWidgetFixture.h"

#include "CMyDeviceListModeModel.h"
#include "CMyDeviceListModel.h"
#include "MainWindowLink.h"

#include <QSignalSpy>
#include <QtTest>

#include <cstring>
#include <memory>
#include <thread>

// Drives one open main window and checks what its device and group signals do to the device
// models. The tests change the data store first and emit the matching window signal after it,
// since the signals carry only ids; then they look the result up by its path from the root.
// Emitted on the GUI thread, a signal has done its work when emit returns, so those checks need no
// waiting. Each test gets its own data and window from init, and cleanup closes them.
class MainWidgetDeviceModelTest : public QObject, private MainWidgetFixture {
    Q_OBJECT
private:
    static bool Shows(const QAbstractItemModel& model, const QString& path) { return IndexAt(model, path).isValid(); }

private slots:
    void init() {
        QVERIFY(InstallData());
        OpenWindow();
    }
    void cleanup() { CloseAll(); }

    void signalsReachTheSharedModel() {
        CMyDeviceListModel* shared = CMyDeviceListModel::GetInstance();
        QVERIFY(Shows(*shared, QStringLiteral("Root/South/Dvr South/Channel3")));

        // The fourth argument puts the device into group 4, which the tree shows as South and
        // which is renamed further down.
        const int id = AddStoreDevice("Added Cam", "10.0.2.1", 4, 2, 1, 0);
        emit m_window->sig_AddDevice(id);
        QVERIFY(Shows(*shared, QStringLiteral("Root/South/Added Cam")));

        OrgRecord org;
        QCOMPARE(DataCenter::GetInstance()->GetOrg(4, &org), 0);
        std::strcpy(org.OrgName, "South Wing");
        DataCenter::GetInstance()->ModifyOrg(org);
        emit m_window->sig_EditGroupOrg(4);
        QVERIFY(Shows(*shared, QStringLiteral("Root/South Wing/Added Cam")));

        // GetDevice lends out a record that has to be given back. The edit is made on a copy, so
        // the store learns of it only through ModifyDevice.
        DEVICE_INFO* stored = DataCenter::GetInstance()->GetDevice(id);
        QVERIFY(stored);
        DEVICE_INFO changed(*stored);
        DataCenter::ReleaseDevice(stored);
        changed.TotalChannel = 2;
        QCOMPARE(DataCenter::GetInstance()->ModifyDevice(id, &changed), 0);
        emit m_window->sig_UpdateDevice(id);
        QVERIFY(Shows(*shared, QStringLiteral("Root/South Wing/Added Cam/Channel2")));

        // The record is gone from the store before the signal goes out, so the signal names the
        // device's group as well.
        DataCenter::GetInstance()->DeleteDevice(id);
        emit m_window->sig_DelDevice(id, 4);
        QVERIFY(!Shows(*shared, QStringLiteral("Root/South Wing/Added Cam")));

        // No store call comes first here: the signal alone takes group 1, North, out of the tree.
        emit m_window->sig_DelGroupOrg(1);
        QCOMPARE(DumpTree(*shared, DumpNoChannels), QStringLiteral("Root{South Wing{Dvr South,Decoder South},Cam 1,"
                                                                   "Big NVR}"));
    }

    void signalsFromAnotherThreadArriveQueued() {
        CMyDeviceListModel* shared = CMyDeviceListModel::GetInstance();
        CMyDeviceListModeModel cameras(ListMode(5));
        const int id = AddStoreDevice("Polled Cam", "10.0.2.2", 0, 2, 1, 0);
        // The model lives on the GUI thread, so an emit from here is put into that thread's event
        // queue. After the join the device is still missing, and it appears once QTRY_VERIFY runs
        // the event loop.
        std::thread poll([this, id] { emit m_window->sig_AddDevice(id); });
        poll.join();
        QVERIFY(!Shows(*shared, QStringLiteral("Root/Polled Cam")));
        QTRY_VERIFY(Shows(*shared, QStringLiteral("Root/Polled Cam")));
        QTRY_VERIFY(Shows(cameras, QStringLiteral("Root/Polled Cam/Channel1")));
    }

    void modeModelsFollowTheWindowWhileItExists() {
        QCOMPARE(MainWindowLink::Window(), m_window.get());
        CMyDeviceListModeModel cameras(ListMode(5));
        const int id = AddStoreDevice("Followed Cam", "10.0.2.3", 1, 2, 1, 0);
        emit m_window->sig_AddDevice(id);
        QVERIFY(Shows(cameras, QStringLiteral("Root/North/Followed Cam")));
        DEVICE_INFO* stored = DataCenter::GetInstance()->GetDevice(id);
        QVERIFY(stored);
        DEVICE_INFO changed(*stored);
        DataCenter::ReleaseDevice(stored);
        std::strcpy(changed.DevName, "Renamed Cam");
        QCOMPARE(DataCenter::GetInstance()->ModifyDevice(id, &changed), 0);
        emit m_window->sig_UpdateDevice(id);
        QVERIFY(Shows(cameras, QStringLiteral("Root/North/Renamed Cam")));
        DataCenter::GetInstance()->DeleteDevice(id);
        emit m_window->sig_DelDevice(id, 1);
        QVERIFY(!Shows(cameras, QStringLiteral("Root/North/Renamed Cam")));
        // The group signals reach only the shared model.
        emit m_window->sig_DelGroupOrg(0);
        // Index (0, 0) is the root entry; removing group 0 leaves it in place without children.
        QCOMPARE(CMyDeviceListModel::GetInstance()->rowCount(CMyDeviceListModel::GetInstance()->index(0, 0)), 0);
        QVERIFY(Shows(cameras, QStringLiteral("Root/North/192a168")));

        // Closing the window releases the shared model and the link.
        QSignalSpy released(CMyDeviceListModel::GetInstance(), &QObject::destroyed);
        m_window.reset();
        // The spy holds its own count, which can still be read after the model it watched is
        // destroyed.
        QCOMPARE(released.count(), 1);
        QVERIFY(!MainWindowLink::Window());

        // A model created while no window exists follows no later window (closing the window
        // released the data store: the next window signs in again).
        QVERIFY(InstallData());
        // This model is filled from the store although it has no window to follow.
        CMyDeviceListModeModel unlinked(ListMode(5));
        QVERIFY(Shows(unlinked, QStringLiteral("Root/North/192a168")));
        OpenWindow();
        const int late = AddStoreDevice("Late Cam", "10.0.2.4", 1, 2, 1, 0);
        emit m_window->sig_AddDevice(late);
        QVERIFY(Shows(*CMyDeviceListModel::GetInstance(), QStringLiteral("Root/North/Late Cam")));
        QVERIFY(!Shows(unlinked, QStringLiteral("Root/North/Late Cam")));
    }
};

// The .moc include below is needed because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(MainWidgetDeviceModelTest)
#include "MainWidgetDeviceModelTest.moc"
