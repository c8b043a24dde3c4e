/* HCNetSDK stand-in: the NET_DVR_ calls the Hikvision adapter makes, as a thin mapping onto the
 * device simulator (velmo-devsim, devices with Maker=hikvision). Written from what the adapter
 * expects of them; see README.md for what each call does here.
 *
 * Conventions: a BOOL result is an int (non-zero true), LONG results and handles are 32-bit signed
 * (negative: failure; 0 is a valid handle), DWORD values are 32-bit unsigned. Handles are never
 * reused within the process. Callbacks run on the library's own threads, never while it holds a
 * lock; after a stop or logout call has returned true, no callback of that handle follows (unless
 * the call was made from inside that very callback). Records without pointers have the byte
 * offsets checked below; the preview request, which holds a pointer, has a 64-bit layout. */
#ifndef VELMO_HCNETSDK_H
#define VELMO_HCNETSDK_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
#define HCNET_API extern "C" __attribute__((visibility("default")))
#else
#define HCNET_API __attribute__((visibility("default")))
#endif

/* Errors of NET_DVR_GetLastError (of the calling thread's last failed call). */
enum {
    HCNET_OK = 0,
    HCNET_ERR_PASSWORD = 1,
    HCNET_ERR_NOT_INIT = 3,
    HCNET_ERR_CHANNEL = 4,
    HCNET_ERR_CONNECT = 7,
    HCNET_ERR_REFUSED = 9,
    HCNET_ERR_TIMEOUT = 10,
    HCNET_ERR_ARGUMENT = 17,
    HCNET_ERR_HANDLE = 18,
    HCNET_ERR_NOT_SUPPORTED = 23,
    HCNET_ERR_FILE = 35,
    HCNET_ERR_NO_RECORDING = 36
};

/* Data types of the live and playback data callbacks: one whole frame of the private frame format
 * per call (key frame head 00 00 01 FD, frame head 00 00 01 FC, audio head 00 00 01 F0). */
enum { HCNET_DATA_VIDEO = 1, HCNET_DATA_AUDIO = 2 };

/* Link mode of the preview request. */
#define HCNET_LINK_MAIN 0u
#define HCNET_LINK_SUB 0x80000000u

/* Answers of NET_DVR_FindNextFile_V30. */
enum { HCNET_FIND_FILE = 1000, HCNET_FIND_NOTHING = 1001, HCNET_FIND_BUSY = 1002, HCNET_FIND_END = 1003 };

/* File types of the file search and the file information (255 in a search: every type). */
enum { HCNET_FILE_ALL = 255 };

/* Playback controls (NET_DVR_PlayBackControl and NET_DVR_PlayBackControl_V40). Faster and slower
 * move one step on the scale 1/8, 1/4, 1/2, 1, 2, 4, 8; the set-position value is a percentage of
 * the file or span (0-100). */
enum {
    HCNET_PLAY_START = 1,
    HCNET_PLAY_PAUSE = 3,
    HCNET_PLAY_RESUME = 4,
    HCNET_PLAY_FASTER = 5,
    HCNET_PLAY_SLOWER = 6,
    HCNET_PLAY_SET_POS = 12
};

/* PTZ codes. Moves, lens and auxiliary codes take NET_DVR_PTZControl(WithSpeed) with stop 0 to
 * start and 1 to end; speeds are 1-7. */
enum {
    HCNET_PTZ_AUX2 = 2,
    HCNET_PTZ_AUX1 = 3,
    HCNET_PTZ_SET_PRESET = 8,
    HCNET_PTZ_CLEAR_PRESET = 9,
    HCNET_PTZ_ZOOM_IN = 11,
    HCNET_PTZ_ZOOM_OUT = 12,
    HCNET_PTZ_FOCUS_NEAR = 13,
    HCNET_PTZ_FOCUS_FAR = 14,
    HCNET_PTZ_IRIS_OPEN = 15,
    HCNET_PTZ_IRIS_CLOSE = 16,
    HCNET_PTZ_TILT_UP = 21,
    HCNET_PTZ_TILT_DOWN = 22,
    HCNET_PTZ_PAN_LEFT = 23,
    HCNET_PTZ_PAN_RIGHT = 24,
    HCNET_PTZ_UP_LEFT = 25,
    HCNET_PTZ_UP_RIGHT = 26,
    HCNET_PTZ_DOWN_LEFT = 27,
    HCNET_PTZ_DOWN_RIGHT = 28,
    HCNET_PTZ_AUTO_PAN = 29,
    HCNET_PTZ_CRUISE_POINT_PRESET = 30, /* route, point, preset (a point after the last adds it) */
    HCNET_PTZ_CRUISE_POINT_DWELL = 31,  /* route, point, dwell time */
    HCNET_PTZ_CRUISE_POINT_SPEED = 32,  /* route, point, speed */
    HCNET_PTZ_CRUISE_POINT_DELETE = 33, /* route, point, preset: the point of that preset leaves */
    HCNET_PTZ_TRACK_RECORD_START = 34,
    HCNET_PTZ_TRACK_RECORD_STOP = 35,
    HCNET_PTZ_TRACK_RUN = 36,
    HCNET_PTZ_CRUISE_RUN = 37,
    HCNET_PTZ_CRUISE_STOP = 38,
    HCNET_PTZ_GOTO_PRESET = 39
};

/* Message codes of the message callback, and the alarm types in their records. */
enum { HCNET_MSG_ALARM16 = 0x1100, HCNET_MSG_ALARM32 = 0x4000 };
/* Types of the exception callback: the connection of a login was lost; a live stream's connection
 * closed or broke (no more data comes; the stream stays until NET_DVR_StopRealPlay); a playback's
 * connection closed or broke before its end (the playback stays until NET_DVR_StopPlayBack). */
enum { HCNET_EXCEPTION_LOST = 0x8000, HCNET_EXCEPTION_PREVIEW = 0x8003, HCNET_EXCEPTION_PLAYBACK = 0x8010 };
enum { HCNET_ALARM_INPUT = 0, HCNET_ALARM_VIDEO_LOSS = 2, HCNET_ALARM_MOTION = 3, HCNET_ALARM_BLIND = 6 };

/* NET_DVR_SetDVRConfig commands. */
enum { HCNET_SET_TIME = 119 }; /* buffer: HCNetTime, 24 bytes; sets the device clock */

/* ---- records ------------------------------------------------------------------------------- */

/* Local date and time. 24 bytes. */
typedef struct HCNetTime {
    int32_t year, month, day, hour, minute, second;
} HCNetTime;

/* Filled by NET_DVR_Login_V30 (the caller zero-fills it). 80 bytes, one byte per count; 255 means
 * "not reported". The device type code holds the maker's code when it is below 256, else 0. */
typedef struct HCNetDeviceInfo {
    char serialNumber[48];      /* 0: model and device id */
    uint8_t alarmInputs;        /* 48 */
    uint8_t alarmOutputs;       /* 49 */
    uint8_t diskCount;          /* 50 */
    uint8_t deviceType;         /* 51 */
    uint8_t analogChannels;     /* 52 */
    uint8_t firstAnalogChannel; /* 53 */
    uint8_t audioChannels;      /* 54 */
    uint8_t ipChannels;         /* 55 */
    uint8_t reserved56[10];     /* 56 */
    uint8_t firstIpChannel;     /* 66 */
    uint8_t reserved67[13];     /* 67 */
} HCNetDeviceInfo;

/* Input of NET_DVR_RealPlay (64-bit layout). 24 bytes. */
typedef struct HCNetPreviewRequest {
    int32_t channel;              /* 0: SDK channel number */
    uint32_t linkMode;            /* 4: HCNET_LINK_MAIN or HCNET_LINK_SUB */
    uint64_t window;              /* 8: a native window to draw into; 0 none (the only kind served) */
    const char* multicastAddress; /* 16: null (multicast is not served) */
} HCNetPreviewRequest;

/* Filled by NET_DVR_FindNextFile_V30 with HCNET_FIND_FILE. 188 bytes. */
typedef struct HCNetFileInfo {
    char fileName[100];      /* 0: NUL-terminated */
    HCNetTime start;         /* 100 */
    HCNetTime end;           /* 124 */
    int32_t fileSize;        /* 148: bytes */
    uint8_t reserved152[33]; /* 152 */
    uint8_t fileType;        /* 185 */
    uint8_t reserved186[2];  /* 186 */
} HCNetFileInfo;

/* One route of a channel's cruise (NET_DVR_GetPTZCruise; the caller zero-fills it). A point whose
 * preset is 0 ends the route. 128 bytes. */
typedef struct HCNetCruisePoint {
    uint8_t preset, dwell, speed, reserved;
} HCNetCruisePoint;
typedef struct HCNetCruiseRoute {
    HCNetCruisePoint points[32];
} HCNetCruiseRoute;

/* The alarm record of message HCNET_MSG_ALARM16 (devices with at most 16 channels and inputs):
 * the state of every channel (or input) of the alarm type, 1 active. 216 bytes. */
typedef struct HCNetAlarm16 {
    int32_t alarmType;     /* 0: HCNET_ALARM_* */
    int32_t alarmInput;    /* 4: the input that changed (alarm inputs), else -1 */
    uint8_t reserved8[80]; /* 8 */
    int32_t channels[16];  /* 88 */
    int32_t disks[16];     /* 152 */
} HCNetAlarm16;

/* The alarm record of message HCNET_MSG_ALARM32 (larger devices). 232 bytes. */
typedef struct HCNetAlarm32 {
    int32_t alarmType;      /* 0 */
    int32_t alarmInput;     /* 4 */
    uint8_t reserved8[160]; /* 8 */
    uint8_t channels[32];   /* 168 */
    uint8_t disks[32];      /* 200 */
} HCNetAlarm32;

/* ---- callbacks ----------------------------------------------------------------------------- */

/* A device message: the code, the device's address (its dotted IPv4 address; a login made under
 * a host name reports the address the name resolved to), the record and its length. Answer 1. */
typedef int (*HCNetMessageCallback)(int32_t command, const char* address, const char* info, uint32_t length,
                                    void* user);
/* One block of a live stream (HCNET_DATA_*). */
typedef void (*HCNetRealDataCallback)(int32_t stream, uint32_t dataType, const uint8_t* data, uint32_t size,
                                      void* user);
/* One block of a playback (HCNET_DATA_*). */
typedef void (*HCNetPlayDataCallback)(int32_t playback, uint32_t dataType, const uint8_t* data, uint32_t size,
                                      void* user);
/* A login's connection was lost (type HCNET_EXCEPTION_LOST, the login, handle -1): the device
 * closed it, fell silent (keepalives unanswered for 8 s) or is gone. Once per lost connection;
 * with reconnection enabled the login is logged in again later. A live stream broke off (type
 * HCNET_EXCEPTION_PREVIEW, its login, the stream) or a playback broke off (HCNET_EXCEPTION_PLAYBACK, its
 * login, the playback): once per connection. */
typedef void (*HCNetExceptionCallback)(uint32_t type, int32_t login, int32_t handle, void* user);
/* Audio of the device while talking (G.711 A-law, no head); flag 1. */
typedef void (*HCNetVoiceCallback)(int voice, const char* data, int length, uint8_t flag, void* user);

/* ---- calls --------------------------------------------------------------------------------- */

HCNET_API int NET_DVR_Init(void);
/* Stops every handle and login and forgets the callbacks; safe to call twice. */
HCNET_API int NET_DVR_Cleanup(void);
HCNET_API uint32_t NET_DVR_GetLastError(void);
/* Connection timeout of logins (ms) and connection attempts. */
HCNET_API int NET_DVR_SetConnectTime(uint32_t waitMs, uint32_t tryTimes);
/* Reconnection of lost logins: every intervalMs, when enabled. A login logged in again gets its
 * live streams and its alarm channel back under the same handles. */
HCNET_API int NET_DVR_SetReconnect(uint32_t intervalMs, int enable);

HCNET_API int32_t NET_DVR_Login_V30(const char* address, uint16_t port, const char* user, const char* password,
                                    HCNetDeviceInfo* info);
/* Ends the login; its streams, playbacks, downloads, talks and alarm channel end with it. */
HCNET_API int NET_DVR_Logout(int32_t login);
HCNET_API int32_t NET_DVR_SetupAlarmChan(int32_t login);
HCNET_API int NET_DVR_CloseAlarmChan(int32_t alarm);
/* The one message callback of the process (null: none). */
HCNET_API int NET_DVR_SetDVRMessageCallBack(HCNetMessageCallback callback, void* user);
/* The one exception callback of the process (null: none). */
HCNET_API int NET_DVR_SetExceptionCallBack(HCNetExceptionCallback callback, void* user);

HCNET_API int32_t NET_DVR_RealPlay(int32_t login, const HCNetPreviewRequest* request);
/* Data flows once a callback is set; blocks before that are dropped. */
HCNET_API int NET_DVR_SetRealDataCallBack(int32_t stream, HCNetRealDataCallback callback, void* user);
HCNET_API int NET_DVR_StopRealPlay(int32_t stream);
HCNET_API int NET_DVR_MakeKeyFrame(int32_t login, int32_t channel);
HCNET_API int NET_DVR_MakeKeyFrameSub(int32_t login, int32_t channel);

/* Voice handles count from 0. */
HCNET_API int32_t NET_DVR_StartVoiceCom(int32_t login, HCNetVoiceCallback callback, void* user);
HCNET_API int NET_DVR_StopVoiceCom(int32_t voice);
HCNET_API int NET_DVR_VoiceComSendData(int32_t voice, const char* data, uint32_t length);

/* PTZ of the channel of a live stream. */
HCNET_API int NET_DVR_PTZControl(int32_t stream, uint32_t command, uint32_t stop);
HCNET_API int NET_DVR_PTZControlWithSpeed(int32_t stream, uint32_t command, uint32_t stop, uint32_t speed);
HCNET_API int NET_DVR_PTZPreset(int32_t stream, uint32_t command, uint32_t preset);
HCNET_API int NET_DVR_PTZCruise(int32_t stream, uint32_t command, uint8_t route, uint8_t point, uint16_t value);
HCNET_API int NET_DVR_PTZTrack(int32_t stream, uint32_t command);
/* The same on an SDK channel of a login, with no live stream open. */
HCNET_API int NET_DVR_PTZControl_Other(int32_t login, int32_t channel, uint32_t command, uint32_t stop);
HCNET_API int NET_DVR_PTZControlWithSpeed_Other(int32_t login, int32_t channel, uint32_t command, uint32_t stop,
                                                uint32_t speed);
HCNET_API int NET_DVR_PTZPreset_Other(int32_t login, int32_t channel, uint32_t command, uint32_t preset);
HCNET_API int NET_DVR_PTZCruise_Other(int32_t login, int32_t channel, uint32_t command, uint8_t route, uint8_t point,
                                      uint16_t value);
HCNET_API int NET_DVR_PTZTrack_Other(int32_t login, int32_t channel, uint32_t command);
/* Route 1-32 of the SDK channel of the stream's login; a route the device does not have is empty. */
HCNET_API int NET_DVR_GetPTZCruise(int32_t stream, int32_t channel, int32_t route, HCNetCruiseRoute* cruise);

/* File search: NET_DVR_FindNextFile_V30 answers HCNET_FIND_BUSY at least once, then one
 * HCNET_FIND_FILE per file (oldest first), then HCNET_FIND_END (HCNET_FIND_NOTHING when nothing was
 * found); -1 for an unknown search. */
HCNET_API int32_t NET_DVR_FindFile(int32_t login, int32_t channel, uint32_t fileType, const HCNetTime* start,
                                   const HCNetTime* end);
HCNET_API int32_t NET_DVR_FindNextFile_V30(int32_t find, HCNetFileInfo* info);
HCNET_API int NET_DVR_FindClose_V30(int32_t find);

/* Playback: data flows after HCNET_PLAY_START. The window must be 0. */
HCNET_API int32_t NET_DVR_PlayBackByName(int32_t login, const char* fileName, uint64_t window);
HCNET_API int32_t NET_DVR_PlayBackByTime(int32_t login, int32_t channel, const HCNetTime* start, const HCNetTime* end,
                                         uint64_t window);
HCNET_API int NET_DVR_SetPlayDataCallBack_V40(int32_t playback, HCNetPlayDataCallback callback, void* user);
HCNET_API int NET_DVR_PlayBackControl(int32_t handle, uint32_t control, uint32_t value, uint32_t* out);
/* inBuffer, when given with inLength 4, carries the control's value. */
HCNET_API int NET_DVR_PlayBackControl_V40(int32_t handle, uint32_t control, const void* inBuffer, uint32_t inLength,
                                          void* outBuffer, uint32_t* outLength);
HCNET_API int NET_DVR_StopPlayBack(int32_t playback);

/* Download into savePath (created; partial when stopped); starts with HCNET_PLAY_START. */
HCNET_API int32_t NET_DVR_GetFileByName(int32_t login, const char* fileName, const char* savePath);
/* 0-100, 100 once the file is complete and closed; -1 for an unknown (error HCNET_ERR_HANDLE) or a
 * failed download (HCNET_ERR_FILE when its file could not take the data, else HCNET_ERR_CONNECT). */
HCNET_API int NET_DVR_GetDownloadPos(int32_t download);
HCNET_API int NET_DVR_StopGetFile(int32_t download);

HCNET_API int NET_DVR_SetDVRConfig(int32_t login, uint32_t command, int32_t channel, const void* buffer, uint32_t size);

/* Test hook: a reconnection interval (ms) used instead of the one NET_DVR_SetReconnect stored;
 * 0 goes back to it. */
HCNET_API void HCNET_TestSetReconnectInterval(uint32_t intervalMs);

#ifdef __cplusplus
static_assert(sizeof(HCNetTime) == 24, "time record");
static_assert(sizeof(HCNetDeviceInfo) == 80, "device information");
static_assert(offsetof(HCNetDeviceInfo, alarmInputs) == 48 && offsetof(HCNetDeviceInfo, alarmOutputs) == 49,
              "device information");
static_assert(offsetof(HCNetDeviceInfo, deviceType) == 51 && offsetof(HCNetDeviceInfo, analogChannels) == 52 &&
                  offsetof(HCNetDeviceInfo, firstAnalogChannel) == 53 &&
                  offsetof(HCNetDeviceInfo, audioChannels) == 54 && offsetof(HCNetDeviceInfo, ipChannels) == 55 &&
                  offsetof(HCNetDeviceInfo, firstIpChannel) == 66,
              "device information");
static_assert(sizeof(HCNetPreviewRequest) == 24 && offsetof(HCNetPreviewRequest, linkMode) == 4 &&
                  offsetof(HCNetPreviewRequest, window) == 8 && offsetof(HCNetPreviewRequest, multicastAddress) == 16,
              "preview request, 64-bit layout");
static_assert(offsetof(HCNetFileInfo, start) == 100 && offsetof(HCNetFileInfo, end) == 124 &&
                  offsetof(HCNetFileInfo, fileSize) == 148 && offsetof(HCNetFileInfo, fileType) == 185,
              "file information");
static_assert(sizeof(HCNetCruiseRoute) == 128, "cruise route");
static_assert(offsetof(HCNetAlarm16, channels) == 88 && sizeof(HCNetAlarm16) == 216, "alarm record");
static_assert(offsetof(HCNetAlarm32, channels) == 168 && sizeof(HCNetAlarm32) == 232, "alarm record");
#endif

#endif
