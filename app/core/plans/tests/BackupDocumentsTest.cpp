/*
 * Drives the backup plan, the weekly periods and the drive list through real files, so loading and
 * saving are tested together. Most tests write or copy a file, load it, check fields and the
 * result code, then save and read the text or load it again. SaveFile without a path writes to the
 * path given to the last LoadFile, which is why some tests load a file that does not exist yet.
 * The codes checked are 0 for success, -101 for no path, -102 for a file that cannot be read, -201
 * for a wrong root and -202 for a missing attribute.
 */
#include "CXmlBackUpManager.h"
#include "CXmlBackupPeriodTimeManager.h"
#include "DriveListDocument.h"

#include "FixtureFiles.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

class BackupDocumentsTest : public ::testing::Test {
protected:
    QByteArray Path(const char* name) const { return dir.filePath(QLatin1String(name)).toUtf8(); }
    // A new fixture object is made for each test and the directory goes with it, so no test sees
    // another's files.
    QTemporaryDir dir;
};

TEST_F(BackupDocumentsTest, FixturesRoundTrip) {
    const QByteArray plan = CopyFixture("backup.xml", dir.path(), QStringLiteral("backup.xml"));
    const QByteArray periods = CopyFixture("backupPeriod.xml", dir.path(), QStringLiteral("backupPeriod.xml"));
    // Read before the load, because SaveFile overwrites this same path and the comparison needs
    // the old text.
    const QByteArray planText = ReadAll(QString::fromUtf8(plan));
    const QByteArray periodText = ReadAll(QString::fromUtf8(periods));
    CXmlBackUpManager backup;
    ASSERT_EQ(backup.LoadFile(plan), 0);
    EXPECT_EQ(backup.PacketTime, 30);
    EXPECT_TRUE(backup.Cover);
    EXPECT_EQ(backup.Linkpackettime, 2);
    EXPECT_TRUE(backup.HasDisk(3));
    EXPECT_TRUE(backup.HasChannel(3, 1));
    ASSERT_EQ(backup.SaveFile(), 0);
    EXPECT_EQ(ReadAll(QString::fromUtf8(plan)).toStdString(), planText.toStdString());

    CXmlBackupPeriodTimeManager week;
    ASSERT_EQ(week.LoadFile(periods), 0);
    CXmlBackupWeek* sunday = week.FindWeek(0);
    ASSERT_NE(sunday, nullptr);
    EXPECT_EQ(sunday->FindPeriod(1)->StartTime, 7200);
    ASSERT_EQ(week.SaveFile(), 0);
    EXPECT_EQ(ReadAll(QString::fromUtf8(periods)).toStdString(), periodText.toStdString());
}

TEST_F(BackupDocumentsTest, DefaultsMissingValuesAndErrors) {
    // Without Maininfo the fields hold 15, false, 1 and 5; with it, an attribute it lacks reads as
    // 0, and Cover 7 counts as true. In the -202 row the channel read before the incomplete one
    // stays, hence 1.
    const struct {
        const char* text;
        int result;
        int packetTime, cover, link, reserve, channels;
    } cases[] = {
        {"<BackupManager />", 0, 15, 0, 1, 5, 0},
        {"<BackupManager><Maininfo Cover=\"7\" /></BackupManager>", 0, 0, 1, 0, 0, 0},
        {"<BackupManager><ChannelS><Channel DevID=\"1\" Name=\"a\" /><Channel DevID=\"2\" "
         "/></ChannelS></BackupManager>",
         -202, 15, 0, 1, 5, 1},
        {"<Other />", -201, 15, 0, 1, 5, 0},
        {"<BackupManager", -102, 15, 0, 1, 5, 0},
    };
    for (const auto& c : cases) {
        WriteAll(QString::fromUtf8(Path("b.xml")), c.text);
        // A new manager for each row, so that no value of the row before can pass for a default.
        CXmlBackUpManager backup;
        EXPECT_EQ(backup.LoadFile(Path("b.xml")), c.result) << c.text;
        EXPECT_EQ(backup.PacketTime, c.packetTime) << c.text;
        EXPECT_EQ(backup.Cover ? 1 : 0, c.cover) << c.text;
        EXPECT_EQ(backup.Linkpackettime, c.link) << c.text;
        EXPECT_EQ(backup.Reservetime, c.reserve) << c.text;
        int channels = 0;
        for (auto* ch = backup.GetFirstChannel(); ch; ch = backup.GetNextChannel())
            ++channels;
        EXPECT_EQ(channels, c.channels) << c.text;
    }
    CXmlBackUpManager backup;
    EXPECT_EQ(backup.LoadFile(nullptr), -101);
    EXPECT_EQ(backup.SaveFile(), -101);
    CXmlBackupPeriodTimeManager week;
    EXPECT_EQ(week.LoadFile(""), -101);
    WriteAll(QString::fromUtf8(Path("p.xml")), "<Other />");
    EXPECT_EQ(week.LoadFile(Path("p.xml")), -201);
}

TEST_F(BackupDocumentsTest, SavingAPlanAndShorterNames) {
    CXmlBackUpManager backup;
    // The load fails but still sets the path, so the SaveFile below creates the file.
    EXPECT_EQ(backup.LoadFile(Path("backup.xml")), -102);
    backup.Cover = true;
    backup.AddChannel(3, 0, QByteArray(50, 'c'), 2);
    ASSERT_EQ(backup.SaveFile(), 0);
    CXmlBackUpManager back;
    ASSERT_EQ(back.LoadFile(Path("backup.xml")), 0);
    // Of the 50 characters of the name, 35 come back.
    EXPECT_EQ(back.GetFirstChannel()->Name.size(), 35);
    back.ClearChannels();
    ASSERT_EQ(back.SaveFile(), 0);
    EXPECT_FALSE(ReadAll(QString::fromUtf8(Path("backup.xml"))).contains("ChannelS"));

    WriteAll(QString::fromUtf8(Path("n.xml")), "<BackupManager><Maininfo Name=\"A long plan name\" /></BackupManager>");
    // Both loads use the same object: the shorter name must replace the longer one whole, not
    // leave "B long plan name".
    ASSERT_EQ(back.LoadFile(Path("n.xml")), 0);
    WriteAll(QString::fromUtf8(Path("n.xml")), "<BackupManager><Maininfo Name=\"B\" /></BackupManager>");
    ASSERT_EQ(back.LoadFile(Path("n.xml")), 0);
    EXPECT_EQ(back.Name, "B");

    // Rows 0 and 2 valid: two periods, read back with indexes 0 and 1.
    CXmlBackupPeriodTimeManager week;
    // The result is not checked, as this load of an absent file only sets the path for saving.
    week.LoadFile(Path("backupPeriod.xml"));
    ASSERT_EQ(week.SaveFile(), 0);
    EXPECT_TRUE(ReadAll(QString::fromUtf8(Path("backupPeriod.xml"))).contains("<BackupManager />"));
    CXmlBackupWeek* day = week.AddWeek(2);
    day->AddPeriod(0, 2, 0, 100);
    day->AddPeriod(2, 2, 200, 300);
    ASSERT_EQ(week.SaveFile(), 0);
    CXmlBackupPeriodTimeManager again;
    ASSERT_EQ(again.LoadFile(Path("backupPeriod.xml")), 0);
    EXPECT_EQ(again.FindWeek(2)->FindPeriod(1)->StartTime, 200);
    // The gap at row 1 is not saved: the period of row 2 has become index 1, so index 2 is empty.
    EXPECT_EQ(again.FindWeek(2)->FindPeriod(2), nullptr);
}

TEST_F(BackupDocumentsTest, DriveList) {
    DriveListDocument drives;
    EXPECT_TRUE(drives.AddDrive(QStringLiteral("/rec/a")));
    EXPECT_FALSE(drives.AddDrive(QStringLiteral("/rec/a")));
    drives.AddDrive(QStringLiteral("/rec/b"));
    ASSERT_EQ(drives.SaveFile(Path("d.xml")), 0);
    DriveListDocument back;
    ASSERT_EQ(back.LoadFile(Path("d.xml")), 0);
    QString path;
    ASSERT_EQ(back.GetFirstDrive(&path), 0);
    EXPECT_EQ(path, QStringLiteral("/rec/a"));
    ASSERT_EQ(back.GetNextDrive(&path), 0);
    // After the two drives the walk ends with -1.
    EXPECT_EQ(back.GetNextDrive(&path), -1);
    WriteAll(QString::fromUtf8(Path("d.xml")), "<DrivesInfo><Drive FilePath=\"/x\" /><Drive /></DrivesInfo>");
    // The drive read before the one without FilePath stays in the list, although the load reports
    // an error.
    EXPECT_EQ(back.LoadFile(Path("d.xml")), -202);
    EXPECT_TRUE(back.ContainsDrive(QStringLiteral("/x")));
    WriteAll(QString::fromUtf8(Path("d.xml")), "<Drives />");
    EXPECT_EQ(back.LoadFile(Path("d.xml")), -201);
}
