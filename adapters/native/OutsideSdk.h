#pragma once

// The functions of the maker's device SDK (Corvane) and port-mapping library (Tessaly) that the
// native adapter calls, gathered in one table so that the adapter reaches its outside libraries
// through one seam. The table is filled by name from the libraries beside the adapter.

#include "Corvane.h"
#include "Tessaly.h"

#include <string>

// Every entry: the table's member, its pointer type and the name the library exports it under.
#define OUTSIDE_SDK_CORVANE_ENTRIES(X)                                                                                 \
    X(Init, CorvaneFn_Init, "Corvane_Init")                                                                            \
    X(Cleanup, CorvaneFn_Cleanup, "Corvane_Cleanup")                                                                   \
    X(LastError, CorvaneFn_LastError, "Corvane_LastError")                                                             \
    X(SetConnectTime, CorvaneFn_SetConnectTime, "Corvane_SetConnectTime")                                              \
    X(SetMessageCallback, CorvaneFn_SetMessageCallback, "Corvane_SetMessageCallback")                                  \
    X(QueryIdStatus, CorvaneFn_QueryIdStatus, "Corvane_QueryIdStatus")                                                 \
    X(ReleaseId, CorvaneFn_ReleaseId, "Corvane_ReleaseId")                                                             \
    X(Login, CorvaneFn_Login, "Corvane_Login")                                                                         \
    X(Logout, CorvaneFn_Logout, "Corvane_Logout")                                                                      \
    X(OpenAlarmChannel, CorvaneFn_OpenAlarmChannel, "Corvane_OpenAlarmChannel")                                        \
    X(CloseAlarmChannel, CorvaneFn_CloseAlarmChannel, "Corvane_CloseAlarmChannel")                                     \
    X(StartRealStream, CorvaneFn_StartRealStream, "Corvane_StartRealStream")                                           \
    X(SetStreamCallback, CorvaneFn_SetStreamCallback, "Corvane_SetStreamCallback")                                     \
    X(ClearStreamCallback, CorvaneFn_ClearStreamCallback, "Corvane_ClearStreamCallback")                               \
    X(StopRealStream, CorvaneFn_StopRealStream, "Corvane_StopRealStream")                                              \
    X(EnableStreamAudio, CorvaneFn_EnableStreamAudio, "Corvane_EnableStreamAudio")                                     \
    X(MakeKeyFrame, CorvaneFn_MakeKeyFrame, "Corvane_MakeKeyFrame")                                                    \
    X(PtzControl, CorvaneFn_PtzControl, "Corvane_PtzControl")                                                          \
    X(StartTalk, CorvaneFn_StartTalk, "Corvane_StartTalk")                                                             \
    X(SendTalk, CorvaneFn_SendTalk, "Corvane_SendTalk")                                                                \
    X(StopTalk, CorvaneFn_StopTalk, "Corvane_StopTalk")                                                                \
    X(FindFiles, CorvaneFn_FindFiles, "Corvane_FindFiles")                                                             \
    X(StartPlayback, CorvaneFn_StartPlayback, "Corvane_StartPlayback")                                                 \
    X(DownloadFile, CorvaneFn_DownloadFile, "Corvane_DownloadFile")                                                    \
    X(DownloadByTime, CorvaneFn_DownloadByTime, "Corvane_DownloadByTime")                                              \
    X(PlaybackControl, CorvaneFn_PlaybackControl, "Corvane_PlaybackControl")                                           \
    X(StopPlayback, CorvaneFn_StopPlayback, "Corvane_StopPlayback")                                                    \
    X(StopDownload, CorvaneFn_StopDownload, "Corvane_StopDownload")                                                    \
    X(SearchLan, CorvaneFn_SearchLan, "Corvane_SearchLan")                                                             \
    X(SetConfigOverLan, CorvaneFn_SetConfigOverLan, "Corvane_SetConfigOverLan")                                        \
    X(GetConfig, CorvaneFn_GetConfig, "Corvane_GetConfig")                                                             \
    X(SetConfig, CorvaneFn_SetConfig, "Corvane_SetConfig")                                                             \
    X(GetUserTable, CorvaneFn_GetUserTable, "Corvane_GetUserTable")                                                    \
    X(QueryDeviceState, CorvaneFn_QueryDeviceState, "Corvane_QueryDeviceState")                                        \
    X(DeviceAction, CorvaneFn_DeviceAction, "Corvane_DeviceAction")

#define OUTSIDE_SDK_TESSALY_ENTRIES(X)                                                                                 \
    X(CreateDevNetPortServer, TessalyFn_CreateDevNetPortServer, "TESSALY_F_DNP_CreateDevNetPortServer")                \
    X(AddPortByChNo, TessalyFn_AddPortByChNo, "TESSALY_F_DNP_AddPortByChNo")                                           \
    X(DelPort, TessalyFn_DelPort, "TESSALY_F_DNP_DelPort")                                                             \
    X(DestroyDevNetPortServer, TessalyFn_DestroyDevNetPortServer, "TESSALY_F_DNP_DestroyDevNetPortServer")

struct OutsideSdk {
#define OUTSIDE_SDK_MEMBER(member, type, name) type member;
    OUTSIDE_SDK_CORVANE_ENTRIES(OUTSIDE_SDK_MEMBER)
    OUTSIDE_SDK_TESSALY_ENTRIES(OUTSIDE_SDK_MEMBER)
#undef OUTSIDE_SDK_MEMBER
    // Both libraries were found with every entry. An entry that was not found answers its failure
    // value (0, false or nothing), so an incomplete table is safe to call.
    bool complete;
};

// The table filled by name from libcorvane.so and libtessaly.so in folder.
OutsideSdk BindOutsideSdk(const std::string& folder);
// The table of the libraries beside this adapter, bound on first use.
const OutsideSdk& ProcessOutsideSdk();
