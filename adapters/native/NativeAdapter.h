#pragma once

// The native adapter: the device-adapter interface over the maker's own device SDK. One object per
// process; every Korv_ export forwards to the method of the same name.

#include "AdapterSettings.h"
#include "DeviceAdapterTypes.h"
#include "OutsideSdk.h"
#include "PeerLoginRecord.h"

#include "CMyThread.h"
#include "LikeLines.h"

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

class NativeAdapter {
public:
    // Last known state of every channel of one login: row 0 motion, 1 alarm input, 2 video loss,
    // 3 video blind; rows 4 and 5 stay zero.
    struct AlarmStateTable {
        uint8_t rows[6][kDeviceMessageRowSize] = {};
    };

    // Returns the process's object, creating it on first use. Takes no lock: the first call
    // (Korv_InitSDK) comes before any other thread uses the library.
    static NativeAdapter* GetInstance();
    // Releases the SDK and destroys the object; the next call creates a fresh one.
    static void DestroyInstance();

    // settingsPath: the adapter's INI file (AdapterSettings::DefaultPath() beside the library).
    explicit NativeAdapter(const OutsideSdk& sdk, std::string settingsPath = AdapterSettings::DefaultPath());
    ~NativeAdapter();
    NativeAdapter(const NativeAdapter&) = delete;
    NativeAdapter& operator=(const NativeAdapter&) = delete;

    // Start, callbacks and device events.
    bool Init(int fac);
    void SetMessageCallback(int kind, void* callback, void* user);
    void OnDeviceMessage(int login, const CorvaneAlarmRecord& record);

    // Login paths.
    int LoginDevice(const char* address, int port, const char* userName, const char* password, LoginDeviceInfo* info,
                    int connectType);
    bool Logout(int login);
    bool InitP2PServerAddress(const char* host, int port, const char* text1, const char* text2, int mode);
    // The peer-to-peer login: reaches the device registered under deviceId through the peer-to-peer
    // client, at the address the rendezvous server names when the device answers there directly,
    // else over a local forward to devicePort, and logs in. The login handle or 0.
    int PeerToPeerLogin(const char* deviceId, int devicePort, const char* userName, const char* password,
                        LoginDeviceInfo* info);
    // How long the peer-to-peer login waits for its forward's link (15 s).
    void SetPeerForwardWait(int milliseconds);

    // Live video, talk and PTZ.
    int StartRealPlay(int login, int channel, int streamType, RealDataCallback callback, void* user, int* error);
    bool StopRealPlay(int stream);
    bool MakeKeyFrame(int login, int channel, int streamType);
    bool AudioEnableSend(int stream, bool enable);
    int StartTalk(int login, TalkDataCallback callback, void* user);
    bool StopTalk(int talk);
    bool SendTalkData(int talk, const char* data, int length);
    bool SendPtzCtrl(int login, int channel, int command, const PtzControlParam* param);

    // Record search, playback and download.
    int QueryRecordFiles(const RecordQueryInfo* query, RecordQueryCallback callback, void* user);
    int PlaybackByRecordFile(int login, int channel, const RecordFileEntry* file, PlayPosCallback position,
                             PlayDataCallback data, void* user);
    int PlaybackByTime(int login, int channel, int startTime, int endTime, PlayPosCallback position,
                       PlayDataCallback data, void* user);
    int DownLoadByRecordFile(const RecordFileEntry* file, const char* savePath, PlayPosCallback position, void* user,
                             int login);
    int DownLoadByTime(int login, int channel, int startTime, int endTime, int recordType, const char* savePath,
                       uint8_t flag, PlayPosCallback position, void* user, int extra);
    bool PausePlayback(int playback, bool pause);
    bool PlaybackControl(int playback, int code, int value);
    bool SeekPlayBack(int playback, int position, int time);
    bool StopPlayback(int playback);
    bool StopDownLoad(int download);

    // Configuration translation and the clock.
    bool GetDevConfig(int login, int command, int channel, const void* in, void* out, int timeoutMs, int extra,
                      bool raw);
    bool SetDevConfig(int login, int command, int channel, const void* in, int extra, bool raw);
    bool SynDeviceTime(int login);

    // LAN search and network configuration over the LAN; neither needs a login.
    bool SearchDevice(DeviceSearchResult* results, int* count, int timeoutMs);
    int SetConfigOverNet(const void* buffer, int size);

private:
    enum class MapResult { Mapped, Failed, ExistingLogin };

    // Holds a device id's port-mapping login to one at a time; takes the id's stored record.
    class MappingClaim {
    public:
        MappingClaim(NativeAdapter* adapter, const std::string& key, PeerLoginRecord* record);
        ~MappingClaim();
        MappingClaim(const MappingClaim&) = delete;
        MappingClaim& operator=(const MappingClaim&) = delete;

    private:
        NativeAdapter* m_adapter;
        std::string m_key;
    };

    struct StreamTarget {
        RealDataCallback callback;
        void* user;
        int login; // the stream ends with its login
    };

    struct SearchJob {
        NativeAdapter* adapter;
        RecordQueryInfo query;
        RecordQueryCallback callback;
        void* user;
    };

    static void OnDisconnect(int login, int code, int value, void* user);
    static int OnMessage(int login, const CorvaneAlarmRecord* record, int length, void* user);
    static int OnStreamData(int stream, const CorvaneDataBlock* block, void* user);
    // A live stream broke off: the host's stream exception callback hears of it, unless stopped.
    void OnStreamBroken(int stream);
    static int RecordSearchThreadProc(void* context);

    MapResult MapP2PPort(const char* deviceId, int* port, PeerLoginRecord* record);
    // The SDK's login to host:port; fills info and opens the alarm channel on success.
    int SdkLogin(const char* host, int port, const char* userName, const char* password, LoginDeviceInfo* info,
                 int flag, int timeout, int lastFlag);
    // Where the peer-to-peer login reaches a device: host and port, and the record's direct flag or
    // local forward port. False when the device cannot be reached.
    bool FindPeerRoute(const char* deviceId, int devicePort, std::string* host, int* port, PeerLoginRecord* record);
    bool HasPeerLogin(int login);
    int MapServer();
    void StorePeerRecord(const std::string& key, const PeerLoginRecord& record);
    void FillLoginInfo(const CorvaneDeviceInfo& device, const std::string& name, LoginDeviceInfo* info) const;
    void RunSearch(SearchJob* job);

    // Configuration: SDK reads into a zeroed buffer and writes, true when the SDK answers above 0.
    bool ReadSdk(int login, int sdkCommand, int channel, std::vector<uint8_t>& buffer, int timeoutMs,
                 int* returned = nullptr);
    bool WriteSdk(int login, int sdkCommand, int channel, const std::vector<uint8_t>& buffer, int timeoutMs);
    bool ReadPerChannel(int login, int sdkCommand, int channel, int entryBytes, int entries, int timeoutMs, void* out);
    bool WritePerChannel(int login, int sdkCommand, int channel, int entryBytes, int entries, int timeoutMs,
                         const void* in);
    // The SDK records of one channel 0 to 31 or of all 32 (-1); first and last: the channels read.
    bool ReadChannelRecords(int login, int sdkCommand, int channel, int recordBytes, int timeoutMs,
                            std::vector<uint8_t>& records, int* first, int* last);
    bool ReadDeviceInfo(int login, int timeoutMs, CorvaneDeviceInfo* info);
    bool ReadChannelNames(int login, int channel, void* out);
    bool ReadDeviceDescription(int login, int timeoutMs, void* out);
    bool ReadUserTable(int login, const void* in, int timeoutMs, void* out);
    bool ReadNetwork(int login, int timeoutMs, void* out);
    bool WriteNetwork(int login, int channel, const void* in, int extra);
    bool ReadCommand42(int login, int channel, int timeoutMs, void* out);
    bool WriteCommand42(int login, int channel, const void* in);
    bool ReadChannelTable(int login, int command, int channel, void* out);
    bool WriteChannelTable(int login, int command, int channel, const void* in);
    bool WriteClock(int login);
    bool ReadCommand49(int login, int channel, int timeoutMs, void* out);
    bool WriteCommand49(int login, int channel, const void* in);
    bool WriteCommand50(int login, int channel, const void* in);
    bool ReadScheduleTable(int login, int command, int channel, int timeoutMs, int extra, void* out);
    bool WriteScheduleTable(int login, int command, int channel, const void* in, int extra);
    bool ReadCommand110(int login, int channel, void* out);
    bool ReadCommand130(int login, void* out);
    bool WriteCommand130Record(int login, int command, const void* in);
    bool WriteCommand139(int login, int channel, const void* in);
    // The device's version flag: -1 until a read of command 50 learnt it from the firmware version.
    int VersionFlag(int login);
    void LearnVersionFlag(int login, int timeoutMs);

    const OutsideSdk m_sdk;

    std::mutex m_callbackLock; // the client's callback pairs
    DeviceMessageCallback m_messageCallback = nullptr;
    void* m_messageUser = nullptr;
    DeviceExceptionCallback m_exceptionCallback = nullptr;
    void* m_exceptionUser = nullptr;
    RealPlayEventCallback m_realPlayCallback = nullptr;
    void* m_realPlayUser = nullptr;

    std::mutex m_streamLock;
    std::map<int, StreamTarget> m_streamCallbacks;

    std::mutex m_alarmLock;
    std::map<int, AlarmStateTable> m_alarmStates;
    // The video-loss debug line of one login is held back for a minute after the last one written.
    LikeLines m_eventLines;

    std::mutex m_peerLock;
    std::condition_variable m_peerChanged;
    std::map<std::string, PeerLoginRecord> m_peerRecords;
    std::set<std::string> m_mappingInProgress; // device ids with a port-mapping login under way

    std::mutex m_searchLock;
    bool m_searchBusy = false;
    RecordQueryCallback m_queryCallback = nullptr;
    void* m_queryUser = nullptr;
    CMyThread m_searchThread;

    int m_fac = 0;
    const std::string m_settingsPath;

    std::mutex m_versionLock;
    std::map<int, int> m_versionFlags; // per login: 1 firmware at or above the split-write version

    std::mutex m_p2pLock; // peer-to-peer client settings; the client is started once
    char m_p2pHost[256] = {};
    int m_p2pPort = 0;
    char m_p2pKey[256] = {};
    bool m_p2pStarted = false;
    std::atomic<int> m_peerForwardWaitMs{15000};

    std::mutex m_mapLock; // port-mapping server settings and handle
    char m_mapHost[256] = {};
    int m_mapPort = 0;
    char m_mapText1[64] = {};
    char m_mapText2[64] = {};
    int m_mapServer = 0;
};
