#include "AlarmLinkItem.h"
#include "AppPaths.h"
#include "DataCenter.h"
#include "RuntimeState.h"

#include "FixtureFiles.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// An installation with the system manager "admin" and a second user "mary", neither with an
// alarmlink.xml until a test gives one.
class AlarmLinkageLoadTest : public ::testing::Test {
protected:
    void SetUp() override {
        QDir dir(root.path());
        dir.mkpath(QStringLiteral("bin"));
        dir.mkpath(QStringLiteral("User/admin"));
        dir.mkpath(QStringLiteral("User/mary"));
        AppPaths::SetProgramFolder(root.filePath(QStringLiteral("bin")));
    }
    void TearDown() override {
        DataCenter::ReleaseInstance();
        AppPaths::SetProgramFolder(QString());
    }
    QString Folder(const char* user) const { return root.filePath(QStringLiteral("User/") + QLatin1String(user)); }
    QString LinkFile(const char* user) const { return Folder(user) + QStringLiteral("/alarmlink.xml"); }
    DataCenter* SignIn(const char* user) {
        DataCenter* dc = DataCenter::GetInstance();
        dc->SetCurrentUser(QLatin1String(user), Folder(user));
        dc->LoadAll();
        return dc;
    }

    QTemporaryDir root;
};

} // namespace

TEST_F(AlarmLinkageLoadTest, SignInLoadsTheUsersLinkage) {
    CopyFixture("alarmlink.xml", Folder("admin"), QStringLiteral("alarmlink.xml"));
    DataCenter* dc = SignIn("admin");
    dc->LockAlarmLink();
    EXPECT_TRUE(dc->HasAlarmLinkage(10, 0, 0));
    EXPECT_TRUE(dc->HasAlarmLinkage(5, 2, 1));
    EXPECT_FALSE(dc->HasAlarmLinkage(5, 2, 0));
    AlarmSourceLink* source = dc->GetAlarmLinkConfig()->FindSource(5, 2, 1);
    ASSERT_NE(source, nullptr);
    EXPECT_FALSE(source->FindItem(0)->IsEmpty());

    // A change is written back to the user's file.
    dc->GetAlarmLinkConfig()->RemoveSource(10, 0, 0);
    EXPECT_EQ(dc->SaveAlarmLinkage(), 0);
    dc->UnlockAlarmLink();
    AlarmLinkageConfig back;
    ASSERT_EQ(back.Load(LinkFile("admin").toUtf8()), 0);
    EXPECT_FALSE(back.HasSource(10, 0, 0));
    EXPECT_TRUE(back.HasSource(5, 2, 1));
}

TEST_F(AlarmLinkageLoadTest, SignInWithoutFileStartsEmptyAndSavesNew) {
    CopyFixture("alarmlink.xml", Folder("admin"), QStringLiteral("alarmlink.xml"));
    DataCenter* dc = SignIn("admin");
    ASSERT_TRUE(dc->HasAlarmLinkage(10, 0, 0));
    // A second sign-in of a user without a file keeps nothing of the first user's linkage.
    dc = SignIn("mary");
    AlarmLinkageConfig* live = dc->GetAlarmLinkConfig();
    EXPECT_EQ(live->FirstSource(), nullptr);
    EXPECT_EQ(live->FindAlarmSet(1), nullptr);
    EXPECT_EQ(dc->GetDeviceIds(), QList<int>()); // the rest of the load went on
    EXPECT_FALSE(QFile::exists(LinkFile("mary")));

    dc->LockAlarmLink();
    live->AddSource(7, 1, 0)->AddItem(1);
    dc->SaveAlarmLinkage();
    dc->UnlockAlarmLink();
    AlarmLinkageConfig back;
    ASSERT_EQ(back.Load(LinkFile("mary").toUtf8()), 0);
    EXPECT_NE(back.FindSource(7, 1, 0)->FindItem(1), nullptr);
}

TEST_F(AlarmLinkageLoadTest, DamagedFileSurvivesASaveOfNothing) {
    const QByteArray damaged = "<AlarmLink><AlarmDevice DevID=\"3\"";
    WriteAll(LinkFile("admin"), damaged);
    DataCenter* dc = SignIn("admin");
    dc->LockAlarmLink();
    EXPECT_EQ(dc->GetAlarmLinkConfig()->FirstSource(), nullptr);
    // The refused write is passed on.
    EXPECT_EQ(dc->SaveAlarmLinkage(), -102);
    dc->UnlockAlarmLink();
    EXPECT_EQ(ReadAll(LinkFile("admin")), damaged);
}

TEST(RuntimeStateLinkage, UntakenClonesAreFreedWithTheStore) {
    // Run under the address sanitizer, a clone left behind shows up as a leak.
    RuntimeState* rs = RuntimeState::GetInstance();
    AlarmLinkItem item(1);
    item.AddPolicy(AlarmLinkPolicy());
    PendingLinkage kept{0, 3, 1, 1, item.Clone()};
    PendingLinkage taken{0, 3, 2, 1, item.Clone()};
    rs->AddPendingLinkage(&kept);
    const int32_t id = rs->AddPendingLinkage(&taken);
    PendingLinkage out;
    ASSERT_EQ(rs->TakePendingLinkage(id, &out), 0);
    EXPECT_EQ(out.item, taken.item);
    delete out.item; // the taker owns it
    RuntimeState::ReleaseInstance();
}

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
