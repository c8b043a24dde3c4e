// DataCenter: the two settings files.
#include "AppPaths.h"
#include "DataCenter.h"
#include "IniFileUpdate.h"
#include "PasswordCipher.h"

#include <QSettings>

namespace {

// Used both to write and to parse the check time. With a new format, times already saved in the
// old one would no longer parse.
const char kTimeFormat[] = "HH:mm:ss";

// Reads a server entry of the global file: address and port only together, texts only when set.
template <class Server> void ReadServer(QSettings& ini, const QString& group, Server* server) {
    const QString ip = ini.value(group + QStringLiteral("/ServerIP")).toString();
    // Without an address the port is not looked at either, so the server keeps the address and
    // port it came with and never gets a mix of old and new.
    if (!ip.isEmpty()) {
        server->ServerIP = ip;
        server->ServerPort = ini.value(group + QStringLiteral("/ServerPort")).toInt();
    }
    const QString name = ini.value(group + QStringLiteral("/LoginName")).toString();
    if (!name.isEmpty())
        server->LoginName = name;
    // The file holds the text that EncipherSecret made in WriteServer. The two ciphers have to
    // stay a pair, or saved passwords can no longer be read back.
    const QString password = ini.value(group + QStringLiteral("/LoginPwd")).toString();
    if (!password.isEmpty())
        server->LoginPwd = DecipherSecret(password);
}

// Empty texts are written too. ReadServer takes an empty text as not set, so on the next load the
// field keeps whatever value the server had before the read.
template <class Server> void WriteServer(QSettings& ini, const QString& group, const Server& server) {
    ini.setValue(group + QStringLiteral("/ServerIP"), server.ServerIP);
    ini.setValue(group + QStringLiteral("/LoginName"), server.LoginName);
    ini.setValue(group + QStringLiteral("/LoginPwd"), EncipherSecret(server.LoginPwd));
    ini.setValue(group + QStringLiteral("/ServerPort"), server.ServerPort);
}

} // namespace

// Starts from the settings in memory, overlays the global file if there is a global folder, then
// the user's file, and last fills in defaults for values that may not stay empty or zero. The
// language and the server entries keep their earlier value when the file has none, which is why
// LoadAll commits fresh settings before it calls this.
bool DataCenter::LoadSystemSettings() {
    // Read into a copy, committed whole once read.
    SystemSettings s = GetSystemSettings();
    QSettings user(UserFolder() + QStringLiteral("/Config.ini"), QSettings::IniFormat);
    const QString globalFolder = AppPaths::GlobalUserFolder();
    if (!globalFolder.isEmpty()) {
        QSettings global(globalFolder + QStringLiteral("/Config.ini"), QSettings::IniFormat);
        s.AutoStart = global.value(QStringLiteral("Login/AutoStart")).toBool();
        s.AutoLogin = global.value(QStringLiteral("Login/AutoLogin")).toBool();
        s.Storage.PictureFormat = global.value(QStringLiteral("Storyage/Capture")).toInt();
        // SaveSystemSettings uses the same spelling of this key. Changed on one side only, the
        // record type would be read as 0 from then on.
        s.Storage.RecordType = global.value(QStringLiteral("Storyage/RecordType")).toInt();
        const QString language = global.value(QStringLiteral("Basic/Language")).toString();
        if (!language.isEmpty())
            s.Language = language;
        ReadServer(global, QStringLiteral("DDNS"), &s.Ddns);
        ReadServer(global, QStringLiteral("qumox"), &s.Qumox);
    }
    // A missing key gives an invalid QVariant, which converts to false, 0 or an empty text. These
    // reads therefore replace the value in the copy even when the file does not have the key; only
    // the paths, the space limit and the two log times get a default further down.
    auto value = [&user](const char* key) { return user.value(QLatin1String(key)); };
    s.StartRecordPlan = value("Basic/StartRecordPlan").toBool();
    s.RecoverPreview = value("Basic/RecoverPreview").toBool();
    s.Alarm.Sound = value("Alarm/Sound").toBool();
    s.Alarm.SoundFile = value("Alarm/SoundFile").toString();
    s.Alarm.PopDialog = value("Alarm/PopDialog").toBool();
    s.Alarm.WindowsCount = value("Alarm/WindowsCount").toInt();
    s.Alarm.AcceptAll = value("Alarm/AcceptAll").toBool();
    s.Alarm.PopEmap = value("Alarm/PopEmap").toBool();
    // Saved as unsigned, so it is read as unsigned and cast back: -1 is written as 4294967295 and
    // becomes -1 again here.
    s.TimeSync.isCheck = int(value("Time/isCheck").toUInt());
    // An empty or unreadable text gives an invalid QTime. SaveSystemSettings writes an invalid
    // time as an empty text, so a time that is not set survives saving and loading.
    s.TimeSync.CheckTime = QTime::fromString(value("Time/CheckTime").toString(), QLatin1String(kTimeFormat));
    s.Storage.PicturePath = value("Storage/PicturePath").toString();
    s.Storage.PictureFormat = value("Storage/PicBMP").toInt();
    s.Storage.HandleRecordPath = value("Storage/HandleRecordPath").toString();
    s.Storage.RemoteRecordPath = value("Storage/RemoteRecordPath").toString();
    s.Storage.BackupRecordPath = value("Storage/BackupRecordPath").toString();
    s.Storage.MiniLimitSpace = value("Storage/MiniLimitSpace").toInt();
    s.Storage.HandlePackInterval = value("Storage/HandlePackInterval").toInt();
    s.Storage.isCover = value("Storage/isCover").toBool();
    s.Storage.isTimeCover = value("Storage/isTimeCover").toBool();
    s.Storage.TimePackInterval = value("Storage/TimePackInterval").toInt();
    s.AlarmLogSaveTime = value("Others/AlarmLogSaveTime").toInt();
    s.SystemLogSaveTime = value("Others/SystemLogSaveTime").toInt();

    const QString folder = UserFolder();
    const struct {
        QString* path;
        const char* sub;
    } paths[] = {{&s.Storage.PicturePath, "/Picture"},
                 {&s.Storage.HandleRecordPath, "/ManualRecord"},
                 {&s.Storage.RemoteRecordPath, "/DeviceRecord"},
                 {&s.Storage.BackupRecordPath, "/BackRecord"}};
    // Only empty paths are filled in, so a folder chosen by the user stays. With no PicturePath in
    // the file, pictures go to the Picture folder inside the user folder.
    for (const auto& p : paths) {
        if (p.path->isEmpty())
            *p.path = folder + QLatin1String(p.sub);
    }
    // A missing key and a stored 0 look the same here, so 0 cannot be kept as a setting: it
    // becomes 1. The two log times below follow the same rule and become 10.
    if (s.Storage.MiniLimitSpace == 0)
        s.Storage.MiniLimitSpace = 1;
    if (s.AlarmLogSaveTime == 0)
        s.AlarmLogSaveTime = 10;
    if (s.SystemLogSaveTime == 0)
        s.SystemLogSaveTime = 10;
    // Has to follow the defaults above: with an empty file the log database is told 10 and 10, not
    // 0 and 0.
    m_logDatabase.SetKeepDays(s.AlarmLogSaveTime, s.SystemLogSaveTime);
    CommitSystemSettings(s);
    return true;
}

// Writes one snapshot of the settings to both files, so a change made meanwhile cannot end up in
// only one of them. The result is true only if every file that was tried could be committed.
bool DataCenter::SaveSystemSettings() {
    const SystemSettings s = GetSystemSettings();
    // The settings in memory take effect whether or not the files can be written.
    m_logDatabase.SetKeepDays(s.AlarmLogSaveTime, s.SystemLogSaveTime);
    bool written = true;
    IniFileUpdate userFile(UserFolder() + QStringLiteral("/Config.ini"));
    QSettings& user = userFile.Settings();
    const QString globalFolder = AppPaths::GlobalUserFolder();
    // Without a global folder the shared settings are not saved, and written stays true, so the
    // result then depends on the user's file alone.
    if (!globalFolder.isEmpty()) {
        IniFileUpdate globalFile(globalFolder + QStringLiteral("/Config.ini"));
        QSettings& global = globalFile.Settings();
        global.setValue(QStringLiteral("Login/AutoStart"), s.AutoStart);
        global.setValue(QStringLiteral("Login/AutoLogin"), s.AutoLogin);
        global.setValue(QStringLiteral("Basic/Language"), s.Language);
        global.setValue(QStringLiteral("Storyage/Capture"), s.Storage.PictureFormat);
        global.setValue(QStringLiteral("Storyage/RecordType"), s.Storage.RecordType);
        WriteServer(global, QStringLiteral("DDNS"), s.Ddns);
        WriteServer(global, QStringLiteral("qumox"), s.Qumox);
        global.setValue(QStringLiteral("qumox/type"), s.Qumox.type);
        written = globalFile.Commit();
    }
    auto set = [&user](const char* key, const QVariant& v) { user.setValue(QLatin1String(key), v); };
    set("Basic/StartRecordPlan", s.StartRecordPlan);
    set("Basic/RecoverPreview", s.RecoverPreview);
    set("Alarm/Sound", s.Alarm.Sound);
    set("Alarm/SoundFile", s.Alarm.SoundFile);
    set("Alarm/PopDialog", s.Alarm.PopDialog);
    set("Alarm/WindowsCount", s.Alarm.WindowsCount);
    set("Alarm/AcceptAll", s.Alarm.AcceptAll);
    set("Alarm/PopEmap", s.Alarm.PopEmap);
    set("Time/isCheck", uint(s.TimeSync.isCheck));
    set("Time/CheckTime",
        s.TimeSync.CheckTime.isValid() ? s.TimeSync.CheckTime.toString(QLatin1String(kTimeFormat)) : QString());
    set("Storage/PicturePath", s.Storage.PicturePath);
    set("Storage/PicBMP", s.Storage.PictureFormat);
    set("Storage/HandleRecordPath", s.Storage.HandleRecordPath);
    set("Storage/RemoteRecordPath", s.Storage.RemoteRecordPath);
    set("Storage/BackupRecordPath", s.Storage.BackupRecordPath);
    set("Storage/MiniLimitSpace", s.Storage.MiniLimitSpace);
    set("Storage/HandlePackInterval", s.Storage.HandlePackInterval);
    set("Storage/isCover", s.Storage.isCover);
    set("Storage/isTimeCover", s.Storage.isTimeCover);
    set("Storage/TimePackInterval", s.Storage.TimePackInterval);
    set("Others/AlarmLogSaveTime", s.AlarmLogSaveTime);
    set("Others/SystemLogSaveTime", s.SystemLogSaveTime);
    // Commit stands on the left on purpose of the order of evaluation: with written first, a
    // failed global file would short-circuit the expression and the user's file would not be
    // committed.
    return userFile.Commit() && written;
}
