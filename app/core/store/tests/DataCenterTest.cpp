/*
 * Exercises the device store through its public calls, against real files in temporary folders:
 * loading, duplicate rules, edits, deletion, use from several threads, bounded counts and the
 * storing of login outcomes. The store is one shared instance, so fixture tests obtain it in SetUp
 * and give it up in TearDown, while the plain tests do this themselves. The order is the same
 * throughout: SetCurrentUser names the folder, LoadOrgs reads the groups, LoadDevices the devices.
 * Records handed out by GetDevice, the lookups and the walk are counted references that go back
 * through ReleaseDevice, and a held record outlives a change or deletion in the store.
 */
#include "DataCenter.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>
#include <atomic>
#include <thread>
#include <vector>

namespace {

// The texts go into fixed arrays with strcpy, so address and mac must fit them with their
// terminator. Fields not set here keep the defaults of DEVICE_INFO.
DEVICE_INFO MakeDevice(int org, const char* address, int port, int mode = 0, const char* mac = "") {
    DEVICE_INFO d;
    d.OrgID = org;
    std::strcpy(d.Adress, address);
    d.Port = port;
    d.bIp = mode;
    std::strcpy(d.MAC, mac);
    return d;
}

// The store signed in as "admin" over a copy of the full fixture: groups 1 > 2 > 12 and 1 > 5,
// devices 3 (192.168.1.10:8000, group 1), 4 (DDNS id DDNS-ID-0042, group 2), 9 (P2P123456, group 12).
class DataCenterTest : public ::testing::Test {
protected:
    // Tests change the store, so each works on its own copy of the fixture file. The copy takes
    // over the permissions of its source, which may be read-only, hence the explicit write
    // permission. The user is given as "Admin" on purpose: LoadsTheFixture expects the name back
    // in lower case.
    void SetUp() override {
        ASSERT_TRUE(QDir(root.path()).mkpath(QStringLiteral("admin")));
        QFile::copy(QStringLiteral(VELMO_FIXTURES_DIR "/data_full.xml"), AdminData());
        QFile(AdminData()).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        dc = DataCenter::GetInstance();
        dc->SetCurrentUser(QStringLiteral("Admin"), root.filePath(QStringLiteral("admin")));
        dc->LoadOrgs();
        dc->LoadDevices();
    }
    // Runs before root is destroyed, so the folder still exists when the release writes waiting
    // changes. The next test then starts with a new store.
    void TearDown() override { DataCenter::ReleaseInstance(); }
    QString AdminData() const { return root.filePath(QStringLiteral("admin/data.xml")); }

    QTemporaryDir root;
    DataCenter* dc = nullptr;
};

} // namespace

TEST_F(DataCenterTest, LoadsTheFixture) {
    EXPECT_TRUE(dc->IsAdmin());
    EXPECT_EQ(dc->GetCurrentUserName(), QStringLiteral("admin"));
    EXPECT_EQ(dc->GetDeviceIds(), (QList<int>{3, 4, 9}));
    OrgRecord org;
    ASSERT_EQ(dc->GetFirstOrg(&org), 0);
    EXPECT_EQ(org.ID, 1);
    // Children lists direct sub-groups, so 12 appears under group 2 and not here.
    EXPECT_EQ(org.Children, (QList<int32_t>{2, 5}));
    ASSERT_EQ(dc->GetOrg(2, &org), 0);
    EXPECT_EQ(org.Children, (QList<int32_t>{12}));
    EXPECT_TRUE(dc->OrgNameExists(QStringLiteral("Lobby wing")));
    // Group names are compared with regard to case.
    EXPECT_FALSE(dc->OrgNameExists(QStringLiteral("lobby wing")));
}

TEST_F(DataCenterTest, AddFollowsTheDuplicateRules) {
    const struct {
        const char* what;
        DEVICE_INFO device;
        int expected; // -1 group missing, 0 duplicate, 1 a new id
    } cases[] = {
        {"group missing", MakeDevice(77, "10.0.0.1", 80), -1},
        {"same address and port", MakeDevice(1, "192.168.1.10", 8000), 0},
        {"same address, other port", MakeDevice(1, "192.168.1.10", 8001), 1},
        {"DDNS id already known", MakeDevice(2, "10.9.9.9", 1, 2, "DDNS-ID-0042"), 0},
        {"DDNS with a known address, new id", MakeDevice(2, "192.168.1.10", 8000, 2, "DDNS-NEW"), 1},
        {"second DDNS device, same address", MakeDevice(2, "192.168.1.10", 8000, 2, "DDNS-NEWER"), 1},
    };
    // The rows run against one store, so a row sees the devices that earlier rows added. The last
    // one relies on this: it shares address and port with both device 3 and the DDNS-NEW device,
    // and is still accepted because its id is new.
    for (const auto& c : cases) {
        // A copy is needed because the table is const and AddDevice writes the new id into the
        // record it is given.
        DEVICE_INFO d = c.device;
        const int id = dc->AddDevice(&d);
        if (c.expected == 1) {
            // The fixture uses ids up to 12, counting groups as well as devices, and a new id must
            // lie above them all.
            EXPECT_GT(id, 12) << c.what;
            EXPECT_EQ(d.ID, id) << c.what;
            DEVICE_INFO* stored = dc->GetDevice(id);
            ASSERT_NE(stored, nullptr) << c.what;
            // One reference belongs to the store and one to this caller, so the count is 2 until
            // the release below.
            EXPECT_EQ(stored->RefCount, 2);
            DataCenter::ReleaseDevice(stored);
        } else {
            EXPECT_EQ(id, c.expected) << c.what;
        }
    }
    // The accepted devices are noted as a change that still waits to be written to the file.
    EXPECT_TRUE(dc->OwnDeviceDocument()->HasPendingChange());
}

TEST_F(DataCenterTest, DuplicateTestHoldsForOtherUsers) {
    // A second user sees devices 3 and 9; the duplicate test sees them too.
    const QString user = root.filePath(QStringLiteral("mary"));
    QDir().mkpath(user);
    QFile::copy(QStringLiteral(VELMO_FIXTURES_DIR "/data_ids.xml"), user + QStringLiteral("/data.xml"));
    QFile(user + QStringLiteral("/data.xml")).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    // The running store holds the first user's data. Releasing it makes the next GetInstance start
    // from nothing before the second user's folder is loaded.
    DataCenter::ReleaseInstance();
    dc = DataCenter::GetInstance();
    dc->SetCurrentUser(QStringLiteral("mary"), user);
    dc->LoadOrgs();
    dc->LoadDevices();
    ASSERT_EQ(dc->GetDeviceIds(), (QList<int>{3, 4, 9}));
    DEVICE_INFO dup = MakeDevice(1, "192.168.1.10", 8000);
    EXPECT_EQ(dc->AddDevice(&dup), 0);
    DEVICE_INFO fresh = MakeDevice(1, "10.7.7.7", 7);
    EXPECT_GT(dc->AddDevice(&fresh), 0);
}

TEST_F(DataCenterTest, ModifyConflictsPerMode) {
    // A device of its own to modify, so that the conflicts below are with the fixture's devices 3,
    // 4 and 9.
    DEVICE_INFO second = MakeDevice(1, "192.168.1.20", 8000);
    const int id = dc->AddDevice(&second);
    ASSERT_GT(id, 0);
    const struct {
        const char* what;
        DEVICE_INFO device;
        int expected;
    } cases[] = {
        {"address of a mode-0 device", MakeDevice(1, "192.168.1.10", 8000), -1},
        {"address of a mode-3 device only", MakeDevice(1, "P2P123456", 9000), 0},
        {"DDNS id of device 4", MakeDevice(1, "x", 1, 2, "DDNS-ID-0042"), -1},
        {"P2P id of device 9", MakeDevice(1, "P2P123456", 1, 3), -1},
        {"its own address", MakeDevice(1, "192.168.1.20", 8000), 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(dc->ModifyDevice(id, &c.device), c.expected) << c.what;

    // A holder keeps a consistent old record; the store has the new one.
    DEVICE_INFO* held = dc->GetDevice(id);
    DEVICE_INFO moved = MakeDevice(1, "192.168.1.30", 8000);
    EXPECT_EQ(dc->ModifyDevice(id, &moved), 0);
    EXPECT_STREQ(held->Adress, "192.168.1.20");
    // The lookup key is the address and the port joined by a colon.
    DEVICE_INFO* now = dc->GetDeviceByAddress(QStringLiteral("192.168.1.30:8000"));
    ASSERT_NE(now, nullptr);
    EXPECT_EQ(now->ID, id);
    DataCenter::ReleaseDevice(now);
    // ModifyDevice put a new record in the place of this one, so the caller had the last reference
    // and the count falls to 0.
    EXPECT_EQ(DataCenter::ReleaseDevice(held), 0);
    EXPECT_TRUE(QFile(AdminData()).open(QIODevice::ReadOnly));
}

TEST_F(DataCenterTest, LookupsAndCompare) {
    // The port is matched as text: "08000" does not find port 8000, though the number is the same.
    EXPECT_EQ(dc->GetDeviceByAddress(QStringLiteral("192.168.1.10:08000")), nullptr);
    DEVICE_INFO* d = dc->FindDeviceByDdnsId("DDNS-ID-0042");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->ID, 4);
    DataCenter::ReleaseDevice(d);
    // The whole id must match; a leading part of a stored id finds nothing.
    EXPECT_EQ(dc->FindDeviceByDdnsId("DDNS-ID-004"), nullptr);
    d = dc->FindDeviceByP2pId("P2P123456");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->ID, 9);
    DataCenter::ReleaseDevice(d);

    DEVICE_INFO a = MakeDevice(1, "10.0.0.1", 80);
    DEVICE_INFO b = a;
    // The result grades the difference: 0 for none, 1 for a changed port or password, 2 for a
    // changed DevFac.
    EXPECT_EQ(DataCenter::CompareDevices(a, b), 0);
    b.Port = 81;
    EXPECT_EQ(DataCenter::CompareDevices(a, b), 1);
    // Port still differs here as well, so this also shows that 2 takes precedence over 1.
    b.DevFac = 3;
    EXPECT_EQ(DataCenter::CompareDevices(a, b), 2);
    // Starts again from equal records so that the password is the sole difference.
    b = a;
    std::strcpy(b.PassWord, "x");
    EXPECT_EQ(DataCenter::CompareDevices(a, b), 1);
}

TEST_F(DataCenterTest, DeleteKeepsHeldRecordsAndRemovesRuntimeData) {
    // Keys have the form device:channel. The last three are traps for a loose match on device 3:
    // "13:0" and "33:1" contain "3:", and "10:3" has 3 as its channel. They must survive the
    // deletion.
    for (const char* key : {"3:0", "3:5", "13:0", "33:1", "10:3"})
        dc->SetChannelPlayState(key, ChannelPlayState{1, 0, 1, 1});
    dc->SetDeviceStatus(3, 2);
    DEVICE_INFO* held = dc->GetDevice(3);
    dc->DeleteDevice(3);
    EXPECT_EQ(dc->GetDevice(3), nullptr);
    EXPECT_STREQ(held->Adress, "192.168.1.10");
    // The store gave up its reference in DeleteDevice, so this release is the last one and returns
    // 0.
    EXPECT_EQ(DataCenter::ReleaseDevice(held), 0);
    ChannelPlayState s;
    EXPECT_FALSE(dc->GetChannelPlayState("3:0", &s));
    EXPECT_FALSE(dc->GetChannelPlayState("3:5", &s));
    for (const char* key : {"13:0", "33:1", "10:3"})
        EXPECT_TRUE(dc->GetChannelPlayState(key, &s)) << key;
    // Status 2 was set above; with the device gone its status reads 0 again.
    EXPECT_EQ(dc->GetDeviceStatus(3), 0);
}

TEST_F(DataCenterTest, GroupsDeleteAndStates) {
    OrgRecord org;
    // In a group record OrgID is the parent, so the new group goes below group 5.
    org.OrgID = 5;
    std::strcpy(org.OrgName, "Stairs");
    const int stairs = dc->AddOrg(&org);
    ASSERT_GT(stairs, 0);
    // GetOrg overwrites the record that was used for adding, which is why the new id was kept in a
    // variable of its own.
    ASSERT_EQ(dc->GetOrg(5, &org), 0);
    EXPECT_EQ(org.Children, (QList<int32_t>{stairs}));

    dc->SetDeviceStatus(9, 2);
    QList<OrgDeviceState> states;
    ASSERT_EQ(dc->GetOrgDeviceStates(2, &states), 0);
    ASSERT_EQ(states.size(), 2); // device 4 of group 2, device 9 of sub-group 12
    EXPECT_EQ(states[1].deviceId, 9);
    EXPECT_EQ(states[1].status, 2);
    EXPECT_EQ(dc->GetOrgDeviceStates(77, &states), -1);

    EXPECT_FALSE(dc->HasDecoderScreenDivision(4));
    dc->SetDecoderScreenDivision(4, 4);
    EXPECT_TRUE(dc->HasDecoderScreenDivision(4));
    // The division is remembered at once, but reads as 0 until the device has status 2, the status
    // that a stored login also sets. HasDecoderScreenDivision does not depend on the status.
    EXPECT_EQ(dc->GetDecoderScreenDivision(4), 0);
    dc->SetDeviceStatus(4, 2);
    EXPECT_EQ(dc->GetDecoderScreenDivision(4), 4);

    // Deleting group 2 from the file removes 2 and 12 with their devices; the parent keeps the id.
    EXPECT_EQ(dc->DeleteOrg(2, true), 0);
    EXPECT_EQ(dc->GetOrg(2, &org), -1);
    EXPECT_EQ(dc->GetOrg(12, &org), -1);
    // Device 4 went with group 2 and device 9 with its sub-group 12; device 3 is in group 1 and
    // stays.
    EXPECT_EQ(dc->GetDeviceIds(), (QList<int>{3}));
    ASSERT_EQ(dc->GetOrg(1, &org), 0);
    EXPECT_TRUE(org.Children.contains(2));
}

TEST_F(DataCenterTest, RootGroupZeroIsEmptiedButKept) {
    QFile f(AdminData());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write("<GlobalID ID=\"5\" /><DeviceInfo><Device ID=\"3\" bIp=\"0\" Port=\"1\" TotalChannel=\"1\" "
            "DigitChannel=\"0\" AlarmChannel=\"0\" DevFac=\"0\" DevType=\"1\" OrgID=\"0\" /></DeviceInfo>"
            "<OrgInfo><Org ID=\"0\" OrgID=\"0\" OrgName=\"All\"><Org ID=\"4\" OrgID=\"0\" /></Org></OrgInfo>");
    // Closing puts the buffered text on disk before the new store loads it, and lets f be opened
    // again for reading below.
    f.close();
    DataCenter::ReleaseInstance();
    dc = DataCenter::GetInstance();
    dc->SetCurrentUser(QStringLiteral("admin"), root.filePath(QStringLiteral("admin")));
    dc->LoadOrgs();
    dc->LoadDevices();
    ASSERT_EQ(dc->GetDeviceIds(), (QList<int>{3}));
    // Id 0 is a valid group, here the parent of group 4 and the owner of device 3. Deleting it
    // removes both, but the group itself stays and can still be read.
    EXPECT_EQ(dc->DeleteOrg(0, true), 0);
    OrgRecord org;
    EXPECT_EQ(dc->GetOrg(0, &org), 0);
    EXPECT_EQ(dc->GetOrg(4, &org), -1);
    EXPECT_TRUE(dc->GetDeviceIds().isEmpty());
    // Writes the file now, so that the checks below read the result of the deletion and not the
    // text put there above.
    dc->SaveDeviceFile();
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray text = f.readAll();
    EXPECT_TRUE(text.contains("OrgName=\"All\""));
    EXPECT_FALSE(text.contains("ID=\"4\""));
    // The space after the word matters: without it the search would also hit the enclosing
    // DeviceInfo element.
    EXPECT_FALSE(text.contains("<Device "));
}

// Walks on two threads at once each see every device once, while a third thread adds and deletes.
TEST_F(DataCenterTest, ConcurrentWalksAndReferences) {
    auto walker = [this] {
        for (int round = 0; round < 200; ++round) {
            QList<int> seen;
            // The walk takes no cursor argument, so the store must keep a position for each
            // thread; with a shared one the two walkers would make each other skip devices. Each
            // step hands out a reference that has to be released.
            for (DEVICE_INFO* d = dc->GetFirstDevice(); d; d = dc->GetNextDevice()) {
                seen.append(d->ID);
                DataCenter::ReleaseDevice(d);
            }
            // Device 9 is never touched by the third thread, so each round must meet it, and ids
            // must come in ascending order even while others come and go.
            EXPECT_TRUE(seen.contains(9));
            EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
        }
    };
    std::thread a(walker), b(walker);
    std::thread c([this] {
        for (int i = 0; i < 100; ++i) {
            DEVICE_INFO d = MakeDevice(1, "10.2.2.2", 1000 + i);
            const int id = dc->AddDevice(&d);
            // The reference is taken before the deletion and given back after it, so the record
            // outlives its place in the store while the walkers may hold it too.
            DEVICE_INFO* held = dc->GetDevice(id);
            dc->DeleteDevice(id);
            DataCenter::ReleaseDevice(held);
        }
    });
    a.join();
    b.join();
    c.join();
    // Each added device was deleted in the same round, so the fixture's three remain.
    EXPECT_EQ(dc->GetDeviceIds(), (QList<int>{3, 4, 9}));
}

// The default installation's admin folder, copied so that the store may write to it.
TEST(DataCenterInstallationTest, DefaultInstallationLoadsCleanly) {
    QTemporaryDir root;
    ASSERT_TRUE(QDir(root.path()).mkpath(QStringLiteral("admin")));
    for (const char* name : {"data.xml", "userinfo.xml", "userlist.xml", "Config.ini"}) {
        const QString target = root.filePath(QStringLiteral("admin/") + QLatin1String(name));
        ASSERT_TRUE(QFile::copy(QStringLiteral(VELMO_INSTALLTREE_DIR "/User/admin/") + QLatin1String(name), target));
        QFile(target).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    }
    DataCenter* dc = DataCenter::GetInstance();
    dc->SetCurrentUser(QStringLiteral("admin"), root.filePath(QStringLiteral("admin")));
    dc->LoadOrgs();
    dc->LoadDevices();
    OrgRecord root0;
    EXPECT_EQ(dc->GetFirstOrg(&root0), 0);
    // The root group has id 0, so 0 must not be read as "no group".
    EXPECT_EQ(root0.ID, 0);
    // The ten simulated demo devices (the last a Hikvision NVR, a gtnet camera, a Dahua DVR, a teksdk
    // camera, a Jovision camera, a ync camera and a decoder), their passwords stored enciphered.
    EXPECT_EQ(dc->GetDeviceIds(), (QList<int>{2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
    DEVICE_INFO* decoder = dc->GetDevice(11);
    ASSERT_NE(decoder, nullptr);
    EXPECT_EQ(decoder->DevType, 4);
    DataCenter::ReleaseDevice(decoder);
    DEVICE_INFO* dvr = dc->GetDevice(2);
    ASSERT_NE(dvr, nullptr);
    // The record holds the password as plain text, so it was deciphered on loading.
    EXPECT_STREQ(dvr->PassWord, "admin");
    DataCenter::ReleaseDevice(dvr);
    // Loading by itself must not count as a change, or merely starting the program would rewrite
    // the user's file.
    EXPECT_FALSE(dc->OwnDeviceDocument()->HasPendingChange());

    // Every device belongs to a group the store knows, and a device can be added to that group.
    QList<int> groups;
    for (int id : dc->GetDeviceIds()) {
        DEVICE_INFO* device = dc->GetDevice(id);
        ASSERT_NE(device, nullptr);
        OrgRecord org;
        EXPECT_EQ(dc->GetOrg(device->OrgID, &org), 0) << "device " << id << " in unknown group " << device->OrgID;
        if (!groups.contains(device->OrgID))
            groups.append(device->OrgID);
        DataCenter::ReleaseDevice(device);
    }
    EXPECT_TRUE(root0.Children.contains(1)) << "the demo group hangs below Root";
    for (int group : groups) {
        // The port is made from the group id, for instance 9001 for group 1, so the added devices
        // differ in port and do not count as duplicates of each other.
        DEVICE_INFO added = MakeDevice(group, "10.9.9.9", 9000 + group);
        EXPECT_GT(dc->AddDevice(&added), 0) << "group " << group;
    }
    DataCenter::ReleaseInstance();
}

// Threads that reach for the store at the same moment, the first time, all get the one store.
TEST(DataCenterInstance, ThreadsMeetingAtTheFirstUseShareOneStore) {
    // An earlier test may have left a store behind; without this the first round would not be a
    // first use.
    DataCenter::ReleaseInstance();
    for (int round = 0; round < 50; ++round) {
        constexpr int kThreads = 4;
        // A starting gate: each thread counts itself off and spins until the count reaches 0, so
        // all four call GetInstance at nearly the same moment.
        std::atomic<int> waiting{kThreads};
        DataCenter* seen[kThreads] = {};
        std::vector<std::thread> threads;
        for (int i = 0; i < kThreads; ++i)
            threads.emplace_back([&, i] {
                --waiting;
                while (waiting.load() > 0) {
                }
                // Each thread writes its own slot, and the slots are read after the joins, so they
                // need no lock.
                seen[i] = DataCenter::GetInstance();
            });
        for (std::thread& t : threads)
            t.join();
        for (DataCenter* store : seen)
            ASSERT_EQ(store, seen[0]) << "round " << round << ": a second store was made beside the first";
        ASSERT_EQ(DataCenter::GetInstance(), seen[0]);
        // Makes the next round a first use again.
        DataCenter::ReleaseInstance();
    }
}

// A data.xml holding counts far beyond what the client shows (a device once reported them, or the
// file was edited): every device loads, each count bounded; a login's answer and an edit are
// bounded the same way, and what is written back is bounded.
TEST(DataCenterCountsTest, HugeCountsLoadBoundedAndNoDeviceIsLost) {
    QTemporaryDir root;
    ASSERT_TRUE(QDir(root.path()).mkpath(QStringLiteral("admin")));
    const QString data = root.filePath(QStringLiteral("admin/data.xml"));
    {
        // The inner block closes both files at its end, so the altered text is on disk before the
        // store loads it.
        QFile fixture(QStringLiteral(VELMO_FIXTURES_DIR "/data_full.xml"));
        ASSERT_TRUE(fixture.open(QIODevice::ReadOnly));
        QByteArray text = fixture.readAll();
        // Both replacements need the exact text and attribute order of the fixture. If that
        // changes, nothing is replaced and the bounds checked below fail.
        text.replace("TotalChannel=\"16\" DigitChannel=\"0\" AlarmChannel=\"4\"",
                     "TotalChannel=\"2147483647\" DigitChannel=\"-7\" AlarmChannel=\"99999999\"");
        text.replace("TotalChannel=\"4\" DigitChannel=\"4\"", "TotalChannel=\"-2147483648\" DigitChannel=\"2147483647\"");
        QFile out(data);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(text);
    }
    DataCenter* dc = DataCenter::GetInstance();
    dc->SetCurrentUser(QStringLiteral("admin"), root.filePath(QStringLiteral("admin")));
    dc->LoadOrgs();
    dc->LoadDevices();
    EXPECT_EQ(dc->GetDeviceIds(), (QList<int>{3, 4, 9}));
    // Copies the fields out and returns the reference at once, so the checks hold none. A missing
    // device gives default fields.
    const auto stored = [dc](int id) {
        DeviceFields fields;
        DEVICE_INFO* device = dc->GetDevice(id);
        if (device)
            fields = *device;
        dc->ReleaseDevice(device);
        return fields;
    };
    const DeviceFields gate = stored(3);
    // Counts are held between 0 and 256: 2147483647 and 99999999 become 256, -7 becomes 0.
    EXPECT_EQ(gate.TotalChannel, 256);
    EXPECT_EQ(gate.DigitChannel, 0);
    EXPECT_EQ(gate.AlarmChannel, 256);
    EXPECT_STREQ(gate.DevName, "Gate DVR");
    EXPECT_EQ(stored(4).TotalChannel, 0);
    EXPECT_EQ(stored(4).DigitChannel, 256);

    DEVICE_INFO answer;
    answer.LoginHandle = 5;
    answer.TotalChannel = 2147483647;
    answer.DigitChannel = 2147483647;
    answer.AlarmChannel = -1;
    answer.AlarmOutChannel = 1 << 30;
    answer.AudioChannel = 2147483647;
    ASSERT_TRUE(dc->StoreLoginResult(9, answer));
    const DeviceFields lobby = stored(9);
    EXPECT_EQ(lobby.LoginHandle, 5);
    EXPECT_EQ(lobby.TotalChannel, 256);
    EXPECT_EQ(lobby.DigitChannel, 256);
    EXPECT_EQ(lobby.AlarmChannel, 0);
    EXPECT_EQ(lobby.AlarmOutChannel, 256);
    EXPECT_EQ(lobby.AudioChannel, 256);

    DEVICE_INFO edit;
    // Assigns just the DeviceFields part, so the edit equals the stored record except for the
    // count set next.
    static_cast<DeviceFields&>(edit) = gate;
    edit.TotalChannel = 2147483647;
    ASSERT_EQ(dc->ModifyDevice(3, &edit), 0);
    EXPECT_EQ(stored(3).TotalChannel, 256);
    DataCenter::ReleaseInstance(); // writes what waits
    QFile written(data);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QByteArray text = written.readAll();
    EXPECT_TRUE(text.contains("TotalChannel=\"256\" DigitChannel=\"0\" AlarmChannel=\"256\"")) << text.constData();
    // The edit must replace the entry of device 3 in the file, not add a second one.
    EXPECT_EQ(text.count("ID=\"3\""), 1) << text.constData();
}

namespace {

// What a login of the stored device 3 hands back: a handle, counts, a channel name and a talk format.
DeviceLoginOutcome LoginOf(const DeviceLoginTicket& ticket, int handle) {
    DeviceLoginOutcome outcome;
    outcome.settings = ticket.settings;
    outcome.answer = ticket.settings;
    outcome.answer.LoginHandle = handle;
    outcome.answer.LoginFac = ticket.settings.DevFac;
    outcome.answer.TotalChannel = 4;
    outcome.answer.AlarmChannel = 2;
    outcome.named = true;
    std::strcpy(outcome.names.entries[0].name, "Door");
    outcome.talks = true;
    outcome.formats.count = 1;
    outcome.formats.formats[0].encoding = 7;
    return outcome;
}

} // namespace

TEST_F(DataCenterTest, LoginTicketIsTheRecordAndItsStatus) {
    dc->SetDeviceStatus(3, 3);
    DeviceLoginTicket ticket;
    ASSERT_TRUE(dc->ReadLoginTicket(3, &ticket));
    EXPECT_EQ(ticket.settings.ID, 3);
    EXPECT_STREQ(ticket.settings.Adress, "192.168.1.10");
    EXPECT_EQ(ticket.settings.Port, 8000);
    EXPECT_EQ(ticket.status, 3);
    EXPECT_FALSE(dc->ReadLoginTicket(77, &ticket));
}

// A login's outcome is written whole in one call, only while the record still has the settings the
// login was made with; a rename does not count as a change.
TEST_F(DataCenterTest, LoginOutcomeIsStoredOnlyWithTheSettingsItWasMadeWith) {
    const struct {
        const char* what;
        void (*edit)(DEVICE_INFO*);
        DeviceLoginStored::State expected;
    } cases[] = {
        {"unchanged", [](DEVICE_INFO*) {}, DeviceLoginStored::State::Stored},
        {"renamed", [](DEVICE_INFO* d) { std::strcpy(d->DevName, "Renamed"); }, DeviceLoginStored::State::Stored},
        {"new port", [](DEVICE_INFO* d) { d->Port = 8001; }, DeviceLoginStored::State::Changed},
        {"new password", [](DEVICE_INFO* d) { std::strcpy(d->PassWord, "other"); }, DeviceLoginStored::State::Changed},
        {"new maker", [](DEVICE_INFO* d) { d->DevFac = 4; }, DeviceLoginStored::State::Changed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Status, refusal and handle get known values in each row, so both a write and its absence
        // can be seen afterwards.
        dc->SetDeviceStatus(3, 3);
        dc->SetDeviceLoginRefusal(3, LoginFailureCredentials);
        ASSERT_TRUE(dc->SetDeviceLoginHandle(3, 0));
        DeviceLoginTicket ticket;
        ASSERT_TRUE(dc->ReadLoginTicket(3, &ticket));
        DEVICE_INFO edited(ticket.settings);
        // The edit falls between reading the ticket and storing the outcome, as when a user
        // changes a device while its login is still running.
        c.edit(&edited);
        ASSERT_EQ(dc->ModifyDevice(3, &edited), 0);

        const DeviceLoginStored stored = dc->StoreLoginOutcome(3, LoginOf(ticket, 1234));
        EXPECT_EQ(stored.state, c.expected);
        // The record as it stands now is returned even when the outcome is rejected, so the caller
        // sees the edited settings.
        EXPECT_STREQ(stored.now.DevName, edited.DevName);
        DEVICE_INFO* device = dc->GetDevice(3);
        ASSERT_NE(device, nullptr);
        const DeviceFields now = *device;
        DataCenter::ReleaseDevice(device);
        RQ_CHANNELNAME_CFG names{};
        TalkAudioFormatList formats{};
        if (c.expected == DeviceLoginStored::State::Stored) {
            EXPECT_EQ(now.LoginHandle, 1234);
            EXPECT_EQ(now.TotalChannel, 4);
            EXPECT_EQ(stored.now.LoginHandle, 1234);
            EXPECT_EQ(dc->GetDeviceStatus(3), 2);
            EXPECT_EQ(dc->GetDeviceLoginRefusal(3), 0);
            EXPECT_EQ(dc->GetChannelName(3, 0), QStringLiteral("Door"));
            ASSERT_EQ(dc->GetDeviceTalkAbility(3, &formats), 0);
            EXPECT_EQ(formats.formats[0].encoding, 7);
        } else {
            EXPECT_EQ(now.LoginHandle, 0);
            EXPECT_EQ(dc->GetDeviceStatus(3), 3);
            EXPECT_EQ(dc->GetDeviceLoginRefusal(3), LoginFailureCredentials);
            // A result other than 0 means that no names are stored for the device.
            EXPECT_NE(dc->GetDeviceChannelNames(3, &names), 0);
            EXPECT_NE(dc->GetDeviceTalkAbility(3, &formats), 0);
        }
        // Removes what a stored login left behind and puts the original settings back, so that the
        // next row does not inherit them.
        dc->RemoveDeviceRuntimeData(3);
        ASSERT_EQ(dc->ModifyDevice(3, &ticket.settings), 0);
    }
    DeviceLoginTicket ticket;
    ASSERT_TRUE(dc->ReadLoginTicket(3, &ticket));
    // The ticket is still held, but its device is gone, so the outcome has no record to go to.
    dc->DeleteDevice(3);
    EXPECT_EQ(dc->StoreLoginOutcome(3, LoginOf(ticket, 1234)).state, DeviceLoginStored::State::Gone);
}

// A failed login writes only what it says: the refusal (a reconnecting device then shows offline)
// and the address a DDNS id resolved to.
TEST_F(DataCenterTest, FailedLoginStoresItsRefusalAndTheDdnsAddress) {
    for (int status : {3, 2, 0}) {
        SCOPED_TRACE(status);
        dc->SetDeviceStatus(3, status);
        DeviceLoginTicket ticket;
        ASSERT_TRUE(dc->ReadLoginTicket(3, &ticket));
        DeviceLoginOutcome outcome = LoginOf(ticket, 0);
        outcome.refusal = LoginFailureLocked;
        EXPECT_EQ(dc->StoreLoginOutcome(3, outcome).state, DeviceLoginStored::State::Stored);
        // Status 3, reconnecting, turns into 0; a device at 2 or 0 keeps its status, and the
        // refusal is recorded in all three cases.
        EXPECT_EQ(dc->GetDeviceStatus(3), status == 3 ? 0 : status);
        EXPECT_EQ(dc->GetDeviceLoginRefusal(3), LoginFailureLocked);
        RQ_CHANNELNAME_CFG names{};
        EXPECT_NE(dc->GetDeviceChannelNames(3, &names), 0) << "a failed login wrote channel names";
    }

    DeviceLoginTicket ddns;
    ASSERT_TRUE(dc->ReadLoginTicket(4, &ddns));
    // The handle is 0, so this login failed too, yet the address and port found for the id are
    // kept for device 4.
    DeviceLoginOutcome resolved = LoginOf(ddns, 0);
    std::strcpy(resolved.answer.Adress, "10.1.2.3");
    resolved.answer.Port = 9100;
    EXPECT_EQ(dc->StoreLoginOutcome(4, resolved).state, DeviceLoginStored::State::Stored);
    DEVICE_INFO* device = dc->GetDevice(4);
    ASSERT_NE(device, nullptr);
    EXPECT_STREQ(device->Adress, "10.1.2.3");
    EXPECT_EQ(device->Port, 9100);
    EXPECT_EQ(device->LoginHandle, 0);
    EXPECT_EQ(device->TotalChannel, ddns.settings.TotalChannel) << "a failed login wrote counts";
    DataCenter::ReleaseDevice(device);
    // This outcome carried no refusal, so none may be recorded.
    EXPECT_EQ(dc->GetDeviceLoginRefusal(4), 0);
}
