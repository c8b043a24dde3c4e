// The exports of LumeSDK: each fetches the adapter object and forwards its arguments.
#include "DeviceAdapterExports.h"
#include "NativeAdapter.h"

namespace {
// Looked up on each call instead of being kept, because Korv_UnInitSDK deletes the object. A call
// after that gets a new adapter with no callbacks registered and Init not yet run.
NativeAdapter* Adapter() {
    return NativeAdapter::GetInstance();
}
} // namespace

// A false answer leaves the adapter object in place; Korv_UnInitSDK is still what releases it.
bool Korv_InitSDK(int fac) {
    return Adapter()->Init(fac);
}

// No other export may be running meanwhile, since the object is deleted without a lock that would
// hold them off. Without an earlier Korv_InitSDK this still creates an adapter, just to clean up
// and delete it.
void Korv_UnInitSDK() {
    NativeAdapter::DestroyInstance();
}

int Korv_LoginDevice(const char* address, int port, const char* userName, const char* password, LoginDeviceInfo* info,
                     int connectType) {
    return Adapter()->LoginDevice(address, port, userName, password, info, connectType);
}

bool Korv_Logout(int login) {
    return Adapter()->Logout(login);
}

// The unnamed fourth argument is dropped, so its value has no influence on the stream.
int Korv_StartRealPlay(int login, int channel, int streamType, int, RealDataCallback callback, void* user, int* error) {
    return Adapter()->StartRealPlay(login, channel, streamType, callback, user, error);
}

// The stream handle alone decides what stops; the two trailing numbers are ignored.
bool Korv_StopRealPlay(int stream, int, int) {
    return Adapter()->StopRealPlay(stream);
}

// The caller's audio format is not passed on, so it cannot change how the talk session is set up.
int Korv_StartTalk(int login, const TalkAudioFormat*, TalkDataCallback callback, void* user) {
    return Adapter()->StartTalk(login, callback, user);
}

bool Korv_StopTalk(int talk, int) {
    return Adapter()->StopTalk(talk);
}

bool Korv_SendTalkData(int talk, const char* data, int length) {
    return Adapter()->SendTalkData(talk, data, length);
}

bool Korv_GetDevConfig(int login, int command, int channel, const void* in, void* out, int timeoutMs, int extra,
                       bool raw) {
    return Adapter()->GetDevConfig(login, command, channel, in, out, timeoutMs, extra, raw);
}

bool Korv_SetDevConfig(int login, int command, int channel, const void* in, int extra, bool raw) {
    return Adapter()->SetDevConfig(login, command, channel, in, extra, raw);
}

bool Korv_MakeKeyFrame(int login, int channel, int streamType) {
    return Adapter()->MakeKeyFrame(login, channel, streamType);
}

// Only param travels on with the command; the pointer, number and byte behind it are dropped.
bool Korv_SendPtzCtrl(int login, int channel, int command, PtzControlParam* param, void*, int, uint8_t) {
    return Adapter()->SendPtzCtrl(login, channel, command, param);
}

int Korv_QueryRecrodFile(const RecordQueryInfo* query, RecordQueryCallback callback, void* user) {
    return Adapter()->QueryRecordFiles(query, callback, user);
}

// Both callbacks share the one user pointer, so it must suit the position and the data callback
// alike.
int Korv_PlaybackByRecordFile(int login, int channel, const RecordFileEntry* file, PlayPosCallback position,
                              PlayDataCallback data, void* user) {
    return Adapter()->PlaybackByRecordFile(login, channel, file, position, data, user);
}

// The channel is dropped and login moves to the end of the argument list, so the file entry has to
// identify the recording. Keep the order in mind when editing, as login is an int among pointers.
int Korv_DownLoadByRecordFile(int login, int, const RecordFileEntry* file, const char* savePath,
                              PlayPosCallback position, void* user) {
    return Adapter()->DownLoadByRecordFile(file, savePath, position, user, login);
}

// Here the channel and the two times pick the recording, with no file entry; the last argument is
// ignored.
int Korv_PlaybackByTime(int login, int channel, int startTime, int endTime, PlayPosCallback position,
                        PlayDataCallback data, void* user, int) {
    return Adapter()->PlaybackByTime(login, channel, startTime, endTime, position, data, user);
}

bool Korv_PlaybackControl(int playback, int code, int value) {
    return Adapter()->PlaybackControl(playback, code, value);
}

// The two numbers between the handle and the flag are ignored; pause is the last argument.
bool Korv_PausePlayback(int playback, int, int, bool pause) {
    return Adapter()->PausePlayback(playback, pause);
}

bool Korv_StopPlayback(int playback, int, int) {
    return Adapter()->StopPlayback(playback);
}

bool Korv_StopDownLoad(int download, int, int) {
    return Adapter()->StopDownLoad(download);
}

// Position and time are both handed on, so choosing between them is left to the adapter; the last
// two arguments are ignored.
bool Korv_SeekPlayBack(int playback, int position, int time, int, int) {
    return Adapter()->SeekPlayBack(playback, position, time);
}

bool Korv_SearchDevice(DeviceSearchResult* results, int* count, int timeoutMs) {
    return Adapter()->SearchDevice(results, count, timeoutMs);
}

// The callback travels as an untyped pointer because its signature depends on kind. The adapter
// casts it back by kind alone, so a function of another kind would be called with the wrong
// arguments. A null callback ends the delivery of that kind.
void Korv_SetMessageCallback(int kind, void* callback, void* user) {
    Adapter()->SetMessageCallback(kind, callback, user);
}

bool Korv_SynDeviceTime(int login) {
    return Adapter()->SynDeviceTime(login);
}

// The native devices offer no I/O control.
bool Korv_IoControl(int, int, void*, int) {
    return false;
}

bool KORV_InitP2PServerAddress(const char* host, int port, const char* text1, const char* text2, int mode) {
    return Adapter()->InitP2PServerAddress(host, port, text1, text2, mode);
}

// The SDK always gets the network settings kind, all channels and 10 s, whatever the caller passes.
int KORV_SetConfigOverNet(int, int, void* buffer, int size, int) {
    return Adapter()->SetConfigOverNet(buffer, size);
}

bool KORV_AudioEnableSend(int stream, bool enable) {
    return Adapter()->AudioEnableSend(stream, enable);
}

// Unlike Korv_DownLoadByRecordFile, this passes on all its arguments, channel included, in the
// order received.
int KORV_DownLoadByTime(int login, int channel, int startTime, int endTime, int recordType, const char* savePath,
                        uint8_t flag, PlayPosCallback position, void* user, int extra) {
    return Adapter()->DownLoadByTime(login, channel, startTime, endTime, recordType, savePath, flag, position, user,
                                     extra);
}
