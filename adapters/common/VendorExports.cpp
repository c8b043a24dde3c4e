// The device-adapter exports of a vendor adapter library: each forwards to the process's adapter
// object. Compiled into every vendor adapter library (target velmo_adapter_exports).
#include "DeviceAdapterExports.h"
#include "VendorAdapter.h"

#include <atomic>
#include <mutex>

namespace {

// Null until an export first needs the adapter, and null again after ReleaseAdapter. Atomic
// because GetAdapter reads it before taking the lock.
std::atomic<VendorAdapter*> g_adapter{nullptr};
std::mutex g_adapterLock; // creation and release

} // namespace

// Creates the adapter on first use with double-checked locking: once it exists, calls take only
// the atomic load. The acquire pairs with the release store below, so a thread that sees the
// pointer also sees the finished object. Callers don't own the result; it lives until
// ReleaseAdapter.
VendorAdapter* GetAdapter() {
    if (VendorAdapter* adapter = g_adapter.load(std::memory_order_acquire))
        return adapter;
    // Two threads can both have read null above. The second waits here, then finds the first one's
    // object in the repeated check, so only one is created.
    std::lock_guard<std::mutex> lock(g_adapterLock);
    // The mutex already orders this load, so relaxed is enough. CreateVendorAdapter runs under the
    // lock and must not call GetAdapter, as std::mutex can't be locked twice by one thread.
    if (!g_adapter.load(std::memory_order_relaxed))
        g_adapter.store(CreateVendorAdapter(), std::memory_order_release);
    // Read with the lock still held, so a release can't clear the pointer between the store and
    // this return.
    return g_adapter.load(std::memory_order_relaxed);
}

// The next GetAdapter after this builds a new adapter, with nothing carried over from the old one.
void ReleaseAdapter() {
    std::lock_guard<std::mutex> lock(g_adapterLock);
    // The exchange clears the pointer before the destructor runs, and deleting null on a repeated
    // release does nothing. The destructor runs under the lock, so it must not call GetAdapter,
    // which would try to lock again.
    delete g_adapter.exchange(nullptr);
}

// A false answer leaves the adapter object in place; only Korv_UnInitSDK deletes it.
KORV_EXPORT bool Korv_InitSDK(int fac) {
    return GetAdapter()->InitSDK(fac);
}

// No other export may be running during this call, since it would be working on the object deleted
// here.
KORV_EXPORT void Korv_UnInitSDK() {
    GetAdapter()->UnInitSDK();
    // Must come after UnInitSDK: released first, GetAdapter would create a fresh adapter and shut
    // that one down instead.
    ReleaseAdapter();
}

KORV_EXPORT int Korv_LoginDevice(const char* address, int port, const char* userName, const char* password,
                                 LoginDeviceInfo* info, int connectType) {
    return GetAdapter()->LoginDevice(address, port, userName, password, info, connectType);
}

// Ends one login only. The adapter object is shared by all logins and stays for the others.
KORV_EXPORT bool Korv_Logout(int login) {
    return GetAdapter()->Logout(login);
}

KORV_EXPORT int Korv_StartRealPlay(int login, int channel, int streamType, int reserved, RealDataCallback callback,
                                   void* user, int* error) {
    return GetAdapter()->StartRealPlay(login, channel, streamType, reserved, callback, user, error);
}

// The stream handle comes first here, while Korv_StartRealPlay begins with login and channel. All
// three are ints, so the compiler won't notice a swap.
KORV_EXPORT bool Korv_StopRealPlay(int stream, int login, int channel) {
    return GetAdapter()->StopRealPlay(stream, login, channel);
}

KORV_EXPORT int Korv_StartTalk(int login, const TalkAudioFormat* format, TalkDataCallback callback, void* user) {
    return GetAdapter()->StartTalk(login, format, callback, user);
}

KORV_EXPORT bool Korv_StopTalk(int talk, int reserved) {
    return GetAdapter()->StopTalk(talk, reserved);
}

KORV_EXPORT bool Korv_SendTalkData(int talk, const char* data, int length) {
    return GetAdapter()->SendTalkData(talk, data, length);
}

KORV_EXPORT bool Korv_GetDevConfig(int login, int command, int channel, const void* in, void* out, int timeoutMs,
                                   int extra, bool raw) {
    return GetAdapter()->GetDevConfig(login, command, channel, in, out, timeoutMs, extra, raw);
}

KORV_EXPORT bool Korv_SetDevConfig(int login, int command, int channel, const void* in, int extra, bool raw) {
    return GetAdapter()->SetDevConfig(login, command, channel, in, extra, raw);
}

KORV_EXPORT bool Korv_MakeKeyFrame(int login, int channel, int streamType) {
    return GetAdapter()->MakeKeyFrame(login, channel, streamType);
}

KORV_EXPORT bool Korv_SendPtzCtrl(int login, int channel, int command, PtzControlParam* param, void* extra, int stop,
                                  uint8_t speed) {
    return GetAdapter()->SendPtzCtrl(login, channel, command, param, extra, stop, speed);
}

// The host side finds exports by name with dlsym, so the spelling is part of the contract;
// correcting it would make the lookup fail. An answer of 0 means the query was taken, and the
// results arrive through the callback, possibly after this returns.
KORV_EXPORT int Korv_QueryRecrodFile(const RecordQueryInfo* query, RecordQueryCallback callback, void* user) {
    return GetAdapter()->QueryRecrodFile(query, callback, user);
}

KORV_EXPORT int Korv_PlaybackByRecordFile(int login, int channel, const RecordFileEntry* file,
                                          PlayPosCallback position, PlayDataCallback data, void* user) {
    return GetAdapter()->PlaybackByRecordFile(login, channel, file, position, data, user);
}

KORV_EXPORT int Korv_DownLoadByRecordFile(int login, int channel, const RecordFileEntry* file, const char* savePath,
                                          PlayPosCallback position, void* user) {
    return GetAdapter()->DownLoadByRecordFile(login, channel, file, savePath, position, user);
}

KORV_EXPORT int Korv_PlaybackByTime(int login, int channel, int startTime, int endTime, PlayPosCallback position,
                                    PlayDataCallback data, void* user, int extra) {
    return GetAdapter()->PlaybackByTime(login, channel, startTime, endTime, position, data, user, extra);
}

KORV_EXPORT bool Korv_PlaybackControl(int playback, int code, int value) {
    return GetAdapter()->PlaybackControl(playback, code, value);
}

KORV_EXPORT bool Korv_PausePlayback(int playback, int reserved1, int reserved2, bool pause) {
    return GetAdapter()->PausePlayback(playback, reserved1, reserved2, pause);
}

KORV_EXPORT bool Korv_StopPlayback(int playback, int reserved1, int reserved2) {
    return GetAdapter()->StopPlayback(playback, reserved1, reserved2);
}

KORV_EXPORT bool Korv_StopDownLoad(int download, int reserved1, int reserved2) {
    return GetAdapter()->StopDownLoad(download, reserved1, reserved2);
}

KORV_EXPORT bool Korv_SeekPlayBack(int playback, int position, int time, int reserved1, int reserved2) {
    return GetAdapter()->SeekPlayBack(playback, position, time, reserved1, reserved2);
}

KORV_EXPORT bool Korv_SearchDevice(DeviceSearchResult* results, int* count, int timeoutMs) {
    return GetAdapter()->SearchDevice(results, count, timeoutMs);
}

// The callback is a void* because its real signature depends on kind, so the compiler can't check
// that the two match. A null callback is passed on as it is, which the host uses to unregister.
KORV_EXPORT void Korv_SetMessageCallback(int kind, void* callback, void* user) {
    GetAdapter()->SetMessageCallback(kind, callback, user);
}

KORV_EXPORT bool Korv_SynDeviceTime(int login) {
    return GetAdapter()->SynDeviceTime(login);
}

KORV_EXPORT bool Korv_IoControl(int login, int ioType, void* buffer, int size) {
    return GetAdapter()->IoControl(login, ioType, buffer, size);
}

KORV_EXPORT bool KORV_InitP2PServerAddress(const char* host, int port, const char* text1, const char* text2,
                                           int mode) {
    return GetAdapter()->InitP2PServerAddress(host, port, text1, text2, mode);
}

// Takes no login handle, unlike Korv_SetDevConfig.
KORV_EXPORT int KORV_SetConfigOverNet(int kind, int channel, void* buffer, int size, int timeoutMs) {
    return GetAdapter()->SetConfigOverNet(kind, channel, buffer, size, timeoutMs);
}

KORV_EXPORT bool KORV_AudioEnableSend(int stream, bool enable) {
    return GetAdapter()->AudioEnableSend(stream, enable);
}

KORV_EXPORT int KORV_DownLoadByTime(int login, int channel, int startTime, int endTime, int recordType,
                                    const char* savePath, uint8_t flag, PlayPosCallback position, void* user,
                                    int extra) {
    return GetAdapter()->DownLoadByTime(login, channel, startTime, endTime, recordType, savePath, flag, position,
                                        user, extra);
}
