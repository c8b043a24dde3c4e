#pragma once

// The adapter object of a vendor adapter library: one per process, created by the first export
// call and destroyed by Korv_UnInitSDK. Every Korv_ and KORV_ export of the library calls the
// operation of the same name with its arguments unchanged (VendorExports.cpp). An operation an
// adapter does not serve answers the interface's failure value.

#include "CallbackSlots.h"
#include "DeviceAdapterTypes.h"

class VendorAdapter {
public:
    // The error StartRealPlay reports when the SDK would not open the stream.
    static constexpr int kLiveStartFailed = -10009;

    virtual ~VendorAdapter() = default;

    virtual bool InitSDK(int fac) = 0;
    // The SDK's clean-up; the export then destroys the object.
    virtual void UnInitSDK() = 0;

    virtual int LoginDevice(const char*, int, const char*, const char*, LoginDeviceInfo*, int) { return 0; }
    virtual bool Logout(int) { return false; }
    virtual int StartRealPlay(int, int, int, int, RealDataCallback, void*, int*) { return 0; }
    virtual bool StopRealPlay(int, int, int) { return false; }
    virtual int StartTalk(int, const TalkAudioFormat*, TalkDataCallback, void*) { return 0; }
    virtual bool StopTalk(int, int) { return false; }
    virtual bool SendTalkData(int, const char*, int) { return false; }
    virtual bool GetDevConfig(int, int, int, const void*, void*, int, int, bool) { return false; }
    virtual bool SetDevConfig(int, int, int, const void*, int, bool) { return false; }
    virtual bool MakeKeyFrame(int, int, int) { return false; }
    virtual bool SendPtzCtrl(int, int, int, PtzControlParam*, void*, int, uint8_t) { return false; }
    virtual int QueryRecrodFile(const RecordQueryInfo*, RecordQueryCallback, void*) { return -1; }
    virtual int PlaybackByRecordFile(int, int, const RecordFileEntry*, PlayPosCallback, PlayDataCallback, void*) {
        return 0;
    }
    virtual int DownLoadByRecordFile(int, int, const RecordFileEntry*, const char*, PlayPosCallback, void*) {
        return 0;
    }
    virtual int PlaybackByTime(int, int, int, int, PlayPosCallback, PlayDataCallback, void*, int) { return 0; }
    virtual bool PlaybackControl(int, int, int) { return false; }
    virtual bool PausePlayback(int, int, int, bool) { return false; }
    virtual bool StopPlayback(int, int, int) { return false; }
    virtual bool StopDownLoad(int, int, int) { return false; }
    virtual bool SeekPlayBack(int, int, int, int, int) { return false; }
    virtual bool SearchDevice(DeviceSearchResult*, int*, int) { return false; }
    // Keeps the host's device message and disconnection callbacks for the adapter to call.
    virtual void SetMessageCallback(int kind, void* callback, void* user) { m_callbacks.Set(kind, callback, user); }
    virtual bool SynDeviceTime(int) { return false; }
    virtual bool IoControl(int, int, void*, int) { return false; }
    // The peer-to-peer servers of the native adapter: no vendor adapter has them.
    virtual bool InitP2PServerAddress(const char*, int, const char*, const char*, int) { return false; }
    // Optional exports; the host takes its failure path on these answers.
    virtual int SetConfigOverNet(int, int, void*, int, int) { return -1; }
    virtual bool AudioEnableSend(int, bool) { return false; }
    virtual int DownLoadByTime(int, int, int, int, int, const char*, uint8_t, PlayPosCallback, void*, int) { return 0; }

protected:
    CallbackSlots m_callbacks;
};

// The declarations of the operations a maker's adapter class serves, by group: every adapter
// connects, logs in, opens live video and searches the LAN; some also talk and serve recordings.
#define VENDOR_CONNECTION_OPERATIONS                                                                                   \
    bool InitSDK(int fac) override;                                                                                    \
    void UnInitSDK() override;                                                                                         \
    int LoginDevice(const char* address, int port, const char* user, const char* password, LoginDeviceInfo* info,      \
                    int connectType) override;                                                                         \
    bool Logout(int login) override;                                                                                   \
    int StartRealPlay(int login, int channel, int streamType, int reserved, RealDataCallback callback, void* user,     \
                      int* error) override;                                                                            \
    bool StopRealPlay(int stream, int login, int channel) override;                                                    \
    bool SearchDevice(DeviceSearchResult* results, int* count, int timeoutMs) override;

#define VENDOR_TALK_OPERATIONS                                                                                         \
    int StartTalk(int login, const TalkAudioFormat* format, TalkDataCallback callback, void* user) override;           \
    bool StopTalk(int talk, int reserved) override;                                                                    \
    bool SendTalkData(int talk, const char* data, int length) override;

#define VENDOR_RECORD_OPERATIONS                                                                                       \
    int QueryRecrodFile(const RecordQueryInfo* query, RecordQueryCallback callback, void* user) override;              \
    int PlaybackByRecordFile(int login, int channel, const RecordFileEntry* file, PlayPosCallback position,            \
                             PlayDataCallback data, void* user) override;                                              \
    int DownLoadByRecordFile(int login, int channel, const RecordFileEntry* file, const char* savePath,                \
                             PlayPosCallback position, void* user) override;                                           \
    int PlaybackByTime(int login, int channel, int startTime, int endTime, PlayPosCallback position,                   \
                       PlayDataCallback data, void* user, int window) override;                                        \
    bool PlaybackControl(int playback, int direction, int steps) override;                                             \
    bool PausePlayback(int playback, int reserved1, int reserved2, bool pause) override;                               \
    bool StopPlayback(int playback, int reserved1, int reserved2) override;                                            \
    bool StopDownLoad(int download, int reserved1, int reserved2) override;                                            \
    bool SeekPlayBack(int playback, int position, int offset, int reserved1, int reserved2) override;

// Defined by each adapter library: a new adapter object of its own class.
VendorAdapter* CreateVendorAdapter();

// The process's adapter object, created on first use.
VendorAdapter* GetAdapter();
// Destroys the adapter object; the next GetAdapter creates a fresh one.
void ReleaseAdapter();
