/*
 * Runs the system settings through load, check, save and a second look at the files on disk. The
 * fixture points the program folder and the current user at a temporary installation, so
 * DataCenter reads and writes User/Config.ini and User/admin/Config.ini there. The tests put file
 * text in place first, then load, compare the settings and save; saved files are checked through a
 * QSettings opened after the save, or as raw bytes. DataCenter and the program folder are
 * process-wide state, so the fixture sets them up before each test and resets them afterwards.
 */
#include "AppPaths.h"
#include "DataCenter.h"
#include "PasswordCipher.h"

#include "FixtureFiles.h"
#include "SettingsFileKeys.h"

#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// An installation in a temporary folder: bin/ (the program folder), User/ and User/admin/.
class SystemSettingsTest : public ::testing::Test {
protected:
    // The folders and the program folder come before the instance is fetched, so paths taken from
    // them already lie in the temporary installation.
    void SetUp() override {
        QDir(root.path()).mkpath(QStringLiteral("bin"));
        QDir(root.path()).mkpath(QStringLiteral("User/admin"));
        AppPaths::SetProgramFolder(root.filePath(QStringLiteral("bin")));
        dc = DataCenter::GetInstance();
        dc->SetCurrentUser(QStringLiteral("admin"), UserFolder());
    }
    // Runs while root still exists, so the instance is released before its files are deleted. The
    // empty program folder drops the override, which would otherwise lead later tests of the
    // process to a deleted folder.
    void TearDown() override {
        DataCenter::ReleaseInstance();
        AppPaths::SetProgramFolder(QString());
    }
    QString UserFolder() const { return root.filePath(QStringLiteral("User/admin")); }
    QString GlobalIni() const { return root.filePath(QStringLiteral("User/Config.ini")); }
    QString UserIni() const { return UserFolder() + QStringLiteral("/Config.ini"); }

    QTemporaryDir root;
    // Not owned: the pointer comes from GetInstance() and has to be fetched again after each
    // ReleaseInstance().
    DataCenter* dc = nullptr;
};


} // namespace

// With neither file present the load still succeeds and yields the defaults; the save then has to
// write every listed key, not only changed ones.
TEST_F(SystemSettingsTest, FirstStartThenBothFilesWrittenInFull) {
    ASSERT_TRUE(dc->LoadSystemSettings());
    const SystemSettings s = dc->GetSystemSettings();
    EXPECT_EQ(s.Language, QStringLiteral("English"));
    EXPECT_EQ(s.Ddns.ServerPort, 15000);
    EXPECT_EQ(s.Ddns.LoginName, QStringLiteral("admin"));
    EXPECT_EQ(s.Qumox.ServerPort, 8000);
    EXPECT_EQ(s.Qumox.type, 3);
    EXPECT_EQ(s.Storage.MiniLimitSpace, 1);
    EXPECT_EQ(s.AlarmLogSaveTime, 10);
    EXPECT_EQ(s.SystemLogSaveTime, 10);
    EXPECT_EQ(s.Storage.TimePackInterval, 0);
    EXPECT_EQ(s.Storage.PicturePath, UserFolder() + QStringLiteral("/Picture"));
    EXPECT_EQ(s.Storage.HandleRecordPath, UserFolder() + QStringLiteral("/ManualRecord"));
    EXPECT_EQ(s.Storage.RemoteRecordPath, UserFolder() + QStringLiteral("/DeviceRecord"));
    EXPECT_EQ(s.Storage.BackupRecordPath, UserFolder() + QStringLiteral("/BackRecord"));
    EXPECT_FALSE(s.TimeSync.CheckTime.isValid()); // absent text reads as a null time

    ASSERT_TRUE(dc->SaveSystemSettings());
    // Opened only after the save, so the keys come from the file and not from settings held in
    // memory.
    QSettings global(GlobalIni(), QSettings::IniFormat);
    for (const char* key : kGlobalKeys)
        EXPECT_TRUE(global.contains(QLatin1String(key))) << key;
    QSettings user(UserIni(), QSettings::IniFormat);
    for (const char* key : kUserKeys)
        EXPECT_TRUE(user.contains(QLatin1String(key))) << key;
    // The null time is saved as a key with empty text; the loop above has already shown that the
    // key itself is there.
    EXPECT_EQ(user.value(QStringLiteral("Time/CheckTime")).toString(), QString());
}

// Each row gives the text of the two files and a check of the loaded settings; the loop then saves
// and tests what must hold for every row.
TEST_F(SystemSettingsTest, TableOfFilesAndOddValues) {
    const struct {
        const char* what;
        const char* global; // nullptr: no global file
        const char* user;   // nullptr: no user file
        // A plain function pointer, so a row's lambda can capture nothing: it sees the settings
        // passed in, but not dc or UserFolder().
        void (*check)(const SystemSettings&);
    } cases[] = {
        {"only the global file", "[Basic]\nLanguage=Deutsch\n[DDNS]\nServerIP=ddns.example\n", nullptr,
         [](const SystemSettings& s) {
             EXPECT_EQ(s.Language, QStringLiteral("Deutsch"));
             EXPECT_EQ(s.Ddns.ServerIP, QStringLiteral("ddns.example"));
             EXPECT_EQ(s.Ddns.ServerPort, 0); // address without port
         }},
        {"empty language and server", "[Basic]\nLanguage=\n[DDNS]\nServerIP=\nServerPort=99\n", nullptr,
         [](const SystemSettings& s) {
             EXPECT_EQ(s.Language, QStringLiteral("English"));
             // An empty address brings back the default port as well: 99 in the file gives way to
             // 15000. In the row above, an address is given and the missing port reads as 0
             // instead.
             EXPECT_EQ(s.Ddns.ServerIP, QStringLiteral("127.0.0.1"));
             EXPECT_EQ(s.Ddns.ServerPort, 15000);
         }},
        {"only the user file", nullptr,
         "[Storage]\nMiniLimitSpace=0\nTimePackInterval=30\n[Others]\nAlarmLogSaveTime=0\nSystemLogSaveTime=3\n"
         "[Time]\nCheckTime=07:30:00\nisCheck=255\n",
         [](const SystemSettings& s) {
             // Zero does not count as a setting for the space limit and the log times: 0 becomes 1
             // here and 0 becomes 10 for the alarm log, while the 30 and the 3 are kept.
             EXPECT_EQ(s.Storage.MiniLimitSpace, 1);
             EXPECT_EQ(s.Storage.TimePackInterval, 30);
             EXPECT_EQ(s.AlarmLogSaveTime, 10);
             EXPECT_EQ(s.SystemLogSaveTime, 3);
             EXPECT_EQ(s.TimeSync.CheckTime, QTime(7, 30, 0));
             // Kept as the number in the file, not reduced to 0 or 1.
             EXPECT_EQ(s.TimeSync.isCheck, 255);
         }},
        {"both: user picture format wins",
         "[Storyage]\nCapture=1\nRecordType=1\n[qumox]\ntype=9\nServerIP=p2p\nServerPort=7\n",
         "[Storage]\nPicturePath=/pics\n[Alarm]\nSound=1\nPopDialog=true\nWindowsCount=x\n",
         [](const SystemSettings& s) {
             // The global file says Capture=1, but the user file exists without a PicBMP key, and
             // that missing value, read as 0, decides. RecordType has no such rival and stays 1.
             EXPECT_EQ(s.Storage.PictureFormat, 0);
             EXPECT_EQ(s.Storage.RecordType, 1);
             EXPECT_EQ(s.Qumox.type, 3); // never read
             EXPECT_EQ(s.Qumox.ServerPort, 7);
             EXPECT_EQ(s.Storage.PicturePath, QStringLiteral("/pics"));
             EXPECT_TRUE(s.Alarm.Sound);
             EXPECT_TRUE(s.Alarm.PopDialog);
             // Text that is no number reads as 0 and does not fail the load.
             EXPECT_EQ(s.Alarm.WindowsCount, 0);
         }},
        {"unreadable check time", nullptr, "[Time]\nCheckTime=25:99\n",
         [](const SystemSettings& s) { EXPECT_FALSE(s.TimeSync.CheckTime.isValid()); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // All rows share one temporary folder, so the files saved by the previous row must go, or
        // a nullptr row would find them.
        QFile::remove(GlobalIni());
        QFile::remove(UserIni());
        if (c.global)
            WriteAll(GlobalIni(), c.global);
        if (c.user)
            WriteAll(UserIni(), c.user);
        // A released and newly fetched instance keeps the previous row's settings out of this one;
        // the user has to be set again, as in SetUp.
        DataCenter::ReleaseInstance();
        dc = DataCenter::GetInstance();
        dc->SetCurrentUser(QStringLiteral("admin"), UserFolder());
        ASSERT_TRUE(dc->LoadSystemSettings());
        c.check(dc->GetSystemSettings());
        ASSERT_TRUE(dc->SaveSystemSettings());
        QSettings user(UserIni(), QSettings::IniFormat);
        for (const char* key : kUserKeys)
            EXPECT_TRUE(user.contains(QLatin1String(key))) << key;
        QSettings global(GlobalIni(), QSettings::IniFormat);
        // The save writes the picture format to both files, and they must agree. In the "both" row
        // the global 1 is thereby replaced by the user's 0.
        EXPECT_EQ(global.value(QStringLiteral("Storyage/Capture")).toInt(),
                  user.value(QStringLiteral("Storage/PicBMP")).toInt());
        // Also holds for the row whose file said type=9: the save writes 3 over it.
        EXPECT_EQ(global.value(QStringLiteral("qumox/type")).toInt(), 3);
        // The one valid time comes back in the same form; a missing or unreadable one, such as
        // 25:99, is saved as empty text and not carried over.
        const QString time = user.value(QStringLiteral("Time/CheckTime")).toString();
        EXPECT_TRUE(time.isEmpty() || time == QStringLiteral("07:30:00")) << time.toStdString();
    }
}

// One password is plain and the other enciphered in the same file. Both must load as plain text,
// and after the save neither may be found in the file.
TEST_F(SystemSettingsTest, PasswordsAreStoredEncipheredAndPlainOnesRead) {
    WriteAll(GlobalIni(), "[DDNS]\nLoginPwd=907381\n[qumox]\nLoginPwd=" +
                              EncipherSecret(QStringLiteral("p2p secret")).toLatin1() + "\n");
    ASSERT_TRUE(dc->LoadSystemSettings());
    EXPECT_EQ(dc->GetSystemSettings().Ddns.LoginPwd, QStringLiteral("907381"));
    EXPECT_EQ(dc->GetSystemSettings().Qumox.LoginPwd, QStringLiteral("p2p secret"));
    ASSERT_TRUE(dc->SaveSystemSettings());
    // Searches the raw bytes, so a plain password would be found under whatever key it was
    // written.
    const QByteArray text = ReadAll(GlobalIni());
    EXPECT_FALSE(text.contains("907381"));
    EXPECT_FALSE(text.contains("p2p secret"));
    QSettings global(GlobalIni(), QSettings::IniFormat);
    EXPECT_EQ(DecipherSecret(global.value(QStringLiteral("DDNS/LoginPwd")).toString()), QStringLiteral("907381"));
}

TEST_F(SystemSettingsTest, NoGlobalFolderAndWriteFailures) {
    // "../User" now means User/User, which does not exist, while GlobalIni() still names the file
    // in the real User folder. That file must not appear, yet load and save succeed with the user
    // file alone.
    AppPaths::SetProgramFolder(root.filePath(QStringLiteral("User/admin"))); // no ../User beside it
    ASSERT_TRUE(dc->LoadSystemSettings());
    ASSERT_TRUE(dc->SaveSystemSettings());
    EXPECT_FALSE(QFile::exists(GlobalIni()));
    EXPECT_TRUE(QFile::exists(UserIni()));

    // A user folder that cannot be written reports the failure.
    WriteAll(root.filePath(QStringLiteral("plain-file")), "x");
    // The parent is a regular file, so the folder can't be created even by root, whom mere
    // permissions would not stop.
    dc->SetCurrentUser(QStringLiteral("admin"), root.filePath(QStringLiteral("plain-file/admin")));
    EXPECT_FALSE(dc->SaveSystemSettings());
}

// Loads copies of the shipped files, so a change to those files that alters these values shows up
// here.
TEST_F(SystemSettingsTest, DefaultInstallationSettings) {
    QFile::copy(QStringLiteral(VELMO_INSTALLTREE_DIR "/User/Config.ini"), GlobalIni());
    QFile::copy(QStringLiteral(VELMO_INSTALLTREE_DIR "/User/admin/Config.ini"), UserIni());
    ASSERT_TRUE(dc->LoadSystemSettings());
    const SystemSettings s = dc->GetSystemSettings();
    EXPECT_EQ(s.Ddns.LoginPwd, QStringLiteral("907381"));
    EXPECT_EQ(s.Ddns.LoginName, QStringLiteral("admin"));
    EXPECT_EQ(s.Ddns.ServerPort, 15000);
    // Tells the shipped file from the built-in defaults, where this is 0: the test fails here if
    // the user file was not copied.
    EXPECT_EQ(s.Storage.TimePackInterval, 15);
    // Midnight is a valid time, unlike the null time of a first start.
    EXPECT_EQ(s.TimeSync.CheckTime, QTime(0, 0, 0));
    EXPECT_EQ(s.Storage.HandleRecordPath, UserFolder() + QStringLiteral("/ManualRecord"));
}
