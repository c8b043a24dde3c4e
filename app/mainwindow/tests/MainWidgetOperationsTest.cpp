// The main window's device and group operations over the fixture installation with the real data
// store, what they post (kept by the recording host) and announce; the display slots of the live
// page; and the monitor panel with its three sections.
#include "MainWidgetFixture.h"
#include "RecordingHost.h"

#include "CDeviceTreeWidget.h"
#include "CDisplayWidget.h"
#include "CEladticTitle.h"
#include "CElasticWnd.h"
#include "CMySlider.h"
#include "CRTMonitorOption.h"
#include "CToolsWidget.h"
#include "CVideoPane.h"
#include "DeviceOperations.h"
#include "LiveViewHandle.h"
#include "PTZContralWidget.h"
#include "PtzRunState.h"

#include <QAbstractButton>
#include <QScrollBar>
#include <QtTest>

#include <cstring>
#include <functional>

namespace {
// The announcements of the operations, by name, in the order they arrive.
class Announcements : public QObject {
public:
    // Each connection names this object as context, so it ends when either the recorder or the
    // window goes. Emission and recording happen on one thread, so a name is noted at the moment
    // its signal is emitted and the list keeps the order of emission.
    explicit Announcements(CMainWidget* window) {
        // The returned slot takes no arguments, which lets one helper serve signals of different
        // signatures. It keeps the pointer, not a copy of the text, so pass string literals here.
        auto keep = [this](const char* name) { return [this, name] { names << QLatin1String(name); }; };
        connect(window, &CMainWidget::sig_AddDevice, this, keep("AddDevice"));
        connect(window, &CMainWidget::sig_UpdateDevice, this, keep("UpdateDevice"));
        connect(window, &CMainWidget::sig_DelDevice, this, keep("DelDevice"));
        connect(window, &CMainWidget::sig_AddGroupOrg, this, keep("AddGroupOrg"));
        connect(window, &CMainWidget::sig_DelGroupOrg, this, keep("DelGroupOrg"));
        // The flag is written as a digit, so true gives "DelDevTreeItem:1" and false
        // "DelDevTreeItem:0". The item pointer is left out because an expected list could not name
        // it.
        connect(window, &CMainWidget::sig_DelDevTreeItem, this, [this](QTreeWidgetItem*, bool children) {
            names << QStringLiteral("DelDevTreeItem:%1").arg(children);
        });
        // The device id is dropped and just the flag kept, so the expected text does not depend on
        // the id a new device gets.
        connect(window, &CMainWidget::sig_insertDeviceToPlaybackDlg, this,
                [this](long, int flag) { names << QStringLiteral("InsertToPlayback:%1").arg(flag); });
        connect(window, &CMainWidget::sig_delGroupDevFromPlaybackDlg, this, [this](long device, long, int kind) {
            names << QStringLiteral("DelFromPlayback:%1:%2").arg(device).arg(kind);
        });
    }
    QStringList names;
};

// The record is copied before ReleaseDevice gives the store's pointer back, so the caller can edit
// the copy freely and must pass it to an operation for a change to take effect. An id the store
// does not find yields a default DEVICE_INFO.
DEVICE_INFO StoredCopy(int id) {
    DEVICE_INFO copy;
    if (DEVICE_INFO* device = DataCenter::GetInstance()->GetDevice(id)) {
        copy = *device;
        DataCenter::ReleaseDevice(device);
    }
    return copy;
}

// The result of GetOrg is not reported, so callers should ask for groups that the installed data
// holds.
OrgRecord StoredGroup(int id) {
    OrgRecord group;
    DataCenter::GetInstance()->GetOrg(id, &group);
    return group;
}

// The port is fixed at 8000, so two devices built here differ in their endpoint by address alone.
// Each copy stops one byte short of its array, leaving the final byte as the DEVICE_INFO started
// out.
DEVICE_INFO NewDevice(const char* name, const char* address, int group) {
    DEVICE_INFO device;
    std::strncpy(device.DevName, name, sizeof device.DevName - 1);
    std::strncpy(device.Adress, address, sizeof device.Adress - 1);
    device.Port = 8000;
    device.OrgID = group;
    device.TotalChannel = 1;
    return device;
}

// Every device made here has an empty address and the same MAC text, and just the name differs. A
// second one is therefore refused for the DDNS id and not for its name.
DEVICE_INFO DdnsDevice(const char* name) {
    DEVICE_INFO device = NewDevice(name, "", 0);
    device.bIp = 2;
    std::strcpy(device.MAC, "ddns-gate");
    return device;
}

// Keeps the order of the posts, so a comparison checks the sequence as well as the set of codes.
QList<int> Codes(const QList<CommandMessage>& posts) {
    QList<int> codes;
    for (const CommandMessage& m : posts)
        codes << m.code;
    return codes;
}

// One row of the operations table: run does any preparation and then the operation, and the other
// fields are what must follow. Rows whose operation gives no result to check return 0 themselves.
struct OperationCase {
    const char* name;
    std::function<int(CMainWidget*)> run;
    int result;
    QList<int> posts;
    QStringList announced;
};
} // namespace

class MainWidgetOperationsTest : public QObject, private MainWidgetFixture {
    Q_OBJECT
private:
    // One recorder serves all tests and outlives each window, so it has to be emptied whenever a
    // new window is opened.
    RecordingHost m_recorder;

    // The new window is itself the installed host, so the recorder must be installed after
    // OpenWindow or it would be replaced. The two takes then drop anything kept earlier, so a test
    // sees just its own posts and calls.
    void Open() {
        QVERIFY(InstallData());
        OpenWindow();
        MainWindowHost::Install(&m_recorder);
        m_recorder.TakePosts();
        m_recorder.TakeCalls();
    }

private slots:
    // QtTest runs this after each test function and each data row. The window gets the host role
    // back before it is destroyed, so the recorder is not left installed. If a test has already
    // closed the window, the pointer passed is null.
    void cleanup() {
        MainWindowHost::Install(m_window.get());
        CloseAll();
    }

    // Runs every table row on its own fresh installation, so a row may log in, rename or delete
    // devices without affecting the next.
    void deviceAndGroupOperations() {
        DataCenter* store = nullptr;
        // Sets the login handle alone and leaves the device status as it was. Rows call it to
        // separate what is posted for a logged-in device from what is posted for one without a
        // login.
        const auto login = [](int id, int handle) { DataCenter::GetInstance()->SetDeviceLoginHandle(id, handle); };
        const OperationCase cases[] = {
            {"add to an unknown group",
             [](CMainWidget* w) { return w->AddDevice(NewDevice("New", "10.5.0.1", 77)); },
             -1,
             {},
             {}},
            {"add with a used address and port",
             [](CMainWidget* w) { return w->AddDevice(NewDevice("New", "10.0.0.2", 0)); },
             -1,
             {},
             {}},
            {"add with a used DDNS id",
             [](CMainWidget* w) {
                 // The first device goes straight into the store, past the window, so it adds no
                 // post or announcement to the row. Only the second goes through the operation
                 // under test.
                 DEVICE_INFO first = DdnsDevice("First");
                 DataCenter::GetInstance()->AddDevice(&first);
                 return w->AddDevice(DdnsDevice("Second"));
             },
             -1,
             {},
             {}},
            {"add accepted",
             [](CMainWidget* w) { return w->AddDevice(NewDevice("New", "10.5.0.1", 4)); },
             0,
             {203, 202}, // queued for reconnection, and its first login asked for at once
             {"AddDevice", "InsertToPlayback:1"}},
            {"update the name of a logged-in device",
             [login](CMainWidget* w) {
                 // The login is set before the copy is taken, so the copy differs from the stored
                 // record in its name alone. A changed name needs no post, whereas the changed
                 // address in the next row posts 205.
                 login(2, 77);
                 DEVICE_INFO d = StoredCopy(2);
                 std::strcpy(d.DevName, "Renamed");
                 return w->UpdateDevice(d);
             },
             0,
             {},
             {"UpdateDevice"}},
            {"update the address of a logged-in device",
             [login](CMainWidget* w) {
                 login(2, 77);
                 DEVICE_INFO d = StoredCopy(2);
                 std::strcpy(d.Adress, "10.5.0.9");
                 return w->UpdateDevice(d);
             },
             0,
             {205},
             {"UpdateDevice"}},
            {"update refused",
             [login](CMainWidget* w) {
                 // A refused update leaves no trace outside: the result is -1, and neither a post
                 // nor an announcement follows even though the device has a login.
                 login(2, 77);
                 DEVICE_INFO d = StoredCopy(2);
                 std::strcpy(d.Adress, "10.0.0.3");
                 return w->UpdateDevice(d);
             },
             -1,
             {},
             {}},
            {"update of an unknown device",
             [](CMainWidget* w) { return w->UpdateDevice(NewDevice("X", "1.1.1.1", 0)); },
             -1,
             {},
             {}},
            {"delete an offline device",
             [](CMainWidget* w) {
                 // The result of DeleteDevice is not looked at, so the 0 is a filler and the row
                 // rests on its posts and announcements. With no login there is just the 204.
                 w->DeleteDevice(StoredCopy(2));
                 return 0;
             },
             0,
             {204},
             {"DelDevTreeItem:1", "DelDevice", "DelFromPlayback:2:3"}},
            {"delete a logged-in device",
             [login](CMainWidget* w) {
                 // With a login handle a 206 comes first and then the 204; the order is part of
                 // the check.
                 login(2, 77);
                 w->DeleteDevice(StoredCopy(2));
                 return 0;
             },
             0,
             {206, 204},
             {"DelDevTreeItem:1", "DelDevice", "DelFromPlayback:2:3"}},
            {"delete a reconnecting device",
             [](CMainWidget* w) {
                 // No login handle is set here, yet 206 is expected as well, so status 3 alone is
                 // enough to bring it about.
                 DataCenter::GetInstance()->SetDeviceStatus(2, 3);
                 w->DeleteDevice(StoredCopy(2));
                 return 0;
             },
             0,
             {206, 204},
             {"DelDevTreeItem:1", "DelDevice", "DelFromPlayback:2:3"}},
            {"delete through a stale copy",
             [login](CMainWidget* w) {
                 // The copy is taken before the login is set and so knows nothing of it. The
                 // expected 206 shows that the deletion must go by the store's current record and
                 // not by the one passed in.
                 const DEVICE_INFO stale = StoredCopy(2);
                 login(2, 77);
                 w->DeleteDevice(stale);
                 return 0;
             },
             0,
             {206, 204},
             {"DelDevTreeItem:1", "DelDevice", "DelFromPlayback:2:3"}},
            {"delete a group with sub-groups",
             [login](CMainWidget* w) {
                 // The group and its sub-groups hold devices 3, 4 and 5, but only 3 has a login,
                 // so a single 206 is expected beside three removals from playback. Unlike a
                 // single deletion, a group deletion posts no 204.
                 login(3, 55);
                 return w->DeleteGroup(StoredGroup(1));
             },
             0,
             {206},
             {"DelFromPlayback:4:3", "DelFromPlayback:5:3", "DelFromPlayback:3:3", "DelDevTreeItem:1", "DelGroupOrg"}},
            {"delete the root group",
             [](CMainWidget* w) { return w->DeleteGroup(StoredGroup(0)); },
             0,
             {},
             {"DelFromPlayback:6:3", "DelFromPlayback:11:3", "DelFromPlayback:4:3", "DelFromPlayback:5:3",
              "DelFromPlayback:2:3", "DelFromPlayback:7:3", "DelFromPlayback:3:3", "DelDevTreeItem:0", "DelGroupOrg"}},
            {"add a group with a used name",
             [](CMainWidget* w) {
                 OrgRecord group;
                 std::strcpy(group.OrgName, "North");
                 return w->AddGroup(&group);
             },
             -1,
             {},
             {}},
            {"add a group",
             [](CMainWidget* w) {
                 // Differs from the row before in the name alone: "North" is refused as used,
                 // "West" is accepted and announced once. Neither posts anything.
                 OrgRecord group;
                 std::strcpy(group.OrgName, "West");
                 return w->AddGroup(&group);
             },
             0,
             {},
             {"AddGroupOrg"}},
        };
        for (const OperationCase& c : cases) {
            Open();
            store = DataCenter::GetInstance();
            // Made after Open, so signals from the window's start are not counted.
            Announcements heard(m_window.get());
            QCOMPARE(c.run(m_window.get()), c.result);
            // Lets announcements that are still queued arrive before the lists are compared.
            QCoreApplication::processEvents();
            QVERIFY2(Codes(m_recorder.TakePosts()) == c.posts, c.name);
            QStringList announced = heard.names;
            QStringList expected = c.announced;
            // The row's name selects the looser comparison, so renaming a row can change how it is
            // checked. "delete the root group" matches both parts, while "add a group" fails the
            // first and "delete an offline device" the second.
            if (QLatin1String(c.name).startsWith(QLatin1String("delete")) &&
                QLatin1String(c.name).contains(QLatin1String("group"))) {
                // Devices of a group come in the store's order; the rest in the operation's.
                const QStringList tail = announced.mid(announced.size() - 2);
                // The last two announcements must match exactly and in order, which means the tree
                // item and the group go after all their devices. For the root group the nine
                // expected entries split into seven devices and these two.
                QCOMPARE(tail, expected.mid(expected.size() - 2));
                const QStringList devices = announced.mid(0, announced.size() - 2);
                // Checked in both directions without regard to order: each expected device must
                // have been announced, and below, each entry before the last two must be a removal
                // of kind 3.
                for (const QString& device : expected.mid(0, expected.size() - 2))
                    QVERIFY2(devices.contains(device), qPrintable(device));
                for (const QString& device : devices)
                    QVERIFY2(device.startsWith(QLatin1String("DelFromPlayback:")) &&
                                 device.endsWith(QLatin1String(":3")),
                             qPrintable(device));
            } else {
                QVERIFY2(announced == expected, qPrintable(QStringLiteral("%1: %2").arg(c.name, announced.join(','))));
            }
            // QtTest calls cleanup only once the whole function ends, so each row has to close its
            // own window and data before the next Open.
            cleanup();
        }
        Q_UNUSED(store);
    }

    // The device pages reach the window through DeviceOperations::Get(), which must give null once
    // the window is gone, so callers have to check it.
    void devicePagesReachTheOperationsWhileTheWindowExists() {
        Open();
        DeviceOperations* operations = DeviceOperations::Get();
        QVERIFY(operations);
        QSignalSpy added(m_window.get(), &CMainWidget::sig_AddDevice);
        QCOMPARE(operations->AddDevice(NewDevice("Paged", "10.6.0.1", 0)), 0);
        QCOMPARE(added.size(), 1);
        // The address was taken by "Paged" just above and the port is 8000 in both, so a different
        // name does not help and the add is refused.
        QCOMPARE(operations->AddDevice(NewDevice("Again", "10.6.0.1", 0)), -1);
        // The window must be the host again before it is destroyed here, as in cleanup, which will
        // then find no window.
        MainWindowHost::Install(m_window.get());
        m_window.reset();
        QVERIFY(!DeviceOperations::Get());
    }

    void deletingTheRootKeepsItsTreeItem() {
        Open();
        CDeviceTreeWidget* tree = m_window->MonitorOption()->DeviceTree();
        // Copied before the deletion, so that the item pointer can be compared with the stored one
        // afterwards.
        const OrgRecord root = StoredGroup(0);
        QVERIFY(root.TreeItem);
        QCOMPARE(m_window->DeleteGroup(root), 0);
        QCoreApplication::processEvents();
        const OrgRecord after = StoredGroup(0);
        QCOMPARE(after.ID, 0);
        QCOMPARE(after.TreeItem, root.TreeItem);
        QVERIFY(tree->findChildren<QWidget*>().size() > 0);
        // Reached only if the stored pointer is unchanged, since a failed comparison above returns
        // from the test. The item stays but has lost its children.
        QCOMPARE(static_cast<QTreeWidgetItem*>(root.TreeItem)->childCount(), 0);
    }

    void relayConditions() {
        Open();
        QSignalSpy active(m_window.get(), &CMainWidget::sig_setActiceWnd);
        QSignalSpy tip(m_window.get(), &CMainWidget::sig_showTipMessage);
        QSignalSpy reset(m_window.get(), &CMainWidget::sig_resetWnd);
        // With four panes on the page the valid numbers are 0 to 3, so the 4 passed below falls
        // back to 0 while 3 goes through unchanged.
        RuntimeState::GetInstance()->m_nLiveWndCount = 4;
        m_window->SetActiveWnd(4);
        m_window->SetActiveWnd(3);
        m_window->ShowTipMessage(QStringLiteral("hidden"), false);
        m_window->ResetWnd(1, 2);
        // The signals are queued to the event loop, so the test waits for both instead of counting
        // at once.
        QTRY_COMPARE(active.size(), 2);
        QCOMPARE(active[0].first().toInt(), 0);
        QCOMPARE(active[1].first().toInt(), 3);
        // One more pass gives an unwanted tip or reset the chance to arrive before the zeros are
        // checked.
        QCoreApplication::processEvents();
        QCOMPARE(tip.size(), 0);
        QCOMPARE(reset.size(), 0);
        // Notice records: device, channel, type (10 for an operation entry) and time, from the entry.
        CommandMessage entry;
        entry.deviceId = 6;
        entry.param1 = 2;
        entry.param2 = 4;
        entry.param7 = 1234;
        std::strcpy(entry.text, "Device added");
        // Drops the calls the relays above caused, so that the alarm entry is the first one kept.
        m_heard.TakeCalls();
        m_window->InsertAlarmInfo(entry);
        m_window->InsertOperateInfo(entry);
        QList<MainWindowCall> calls;
        // TakeCalls empties the recorder, so each retry appends to what earlier ones took. Without
        // that, two notices arriving in separate passes would never add up to 2.
        QTRY_VERIFY((calls += m_heard.TakeCalls(), calls.size() >= 2));
        QCOMPARE(calls[0].name, QStringLiteral("InsertAlarmInfo"));
        QCOMPARE(calls[0].args.mid(0, 4), (QList<qint64>{6, 2, 4, 1234}));
        QCOMPARE(calls[1].name, QStringLiteral("InsertOperateInfo"));
        // The entry's own type 4 is replaced by 10 here, while the alarm notice made from the same
        // entry keeps the 4.
        QCOMPARE(calls[1].args.mid(0, 4), (QList<qint64>{6, 2, 10, 1234}));
        QCOMPARE(calls[1].text, QStringLiteral("Device added"));
        QVERIFY(calls[0].args[4] != calls[1].args[4]);
        QSignalSpy edit(m_window.get(), &CMainWidget::sig_EditGroupOrg);
        m_window->EditGroup(4);
        QCOMPARE(edit.size(), 1);
    }

    void activePaneListensOnceAndNotDuringATalk() {
        Open();
        RuntimeState* state = RuntimeState::GetInstance();
        // The pad is found by object name, so renaming it in the PTZ panel breaks this test.
        QWidget* pad = m_window->MonitorOption()->PtzPanel()->findChild<QWidget*>(QStringLiteral("m_ptzButtons"));
        QVERIFY(pad);
        {
            // The lock covers the edit of the pane record only and is released at the end of the
            // block, before the slot runs.
            auto lock = state->LockPlayWnds();
            CPlayWndInfo* r = state->GetPreviewWndInfo(1);
            r->m_nMode = 1;
            r->m_nDevID = 2;
            r->m_nChannel = 1;
            r->m_bListening = 1;
        }
        // Starting from pane 0 makes the activation of pane 1 a real change; activating the pane
        // that is already active posts nothing.
        state->m_nActiveLiveWnd = 0;
        m_window->slot_onActiveWnd(1);
        // The PTZ panel follows the live pane.
        QVERIFY(pad->isEnabled());
        QCOMPARE(Codes(m_recorder.TakePosts()), (QList<int>{163, 168}));
        QCOMPARE(state->m_nActiveLiveWnd.load(), 1);
        m_window->slot_onActiveWnd(1);
        QVERIFY(m_recorder.TakePosts().isEmpty());
        // Pane 0 shows nothing, so the pad is disabled. Leaving pane 1 also makes its next
        // activation a change again, so the silence that follows is due to the talk and not to a
        // repeat.
        m_window->slot_onActiveWnd(0);
        QVERIFY(!pad->isEnabled());
        state->m_nTalkingDevice = 3;
        m_window->slot_onActiveWnd(1);
        QVERIFY(m_recorder.TakePosts().isEmpty());
        state->m_nTalkingDevice = 0;
        // The talk held back the posts only: the pane still became active and the pad follows it.
        QVERIFY(pad->isEnabled());
        // The grid's volume control reaches only the listening live pane.
        m_window->slot_setDecVoice(1, 6);
        // Pane 2 was never set up as live or listening, so of the two calls just the one for pane
        // 1 posts, with the volume 6 in param2.
        m_window->slot_setDecVoice(2, 6);
        const QList<CommandMessage> posts = m_recorder.TakePosts();
        QCOMPARE(Codes(posts), (QList<int>{167}));
        QCOMPARE(posts[0].param2, 6);
    }

    void monitorPanelSections_data() {
        QTest::addColumn<bool>("ptzRight");
        QTest::newRow("with the PTZ right") << true;
        QTest::newRow("without") << false;
    }
    // Does not use Open, because the user's rights have to be changed between installing the data
    // and building the window. The window therefore stays its own host.
    void monitorPanelSections() {
        QFETCH(bool, ptzRight);
        QVERIFY(InstallData());
        if (!ptzRight) {
            DataCenter* store = DataCenter::GetInstance();
            store->SetCurrentUser(QStringLiteral("operator"), store->UserFolder());
            // 1 << 2 is 4, so the complement clears bit 2 and leaves all other bits set; only the
            // PTZ section should disappear.
            store->GetUserCard()->UserPower = ~(1 << 2);
        }
        OpenWindow();
        m_window->resize(1000, 700);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        CRTMonitorOption* panel = m_window->MonitorOption();
        QCOMPARE(panel->PtzSection()->isVisibleTo(panel), ptzRight);
        QVERIFY(panel->DeviceSection()->isVisibleTo(panel));
        QVERIFY(panel->ToolsSection()->isVisibleTo(panel));
        QVERIFY(!panel->ToolsSection()->IsExpanded());
        // The device list stays open when its title is clicked.
        auto* title = panel->DeviceSection()->findChild<CEladticTitle*>();
        QVERIFY(title);
        QTest::mouseClick(title, Qt::LeftButton);
        QVERIFY(panel->DeviceSection()->IsExpanded());
        QVERIFY(panel->DeviceTree()->isVisibleTo(panel));
        // The section order: device list, PTZ, tools, top to bottom.
        QVERIFY(panel->DeviceSection()->y() < panel->ToolsSection()->y());
        // The wheel does not scroll the panel.
        panel->DeviceTree()->setMinimumHeight(3000);
        // The new minimum height takes effect in a layout pass, so events must run before the
        // scroll range is read.
        QCoreApplication::processEvents();
        // Without a range to scroll, the wheel check below would pass for the wrong reason.
        QVERIFY(panel->verticalScrollBar()->maximum() > 0);
        panel->verticalScrollBar()->setValue(0);
        // An angle delta of -480 is four notches of 120 downwards, the direction in which a panel
        // standing at 0 could move.
        QWheelEvent wheel(QPointF(5, 5), panel->mapToGlobal(QPoint(5, 5)), QPoint(), QPoint(0, -480), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        // Sent to the viewport because that is where a scroll area receives its wheel events.
        QCoreApplication::sendEvent(panel->viewport(), &wheel);
        QCOMPARE(panel->verticalScrollBar()->value(), 0);
    }

    void monitorPanelRoutes() {
        Open();
        CRTMonitorOption* panel = m_window->MonitorOption();
        CToolsWidget* tools = panel->ToolsPanel();
        PTZContralWidget* ptz = panel->PtzPanel();
        {
            RuntimeState* state = RuntimeState::GetInstance();
            auto lock = state->LockPlayWnds();
            // The record edited is that of the currently active pane, since the colour event for
            // device 2 is matched against it.
            CPlayWndInfo* r = state->GetPreviewWndInfo(state->m_nActiveLiveWnd);
            r->m_nDevID = 2;
            r->m_nChannel = 0;
        }
        // Only the colour event reaches the tools, which hand on the values of the active pane.
        QSignalSpy colours(tools, &CToolsWidget::sig_setColor);
        // All three codes are accepted with 0, but a single sig_setColor may result, carrying the
        // event's param2 of 70 as its first value.
        for (int code : {5, 15, 1}) {
            CommandMessage event;
            event.code = code;
            event.kind = 2;
            event.deviceId = 2;
            event.param2 = 70;
            QCOMPARE(panel->OnNotify(event), 0);
        }
        QCOMPARE(colours.size(), 1);
        QCOMPARE(colours[0][0].toInt(), 70);
        // A tour answer reaches the PTZ panel, whose tour toggle follows the stored run state.
        PtzRunState run;
        // The run state is stored before the answer is delivered because the toggle is set from
        // the store, under the key of device 2, channel 1.
        run.mode = 3;
        DataCenter::GetInstance()->SetPtzRunState(DataCenter::ChannelKey(2, 1), run);
        CommandMessage request, answer;
        request.code = 261;
        request.param2 = 14;
        request.deviceId = 2;
        request.param1 = 1;
        answer = request;
        answer.kind = 1;
        auto* tour = ptz->findChild<QAbstractButton*>(QStringLiteral("m_btnLoopPoint"));
        // The toggle must start unchecked, or the wait below would prove nothing.
        QVERIFY(tour && !tour->isChecked());
        QCOMPARE(panel->OnPtzResponse(request, answer), 0);
        QTRY_VERIFY(tour->isChecked());
        // Activating an idle pane disables the panel's pad.
        auto* pad = ptz->findChild<QWidget*>(QStringLiteral("m_ptzButtons"));
        {
            RuntimeState* state = RuntimeState::GetInstance();
            auto lock = state->LockPlayWnds();
            CPlayWndInfo* r = state->GetPreviewWndInfo(3);
            r->m_nMode = 1;
            r->m_nDevID = 2;
        }
        panel->SetActiveWnd(3);
        QVERIFY(pad->isEnabled());
        {
            RuntimeState* state = RuntimeState::GetInstance();
            auto lock = state->LockPlayWnds();
            // Only the mode changes. Activating pane 3 again must read the record afresh, even
            // though the pane number is the same as before.
            state->GetPreviewWndInfo(3)->m_nMode = 0;
        }
        panel->SetActiveWnd(3);
        QVERIFY(!pad->isEnabled());
        // The tools' colour page follows too: an idle pane shows the neutral values.
        auto* brightness = tools->findChild<CMySlider*>(QStringLiteral("m_sliderBrightness"));
        QVERIFY(brightness);
        // Moved away from the neutral 64 first, so that the value read afterwards must have been
        // written by the activation.
        brightness->setValue(100);
        panel->SetActiveWnd(3);
        QCOMPARE(brightness->Value(), 64);
        // A restored layout of 16 panes reaches the grid through the main window.
        panel->ChangeWndNum(16);
        QCOMPARE(RuntimeState::GetInstance()->m_nLiveWndCount.load(), 16);
        // The tools' alarm-video request goes on to the main window.
        QSignalSpy alarm(panel, &CRTMonitorOption::sig_ShowAlarmVideoPane);
        // The two signals differ in one letter's case: the tools emit sig_ShowAlarmvideoPane and
        // the panel passes it on as sig_ShowAlarmVideoPane.
        emit tools->sig_ShowAlarmvideoPane();
        QCOMPARE(alarm.size(), 1);
    }
};

// Supplies main() with an application object. The class has Q_OBJECT inside a .cpp file, so the
// generated .moc must be included after its definition.
QTEST_MAIN(MainWidgetOperationsTest)
#include "MainWidgetOperationsTest.moc"
