/*
 * Drives the process-wide DataCenter through sign-in, loading, saving and release against a small
 * installation laid out in a temporary folder. The fixture writes the files of two users, SignIn
 * loads one of them, and the tests compare what the store answers with what is left on disk. The
 * store is a singleton that keeps its state between calls, so ReleaseInstance both separates one
 * run from the next and writes the changes still waiting. A test that alters a file does so before
 * the sign-in that is to read it.
 */
#include "AppPaths.h"
#include "DataCenter.h"

#include "FileSizeLimit.h"
#include "FixtureFiles.h"
#include "RecordingPrompt.h"
#include "RefusingFolder.h"
#include "UserCardCases.h"

#include <QApplication>
#include <QSqlDatabase>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>

namespace {

// The folder made to refuse writes while the result lives; *skip tells why it cannot be.
std::shared_ptr<RefusingFolder> Refuse(RefusingFolder::Kind kind, const QString& folder, QString* skip) {
    // The object is returned even when Make fails, so callers have to look at *skip, which stays
    // untouched on success, and not at the pointer.
    auto refusing = std::make_shared<RefusingFolder>();
    std::string why;
    if (!refusing->Make(kind, folder.toStdString(), &why))
        *skip = QString::fromStdString(why);
    return refusing;
}

// An installation: User/admin with the full data.xml fixture and a card with UserPower 0,
// User/mary with an id-only data.xml listing 3, 4 and 7 (7 unknown to the system manager), groups
// of her own, and a card with UserPower 22 (rights 1, 2 and 4).
class LoadSequenceTest : public ::testing::Test {
protected:
    // Only files are prepared here and DataCenter is not touched, so a test can still change or
    // remove them before its first SignIn. User lies beside bin, the program folder.
    void SetUp() override {
        QDir dir(root.path());
        dir.mkpath(QStringLiteral("bin"));
        dir.mkpath(QStringLiteral("User/admin"));
        dir.mkpath(QStringLiteral("User/mary"));
        AppPaths::SetProgramFolder(root.filePath(QStringLiteral("bin")));
        CopyFixture("data_full.xml", Folder("admin"), QStringLiteral("data.xml"));
        WriteAll(Folder("admin") + QStringLiteral("/userinfo.xml"),
                 "<Userinfo UserName=\"admin\" PicturePath=\"\" UserPhone=\"\" UserPassword=\"036B0E4A269CD20C\" "
                 "UserID=\"1\" UserType=\"1\" UserPower=\"0\" />");
        // Device 7 and group 99 appear in her file alone, so a test can tell from them whether her
        // list was checked against the system manager's and whether her groups were used.
        WriteAll(Folder("mary") + QStringLiteral("/data.xml"),
                 "<GlobalID ID=\"20\" /><DeviceInfo><Device ID=\"3\" /><Device ID=\"4\" /><Device ID=\"7\" "
                 "/></DeviceInfo><OrgInfo><Org ID=\"99\" OrgID=\"0\" OrgName=\"Mine\" /></OrgInfo>");
        CopyFixture("userinfo.xml", Folder("mary"), QStringLiteral("userinfo.xml"));
    }
    // The store is released while the program folder is still set, because the release can write
    // waiting changes. The temporary folder itself goes later, with the fixture object.
    void TearDown() override {
        DataCenter::ReleaseInstance();
        AppPaths::SetProgramFolder(QString());
    }
    QString Folder(const char* user) const { return root.filePath(QStringLiteral("User/") + QLatin1String(user)); }
    // The typed name is lower-cased before it becomes both the user name and the folder name, so
    // "AdMin" loads User/admin. An earlier instance is not released, so a second call loads into
    // the same store. The result of LoadAll is dropped; a test that expects a refusal calls
    // LoadAll itself.
    DataCenter* SignIn(const char* typed) {
        DataCenter* dc = DataCenter::GetInstance();
        const QString name = QString::fromUtf8(typed).toLower();
        dc->SetCurrentUser(name, root.filePath(QStringLiteral("User/") + name));
        dc->LoadAll();
        return dc;
    }

    QTemporaryDir root;
};

} // namespace

TEST_F(LoadSequenceTest, SystemManagerLoadsFullRecordsAndRights) {
    DataCenter* dc = SignIn("AdMin");
    EXPECT_TRUE(dc->IsAdmin());
    EXPECT_EQ(dc->GetCurrentUserName(), QStringLiteral("admin"));
    EXPECT_EQ(dc->GetDeviceIds(), (QList<int>{3, 4, 9}));
    // The card holds UserPower 0, yet seven of the eight rights are expected: for the system
    // manager only bit 5 depends on the card.
    for (int bit = 0; bit < 8; ++bit)
        EXPECT_EQ(dc->HasRight(bit), bit != 5) << bit;
    // HasRight reads the card at each call, so setting 1 << 5 = 32 through the pointer takes
    // effect without loading again.
    dc->GetUserCard()->UserPower = 1 << 5;
    EXPECT_TRUE(dc->HasRight(5));
    // Loading also creates the log database, which lies beside the user folders and not inside one
    // of them.
    EXPECT_TRUE(QFile::exists(root.filePath(QStringLiteral("User/ProcessInfo.db"))));
}

TEST_F(LoadSequenceTest, OnlyAnIntactUserCardLetsTheSystemManagerIn) {
    for (const UserCardCase& card : UserCardCases()) {
        // The card has to be in place before SignIn, and the instance is released at the end of
        // each round, so no card is carried over to the next case.
        WriteAll(Folder("admin") + QStringLiteral("/userinfo.xml"), card.bytes);
        DataCenter* dc = SignIn("admin");
        EXPECT_EQ(dc->CheckUserPassword(QString()), card.signsIn) << card.name;
        // Even the card that accepts the empty password has to refuse a wrong one.
        EXPECT_FALSE(dc->CheckUserPassword(QStringLiteral("guess"))) << card.name;
        DataCenter::ReleaseInstance();
    }
    QFile::remove(Folder("admin") + QStringLiteral("/userinfo.xml"));
    EXPECT_FALSE(SignIn("admin")->CheckUserPassword(QString())) << "no card at all";
}

TEST_F(LoadSequenceTest, OtherUserSeesListedDevicesKnownToTheSystemManager) {
    DataCenter* dc = SignIn("mary");
    EXPECT_FALSE(dc->IsAdmin());
    // Her list 3, 4, 7 is cut down to the ids the system manager knows, 3, 4, 9. Device 7 falls
    // out as unknown, and 9 does not appear because she does not list it.
    EXPECT_EQ(dc->GetDeviceIds(), (QList<int>{3, 4}));
    DEVICE_INFO* d = dc->GetDevice(3);
    ASSERT_NE(d, nullptr);
    EXPECT_STREQ(d->Adress, "192.168.1.10"); // the full record from the system manager's file
    DataCenter::ReleaseDevice(d);
    OrgRecord org;
    EXPECT_EQ(dc->GetOrg(99, &org), -1); // her own groups are not used
    // These groups exist only in the system manager's file, which shows where her group tree comes
    // from.
    for (int id : {1, 2, 5, 12})
        EXPECT_EQ(dc->GetOrg(id, &org), 0) << id;
    // UserPower 22 is 2 + 4 + 16, which sets bits 1, 2 and 4.
    const int rights[8] = {0, 1, 1, 0, 1, 0, 0, 0};
    for (int bit = 0; bit < 8; ++bit)
        EXPECT_EQ(dc->HasRight(bit), rights[bit] == 1) << bit;
    // The stale id is removed from her file when it is saved.
    dc->SaveDeviceFile();
    // Both ids are checked, because a file saved with an empty list would also lack 7.
    const QByteArray text = ReadAll(Folder("mary") + QStringLiteral("/data.xml"));
    EXPECT_TRUE(text.contains("<Device ID=\"4\" />"));
    EXPECT_FALSE(text.contains("<Device ID=\"7\" />"));
}

TEST_F(LoadSequenceTest, StaleIdsStayWhenTheSystemManagersFileWasNotRead) {
    // Without this file no device is known, and 3, 4 and 7 would all look stale. An id may be
    // dropped only after the system manager's list was read; otherwise one missing file would
    // empty her list for good.
    QFile::remove(Folder("admin") + QStringLiteral("/data.xml"));
    DataCenter* dc = SignIn("mary");
    EXPECT_TRUE(dc->GetDeviceIds().isEmpty());
    dc->SaveDeviceFile();
    EXPECT_TRUE(ReadAll(Folder("mary") + QStringLiteral("/data.xml")).contains("<Device ID=\"7\" />"));
}

TEST_F(LoadSequenceTest, RepeatedSignInStartsFromEmptyStores) {
    DataCenter* dc = SignIn("admin");
    ASSERT_EQ(dc->GetDeviceIds().size(), 3);
    // No release comes between the two sign-ins, so LoadAll itself has to clear the store. Device
    // 9 or right 0 showing up below would be left over from admin.
    dc = SignIn("mary"); // as after a refused password for the first name
    EXPECT_EQ(dc->GetDeviceIds(), (QList<int>{3, 4}));
    EXPECT_FALSE(dc->HasRight(0));

    // A name that is not one safe folder name loads nothing.
    for (const char* bad : {"../admin", "ad min", "admin/..", ""}) {
        // The folder passed is a valid one with a full data.xml, so the refusal can come from the
        // name alone. The devices of the previous sign-in have to be gone as well, although
        // nothing is loaded.
        dc->SetCurrentUser(QString::fromUtf8(bad), root.filePath(QStringLiteral("User/admin")));
        EXPECT_FALSE(dc->LoadAll()) << bad;
        EXPECT_TRUE(dc->GetDeviceIds().isEmpty()) << bad;
        OrgRecord org;
        EXPECT_EQ(dc->GetFirstOrg(&org), -1);
    }
}

TEST_F(LoadSequenceTest, DeleteUserDropsOnlyThatUsersTables) {
    SignIn("mary"); // creates her tables
    DataCenter::ReleaseInstance();
    // The list is copied between the release and the next sign-in, so that the new store finds it
    // when it loads.
    CopyFixture("userlist.xml", Folder("admin"), QStringLiteral("userlist.xml"));
    DataCenter* dc = SignIn("admin");
    // An id that is not in the list gives -1; user 5 below shows that deleting user 2 leaves the
    // other entries alone.
    EXPECT_EQ(dc->DeleteUser(42), -1);
    EXPECT_EQ(dc->DeleteUser(2), 0); // mary
    UserListEntry entry;
    EXPECT_EQ(dc->GetUserList()->FindUser(2, &entry), -1);
    EXPECT_EQ(dc->GetUserList()->FindUser(5, &entry), 0);
    {
        // The file is looked at through a connection of its own. The block ends the life of this
        // object before removeDatabase, since Qt warns about a connection that is still in use
        // when a QSqlDatabase refers to it.
        QSqlDatabase file = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("check"));
        file.setDatabaseName(root.filePath(QStringLiteral("User/ProcessInfo.db")));
        ASSERT_TRUE(file.open());
        const QStringList tables = file.tables();
        EXPECT_TRUE(tables.contains(QStringLiteral("adminalarm")));
        EXPECT_TRUE(tables.contains(QStringLiteral("adminoperater")));
        EXPECT_FALSE(tables.contains(QStringLiteral("maryalarm")));
        EXPECT_FALSE(tables.contains(QStringLiteral("maryoperater")));
        file.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("check"));
    EXPECT_TRUE(QDir(Folder("mary")).exists()); // her folder is the user page's to remove
}

// Deletions and group changes wait for the saver's 30th pass; releasing the store writes them.
TEST_F(LoadSequenceTest, ChangesStillWaitingReachTheFileWhenTheStoreIsReleased) {
    DataCenter* dc = SignIn("admin");
    dc->DeleteDevice(9);
    ASSERT_EQ(dc->DeleteOrg(5, true), 0);
    DataCenter::ReleaseInstance();
    // The new instance starts from the file, so the answers below come from disk and not from
    // memory.
    dc = SignIn("admin");
    EXPECT_EQ(dc->GetDeviceIds(), (QList<int>{3, 4}));
    OrgRecord org;
    EXPECT_EQ(dc->GetOrg(5, &org), -1);
    EXPECT_EQ(dc->GetOrg(2, &org), 0);
}

TEST_F(LoadSequenceTest, UnreadableFilesAreReportedAndLeftAsTheyAre) {
    const QString adminData = Folder("admin") + QStringLiteral("/data.xml");
    const QString fileTip = QStringLiteral("System.Prompt: System.The file %1 could not be read and is kept "
                                           "unchanged. [OK only]")
                                .arg(QDir::toNativeSeparators(adminData));
    // The deep case is well-formed, 60000 elements opened and closed, so its depth alone makes it
    // unreadable. In the third case mary signs in, but the prompt names the system manager's file.
    // A broken log database costs only the log: the 3 devices still load.
    const struct {
        const char* name;
        const char* user;
        QString file;
        QByteArray content;
        QString prompt;
        int devices; // after the sign-in
    } cases[] = {
        {"cut data.xml", "admin", adminData, "<GlobalID ID=\"5\" /><DeviceInfo><Device ID=\"3\" bIp=", fileTip, 0},
        {"deep data.xml", "admin", adminData,
         QByteArray("<OrgInfo>").repeated(60000) + QByteArray("</OrgInfo>").repeated(60000), fileTip, 0},
        {"the system manager's data.xml", "mary", adminData, "<OrgInfo><Org", fileTip, 0},
        {"garbage log database", "admin", root.filePath(QStringLiteral("User/ProcessInfo.db")),
         QByteArray("this is no database, only text\n").repeated(200),
         QStringLiteral("System.Prompt: System.Database Error [OK only]"), 3},
    };
    for (const auto& c : cases) {
        const QByteArray kept = ReadAll(c.file);
        WriteAll(c.file, c.content);
        // The recorder has to exist before SignIn, because the prompts come up while the files are
        // loaded.
        RecordingPrompt prompt;
        DataCenter* dc = SignIn(c.user);
        EXPECT_EQ(prompt.shown, QStringList{c.prompt}) << c.name;
        EXPECT_EQ(dc->GetDeviceIds().size(), c.devices) << c.name;
        DataCenter::ReleaseInstance();
        // Compared after the release, which is when waiting changes are written: a store left
        // empty by a failed read must not replace the file.
        EXPECT_EQ(ReadAll(c.file), c.content) << c.name;
        WriteAll(c.file, kept);
    }
}

TEST_F(LoadSequenceTest, SmallStores) {
    DataCenter* dc = SignIn("admin");
    int flag = 0;
    QByteArray key;
    EXPECT_EQ(dc->GetFirstRecordingFlag(&flag, &key), -1);
    dc->SetChannelRecording("1:2", 1);
    ASSERT_EQ(dc->GetFirstRecordingFlag(&flag, &key), 0);
    EXPECT_EQ(dc->GetNextRecordingFlag(&flag, &key), -1);
    dc->SetChannelRecording("1:10", 1);
    ASSERT_EQ(dc->GetFirstRecordingFlag(&flag, &key), 0);
    // Keys are walked in byte order and not by number: "1:10" comes before "1:2" because '1' sorts
    // before '2' in the third place.
    EXPECT_EQ(key, QByteArray("1:10"));
    ASSERT_EQ(dc->GetNextRecordingFlag(&flag, &key), 0);
    EXPECT_EQ(key, QByteArray("1:2"));
    EXPECT_EQ(dc->IsChannelRecording("9:9"), 0);

    ChannelDecodeInfo info;
    // The 7 is a marker: a failed lookup has to leave the caller's struct as it was.
    info.showType = 7;
    EXPECT_EQ(dc->GetChannelDecodeInfo(3, 1, &info), -1);
    EXPECT_EQ(info.showType, 7);
    dc->SetChannelDecodeInfo(3, 1, info);
    ChannelDecodeInfo back;
    EXPECT_EQ(dc->GetChannelDecodeInfo(3, 1, &back), 0);
    EXPECT_EQ(back.showType, 7);

    SdkInfo sdk;
    // Added as 7, 0, 3 and walked as 0, 3, 7, so the order follows the key and not the insertion.
    // The store keeps the position between the First and Next calls.
    for (int fac : {7, 0, 3}) {
        sdk.fac = fac;
        dc->AddSdkInfo(fac, sdk);
    }
    QList<int> order;
    for (int r = dc->GetFirstSdkInfo(&sdk); r == 0; r = dc->GetNextSdkInfo(&sdk))
        order.append(sdk.fac);
    EXPECT_EQ(order, (QList<int>{0, 3, 7}));
    EXPECT_EQ(dc->GetSdkInfo(5, &sdk), -1);
}

// data.xml that cannot be written: the first failed write is told once, every later one is not, and
// the device changes count as unsaved (the exit asks about them) until a write succeeds.
TEST_F(LoadSequenceTest, UnwritableDeviceFileIsToldOnceAndKeepsChangesUnsaved) {
    const QString folder = Folder("admin");
    const QString told = QStringLiteral("System.Prompt: System.The file %1 could not be written: device changes are "
                                        "not saved. [OK only]")
                             .arg(QDir::toNativeSeparators(folder + QStringLiteral("/data.xml")));
    // The guards have different types. A shared_ptr<void> holds either one and still runs the
    // right destructor when it is let go.
    struct Case {
        const char* name;
        std::function<std::shared_ptr<void>(QString* skip)> refuse;
    } const cases[] = {
        {"read-only folder", [&](QString* skip) { return Refuse(RefusingFolder::ReadOnly, folder, skip); }},
        {"full disk", [&](QString* skip) { return Refuse(RefusingFolder::Full, folder, skip); }},
        {"file-size limit", [](QString*) { return std::make_shared<FileSizeLimit>(64); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Signing in comes before the refusal, so loading meets an ordinary folder and only the
        // later writes fail.
        DataCenter* dc = SignIn("admin");
        RecordingPrompt prompt;
        {
            QString skip;
            const std::shared_ptr<void> refusal = c.refuse(&skip);
            // A refusal that cannot be set up on this machine skips its case. Nothing was changed
            // yet, so the fixture file need not be copied back.
            if (!skip.isEmpty()) {
                std::printf("[  SKIPPED ] %s: %s\n", c.name, qPrintable(skip));
                DataCenter::ReleaseInstance();
                continue;
            }
            dc->DeleteDevice(9);
            EXPECT_FALSE(dc->SaveDeviceChanges());
            EXPECT_FALSE(dc->SaveDeviceChanges());
            dc->SaveDevice(3); // writes at once, and fails again
            // Handles events still queued, so that a second prompt posted to the event loop would
            // be counted too.
            QCoreApplication::processEvents();
            EXPECT_EQ(prompt.shown, QStringList{told});
            EXPECT_TRUE(dc->OwnDeviceDocument()->WriteFailed());
        }
        // Writable again: the change is written and nothing more is told.
        EXPECT_TRUE(dc->SaveDeviceChanges());
        // The successful write clears the failed state. The next call has nothing left to write
        // and reports success as well.
        EXPECT_FALSE(dc->OwnDeviceDocument()->WriteFailed());
        EXPECT_TRUE(dc->SaveDeviceChanges());
        QCoreApplication::processEvents();
        EXPECT_EQ(prompt.shown.size(), 1);
        DataCenter::ReleaseInstance();
        // Device 9 is now missing from the file, so the next case needs a new copy. It is made
        // after the release, which could otherwise write over it.
        CopyFixture("data_full.xml", folder, QStringLiteral("data.xml"));
    }
}

int main(int argc, char** argv) {
    // Qt chooses its platform plugin while QApplication is constructed, so this has to be set
    // first; the tests then run without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
