#pragma once

// The exports every device adapter library offers, looked up by name at every call.
//
// An adapter defines each of them with KORV_EXPORT; the client resolves them with dlsym and calls
// them through the pointer types below. A missing export counts as a 0 result. Handles are opaque
// 32-bit integers chosen by the adapter, 0 meaning failure; bool results are one byte.
//
// Calling order: Korv_InitSDK once; Korv_SetMessageCallback (kinds 0 and 3) before the first login;
// Korv_LoginDevice per device; work with the login handle; stop every stream, talk, playback and
// download handle of a login, then Korv_Logout (also after a disconnection callback).
//
// Korv_GetDevConfig and Korv_SetDevConfig with raw set pass the device's own command through; extra is
// then the size in bytes of the caller's out or in block, and a raw call without it is refused.

#include "DeviceAdapterTypes.h"

#define KORV_EXPORT extern "C" __attribute__((visibility("default")))

// The full list, in the order of the contract; the spelling is part of it.
#define KORV_EXPORT_LIST(X)                                                                                            \
    X(Korv_InitSDK, bool, (int fac))                                                                                   \
    X(Korv_UnInitSDK, void, ())                                                                                        \
    X(Korv_LoginDevice, int,                                                                                           \
      (const char* address, int port, const char* userName, const char* password, LoginDeviceInfo* info,               \
       int connectType))                                                                                               \
    X(Korv_Logout, bool, (int login))                                                                                  \
    X(Korv_StartRealPlay, int,                                                                                         \
      (int login, int channel, int streamType, int reserved, RealDataCallback callback, void* user, int* error))       \
    X(Korv_StopRealPlay, bool, (int stream, int login, int channel))                                                   \
    X(Korv_StartTalk, int, (int login, const TalkAudioFormat* format, TalkDataCallback callback, void* user))          \
    X(Korv_StopTalk, bool, (int talk, int reserved))                                                                   \
    X(Korv_SendTalkData, bool, (int talk, const char* data, int length))                                               \
    X(Korv_GetDevConfig, bool,                                                                                         \
      (int login, int command, int channel, const void* in, void* out, int timeoutMs, int extra, bool raw))            \
    X(Korv_SetDevConfig, bool, (int login, int command, int channel, const void* in, int extra, bool raw))             \
    X(Korv_MakeKeyFrame, bool, (int login, int channel, int streamType))                                               \
    X(Korv_SendPtzCtrl, bool,                                                                                          \
      (int login, int channel, int command, PtzControlParam* param, void* extra, int stop, uint8_t speed))             \
    X(Korv_QueryRecrodFile, int, (const RecordQueryInfo* query, RecordQueryCallback callback, void* user))             \
    X(Korv_PlaybackByRecordFile, int,                                                                                  \
      (int login, int channel, const RecordFileEntry* file, PlayPosCallback position, PlayDataCallback data,           \
       void* user))                                                                                                    \
    X(Korv_DownLoadByRecordFile, int,                                                                                  \
      (int login, int channel, const RecordFileEntry* file, const char* savePath, PlayPosCallback position,            \
       void* user))                                                                                                    \
    X(Korv_PlaybackByTime, int,                                                                                        \
      (int login, int channel, int startTime, int endTime, PlayPosCallback position, PlayDataCallback data,            \
       void* user, int extra))                                                                                         \
    X(Korv_PlaybackControl, bool, (int playback, int code, int value))                                                 \
    X(Korv_PausePlayback, bool, (int playback, int reserved1, int reserved2, bool pause))                              \
    X(Korv_StopPlayback, bool, (int playback, int reserved1, int reserved2))                                           \
    X(Korv_StopDownLoad, bool, (int download, int reserved1, int reserved2))                                           \
    X(Korv_SeekPlayBack, bool, (int playback, int position, int time, int reserved1, int reserved2))                   \
    X(Korv_SearchDevice, bool, (DeviceSearchResult * results, int* count, int timeoutMs))                              \
    X(Korv_SetMessageCallback, void, (int kind, void* callback, void* user))                                           \
    X(Korv_SynDeviceTime, bool, (int login))                                                                           \
    X(Korv_IoControl, bool, (int login, int ioType, void* buffer, int size))                                           \
    X(KORV_InitP2PServerAddress, bool, (const char* host, int port, const char* text1, const char* text2, int mode))   \
    X(KORV_SetConfigOverNet, int, (int kind, int channel, void* buffer, int size, int timeoutMs))                      \
    X(KORV_AudioEnableSend, bool, (int stream, bool enable))                                                           \
    X(KORV_DownLoadByTime, int,                                                                                        \
      (int login, int channel, int startTime, int endTime, int recordType, const char* savePath, uint8_t flag,         \
       PlayPosCallback position, void* user, int extra))

// Prototypes, and a pointer type per export named <export>Func.
#define KORV_DECLARE_EXPORT(name, result, args)                                                                        \
    KORV_EXPORT result name args;                                                                                      \
    typedef result(*name##Func) args;
KORV_EXPORT_LIST(KORV_DECLARE_EXPORT)
#undef KORV_DECLARE_EXPORT

// The names as the client looks them up.
#define KORV_EXPORT_NAME(name, result, args) #name,
inline constexpr const char* kKorvExportNames[] = {KORV_EXPORT_LIST(KORV_EXPORT_NAME)};
#undef KORV_EXPORT_NAME
inline constexpr int kKorvExportCount = sizeof(kKorvExportNames) / sizeof(kKorvExportNames[0]);
static_assert(kKorvExportCount == 30, "26 Korv_ and 4 KORV_ exports");
