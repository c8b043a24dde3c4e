#pragma once

#include "AlarmLinkageConfig.h"
#include "CXmlBackUpManager.h"
#include "CXmlBackupPeriodTimeManager.h"
#include "ChannelDecodeInfo.h"
#include "ChannelPlayState.h"
#include "DEVICE_INFO.h"
#include "DeviceAdapterTypes.h"
#include "DeviceLoginRecords.h"
#include "DriveListDocument.h"
#include "LogDatabase.h"
#include "OrgDeviceState.h"
#include "OrgRecord.h"
#include "PtzRunState.h"
#include "PtzTourPoint.h"
#include "SdkInfo.h"
#include "SystemSettings.h"
#include "UserCardDocument.h"
#include "UserListDocument.h"
#include "XMLDeviceInfo.h"
#include "XMLMonitorScheme.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>
#include <mutex>

// The signed-in user's data store: devices, groups and the data the pages and the command bus
// share about them. One per process, created on first use.
//
// Every operation that returns a DEVICE_INFO has added a reference for the caller, who gives it
// back once with ReleaseDevice (or DEVICE_INFO::Release). Lock order: the device lock (recursive,
// shared by devices and groups) comes first; it may be held while a store lock or a document lock
// is taken, never the other way round.
class DataCenter {
public:
    static DataCenter* GetInstance();
    static void ReleaseInstance();

    // --- user identity, set by the sign-in before the load ---
    // Stores the name in lower case and the user's folder.
    void SetCurrentUser(const QString& name, const QString& folder);
    QString GetCurrentUserName() const;
    QString UserFolder() const;
    bool IsAdmin() const;

    // --- devices ---
    DEVICE_INFO* GetDevice(int id);
    // Drops one reference taken from this store; returns the count left (record deleted below 1).
    static int ReleaseDevice(DEVICE_INFO* device);
    DEVICE_INFO* GetDeviceByAddress(const QString& addressAndPort);
    // The device logged in through the adapter of maker fac under handle: adapters number their
    // handles independently, so a handle alone may name devices of several makers. The maker is the
    // one the login came through (DEVICE_INFO::LoginMaker), which an edit of the device's maker does
    // not change.
    DEVICE_INFO* GetDeviceByLoginHandle(int fac, int handle);
    DEVICE_INFO* FindDeviceByDdnsId(const char* id);
    // The first device but exceptId reached by IP or domain name (mode 0 or 1) at the same port and
    // the same host as the device, addresses compared in their normal form; with a reference.
    DEVICE_INFO* FindSameAddress(const DEVICE_INFO& device, int exceptId);
    DEVICE_INFO* FindDeviceByP2pId(const char* id);
    // The device walk in id order. Each thread walks with its own position, so walks on two
    // threads never take entries from each other; a device deleted meanwhile is skipped.
    DEVICE_INFO* GetFirstDevice();
    DEVICE_INFO* GetNextDevice();
    // The ids of all devices, in order.
    QList<int> GetDeviceIds();
    int GetDeviceCount();

    // New id; 0 duplicate; -1 group missing, or (another user than the system manager) the system
    // manager's data.xml was not read. The caller's record receives the id: a fresh one from the
    // system manager's data.xml, never one in use. The full record goes there, the id also into the
    // signed-in user's own data.xml.
    int AddDevice(DEVICE_INFO* device);
    // 0, or -1 when another device already uses the same address and port, DDNS id or
    // peer-to-peer id. The stored record is replaced by a new one: holders of the old record keep
    // reading a consistent copy until they release it. The login handle stays the stored one, with
    // the maker it came through.
    int ModifyDevice(int id, const DEVICE_INFO* device);
    static int CompareDevices(DEVICE_INFO a, DEVICE_INFO b);
    // Writes what a device login produced onto the stored record of id, under the device lock, so
    // that an edit made meanwhile keeps the login: with a login handle, the handle and the maker it
    // came through (the answer's LoginMaker), the channel, alarm and audio counts, the vendor value,
    // the kind and the adapter's two bytes; for a device that is still in DDNS mode, the address and
    // port its DDNS id resolved to. False when the id is not stored.
    bool StoreLoginResult(int id, const DEVICE_INFO& answer);
    // What a login of the device needs, in one call under the device lock: a copy of the stored
    // record and its status. False when the id is not stored.
    bool ReadLoginTicket(int id, DeviceLoginTicket* ticket);
    // Writes back what a login made with outcome.settings produced, in one call under the device
    // lock, only while the stored record still has those settings (CompareDevices): with a handle,
    // the login (StoreLoginResult), the channel names and talk formats read, status 2 and no
    // refusal nor failure; without one, the DDNS address resolved, the failure and the refusal given,
    // a device that was reconnecting and is refused then showing offline. An edit is either seen here
    // (Changed) or keeps the login.
    DeviceLoginStored StoreLoginOutcome(int id, const DeviceLoginOutcome& outcome);
    // Sets the stored record's login handle (0 after a logout), as one of the device's own maker.
    // False when the id is not stored.
    bool SetDeviceLoginHandle(int id, int handle);
    void DeleteDevice(int id);
    // After DeleteDevice: writes the signed-in user's data.xml, and the recording plan, monitor
    // tasks and alarm linkage without the device where they named it, and every user's TV wall and
    // last live layout, the other users' documents as well. True when the recording
    // plan changed (the backup program works from its file).
    bool ForgetDeletedDevice(int id);
    // The folders of the user list's users other than the signed-in one (names of letters and
    // digits only), in ../User.
    QStringList OtherUserFolders();
    void SaveDevice(int id);
    void SaveDeviceFile();
    // Writes the device changes still waiting for the saver; false when some could not be written
    // (they are lost when the program ends).
    bool SaveDeviceChanges();
    QString DeviceFilePath() const;
    int GetDeviceIdsOfOrg(int orgId, QList<int>* ids);
    int GetOrgDeviceStates(int orgId, QList<OrgDeviceState>* states);
    void RemoveDeviceRuntimeData(int id);

    int GetDeviceStatus(int id);
    void SetDeviceStatus(int id, int status);
    void RemoveDeviceStatus(int id);
    // Why the device's last login was refused so that it is not tried again without the operator
    // (a LoginFailure of the adapters; 0: it was not).
    int GetDeviceLoginRefusal(int id);
    void SetDeviceLoginRefusal(int id, int failure);
    // Why the device's last login, or the probe of its address before one, failed (a LoginFailure;
    // 0: none since it was last logged in), as the device tree tells it. Set answers whether the
    // reason changed.
    int GetDeviceLoginFailure(int id);
    bool SetDeviceLoginFailure(int id, int failure);
    int GetDecoderScreenDivision(int id);
    // The recorded screen divisions of decoders (1 or 4), guarded with the status lock.
    void SetDecoderScreenDivision(int id, int division);
    bool HasDecoderScreenDivision(int id);

    // --- groups ---
    int GetFirstOrg(OrgRecord* org);
    int GetNextOrg(OrgRecord* org);
    int GetOrg(int id, OrgRecord* org);
    bool OrgNameExists(const QString& name);
    int AddOrg(OrgRecord* org);
    int ModifyOrg(OrgRecord org);
    int DeleteOrg(int id, bool fromFile);
    void DeleteDevicesOfOrg(int orgId);

    // The key "%1:%2" of a channel's entries in the channel stores (play states, PTZ data, decode
    // information): the device id and the channel.
    static QByteArray ChannelKey(int deviceId, int channel);

    // --- channel play states (keys "%1:%2") ---
    bool GetChannelPlayState(const QByteArray& key, ChannelPlayState* state);
    void SetChannelPlayState(const QByteArray& key, const ChannelPlayState& state);
    // Reads, changes and writes back the channel's state in one step under the store's lock, so that
    // no change of another thread is lost between the read and the write. edit gets the state (the
    // reset state when absent) and returns whether its change is kept; it only decides and changes
    // fields, and calls nothing that locks or waits. Returns what edit returned.
    bool EditChannelPlayState(const QByteArray& key, const std::function<bool(ChannelPlayState&)>& edit);
    void SetDevicePlayStates(int deviceId, const ChannelPlayState& state);

    // --- settings and documents ---
    // Fills the settings from ../User/Config.ini and the user's Config.ini; true.
    bool LoadSystemSettings();
    // Writes the settings to both files; false when a file could not be written.
    bool SaveSystemSettings();
    // The settings are shared by the pages and the modules' threads: each reader takes a copy, and a
    // writer edits a copy and commits it whole. Both under the settings lock.
    SystemSettings GetSystemSettings() const;
    void CommitSystemSettings(const SystemSettings& settings);
    // Edits a copy of the settings and commits it, all under the lock (edit must not block).
    void EditSystemSettings(const std::function<void(SystemSettings&)>& edit);
    // The storage part of a copy of the settings; 0.
    int GetStorageSettings(StorageSettings* storage);
    LogDatabase* GetLogDatabase() { return &m_logDatabase; }
    UserListDocument* GetUserList() { return &m_userList; }
    UserCardDocument* GetUserCard() { return &m_userCard; }
    XMLMonitorScheme* GetMonitorScheme() { return &m_monitorScheme; }
    // Reads the user's MonitorScheme.xml (after the devices) with every value bounded; the load's
    // result.
    int LoadMonitorScheme();
    CXmlBackUpManager* GetBackupManager() { return &m_backup; }
    CXmlBackupPeriodTimeManager* GetBackupPeriodManager() { return &m_backupPeriod; }

    // --- channel data (Parts of the command bus write these after each device login) ---
    int SetDeviceTalkAbility(int deviceId, const TalkAudioFormatList& formats);
    int GetTalkAudioFormat(int deviceId, int encoding, TalkAudioFormat* format);
    int GetDeviceTalkAbility(int deviceId, TalkAudioFormatList* formats);
    int SetDeviceChannelNames(int deviceId, const RQ_CHANNELNAME_CFG& names);
    int GetDeviceChannelNames(int deviceId, RQ_CHANNELNAME_CFG* names);
    // The name of channel index (0-31); empty for another index or a device without names.
    QString GetChannelName(int deviceId, int index);

    // --- PTZ presets, tours and run states (keys "%1:%2") ---
    void SetPresets(const QByteArray& key, const PtzPresetList& list);
    void AddOrUpdatePreset(const QByteArray& key, const PtzPoint& point);
    void DeletePreset(const QByteArray& key, const PtzPoint& point);
    void DeletePresetFromTours(const QByteArray& key, const PtzPoint& point);
    bool FindPreset(const QByteArray& key, int preset, PtzPoint* point);
    bool GetPresets(const QByteArray& key, PtzPresetList* list);
    bool HasPresets(const QByteArray& key);
    void AddTourPoint(const QByteArray& key, const PtzTourPoint& point);
    void DeleteTourPoint(const QByteArray& key, const PtzTourPoint& point, int index);
    void SetTours(const QByteArray& key, const PtzTourList& list);
    void GetTourPoints(const QByteArray& key, int tour, PtzTour* out);
    int GetTourPointList(const QByteArray& key, int tour, QList<PtzPoint>* points);
    void ClearTour(const QByteArray& key, int tour);
    void ClearTours(const QByteArray& key);
    bool HasTours(const QByteArray& key);
    int GetPtzRunState(const QByteArray& key, PtzRunState* state);
    int SetPtzRunState(const QByteArray& key, const PtzRunState& state);
    void ClearAllPresets();
    void ClearAllTours();

    // --- LAN search answers, one list per maker number ---
    void ClearSearchResults();
    void AddSearchResult(const DeviceSearchResult& result);
    // The walk of one maker's answers; each thread walks with its own position.
    int GetFirstSearchResult(DeviceSearchResult* result, int fac);
    int GetNextSearchResult(DeviceSearchResult* result, int fac);
    int FillDeviceFromSearch(DEVICE_INFO* device);
    int GetSearchResultByAddress(DeviceSearchResult* result);
    int UpdateSearchResultAddress(const char* oldAddress, RQ_NET_CONFIGURE settings);
    int UpdateSearchResultNet(const char* address, const RQ_CONFIG_NET_COMMON& net);

    // --- the sign-in's load, users and rights ---
    // Loads everything of the user set with SetCurrentUser, starting from empty stores. Loads
    // nothing when the user name is not letters and digits. True when the load ran.
    bool LoadAll();
    static bool IsValidUserName(const QString& name);
    bool HasRight(int bit);
    // Whether the signed-in user may change a device itself (its remote configuration, its clock):
    // the right to manage devices, which the system manager holds.
    bool MayChangeDevices();
    int DeleteUser(int32_t userId);
    int LoadUserList();
    // Writes userlist.xml of the user's folder: 0, or the list's write error.
    int SaveUserList();
    // Loads userinfo.xml of the user's folder into the card; 0. The card's own result is kept for
    // the password check.
    int LoadUserInfo();
    // The password check of the login, the lock screen and the password change: true only when
    // the user card loaded cleanly, holds a stored password, and that password deciphers to exactly
    // the typed text (case counts; a stored empty password matches an empty text). A damaged or
    // incomplete card lets nobody in.
    bool CheckUserPassword(const QString& typed) const;
    int LoadBackupConfig();
    // Saves the user card and the remembered-password keys of ../User/Config.ini: 0; the card's
    // error (-101, -102) when it could not be written; -1 without ../User beside the program;
    // -102 when Config.ini could not be written.
    int SaveUserInfo(bool rememberPassword);
    // The live alarm-linkage document. After the sign-in's load every use happens between
    // LockAlarmLink and UnlockAlarmLink (not recursive); the operations below take no lock.
    void LockAlarmLink() { m_alarmLinkMutex.lock(); }
    void UnlockAlarmLink() { m_alarmLinkMutex.unlock(); }
    AlarmLinkageConfig* GetAlarmLinkConfig() { return &m_alarmLinkConfig; }
    // Load of alarmlink.xml in the user's folder; its result is not passed on, 0.
    int LoadAlarmLinkage();
    // Writes the live document to alarmlink.xml in the user's folder: 0, or the document's error
    // (-102 when the file could not be written).
    int SaveAlarmLinkage();
    bool HasAlarmLinkage(int deviceId, int channel, int channelType);

    int IsChannelRecording(const QByteArray& key);
    int SetChannelRecording(const QByteArray& key, int flag);
    int GetFirstRecordingFlag(int* flag, QByteArray* key);
    int GetNextRecordingFlag(int* flag, QByteArray* key);
    void SetChannelDecodeInfo(int deviceId, int channel, ChannelDecodeInfo info);
    int GetChannelDecodeInfo(int deviceId, int channel, ChannelDecodeInfo* info);
    void AddSdkInfo(int fac, SdkInfo info);
    int GetSdkInfo(int fac, SdkInfo* info);
    // The adapter records in maker-number order; each thread walks with its own position.
    int GetFirstSdkInfo(SdkInfo* info);
    int GetNextSdkInfo(SdkInfo* info);
    // Decoders of the saved TV-wall layout, replaced by the TV-wall page (values are its items).
    QMap<int, void*> TvWallDecoders;

    // --- loading steps ---
    void LoadOrgs();
    void LoadDevices();
    XMLDeviceInfo* OwnDeviceDocument() { return &m_ownDocument; }

private:
    DataCenter();
    ~DataCenter();
    DataCenter(const DataCenter&) = delete;
    DataCenter& operator=(const DataCenter&) = delete;

    DEVICE_INFO* FindFirst(bool (*match)(const DEVICE_INFO&, const void*), const void* arg);
    DEVICE_INFO* WalkFrom(int afterId);
    // Replaces the stored record of id by a changed copy (holders keep reading their own).
    template <class Change> bool ChangeStored(int id, Change change);
    static DEVICE_INFO* NewStoredRecord(const DEVICE_INFO& from);
    bool DuplicateExists(const DEVICE_INFO& device);
    // The data.xml that holds the full device records: the system manager's; null for another user
    // while that file could not be read. Under the device lock.
    XMLDeviceInfo* RecordDocument();
    // Writes the record under id into that file at once.
    void StoreDeviceRecord(int id, const DEVICE_INFO& device);
    // Fills map with root and every group below it in doc, each with its child list.
    void LoadOrgTree(XMLDeviceInfo* doc, QMap<int, OrgRecord>* map, const OrgRecord& root);
    bool LoadAdminDocument();
    // The sign-in's prompt: the text under the title "System.Prompt", OK only.
    static void ShowPrompt(const QString& text);
    // Loads a data.xml into doc; false when it did not load (noting a file that is there).
    bool LoadDeviceDocument(XMLDeviceInfo* doc, const QString& path);
    void ClearDevicesAndGroups();

    QMap<int, DEVICE_INFO*> m_devices;
    QMap<int, DEVICE_INFO> m_adminDevices;
    mutable std::recursive_mutex m_deviceMutex;
    QMap<int, OrgRecord> m_adminOrgs;
    QMap<int, OrgRecord> m_orgs;

    std::mutex m_statusMutex; // also guards the decoder screen divisions
    QMap<int, int> m_status;
    QMap<int, int> m_loginRefusals;
    QMap<int, int> m_loginFailures;
    QMap<int, int> m_decoderDivisions;

    std::mutex m_playStateMutex;
    QMap<QByteArray, ChannelPlayState> m_playStates;

    XMLDeviceInfo m_adminDocument;
    XMLDeviceInfo m_ownDocument;
    bool m_adminDocumentRead = false;
    QStringList m_unreadableFiles; // data.xml files of this load that are there but did not read

    std::mutex m_talkMutex;
    QMap<int, TalkAudioFormatList> m_talkFormats;
    std::mutex m_channelNameMutex;
    QMap<int, RQ_CHANNELNAME_CFG> m_channelNames;
    std::mutex m_presetMutex;
    QMap<QByteArray, QList<PtzPoint>> m_presets;
    std::mutex m_tourMutex;
    QMap<QByteArray, QMap<uint16_t, QList<PtzPoint>>> m_tours;
    std::mutex m_ptzRunMutex;
    QMap<QByteArray, PtzRunState> m_ptzRunStates;
    std::mutex m_searchMutex;
    QMap<int, QList<DeviceSearchResult>> m_searchResults;
    std::mutex m_recordingMutex;
    QMap<QByteArray, int> m_recordingFlags;
    QByteArray m_recordingCursor;
    bool m_recordingCursorValid = false;
    std::mutex m_smallStoreMutex; // decode infos and adapter records
    QMap<QByteArray, ChannelDecodeInfo> m_decodeInfos;
    QMap<int, SdkInfo> m_sdkInfos;
    AlarmLinkageConfig m_alarmLinkConfig;
    std::mutex m_alarmLinkMutex;

    XMLMonitorScheme m_monitorScheme;
    CXmlBackUpManager m_backup;
    CXmlBackupPeriodTimeManager m_backupPeriod;
    UserListDocument m_userList;
    UserCardDocument m_userCard;
    int m_userCardResult = -102; // the card's last load result
    DriveListDocument m_driveList;
    mutable std::mutex m_settingsMutex;
    SystemSettings m_settings; // under m_settingsMutex
    LogDatabase m_logDatabase;

    mutable std::mutex m_userMutex;
    QString m_userName;
    QString m_userFolder;
};
