// A device deleted through the main window leaves no trace in any user's documents: the signed-in
// system manager's and the other user's data.xml, userinfo.xml, backup.xml, MonitorScheme.xml,
// alarmlink.xml, maps/map.info, TVWall.xml and preview.xml are read back from disk after the delete;
// a running backup program is told to read its plan again. Business pages open at the delete write
// none of it back.
#include "MainWidgetFixture.h"

#include "AlarmLinkageConfig.h"
#include "AlarmType.h"
#include "CEMapEditPage.h"
#include "CMonitorPlanTable.h"
#include "CMonitorPlanWidget.h"
#include "CMonitorTaskList.h"
#include "CStorePlanPage.h"
#include "CTVWallPage.h"
#include "DeviceRef.h"
#include "FakeBackupController.h"
#include "OrgRecord.h"
#include "RuntimeState.h"
#include "TipsDlg.h"

#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QtTest>

#include <tinyxml.h>

#include <algorithm>
#include <cstring>

namespace {

constexpr int kDeleted = 2;

const char* const kBackupPlan = R"(<?xml version="1.0" encoding="UTF-8" ?>
<BackupManager>
    <Maininfo Name="plan" PacketTime="15" Cover="1" Reservetime="7" Linkpackettime="30">
        <Disk Diskid="2" />
    </Maininfo>
    <ChannelS>
        <Channel DevID="2" ChannelNo="1" Name="Channel1" channeltype="2" />
        <Channel DevID="3" ChannelNo="0" Name="Channel0" channeltype="2" />
        <Channel DevID="2" ChannelNo="0" Name="Port0" channeltype="3" />
    </ChannelS>
</BackupManager>
)";

const char* const kBackupPlanWithoutDeleted = R"(<?xml version="1.0" encoding="UTF-8" ?>
<BackupManager>
    <Maininfo Name="plan" PacketTime="15" Cover="1" Reservetime="7" Linkpackettime="30">
        <Disk Diskid="2" />
    </Maininfo>
    <ChannelS>
        <Channel DevID="3" ChannelNo="0" Name="Channel0" channeltype="2" />
    </ChannelS>
</BackupManager>
)";

const char* const kMonitorScheme = R"(<?xml version="1.0" encoding="UTF-8" ?>
<MonitorScheme>
    <Tasks idCreator="1">
        <Task id="1" name="Gate" windows="4">
            <Window wndNO="1">
                <Channel id="2" no="0" subStream="0" timeSpan="30" presetPos="0" />
                <Channel id="3" no="0" subStream="0" timeSpan="30" presetPos="0" />
                <Channel id="2" no="1" subStream="0" timeSpan="30" presetPos="0" />
            </Window>
            <Window wndNO="2">
                <Channel id="2" no="2" subStream="1" timeSpan="10" presetPos="0" />
            </Window>
        </Task>
    </Tasks>
    <Projects />
</MonitorScheme>
)";

const char* const kMap = R"(<EMAPDATA>
    <GlobalID id="10001" />
    <IMGINFO>
        <IMG id="10001" name="Floor" image="floor.png" desc="" parentid="0" />
    </IMGINFO>
    <MAPINFO>
        <SCENE id="10001">
            <IDEV id="2" channel="0" channelType="1" posx="10" posy="20" />
            <IDEV id="3" channel="0" channelType="1" posx="30" posy="40" />
            <IIMG id="10001" posx="50" posy="60" name="Floor" />
            <IDEV id="2" channel="1" channelType="0" posx="70" posy="80" />
        </SCENE>
    </MAPINFO>
</EMAPDATA>
)";

// Three monitor windows: two show the deleted device (a decoder), one shows device 3.
const char* const kWall = R"(<?xml version="1.0" encoding="UTF-8" ?>
<TVWALL WIDTH="800" HEIGHT="600">
    <MONITOR INDEX="0" LEFT="0" TOP="0" WIDTH="200" HEIGHT="160" SCRN="1" DEVID="2" />
    <MONITOR INDEX="1" LEFT="220" TOP="0" WIDTH="200" HEIGHT="160" SCRN="1" DEVID="3" />
    <MONITOR INDEX="2" LEFT="440" TOP="0" WIDTH="200" HEIGHT="160" SCRN="1" DEVID="2" />
</TVWALL>
)";

// The last live layout: panes 0 and 2 show channels of the deleted device, pane 1 device 3.
const char* const kPreview = R"(<?xml version="1.0" encoding="UTF-8" ?>
<preview>
    <monitor ScreenNumber="4" bProj="0" ProjName="">
        <Wnd WndNo="0" RealPlayType="0" DevID="2" ChannelNo="0" PlayStatus="1" ShowType="0" supportSVAC="0" ROI="0" DECPW="" DECPWEnc="1" />
        <Wnd WndNo="1" RealPlayType="1" DevID="3" ChannelNo="0" PlayStatus="1" ShowType="0" supportSVAC="0" ROI="0" DECPW="" DECPWEnc="1" />
        <Wnd WndNo="2" RealPlayType="0" DevID="2" ChannelNo="1" PlayStatus="1" ShowType="0" supportSVAC="0" ROI="0" DECPW="" DECPWEnc="1" />
    </monitor>
</preview>
)";

// The wall's width, then each monitor window's place and decoder, in the order of their places: the
// page writes its windows in the order of its own map, which no reader relies on.
const QStringList kWallWithoutDeleted = {"TVWALL.WIDTH=800", "LEFT=0 DEVID=0", "LEFT=220 DEVID=3", "LEFT=440 DEVID=0"};

const char* const kOtherUserList = R"(<?xml version="1.0" encoding="UTF-8" ?>
<Userinfo>
    <GlobalID ID="3" />
    <User UserID="1" UserName="admin" />
    <User UserID="2" UserName="u1" />
</Userinfo>
)";

const char* const kOtherUserDevices = R"(<?xml version="1.0" encoding="UTF-8" ?>
<GlobalID ID="30" />
<DeviceInfo>
    <Device ID="2" />
    <Device ID="3" />
</DeviceInfo>
<OrgInfo />
)";

const char* const kOtherUserCard = R"(<?xml version="1.0" encoding="UTF-8" ?>
<Userinfo UserName="u1" PicturePath="" UserPhone="" UserPassword="" UserID="2" UserType="0" UserPower="6">
    <UserDevice DeviceName="Dvr South" DeviceIP="10.0.0.2" DeviceType="1" DevicePort="8000" ID="2" />
    <UserDevice DeviceName="Ipc Booth" DeviceIP="10.0.0.3" DeviceType="2" DevicePort="8000" ID="3" />
</Userinfo>
)";

bool WriteFile(const QString& path, const QByteArray& text) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
}

// The linkage of two sources: the deleted device's own input, and a camera of device 3 whose motion
// shows a channel of the deleted device, itself on the deleted device as decoder, and channel 1 of
// device 5 on decoder 7.
bool WriteLinkage(const QString& path) {
    AlarmLinkageConfig config;
    config.AddSource(kDeleted, 0, 1)->AddItem(AlarmTypeSensor)->AddPolicy({kDeleted, 0, 0, 0, 10, 0, -1});
    AlarmLinkItem* motion = config.AddSource(3, 0, 0)->AddItem(AlarmTypeMotion);
    motion->AddPolicy({kDeleted, 1, 0, 0, 10, 0, -1});
    motion->AddPolicy({3, 0, 0, 1, 10, kDeleted, 0});
    motion->AddPolicy({5, 1, 0, 2, 10, 7, 1});
    return config.Save(path.toUtf8()) == 0;
}

// The device references of a document: "element.attribute=value" for each named pair, in document
// order; "unreadable" when the file does not parse.
QStringList References(const QString& path, const QList<QPair<const char*, const char*>>& named) {
    TiXmlDocument doc;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {QStringLiteral("missing")};
    const QByteArray text = file.readAll();
    doc.Parse(text.constData(), nullptr, TIXML_ENCODING_UTF8);
    if (doc.Error())
        return {QStringLiteral("unreadable")};
    QStringList found;
    std::function<void(const TiXmlElement*)> walk = [&](const TiXmlElement* e) {
        for (; e; e = e->NextSiblingElement()) {
            for (const auto& pair : named) {
                if (std::strcmp(e->Value(), pair.first) == 0 && e->Attribute(pair.second))
                    found << QStringLiteral("%1.%2=%3").arg(pair.first, pair.second, e->Attribute(pair.second));
            }
            walk(e->FirstChildElement());
        }
    };
    walk(doc.FirstChildElement());
    return found;
}

QStringList WallMonitors(const QString& path) {
    const QStringList found = References(path, {{"TVWALL", "WIDTH"}, {"MONITOR", "LEFT"}, {"MONITOR", "DEVID"}});
    if (found.isEmpty() || !found.first().startsWith(QStringLiteral("TVWALL.")))
        return found;
    QStringList monitors;
    for (int i = 1; i + 1 < found.size(); i += 2)
        monitors << found[i].mid(int(std::strlen("MONITOR."))) + ' ' + found[i + 1].mid(int(std::strlen("MONITOR.")));
    std::sort(monitors.begin(), monitors.end(), [](const QString& a, const QString& b) {
        return a.section(' ', 0, 0).mid(5).toInt() < b.section(' ', 0, 0).mid(5).toInt();
    });
    return QStringList{found.first()} + monitors;
}

} // namespace

class MainWidgetDeviceDeleteTest : public QObject, private MainWidgetFixture {
    Q_OBJECT
private:
    FakeBackupController m_backup;

    QString UserFile(const QString& user, const char* file) const {
        return m_fixture->Path(QStringLiteral("User/") + user + QLatin1Char('/') + QLatin1String(file));
    }
    // Every per-user document of both users, with the files the documents of that user hold.
    bool InstallDocuments() {
        if (!InstallData())
            return false;
        for (const QString& user : {QStringLiteral("admin"), QStringLiteral("u1")}) {
            if (!WriteFile(UserFile(user, "backup.xml"), kBackupPlan) ||
                !WriteFile(UserFile(user, "MonitorScheme.xml"), kMonitorScheme) ||
                !WriteFile(UserFile(user, "maps/map.info"), kMap) || !WriteLinkage(UserFile(user, "alarmlink.xml")) ||
                !WriteFile(UserFile(user, "TVWall.xml"), kWall) || !WriteFile(UserFile(user, "preview.xml"), kPreview))
                return false;
        }
        return WriteFile(UserFile(QStringLiteral("admin"), "userlist.xml"), kOtherUserList) &&
               WriteFile(UserFile(QStringLiteral("u1"), "data.xml"), kOtherUserDevices) &&
               WriteFile(UserFile(QStringLiteral("u1"), "userinfo.xml"), kOtherUserCard) &&
               DataCenter::GetInstance()->LoadAll();
    }

private slots:
    void init() {
        FakeBackupController::Install(&m_backup);
        m_backup.calls.clear();
    }
    void cleanup() {
        CloseAll();
        FakeBackupController::Uninstall();
        RuntimeState::GetInstance()->m_nBackupState = 0;
    }

    void everyUsersDocumentsForgetTheDevice_data() {
        QTest::addColumn<QString>("user");
        QTest::newRow("the signed-in system manager") << "admin";
        QTest::newRow("another user") << "u1";
    }
    void everyUsersDocumentsForgetTheDevice() {
        QFETCH(QString, user);
        QVERIFY(InstallDocuments());
        OpenWindow();
        m_backup.calls.clear();
        RuntimeState::GetInstance()->m_nBackupState = 2;
        DEVICE_INFO* device = DataCenter::GetInstance()->GetDevice(kDeleted);
        QVERIFY(device);
        const DEVICE_INFO copy(*device);
        DataCenter::ReleaseDevice(device);
        m_window->DeleteDevice(copy);

        if (user == QLatin1String("admin")) {
            QVERIFY(
                !References(UserFile(user, "data.xml"), {{"Device", "ID"}}).contains(QStringLiteral("Device.ID=2")));
            QVERIFY(References(UserFile(user, "data.xml"), {{"Device", "ID"}}).contains(QStringLiteral("Device.ID=3")));
        } else {
            QCOMPARE(References(UserFile(user, "data.xml"), {{"Device", "ID"}}), QStringList{"Device.ID=3"});
            QCOMPARE(References(UserFile(user, "userinfo.xml"), {{"UserDevice", "ID"}}),
                     QStringList{"UserDevice.ID=3"});
        }
        QFile plan(UserFile(user, "backup.xml"));
        QVERIFY(plan.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(plan.readAll()), QString::fromUtf8(kBackupPlanWithoutDeleted));
        QCOMPARE(References(UserFile(user, "MonitorScheme.xml"), {{"Channel", "id"}, {"Window", "wndNO"}}),
                 (QStringList{"Window.wndNO=1", "Channel.id=3", "Window.wndNO=2", "Window.wndNO=3", "Window.wndNO=4"}));
        QCOMPARE(References(UserFile(user, "alarmlink.xml"),
                            {{"AlarmDevice", "DevID"}, {"Policy", "DevID"}, {"Policy", "Decoder"}}),
                 (QStringList{"AlarmDevice.DevID=3", "Policy.DevID=3", "Policy.Decoder=0", "Policy.DevID=5",
                              "Policy.Decoder=7"}));
        QCOMPARE(References(UserFile(user, "maps/map.info"), {{"IDEV", "id"}, {"IIMG", "id"}}),
                 (QStringList{"IDEV.id=3", "IIMG.id=10001"}));
        // The wall keeps its windows, without the deleted decoder; the live layout loses its panes.
        QCOMPARE(WallMonitors(UserFile(user, "TVWall.xml")), kWallWithoutDeleted);
        QCOMPARE(References(UserFile(user, "preview.xml"),
                            {{"monitor", "ScreenNumber"}, {"Wnd", "WndNo"}, {"Wnd", "DevID"}, {"Wnd", "RealPlayType"}}),
                 (QStringList{"monitor.ScreenNumber=4", "Wnd.WndNo=1", "Wnd.DevID=3", "Wnd.RealPlayType=1"}));
        // The backup program records the signed-in user's plan: it reads it again.
        QCOMPARE(m_backup.calls, QStringList{"restart"});
    }

    void theLiveDocumentsForgetItToo() {
        QVERIFY(InstallDocuments());
        OpenWindow();
        m_window->DeleteDevice(DEVICE_INFO(*DeviceRef(DataCenter::GetInstance()->GetDevice(kDeleted))));
        DataCenter* store = DataCenter::GetInstance();
        QVERIFY(!store->GetBackupManager()->HasChannel(kDeleted, 1));
        QVERIFY(store->GetBackupManager()->HasChannel(3, 0));
        store->LockAlarmLink();
        QVERIFY(!store->GetAlarmLinkConfig()->HasSource(kDeleted, 0, 1));
        AlarmSourceLink* source = store->GetAlarmLinkConfig()->FindSource(3, 0, 0);
        const int policies = source ? source->FindItem(AlarmTypeMotion)->Policies().size() : -1;
        store->UnlockAlarmLink();
        QCOMPARE(policies, 2);
        XMLWindow* pane = store->GetMonitorScheme()->FindTask(1)->GetWindow(0);
        QCOMPARE(pane->ChannelCount(), 1);
    }

    // The business pages open at the delete (recording plan, monitor tasks and their editor, e-map
    // editor, TV wall) follow the main window: their saves afterwards write none of the device back.
    void openPagesSaveNoTraceBack() {
        QVERIFY(InstallDocuments());
        OpenWindow();
        CStorePlanPage plan;
        CMonitorTaskList tasks;
        CMonitorPlanWidget taskEditor;
        tasks.SetCurrentIndex(0);
        taskEditor.changeCurrentTask(tasks.CurrentItem());
        CEMapEditPage map;
        CTVWallPage wall;
        m_window->DeleteDevice(DEVICE_INFO(*DeviceRef(DataCenter::GetInstance()->GetDevice(kDeleted))));

        TipsDlg::SetTestAnswer(0);
        plan.slot_SaveStoragePlan();
        TipsDlg::ClearTestAnswer();
        QVERIFY(tasks.SaveAllTasks());
        QVERIFY(map.SaveMapFile());
        wall.on_m_saveBtn_clicked();
        const QString admin = QStringLiteral("admin");
        QCOMPARE(References(UserFile(admin, "backup.xml"), {{"Channel", "DevID"}}), QStringList{"Channel.DevID=3"});
        QCOMPARE(References(UserFile(admin, "MonitorScheme.xml"), {{"Channel", "id"}}), QStringList{"Channel.id=3"});
        QCOMPARE(References(UserFile(admin, "maps/map.info"), {{"IDEV", "id"}}), QStringList{"IDEV.id=3"});
        QCOMPARE(WallMonitors(UserFile(admin, "TVWall.xml")), kWallWithoutDeleted);
        QVERIFY(!DataCenter::GetInstance()->TvWallDecoders.contains(kDeleted));
        QVERIFY(DataCenter::GetInstance()->TvWallDecoders.contains(3));
    }

    // A group deleted with its devices (the DVR and the decoder of "South") takes them out of every
    // user's documents as a device deleted on its own does, and the backup program reads its plan
    // again once; the business pages open at the delete (recording plan, monitor tasks and their
    // editor, e-map editor, TV wall) drop them, so that their saves write none of the devices back.
    void aDeletedGroupTakesItsDevicesAlong() {
        QVERIFY(InstallDocuments());
        OpenWindow();
        CStorePlanPage plan;
        CMonitorTaskList tasks;
        CMonitorPlanWidget taskEditor;
        tasks.SetCurrentIndex(0);
        taskEditor.changeCurrentTask(tasks.CurrentItem());
        CEMapEditPage map;
        CTVWallPage wall;
        QCOMPARE(plan.CameraListWidget()->count(), 3);
        QCOMPARE(taskEditor.WindowTables().at(0)->Rows().size(), 3);
        m_backup.calls.clear();
        RuntimeState::GetInstance()->m_nBackupState = 2;
        DataCenter* store = DataCenter::GetInstance();
        OrgRecord south;
        QCOMPARE(store->GetOrg(4, &south), 0);
        QCOMPARE(m_window->DeleteGroup(south), 0);
        QVERIFY(!DeviceRef(store->GetDevice(kDeleted)));
        QVERIFY(!DeviceRef(store->GetDevice(7)));
        QVERIFY(DeviceRef(store->GetDevice(3)));

        for (const QString& user : {QStringLiteral("admin"), QStringLiteral("u1")}) {
            QFile stored(UserFile(user, "backup.xml"));
            QVERIFY(stored.open(QIODevice::ReadOnly));
            QCOMPARE(QString::fromUtf8(stored.readAll()), QString::fromUtf8(kBackupPlanWithoutDeleted));
            QCOMPARE(
                References(UserFile(user, "MonitorScheme.xml"), {{"Channel", "id"}, {"Window", "wndNO"}}),
                (QStringList{"Window.wndNO=1", "Channel.id=3", "Window.wndNO=2", "Window.wndNO=3", "Window.wndNO=4"}));
            QCOMPARE(References(UserFile(user, "alarmlink.xml"),
                                {{"AlarmDevice", "DevID"}, {"Policy", "DevID"}, {"Policy", "Decoder"}}),
                     (QStringList{"AlarmDevice.DevID=3", "Policy.DevID=3", "Policy.Decoder=0", "Policy.DevID=5",
                                  "Policy.Decoder=0"}));
            QCOMPARE(References(UserFile(user, "maps/map.info"), {{"IDEV", "id"}, {"IIMG", "id"}}),
                     (QStringList{"IDEV.id=3", "IIMG.id=10001"}));
            QCOMPARE(WallMonitors(UserFile(user, "TVWall.xml")), kWallWithoutDeleted);
        }
        QCOMPARE(References(UserFile(QStringLiteral("u1"), "data.xml"), {{"Device", "ID"}}),
                 QStringList{"Device.ID=3"});
        QCOMPARE(m_backup.calls, QStringList{"restart"});

        // The open pages no longer list the devices, and their saves keep them out.
        QCOMPARE(plan.CameraListWidget()->count(), 1);
        QCOMPARE(taskEditor.WindowTables().at(0)->Rows().size(), 1);
        TipsDlg::SetTestAnswer(0);
        plan.slot_SaveStoragePlan();
        TipsDlg::ClearTestAnswer();
        QVERIFY(tasks.SaveAllTasks());
        QVERIFY(map.SaveMapFile());
        wall.on_m_saveBtn_clicked();
        const QString admin = QStringLiteral("admin");
        QCOMPARE(References(UserFile(admin, "backup.xml"), {{"Channel", "DevID"}}), QStringList{"Channel.DevID=3"});
        QCOMPARE(References(UserFile(admin, "MonitorScheme.xml"), {{"Channel", "id"}}), QStringList{"Channel.id=3"});
        QCOMPARE(References(UserFile(admin, "maps/map.info"), {{"IDEV", "id"}}), QStringList{"IDEV.id=3"});
        QCOMPARE(WallMonitors(UserFile(admin, "TVWall.xml")), kWallWithoutDeleted);
        QVERIFY(!DataCenter::GetInstance()->TvWallDecoders.contains(kDeleted));
    }

    // Without a running backup program nothing is sent; a plan without the device sends nothing.
    void theBackupProgramIsToldOnlyWhenItRunsAndThePlanChanged_data() {
        QTest::addColumn<int>("state");
        QTest::addColumn<int>("deleted");
        QTest::addColumn<QStringList>("calls");
        QTest::newRow("running, plan names the device") << 2 << kDeleted << QStringList{"restart"};
        QTest::newRow("paused, plan names the device") << 3 << kDeleted << QStringList{"restart"};
        QTest::newRow("no backup program") << 0 << kDeleted << QStringList();
        QTest::newRow("running, plan without the device") << 2 << 5 << QStringList();
    }
    void theBackupProgramIsToldOnlyWhenItRunsAndThePlanChanged() {
        QFETCH(int, state);
        QFETCH(int, deleted);
        QFETCH(QStringList, calls);
        QVERIFY(InstallDocuments());
        OpenWindow();
        m_backup.calls.clear();
        RuntimeState::GetInstance()->m_nBackupState = state;
        m_window->DeleteDevice(DEVICE_INFO(*DeviceRef(DataCenter::GetInstance()->GetDevice(deleted))));
        QCOMPARE(m_backup.calls, calls);
    }
};

QTEST_MAIN(MainWidgetDeviceDeleteTest)
#include "MainWidgetDeviceDeleteTest.moc"
