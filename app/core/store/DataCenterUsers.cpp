// DataCenter: the sign-in's load sequence, users and rights, and the small keyed stores.
#include "AppPaths.h"
#include "CInitLanguage.h"
#include "DataCenter.h"
#include "DocumentSaveGuard.h"
#include "IniFileUpdate.h"
#include "LockedLookup.h"
#include "PasswordCipher.h"
#include "PrivateFiles.h"
#include "UserPrompt.h"

#include <QDir>
#include <QRegularExpression>

#include <cstring>

namespace {

using Lock = std::lock_guard<std::mutex>;

// Each thread's position in the adapter-record walk: the maker number handed out last.
thread_local int t_lastSdkFac = 0;

// The one right an administrator does not get automatically: HasRight looks it up in the user card
// for everyone.
const int kDecoderRight = 5;
const int kDeviceManageRight = 4;

} // namespace

// The colon keeps the two numbers apart: device 1 with channel 23 gives 1:23, device 12 with
// channel 3 gives 12:3. Joined directly, both would be 123.
QByteArray DataCenter::ChannelKey(int deviceId, int channel) {
    return QByteArray::number(deviceId) + ':' + QByteArray::number(channel);
}

// The pattern asks for at least one character, so an empty name is refused as well.
bool DataCenter::IsValidUserName(const QString& name) {
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9]+$"));
    return pattern.match(name).hasMatch();
}

// Returns false only when the user name is refused; the stores are then already emptied and
// nothing has been loaded. Files that fail to load and a database that does not open do not change
// the result, so true does not mean that everything was read.
bool DataCenter::LoadAll() {
    // Every load starts from empty stores: nothing of an earlier sign-in survives.
    m_ownDocument.Stop();
    ClearDevicesAndGroups();
    m_adminDocumentRead = false;
    m_unreadableFiles.clear();
    DocumentSaveGuard::ForgetTold();
    m_alarmLinkConfig.ClearSources();
    m_alarmLinkConfig.ClearAlarmSets();
    m_userCard = UserCardDocument();
    // Any value but 0 makes CheckUserPassword refuse. Until LoadUserInfo has read the card of the
    // new user, no password matches.
    m_userCardResult = -102;
    m_userList = UserListDocument();
    CommitSystemSettings(SystemSettings());
    m_backup.PacketTime = 15;
    m_backup.Cover = false;
    m_backup.Linkpackettime = 1;
    m_backup.Reservetime = 5;
    m_backup.Name.clear();
    // The user name becomes a folder name: only letters and digits are accepted.
    if (!IsValidUserName(GetCurrentUserName()))
        return false;

    LoadOrgs();
    LoadDevices();
    // Told only after both groups and devices have been loaded, so the prompts do not interrupt
    // the loading of either.
    for (const QString& file : qAsConst(m_unreadableFiles))
        DocumentSaveGuard::TellUnreadable(file);
    LoadAlarmLinkage();
    // The saver was stopped before the stores were emptied and starts again only now, with groups,
    // devices and alarm linkage in place, so it does not run while they are half filled.
    m_ownDocument.StartSaver();
    LoadMonitorScheme();
    LoadUserList();
    LoadUserInfo();
    LoadBackupConfig();
    LoadSystemSettings();
    if (!m_logDatabase.Open())
        ShowPrompt(CInitLanguage::GetInstance()->GetText(QStringLiteral("System.Database Error")));
    m_logDatabase.CreateTables();
    return true;
}

void DataCenter::ShowPrompt(const QString& text) {
    UserPrompt::Show(text, CInitLanguage::GetInstance()->GetText(QStringLiteral("System.Prompt")), true, 0);
}

// A bit outside 0 to 31 is answered with false, since shifting a 32-bit value that far is
// undefined. For a user who is no administrator, a UserPower of 48 has bits 4 and 5 set: bit 5
// gives 48 >> 5 = 1 and true, bit 3 gives 48 >> 3 = 6, whose lowest bit is 0, and false.
bool DataCenter::HasRight(int bit) {
    if (bit < 0 || bit > 31)
        return false;
    if (IsAdmin() && bit != kDecoderRight)
        return true;
    return (uint32_t(m_userCard.UserPower) >> bit) & 1u;
}

bool DataCenter::MayChangeDevices() {
    return HasRight(kDeviceManageRight);
}

// The entry is fetched first because the log tables are dropped by user name, while the caller has
// only the id. An unknown id returns -1 before any table is touched.
int DataCenter::DeleteUser(int32_t userId) {
    UserListEntry entry;
    if (m_userList.FindUser(userId, &entry) != 0)
        return -1;
    m_logDatabase.DropTables(QString::fromUtf8(entry.UserName));
    return m_userList.DeleteUser(userId);
}

// Returns 0 even if the file cannot be read, so callers cannot learn from the result whether a
// list was loaded.
int DataCenter::LoadUserList() {
    m_userList.LoadFile((UserFolder() + QStringLiteral("/userlist.xml")).toUtf8());
    return 0;
}

int DataCenter::SaveUserList() {
    return m_userList.SaveFile((UserFolder() + QStringLiteral("/userlist.xml")).toUtf8());
}

// Returns 0 in any case; the real result stays in m_userCardResult, where CheckUserPassword looks
// at it.
int DataCenter::LoadUserInfo() {
    m_userCardResult = m_userCard.LoadFile((UserFolder() + QStringLiteral("/userinfo.xml")).toUtf8());
    return 0;
}

int DataCenter::LoadMonitorScheme() {
    const int result = m_monitorScheme.LoadFile((UserFolder() + QStringLiteral("/MonitorScheme.xml")).toUtf8());
    // Read after the devices: an entry never names a channel its device does not have.
    m_monitorScheme.BoundChannels([this](int32_t id) {
        std::lock_guard<std::recursive_mutex> locker(m_deviceMutex);
        const DEVICE_INFO* device = m_devices.value(id, nullptr);
        // -1 tells an unknown device from a known one that has 0 channels.
        return device ? device->TotalChannel : -1;
    });
    return result;
}

bool DataCenter::CheckUserPassword(const QString& typed) const {
    // Without a card that was read, or with no password in it, the answer is false. An empty input
    // must not pass just because nothing is stored to compare it with.
    if (m_userCardResult != 0 || m_userCard.UserPassword.isEmpty())
        return false;
    char stored[256] = {};
    const bool match = DecryptPassword(m_userCard.UserPassword.constData(), stored, sizeof stored) &&
                       QString::fromUtf8(stored) == typed;
    std::memset(stored, 0, sizeof stored);
    return match;
}

int DataCenter::LoadAlarmLinkage() {
    m_alarmLinkConfig.Load((UserFolder() + QStringLiteral("/alarmlink.xml")).toUtf8());
    return 0;
}

int DataCenter::SaveAlarmLinkage() {
    return m_alarmLinkConfig.Save((UserFolder() + QStringLiteral("/alarmlink.xml")).toUtf8());
}

// Sources are looked up by 16-bit numbers, so channel and channelType have to fit into -32768 to
// 32767; a larger value would be cut down to a different number.
bool DataCenter::HasAlarmLinkage(int deviceId, int channel, int channelType) {
    return m_alarmLinkConfig.HasSource(deviceId, int16_t(channel), int16_t(channelType));
}

int DataCenter::LoadBackupConfig() {
    m_backup.LoadFile((UserFolder() + QStringLiteral("/backup.xml")).toUtf8());
    m_backupPeriod.LoadFile((UserFolder() + QStringLiteral("/backupPeriod.xml")).toUtf8());
    return 0;
}

// A card that could not be saved does not stop the update of the global file, but its error wins
// in the result. After that come -1 for a missing global folder and -102 for a global file that
// could not be written.
int DataCenter::SaveUserInfo(bool rememberPassword) {
    PrivateFiles::MakeFolder(UserFolder());
    const int card = m_userCard.SaveFile((UserFolder() + QStringLiteral("/userinfo.xml")).toUtf8());
    const QString global = AppPaths::GlobalUserFolder();
    if (card != 0)
        qWarning("the user card could not be saved (%d)", card);
    if (global.isEmpty())
        return card != 0 ? card : -1;
    IniFileUpdate config(global + QStringLiteral("/Config.ini"));
    // The password is kept in the form the card holds, which CheckUserPassword has to decrypt
    // first. Any other UserType takes the else branch, even with rememberPassword set.
    if (m_userCard.UserType == 1 && rememberPassword)
        config.Settings().setValue(QStringLiteral("Login/PW"), QString::fromLatin1(m_userCard.UserPassword));
    else {
        // Without remember password nothing reads a kept password: it goes with the switch.
        config.Settings().setValue(QStringLiteral("Login/RemeberPW"), false);
        config.Settings().remove(QStringLiteral("Login/PW"));
    }
    const bool written = config.Commit();
    if (card != 0)
        return card;
    return written ? 0 : -102;
}

// --- local-recording flags ---

int DataCenter::IsChannelRecording(const QByteArray& key) {
    Lock locker(m_recordingMutex);
    return m_recordingFlags.value(key, 0);
}

int DataCenter::SetChannelRecording(const QByteArray& key, int flag) {
    Lock locker(m_recordingMutex);
    m_recordingFlags.insert(key, flag);
    return 0;
}

// Starts the walk that GetNextRecordingFlag continues. The position is a member shared by all
// callers, so a second walk started in between moves the first one too. An empty store returns -1
// and leaves flag and key unset.
int DataCenter::GetFirstRecordingFlag(int* flag, QByteArray* key) {
    Lock locker(m_recordingMutex);
    if (m_recordingFlags.isEmpty()) {
        m_recordingCursorValid = false;
        return -1;
    }
    m_recordingCursor = m_recordingFlags.firstKey();
    m_recordingCursorValid = true;
    *key = m_recordingCursor;
    *flag = m_recordingFlags.first();
    return 0;
}

int DataCenter::GetNextRecordingFlag(int* flag, QByteArray* key) {
    Lock locker(m_recordingMutex);
    if (!m_recordingCursorValid)
        return -1;
    // The walk remembers a key, not an iterator, so entries may come and go between calls. After
    // 1:0, a newly added 1:1 is found before 1:2. Keys are ordered as text, so 10:0 comes before
    // 2:0.
    auto it = m_recordingFlags.upperBound(m_recordingCursor);
    if (it == m_recordingFlags.end()) {
        m_recordingCursorValid = false;
        return -1;
    }
    m_recordingCursor = it.key();
    *key = it.key();
    *flag = it.value();
    return 0;
}

// --- decode infos and adapter records ---

void DataCenter::SetChannelDecodeInfo(int deviceId, int channel, ChannelDecodeInfo info) {
    Lock locker(m_smallStoreMutex);
    m_decodeInfos.insert(ChannelKey(deviceId, channel), info);
}

int DataCenter::GetChannelDecodeInfo(int deviceId, int channel, ChannelDecodeInfo* info) {
    // The mutex is passed on instead of being locked here. It is not recursive, so holding it
    // around this call would block the thread on itself.
    return CopyOutLocked(m_smallStoreMutex, m_decodeInfos, ChannelKey(deviceId, channel), info) ? 0 : -1;
}

void DataCenter::AddSdkInfo(int fac, SdkInfo info) {
    Lock locker(m_smallStoreMutex);
    m_sdkInfos.insert(fac, info);
}

int DataCenter::GetSdkInfo(int fac, SdkInfo* info) {
    return CopyOutLocked(m_smallStoreMutex, m_sdkInfos, fac, info) ? 0 : -1;
}

int DataCenter::GetFirstSdkInfo(SdkInfo* info) {
    Lock locker(m_smallStoreMutex);
    if (m_sdkInfos.isEmpty())
        return -1;
    t_lastSdkFac = m_sdkInfos.firstKey();
    *info = m_sdkInfos.first();
    return 0;
}

// Continues from this thread's own position, so walks on different threads do not disturb each
// other. With the records 1, 3 and 7, GetFirstSdkInfo gives 1, then this gives 3, 7 and -1. The
// position stays at 7 after the end, so a record 9 added later would still be found by the next
// call.
int DataCenter::GetNextSdkInfo(SdkInfo* info) {
    Lock locker(m_smallStoreMutex);
    auto it = m_sdkInfos.upperBound(t_lastSdkFac);
    if (it == m_sdkInfos.end())
        return -1;
    t_lastSdkFac = it.key();
    *info = it.value();
    return 0;
}
