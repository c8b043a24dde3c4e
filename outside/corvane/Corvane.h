/*
 * Corvane: the maker's device SDK, as a small library over the device simulator's client.
 *
 * Plain C interface. Every function is exported with default visibility and C linkage and may be
 * resolved by name at run time (see the CorvaneFn_* pointer types at the end). Texts are
 * NUL-terminated local-code-page (GBK) bytes, timeouts are milliseconds, "true" is a non-zero
 * one-byte result. Records are little-endian, packed exactly as laid out below (checked by
 * static_assert). See README.md beside this file for threads and lifetimes.
 */
#ifndef VELMO_CORVANE_H
#define VELMO_CORVANE_H

#include <stddef.h>
#include <stdint.h>
#ifndef __cplusplus
#include <stdbool.h>
#endif

#ifdef __cplusplus
extern "C" {
#endif

#define CORVANE_API __attribute__((visibility("default")))

/* File name of the shared library in bin/SDK. */
#define CORVANE_LIBRARY_NAME "libcorvane.so"

/* ---- result and error codes ------------------------------------------------------------------ */

/* Answer of SetConfig when the record was stored and takes effect after DeviceAction(login, 0). */
#define CORVANE_CONFIG_NEEDS_RESTART (-11401)
/* Answer of QueryIdStatus for an id that no device is registered under. */
#define CORVANE_ID_UNKNOWN (-10000)
/* Answer of QueryIdStatus for a registered device that does not answer now. */
#define CORVANE_ID_OFFLINE (-1)

/* LastError() codes (per calling thread; 0 after a call that succeeded). */
enum CorvaneError {
    CORVANE_OK = 0,
    CORVANE_ERR_NOT_INIT = 1,      /* Init was not called (or Cleanup was) */
    CORVANE_ERR_ARGUMENT = 2,      /* bad handle, null pointer, buffer too small */
    CORVANE_ERR_CONNECT = 3,       /* the device could not be reached */
    CORVANE_ERR_PASSWORD = 4,      /* wrong user name or password */
    CORVANE_ERR_REFUSED = 5,       /* the device refused (logins refused, channel out of range...) */
    CORVANE_ERR_TIMEOUT = 6,       /* no answer within the timeout */
    CORVANE_ERR_DISCONNECTED = 7,  /* the connection to the device is gone */
    CORVANE_ERR_UNSUPPORTED = 8,   /* the device does not know the command */
    CORVANE_ERR_FILE = 9,          /* the save file could not be written */
    CORVANE_ERR_NO_DEVICE_ID = 10, /* no device is registered under the id */
    CORVANE_ERR_LOGIN_GONE = 11,   /* the device no longer knows the login */
};

/* Login flag: the host text is a device id registered with the maker's service. */
#define CORVANE_LOGIN_BY_ID 256

/* Data types of CorvaneDataBlock and of the playback data callback. Every block is one whole
 * frame in the private frame format: video key frame (16-byte header 00 00 01 FD), other video
 * frame (8-byte header 00 00 01 FC) or G.711 audio (8-byte header 00 00 01 F0), header included. */
#define CORVANE_DATA_VIDEO 1
#define CORVANE_DATA_AUDIO 2

/* Alarm kinds of CorvaneAlarmRecord. */
#define CORVANE_ALARM_INPUT 1
#define CORVANE_ALARM_INPUT_EXT 2
#define CORVANE_ALARM_MOTION 4
#define CORVANE_ALARM_VIDEO_LOSS 5
#define CORVANE_ALARM_VIDEO_BLIND 6

/* Disconnection codes of CorvaneDisconnectCallback. */
#define CORVANE_DISCONNECT_LOST 1   /* value: 0 */
#define CORVANE_DISCONNECT_STREAM 2 /* value: the live stream whose connection closed or broke */

/* Device types (CorvaneDeviceInfo.deviceType, CorvaneLanEntry.deviceType). */
#define CORVANE_TYPE_DVR 0
#define CORVANE_TYPE_NVR 1
#define CORVANE_TYPE_IPC 2
#define CORVANE_TYPE_HVR 3
#define CORVANE_TYPE_IVR 4
#define CORVANE_TYPE_MVR 5

/* PlaybackControl controls. */
#define CORVANE_PLAY_PAUSE 0  /* value unused */
#define CORVANE_PLAY_RESUME 1 /* value unused */
/* CORVANE_PLAY_SEEK value: a time (seconds since 1970) inside the period, or below
 * CORVANE_SEEK_TIME_MIN a byte offset into the period's recording when above 1000, else a position in
 * thousandths of the period. */
#define CORVANE_PLAY_SEEK 2
#define CORVANE_PLAY_FASTER 3 /* value 0..3: normal, 2x, 4x, 8x speed */
#define CORVANE_PLAY_SLOWER 4 /* value 0..3: normal, 1/2, 1/4, 1/8 speed */
#define CORVANE_SEEK_TIME_MIN 100000000

/* ---- SDK configuration commands served (GetConfig / SetConfig) ------------------------------ */
/* Every command number from 1 to 127 reads and writes a block of bytes kept by the device (zeros
 * until written). A record of n bytes read for channel c >= 0 is the n bytes at c * n of the
 * command's block; channel -1 reads from offset 0. The commands below are kept live by the device: */
#define CORVANE_CFG_DEVICE_INFO 17    /* CorvaneDeviceInfo, 396 bytes, read only */
#define CORVANE_CFG_CLOCK 18          /* CorvaneClock, first 32 bytes of a 192-byte record */
#define CORVANE_CFG_NETWORK 20        /* CorvaneNetBlock, 144 bytes */
#define CORVANE_CFG_RESTART_RECORD 29 /* written: answers CORVANE_CONFIG_NEEDS_RESTART */
#define CORVANE_CFG_CHANNEL_NAMES 31  /* 32 names of 64 bytes; writes rename channels */
#define CORVANE_CFG_SET_TIME 45       /* written: a CorvaneTimeWithDay (first 28 bytes) sets the clock */
#define CORVANE_CFG_PTZ 100           /* CorvanePtzState of one channel, read only */

/* ---- records ---------------------------------------------------------------------------------- */
#pragma pack(push, 1)

/* SdkTime: local date and time fields. 24 bytes. */
typedef struct CorvaneTime {
    int32_t year, month, day, hour, minute, second;
} CorvaneTime;

/* SdkTimeWithDay: 28 bytes; the fourth int is 0. */
typedef struct CorvaneTimeWithDay {
    int32_t year, month, day, reserved, hour, minute, second;
} CorvaneTimeWithDay;

/* Device information filled by Login and read with CORVANE_CFG_DEVICE_INFO. 396 bytes. */
typedef struct CorvaneDeviceInfo {
    char firmwareVersion[64]; /* 0 */
    uint8_t reserved0[128];   /* 64 */
    CorvaneTimeWithDay clock; /* 192: the device's date and time */
    int32_t reserved1;        /* 220 */
    char deviceText[64];      /* 224: the device's name */
    int32_t analogChannels;   /* 288, 255 when not reported */
    int32_t reserved2;        /* 292 */
    int32_t alarmInputs;      /* 296, 255 when not reported */
    int32_t alarmOutputs;     /* 300, 255 when not reported */
    int32_t deviceValue;      /* 304: disk count */
    int32_t reserved3;        /* 308 */
    int32_t deviceType;       /* 312: CORVANE_TYPE_* */
    int32_t talkChannels;     /* 316 */
    int32_t reserved4;        /* 320 */
    int32_t ipChannels;       /* 324 */
    int32_t reserved5;        /* 328 */
    char model[64];           /* 332 */
} CorvaneDeviceInfo;

/* Live request of StartRealStream. 16 bytes. */
typedef struct CorvaneLiveRequest {
    int32_t channel;   /* from 0 */
    int32_t subStream; /* 0 main, 1 sub */
    int32_t reserved[2];
} CorvaneLiveRequest;

/* Search condition of FindFiles, and request of StartPlayback / DownloadByTime. 88 bytes. */
typedef struct CorvaneSearchCondition {
    int32_t channel;
    int32_t recordType; /* FindFiles: 0 every type, else that type only; playback: unused */
    CorvaneTime start;  /* 8 */
    CorvaneTime end;    /* 32 */
    uint8_t reserved[32];
} CorvaneSearchCondition;

/* One recording, as FindFiles lists it and DownloadFile takes it. 180 bytes. */
typedef struct CorvaneFileEntry {
    int32_t channel;          /* 0 */
    int32_t fileSize;         /* 4: exactly the bytes DownloadFile writes */
    char fileName[108];       /* 8 */
    CorvaneTimeWithDay start; /* 116 */
    int32_t reserved0;        /* 144 */
    CorvaneTimeWithDay end;   /* 148 */
    int32_t reserved1;        /* 176 */
} CorvaneFileEntry;

/* Network configuration block (CORVANE_CFG_NETWORK; first 144 bytes of a LAN entry). */
typedef struct CorvaneNetBlock {
    char deviceName[64];   /* 0 */
    uint32_t ipAddress;    /* 64, network byte order */
    uint32_t subnetMask;   /* 68, network byte order */
    uint32_t gateway;      /* 72, network byte order */
    int32_t httpPort;      /* 76 */
    int32_t servicePort;   /* 80 */
    int32_t reserved0;     /* 84 */
    int32_t mobilePort;    /* 88 */
    uint8_t reserved1[17]; /* 92 */
    char mac[32];          /* 109: "xx:xx:xx:xx:xx:xx" */
    uint8_t reserved2[3];  /* 141 */
} CorvaneNetBlock;

/* One answer of SearchLan. 312 bytes. */
typedef struct CorvaneLanEntry {
    CorvaneNetBlock net;      /* 0 */
    char model[64];           /* 144 */
    char firmwareVersion[64]; /* 208 */
    int32_t channels;         /* 272 */
    uint8_t reserved[28];     /* 276 */
    int32_t deviceType;       /* 304: CORVANE_TYPE_* */
    int32_t reserved1;        /* 308 */
} CorvaneLanEntry;

/* The clock record (CORVANE_CFG_CLOCK): the first 32 bytes of its 192-byte record. */
typedef struct CorvaneClock {
    int32_t year, month, day, weekday, hour, minute, second, dst;
} CorvaneClock;

/* What the message callback receives for an alarm. 12 bytes. */
typedef struct CorvaneAlarmRecord {
    int32_t channel; /* from 0; alarm input number for CORVANE_ALARM_INPUT */
    int32_t kind;    /* CORVANE_ALARM_* */
    int32_t state;   /* 0 active, 1 ended */
} CorvaneAlarmRecord;

/* CORVANE_CFG_PTZ: the PTZ state of one channel (read with GetConfig(login, 100, channel, ...)). */
typedef struct CorvanePtzPreset {
    int32_t number; /* 1..255 */
    int32_t pan, tilt, zoom;
} CorvanePtzPreset;
typedef struct CorvanePtzTourPoint {
    int32_t preset, dwell, speed;
} CorvanePtzTourPoint;
typedef struct CorvanePtzTour {
    int32_t number, pointCount, running;
    CorvanePtzTourPoint points[32];
} CorvanePtzTour;
typedef struct CorvanePtzState {
    int32_t pan, tilt, zoom, focus, iris; /* the head's position after the last moves */
    int32_t autoPan;                      /* 1 while automatic pan runs */
    int32_t presetCount;
    CorvanePtzPreset presets[64]; /* ascending preset number */
    int32_t tourCount;
    CorvanePtzTour tours[8]; /* ascending tour number */
} CorvanePtzState;

#pragma pack(pop)

/* The data block of the stream callback (natural layout: 24 bytes on 64-bit). */
typedef struct CorvaneDataBlock {
    int32_t dataType; /* CORVANE_DATA_* */
    const uint8_t* data;
    int32_t length;
} CorvaneDataBlock;

/* ---- callbacks (called on the library's own threads, never while it holds a lock) ------------ */

/* The connection of a login was lost: (login, CORVANE_DISCONNECT_LOST, 0, user). Once per login.
 * A live stream's connection closed or broke: (login, CORVANE_DISCONNECT_STREAM, stream, user); no
 * more data comes and the stream stays until StopRealStream. Once per stream. */
typedef void (*CorvaneDisconnectCallback)(int login, int code, int value, void* user);
/* An alarm of a login whose alarm channel is open; length is sizeof(CorvaneAlarmRecord). Answer 1. */
typedef int (*CorvaneMessageCallback)(int login, const CorvaneAlarmRecord* record, int length, void* user);
/* One frame of a live stream. Answer 1. */
typedef int (*CorvaneStreamCallback)(int stream, const CorvaneDataBlock* block, void* user);
/* Audio from the device while talking (G.711 A-law bytes, no header); flag is 1. */
typedef void (*CorvaneTalkCallback)(int talk, const char* data, int length, uint8_t flag, void* user);
/* One frame of a playback (dataType CORVANE_DATA_*); answer non-zero when taken. */
typedef int (*CorvanePlayDataCallback)(int handle, int dataType, const uint8_t* data, int length, void* user);
/* Progress of a playback or download: done of total (seconds of the period, or bytes of a
 * download); done -1 once when it has finished (for a download: the file is complete and closed);
 * for a playback, done -2 once when it broke off before its end (connection closed or broken);
 * for a download, done -2 once, and nothing after it, when its file could not take the data. */
typedef void (*CorvanePlayPosCallback)(int handle, int total, int done, void* user);

/* ---- operations ------------------------------------------------------------------------------- */

/* Ready the library; result above 0 = ready. Stores the disconnection callback. */
CORVANE_API int Corvane_Init(CorvaneDisconnectCallback callback, void* user);
/* Stops every handle, closes every connection, forgets the callbacks. Init may follow again. */
CORVANE_API void Corvane_Cleanup(void);
/* The error of the calling thread's last failed call (CORVANE_ERR_*). */
CORVANE_API int Corvane_LastError(void);
/* Connection timeout (ms) and connection attempts for logins whose timeout is 0. */
CORVANE_API bool Corvane_SetConnectTime(int waitMs, int tryTimes);
CORVANE_API bool Corvane_SetMessageCallback(CorvaneMessageCallback callback, void* user);

/* >= 0 when a device is registered under the id and answers; CORVANE_ID_OFFLINE, CORVANE_ID_UNKNOWN. */
CORVANE_API int Corvane_QueryIdStatus(const char* deviceId);
CORVANE_API bool Corvane_ReleaseId(const char* deviceId);

/* Login handle or 0 (*error = CORVANE_ERR_*). flag CORVANE_LOGIN_BY_ID: host is a device id.
 * timeout 0: the SetConnectTime value. lastFlag is not used. info may be null. */
CORVANE_API int Corvane_Login(const char* host, uint16_t port, const char* user, const char* password,
                              CorvaneDeviceInfo* info, int flag, int* error, int timeoutMs, int lastFlag);
/* Ends the login and every stream, talk, playback and download it opened. */
CORVANE_API bool Corvane_Logout(int login);
CORVANE_API bool Corvane_OpenAlarmChannel(int login);
CORVANE_API bool Corvane_CloseAlarmChannel(int login);

CORVANE_API int Corvane_StartRealStream(int login, const CorvaneLiveRequest* request, int timeoutMs);
CORVANE_API bool Corvane_SetStreamCallback(int stream, CorvaneStreamCallback callback, void* user);
CORVANE_API bool Corvane_ClearStreamCallback(int stream, CorvaneStreamCallback callback, void* user);
CORVANE_API bool Corvane_StopRealStream(int stream);
CORVANE_API bool Corvane_EnableStreamAudio(int stream, bool enable);
/* subStream: 0 main, 1 sub. */
CORVANE_API bool Corvane_MakeKeyFrame(int login, int channel, int subStream);

/* SDK PTZ codes: 0-3 up, down, left, right (a speed); 4-7 diagonals; 8/9 zoom out/in; 10/11 focus
 * far/near; 12/13 iris open/close; 17 set, 18 clear, 19 go to preset a; 20/21 auto pan start/stop;
 * 26 add preset b to tour a (dwell c), 27 delete preset b from tour a, 28 run, 29 stop tour a,
 * 30 clear tour a; 22-25 accepted and ignored. stop 1 ends a move. */
CORVANE_API bool Corvane_PtzControl(int login, int channel, int command, int a, int b, int c, uint8_t stop);

CORVANE_API int Corvane_StartTalk(int login, CorvaneTalkCallback callback, void* user);
CORVANE_API bool Corvane_SendTalk(int talk, const char* data, int length);
CORVANE_API bool Corvane_StopTalk(int talk);

/* Lists the recordings of the condition's channel that overlap its period, oldest first, at most
 * bufferSize / 180 (up to 64) per call; a later call continues from a later start. Answer 1 with
 * *count set (0 when none), 0 on failure. */
CORVANE_API int Corvane_FindFiles(int login, const CorvaneSearchCondition* condition, CorvaneFileEntry* buffer,
                                  int bufferSize, int* count, int timeoutMs);
CORVANE_API int Corvane_StartPlayback(int login, const CorvaneSearchCondition* request, CorvanePlayDataCallback data,
                                      void* dataUser, CorvanePlayPosCallback position, void* positionUser);
CORVANE_API int Corvane_DownloadFile(int login, const CorvaneFileEntry* entry, const char* savePath,
                                     CorvanePlayPosCallback position, void* user);
/* flag and extra are not used. */
CORVANE_API int Corvane_DownloadByTime(int login, const CorvaneSearchCondition* request, const char* savePath,
                                       uint8_t flag, CorvanePlayPosCallback position, void* user, int extra);
CORVANE_API bool Corvane_PlaybackControl(int handle, int control, int value);
CORVANE_API bool Corvane_StopPlayback(int handle);
CORVANE_API bool Corvane_StopDownload(int handle);

/* Collects the LAN answers for timeoutMs; *bytes = 312 per device. False when nothing answered. */
CORVANE_API bool Corvane_SearchLan(CorvaneLanEntry* buffer, int bufferSize, int* bytes, int timeoutMs);
/* Sends a network block to the device whose MAC it carries; 1 applied, -1 no such device / no
 * answer, 0 bad arguments. command must be 20. */
CORVANE_API int Corvane_SetConfigOverLan(int command, int channel, const void* block, int size, int timeoutMs);

/* Above 0: buffer holds the record (*returned = its size). 0 on failure. size 0 asks for the record
 * at the size the device keeps it (the caller's buffer must hold that record). */
CORVANE_API int Corvane_GetConfig(int login, int command, int channel, void* buffer, int size, int* returned,
                                  int timeoutMs);
/* Above 0 = applied; CORVANE_CONFIG_NEEDS_RESTART = stored, applied after DeviceAction(0); 0 failure.
 * size 0 writes the record at the size the device keeps it (0 when it keeps none). */
CORVANE_API int Corvane_SetConfig(int login, int command, int channel, const void* buffer, int size, int timeoutMs);
/* buffer: 20484 bytes: int count, then 128 entries of 160 bytes (user name[24], group[32], rights[68],
 * 36 bytes 0). input is not read. */
CORVANE_API bool Corvane_GetUserTable(int login, const void* input, void* buffer, int size, int timeoutMs);
/* kind 1; buffer: int channel count, then 9216 bytes: per channel (up to 32) 288 bytes whose first
 * int is 1 when the channel records and the second 1 when it has video loss. */
CORVANE_API int Corvane_QueryDeviceState(int login, int kind, void* buffer, int timeoutMs);
/* action 0 restart, 1 reload users. Both end with the login intact on the simulator. */
CORVANE_API bool Corvane_DeviceAction(int login, int action, int timeoutMs);

/* Stand-in extras (not part of the maker's SDK): where the simulator's LAN search and registry
 * answer. Defaults: the environment variables VELMO_DEVSIM_SEARCH_PORT and VELMO_DEVSIM_CONTROL_PORT,
 * else the demo ports 37020 and 37010 on 127.0.0.1. A port of 0 keeps the current value. */
CORVANE_API void Corvane_SetSimulatorPorts(int searchPort, int controlPort);
/* Stand-in setting: a logged-in device that says nothing for longer than this (keepalives are sent
 * while it is quiet) counts as lost: the disconnection callback fires once for the login, and its
 * later requests fail at once. Applies to logins made afterwards; default 10000 ms. */
CORVANE_API void Corvane_SetSilenceLimit(int milliseconds);

/* ---- pointer types for late binding ---------------------------------------------------------- */
typedef int (*CorvaneFn_Init)(CorvaneDisconnectCallback, void*);
typedef void (*CorvaneFn_Cleanup)(void);
typedef int (*CorvaneFn_LastError)(void);
typedef bool (*CorvaneFn_SetConnectTime)(int, int);
typedef bool (*CorvaneFn_SetMessageCallback)(CorvaneMessageCallback, void*);
typedef int (*CorvaneFn_QueryIdStatus)(const char*);
typedef bool (*CorvaneFn_ReleaseId)(const char*);
typedef int (*CorvaneFn_Login)(const char*, uint16_t, const char*, const char*, CorvaneDeviceInfo*, int, int*, int,
                               int);
typedef bool (*CorvaneFn_Logout)(int);
typedef bool (*CorvaneFn_OpenAlarmChannel)(int);
typedef bool (*CorvaneFn_CloseAlarmChannel)(int);
typedef int (*CorvaneFn_StartRealStream)(int, const CorvaneLiveRequest*, int);
typedef bool (*CorvaneFn_SetStreamCallback)(int, CorvaneStreamCallback, void*);
typedef bool (*CorvaneFn_ClearStreamCallback)(int, CorvaneStreamCallback, void*);
typedef bool (*CorvaneFn_StopRealStream)(int);
typedef bool (*CorvaneFn_EnableStreamAudio)(int, bool);
typedef bool (*CorvaneFn_MakeKeyFrame)(int, int, int);
typedef bool (*CorvaneFn_PtzControl)(int, int, int, int, int, int, uint8_t);
typedef int (*CorvaneFn_StartTalk)(int, CorvaneTalkCallback, void*);
typedef bool (*CorvaneFn_SendTalk)(int, const char*, int);
typedef bool (*CorvaneFn_StopTalk)(int);
typedef int (*CorvaneFn_FindFiles)(int, const CorvaneSearchCondition*, CorvaneFileEntry*, int, int*, int);
typedef int (*CorvaneFn_StartPlayback)(int, const CorvaneSearchCondition*, CorvanePlayDataCallback, void*,
                                       CorvanePlayPosCallback, void*);
typedef int (*CorvaneFn_DownloadFile)(int, const CorvaneFileEntry*, const char*, CorvanePlayPosCallback, void*);
typedef int (*CorvaneFn_DownloadByTime)(int, const CorvaneSearchCondition*, const char*, uint8_t,
                                        CorvanePlayPosCallback, void*, int);
typedef bool (*CorvaneFn_PlaybackControl)(int, int, int);
typedef bool (*CorvaneFn_StopPlayback)(int);
typedef bool (*CorvaneFn_StopDownload)(int);
typedef bool (*CorvaneFn_SearchLan)(CorvaneLanEntry*, int, int*, int);
typedef int (*CorvaneFn_SetConfigOverLan)(int, int, const void*, int, int);
typedef int (*CorvaneFn_GetConfig)(int, int, int, void*, int, int*, int);
typedef int (*CorvaneFn_SetConfig)(int, int, int, const void*, int, int);
typedef bool (*CorvaneFn_GetUserTable)(int, const void*, void*, int, int);
typedef int (*CorvaneFn_QueryDeviceState)(int, int, void*, int);
typedef bool (*CorvaneFn_DeviceAction)(int, int, int);
typedef void (*CorvaneFn_SetSimulatorPorts)(int, int);

#ifdef __cplusplus
} /* extern "C" */

static_assert(sizeof(CorvaneTime) == 24, "CorvaneTime");
static_assert(sizeof(CorvaneTimeWithDay) == 28, "CorvaneTimeWithDay");
static_assert(sizeof(CorvaneDeviceInfo) == 396, "CorvaneDeviceInfo");
static_assert(offsetof(CorvaneDeviceInfo, clock) == 192, "CorvaneDeviceInfo.clock");
static_assert(offsetof(CorvaneDeviceInfo, deviceText) == 224, "CorvaneDeviceInfo.deviceText");
static_assert(offsetof(CorvaneDeviceInfo, analogChannels) == 288, "CorvaneDeviceInfo.analogChannels");
static_assert(offsetof(CorvaneDeviceInfo, alarmInputs) == 296, "CorvaneDeviceInfo.alarmInputs");
static_assert(offsetof(CorvaneDeviceInfo, alarmOutputs) == 300, "CorvaneDeviceInfo.alarmOutputs");
static_assert(offsetof(CorvaneDeviceInfo, deviceValue) == 304, "CorvaneDeviceInfo.deviceValue");
static_assert(offsetof(CorvaneDeviceInfo, deviceType) == 312, "CorvaneDeviceInfo.deviceType");
static_assert(offsetof(CorvaneDeviceInfo, talkChannels) == 316, "CorvaneDeviceInfo.talkChannels");
static_assert(offsetof(CorvaneDeviceInfo, ipChannels) == 324, "CorvaneDeviceInfo.ipChannels");
static_assert(offsetof(CorvaneDeviceInfo, model) == 332, "CorvaneDeviceInfo.model");
static_assert(sizeof(CorvaneLiveRequest) == 16, "CorvaneLiveRequest");
static_assert(sizeof(CorvaneSearchCondition) == 88, "CorvaneSearchCondition");
static_assert(offsetof(CorvaneSearchCondition, end) == 32, "CorvaneSearchCondition.end");
static_assert(sizeof(CorvaneFileEntry) == 180, "CorvaneFileEntry");
static_assert(offsetof(CorvaneFileEntry, start) == 116, "CorvaneFileEntry.start");
static_assert(offsetof(CorvaneFileEntry, end) == 148, "CorvaneFileEntry.end");
static_assert(sizeof(CorvaneNetBlock) == 144, "CorvaneNetBlock");
static_assert(offsetof(CorvaneNetBlock, ipAddress) == 64, "CorvaneNetBlock.ipAddress");
static_assert(offsetof(CorvaneNetBlock, httpPort) == 76, "CorvaneNetBlock.httpPort");
static_assert(offsetof(CorvaneNetBlock, servicePort) == 80, "CorvaneNetBlock.servicePort");
static_assert(offsetof(CorvaneNetBlock, mobilePort) == 88, "CorvaneNetBlock.mobilePort");
static_assert(offsetof(CorvaneNetBlock, mac) == 109, "CorvaneNetBlock.mac");
static_assert(sizeof(CorvaneLanEntry) == 312, "CorvaneLanEntry");
static_assert(offsetof(CorvaneLanEntry, deviceType) == 304, "CorvaneLanEntry.deviceType");
static_assert(sizeof(CorvaneClock) == 32, "CorvaneClock");
static_assert(sizeof(CorvaneAlarmRecord) == 12, "CorvaneAlarmRecord");
#endif

#endif /* VELMO_CORVANE_H */
