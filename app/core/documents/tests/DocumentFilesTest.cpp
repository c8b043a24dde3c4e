// What every document file shares: saves that fail half-way (the file size limit stands in for a
// full disk) leave the old file whole and are reported; files nested too deeply are parse errors.
#include "AlarmLinkageConfig.h"
#include "AppPaths.h"
#include "CXmlBackUpManager.h"
#include "CXmlBackupPeriodTimeManager.h"
#include "DataCenter.h"
#include "UserCardDocument.h"
#include "UserListDocument.h"
#include "XMLDeviceInfo.h"
#include "XMLMonitorScheme.h"
#include "XMLTask.h"

#include "FileSizeLimit.h"
#include "FixtureFiles.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

namespace {

// Writes a document of the given number of entries to path; true when the save succeeded.
using SaveDocument = std::function<bool(const QString& path, int entries)>;
// Loads path; the load's result.
using LoadDocument = std::function<int(const QString& path)>;

bool SaveDevices(const QString& path, int entries) {
    XMLDeviceInfo doc;
    doc.SetFullRecords(true);
    doc.SetPath(path.toUtf8());
    for (int i = 0; i < entries; ++i) {
        DEVICE_INFO d;
        std::snprintf(d.Adress, sizeof d.Adress, "10.0.%d.%d", i / 200, i % 200);
        std::strcpy(d.PassWord, "secret");
        doc.AddDevice(&d);
    }
    return doc.SaveFile() == 0;
}

bool SaveAlarmLinks(const QString& path, int entries) {
    AlarmLinkageConfig doc;
    for (int i = 0; i < entries; ++i)
        doc.AddSource(i + 1, 0, 2);
    return doc.Save(path.toUtf8()) == 0;
}

bool SaveUserCard(const QString& path, int entries) {
    UserCardDocument card;
    card.UserName = "admin";
    for (int i = 0; i < entries; ++i) {
        UserDeviceEntry e;
        e.DeviceName = "Camera " + QByteArray::number(i);
        e.DeviceIP = "10.1.1." + QByteArray::number(i);
        e.ID = i + 1;
        card.Devices.append(e);
    }
    return card.SaveFile(path.toUtf8()) == 0;
}

bool SaveUserList(const QString& path, int entries) {
    UserListDocument list;
    for (int i = 0; i < entries; ++i) {
        UserListEntry e;
        e.UserName = "user" + QByteArray::number(i);
        list.AddUser(&e);
    }
    return list.SaveFile(path.toUtf8()) == 0;
}

// SaveFile() takes no path, so LoadFile is called first to supply it. Its result is ignored
// because the file does not exist yet on the first save. On later saves it brings back the earlier
// tasks, which ClearTasks drops so that the count is exactly the one asked for.
bool SaveScheme(const QString& path, int entries) {
    XMLMonitorScheme scheme;
    scheme.LoadFile(path.toUtf8());
    scheme.ClearTasks();
    for (int i = 0; i < entries; ++i)
        scheme.AddTask(new XMLTask(0, "Task " + QByteArray::number(i), 4));
    return scheme.SaveFile() == 0;
}

bool SaveBackup(const QString& path, int entries) {
    CXmlBackUpManager backup;
    backup.LoadFile(path.toUtf8());
    backup.ClearChannels();
    for (int i = 0; i < entries; ++i)
        backup.AddChannel(i + 1, 0, "Channel" + QByteArray::number(i), 2);
    return backup.SaveFile() == 0;
}

bool SaveBackupPeriods(const QString& path, int entries) {
    CXmlBackupPeriodTimeManager periods;
    periods.LoadFile(path.toUtf8());
    periods.ClearWeeks();
    // The entries are spread over seven week numbers, and period i runs from 60 * i to 60 * i +
    // 30, so no two overlap: entry 3 gives 180 to 210.
    for (int i = 0; i < entries; ++i)
        periods.AddWeek(i % 7)->AddPeriod(0, 2, 60 * i, 60 * i + 30);
    return periods.SaveFile() == 0;
}

// The user's Config.ini, through the settings of a store signed in over the path's folder.
bool SaveSettings(const QString& path, int entries) {
    DataCenter* dc = DataCenter::GetInstance();
    dc->SetCurrentUser(QStringLiteral("admin"), QFileInfo(path).path());
    // The length of this one text makes the file grow with the entry count: 20 entries give 160
    // characters, 200 give 1600.
    dc->EditSystemSettings(
        [&](SystemSettings& settings) { settings.Alarm.SoundFile = QString(entries * 8, QLatin1Char('s')); });
    // The result is taken before the store is released. Releasing it lets the next call sign in
    // afresh instead of going on with these settings.
    const bool saved = dc->SaveSystemSettings();
    DataCenter::ReleaseInstance();
    return saved;
}

// Both table-driven tests run through this list, so a new kind of document is covered by adding a
// row. Each loader builds a temporary document, so no state passes from one load to the next.
const struct DocumentKind {
    const char* file;
    SaveDocument save;
    LoadDocument load; // none for the settings file, which is no XML
} kDocuments[] = {
    {"data.xml", SaveDevices, [](const QString& path) { return XMLDeviceInfo().LoadFile(path.toUtf8()); }},
    {"alarmlink.xml", SaveAlarmLinks, [](const QString& path) { return AlarmLinkageConfig().Load(path.toUtf8()); }},
    {"userinfo.xml", SaveUserCard, [](const QString& path) { return UserCardDocument().LoadFile(path.toUtf8()); }},
    {"userlist.xml", SaveUserList, [](const QString& path) { return UserListDocument().LoadFile(path.toUtf8()); }},
    {"MonitorScheme.xml", SaveScheme, [](const QString& path) { return XMLMonitorScheme().LoadFile(path.toUtf8()); }},
    {"backup.xml", SaveBackup, [](const QString& path) { return CXmlBackUpManager().LoadFile(path.toUtf8()); }},
    {"backupPeriod.xml", SaveBackupPeriods,
     [](const QString& path) { return CXmlBackupPeriodTimeManager().LoadFile(path.toUtf8()); }},
    {"Config.ini", SaveSettings, nullptr},
};

// Elements nested depth deep, the innermost holding inner.
QByteArray Nested(const char* name, int depth, const QByteArray& inner = QByteArray()) {
    // Nested("Org", 2, "x") gives <Org><Org>x</Org></Org>.
    const QByteArray open = '<' + QByteArray(name) + '>';
    const QByteArray close = "</" + QByteArray(name) + '>';
    return open.repeated(depth) + inner + close.repeated(depth);
}

// Gives each test a temporary tree with bin and User/admin side by side and points the program
// folder at its bin. The store and the program folder are process-wide, so TearDown resets both
// before root is destroyed and its folder removed.
class DocumentFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        QDir(root.path()).mkpath(QStringLiteral("bin"));
        QDir(root.path()).mkpath(QStringLiteral("User/admin"));
        AppPaths::SetProgramFolder(root.filePath(QStringLiteral("bin")));
    }
    void TearDown() override {
        DataCenter::ReleaseInstance();
        AppPaths::SetProgramFolder(QString());
    }
    QString Folder() const { return root.filePath(QStringLiteral("User/admin")); }

    QTemporaryDir root;
};

} // namespace

TEST_F(DocumentFilesTest, SaveFailingHalfWayLeavesTheOldFileWhole) {
    for (const DocumentKind& c : kDocuments) {
        const QString path = Folder() + QLatin1Char('/') + QLatin1String(c.file);
        ASSERT_TRUE(c.save(path, 20)) << c.file;
        const QByteArray before = ReadAll(path);
        // More than 200 bytes makes the limit below at least 100, so the failing save can get some
        // bytes out before it is stopped.
        ASSERT_GT(before.size(), 200) << c.file;
        // Files of the kinds already tested stay in the folder, so the listing is compared with
        // itself rather than with a fixed set of names.
        const QStringList filesBefore = QDir(Folder()).entryList(QDir::Files);
        {
            // Half the size of the 20-entry file is far too little for 200 entries. The limit
            // lasts until the end of this block, so the same save must succeed after it.
            FileSizeLimit halfWay(rlim_t(before.size() / 2));
            EXPECT_FALSE(c.save(path, 200)) << c.file;
        }
        EXPECT_EQ(ReadAll(path), before) << c.file;
        EXPECT_EQ(QDir(Folder()).entryList(QDir::Files), filesBefore) << c.file; // no temporary file left
        EXPECT_TRUE(c.save(path, 200)) << c.file;
        EXPECT_GT(ReadAll(path).size(), before.size()) << c.file;
    }
}

TEST_F(DocumentFilesTest, UserCardThatCannotBeWrittenIsReported) {
    DataCenter* dc = DataCenter::GetInstance();
    dc->SetCurrentUser(QStringLiteral("admin"), Folder());
    dc->GetUserCard()->UserName = "admin";
    dc->GetUserCard()->UserPassword = "ABCDEF0123456789";
    ASSERT_EQ(dc->SaveUserInfo(false), 0);
    const QByteArray before = ReadAll(Folder() + QStringLiteral("/userinfo.xml"));
    // The card in memory now differs from the one on disk, so a failed save that touched the file
    // would show in the comparison below.
    dc->GetUserCard()->UserPassword = "0123456789ABCDEF";
    {
        FileSizeLimit nothingFits(0);
        EXPECT_EQ(dc->SaveUserInfo(false), -102);
    }
    EXPECT_EQ(ReadAll(Folder() + QStringLiteral("/userinfo.xml")), before);
    EXPECT_EQ(dc->SaveUserInfo(false), 0);
}

TEST_F(DocumentFilesTest, DeeplyNestedFilesAreParseErrors) {
    // Each level takes 11 bytes, so this is a well-formed text of 660000 bytes whose only trouble
    // is its depth.
    const QByteArray deep = Nested("Org", 60000);
    for (const DocumentKind& c : kDocuments) {
        if (!c.load)
            continue;
        const QString path = Folder() + QLatin1Char('/') + QLatin1String(c.file);
        WriteAll(path, deep);
        // The root is also the wrong one for a user card, which would be -201. Getting -102 shows
        // that the depth stops the parse before the root name is looked at.
        EXPECT_EQ(c.load(path), -102) << c.file;
        EXPECT_EQ(ReadAll(path), deep) << c.file;
    }
}
