#pragma once

// The functions of the maker's device SDK (Corvane) and port-mapping library (Tessaly) that the
// native adapter calls, gathered in one table so that the adapter reaches its outside libraries
// through one seam.

#include "Corvane.h"
#include "Tessaly.h"

struct OutsideSdk {
    CorvaneFn_Init Init;
    CorvaneFn_Cleanup Cleanup;
    CorvaneFn_LastError LastError;
    CorvaneFn_SetConnectTime SetConnectTime;
    CorvaneFn_SetMessageCallback SetMessageCallback;
    CorvaneFn_QueryIdStatus QueryIdStatus;
    CorvaneFn_ReleaseId ReleaseId;
    CorvaneFn_Login Login;
    CorvaneFn_Logout Logout;
    CorvaneFn_OpenAlarmChannel OpenAlarmChannel;
    CorvaneFn_CloseAlarmChannel CloseAlarmChannel;
    CorvaneFn_StartRealStream StartRealStream;
    CorvaneFn_SetStreamCallback SetStreamCallback;
    CorvaneFn_ClearStreamCallback ClearStreamCallback;
    CorvaneFn_StopRealStream StopRealStream;
    CorvaneFn_EnableStreamAudio EnableStreamAudio;
    CorvaneFn_MakeKeyFrame MakeKeyFrame;
    CorvaneFn_PtzControl PtzControl;
    CorvaneFn_StartTalk StartTalk;
    CorvaneFn_SendTalk SendTalk;
    CorvaneFn_StopTalk StopTalk;
    CorvaneFn_FindFiles FindFiles;
    CorvaneFn_StartPlayback StartPlayback;
    CorvaneFn_DownloadFile DownloadFile;
    CorvaneFn_DownloadByTime DownloadByTime;
    CorvaneFn_PlaybackControl PlaybackControl;
    CorvaneFn_StopPlayback StopPlayback;
    CorvaneFn_StopDownload StopDownload;
    CorvaneFn_SearchLan SearchLan;
    CorvaneFn_SetConfigOverLan SetConfigOverLan;
    CorvaneFn_GetConfig GetConfig;
    CorvaneFn_SetConfig SetConfig;
    CorvaneFn_GetUserTable GetUserTable;
    CorvaneFn_QueryDeviceState QueryDeviceState;
    CorvaneFn_DeviceAction DeviceAction;

    TessalyFn_CreateDevNetPortServer CreateDevNetPortServer;
    TessalyFn_AddPortByChNo AddPortByChNo;
    TessalyFn_DelPort DelPort;
};

// The table of the libraries the adapter is linked with.
const OutsideSdk& LinkedOutsideSdk();
