/* gtnetsdk stand-in: the calls the gtnet adapter makes, as a thin mapping onto the device simulator
 * (velmo-devsim, devices with Maker=gtnet). The vendor's library is bound by ordinal; here every
 * ordinal is a named export, the ordinal given beside it. Shared by the library and the adapter.
 *
 * Conventions: results and handles are 32-bit ints. Logins and live streams count from 1 (0 is
 * failure); playbacks and downloads share one numbering from 0 (a time playback never gets 0);
 * file searches count from GTNET_SEARCH_BASE; talks count from 1 (0 is failure). Numbering starts
 * again after GTNET_Cleanup. Callbacks run on the library's own threads, never while it holds a
 * lock; once a close, stop or logout call has returned, no callback of that handle follows (unless
 * the call was made from inside that very callback). Records have the byte offsets checked below. */
#ifndef VELMO_GTNETSDK_H
#define VELMO_GTNETSDK_H

#include "DeviceAdapterTypes.h"

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
#define GTNET_API extern "C" __attribute__((visibility("default")))
#else
#define GTNET_API __attribute__((visibility("default")))
#endif

/* Errors of GTNET_GetLastError (the calling thread's last failed call) and of the login's error out. */
enum {
    GTNET_OK = 0,
    GTNET_ERR_PASSWORD = 1,
    GTNET_ERR_NOT_INIT = 3,
    GTNET_ERR_CHANNEL = 4,
    GTNET_ERR_CONNECT = 7,
    GTNET_ERR_REFUSED = 9,
    GTNET_ERR_TIMEOUT = 10,
    GTNET_ERR_ARGUMENT = 17,
    GTNET_ERR_HANDLE = 18,
    GTNET_ERR_NOT_SUPPORTED = 23,
    GTNET_ERR_FILE = 35,
    GTNET_ERR_NO_RECORDING = 36
};

/* Data types of the data callback: one whole frame of the private frame format per call (key frame
 * head 00 00 01 FD, frame head 00 00 01 FC, audio head 00 00 01 F0). */
enum { GTNET_DATA_VIDEO = 1, GTNET_DATA_AUDIO = 2 };

/* The kind of handle GTNET_SetDataCallback is given. */
enum { GTNET_HANDLE_LIVE = 0, GTNET_HANDLE_PLAYBACK = 1 };

/* Answers of GTNET_FindNextFile. */
enum { GTNET_FIND_FILE = 2000, GTNET_FIND_END = 2001, GTNET_FIND_BUSY = 2002 };
enum { GTNET_SEARCH_BASE = 0x40000000 };

/* File types of the file search and the file information (255 in a search: every type). */
enum { GTNET_FILE_ALL = 255 };

/* The alarm callback's message code and the alarm types of its record. */
enum { GTNET_MSG_ALARM = 0x4100 };
/* The exception callback's codes: a login's connection lost; a live stream's connection closed or broke;
 * a playback's connection closed or broke before its end. */
enum { GTNET_EXCEPTION_LOST = 0x8000, GTNET_EXCEPTION_PREVIEW = 0x8003, GTNET_EXCEPTION_PLAYBACK = 0x8010 };
enum {
    GTNET_ALARM_INPUT = 0,
    GTNET_ALARM_DISK_FULL = 1,
    GTNET_ALARM_VIDEO_LOSS = 2,
    GTNET_ALARM_MOTION = 3,
    GTNET_ALARM_BLIND = 6
};

/* Size of the LAN search's answer buffer: room for 256 answers. */
enum { GTNET_SEARCH_BUFFER = 55296 };

/* ---- records ------------------------------------------------------------------------------- */

/* Local date and time. 24 bytes. */
typedef struct GtnetTime {
    int32_t year, month, day, hour, minute, second;
} GtnetTime;

/* Filled by GTNET_Login (the caller zero-fills it). 172 bytes. */
typedef struct GtnetDeviceInfo {
    char serialNumber[48];   /* 0: model and device id */
    int32_t channels;        /* 48 */
    int32_t alarmInputs;     /* 52 */
    int32_t alarmOutputs;    /* 56 */
    int32_t disks;           /* 60 */
    int32_t talkChannels;    /* 64 */
    uint8_t reserved68[104]; /* 68 */
} GtnetDeviceInfo;

/* Filled by GTNET_FindNextFile with GTNET_FIND_FILE. 196 bytes. */
typedef struct GtnetFileInfo {
    int32_t channel;        /* 0: the channel searched, from 0 */
    char fileName[128];     /* 4: NUL-terminated */
    int32_t fileSize;       /* 132: bytes */
    GtnetTime start;        /* 136 */
    GtnetTime end;          /* 160 */
    uint8_t reserved184[8]; /* 184 */
    uint8_t fileType;       /* 192 */
    uint8_t reserved193[3]; /* 193 */
} GtnetFileInfo;

/* One answer of the LAN search. 216 bytes; texts NUL-terminated. */
typedef struct GtnetLanAnswer {
    int32_t channels;        /* 0 */
    int32_t port;            /* 4: service port */
    char address[16];        /* 8: dotted IPv4 */
    char mac[32];            /* 24: "xx:xx:xx:xx:xx:xx"; empty for an answer without one */
    char name[64];           /* 56 */
    char model[32];          /* 120 */
    uint8_t reserved152[64]; /* 152 */
} GtnetLanAnswer;

/* The record of an alarm message: the state of every channel (or disk) of the alarm type, 1 active;
 * for alarm inputs the input that changed. 216 bytes. */
typedef struct GtnetAlarmInfo {
    int32_t alarmType;     /* 0: GTNET_ALARM_* */
    int32_t alarmInput;    /* 4: the alarm input that changed (GTNET_ALARM_INPUT), else -1 */
    uint8_t reserved8[80]; /* 8 */
    int32_t channels[16];  /* 88 */
    int32_t disks[16];     /* 152 */
} GtnetAlarmInfo;

/* ---- callbacks ----------------------------------------------------------------------------- */

/* One block of a live stream or a playback (GTNET_DATA_*). */
typedef void (*GtnetDataCallback)(int handle, int dataType, const uint8_t* data, int length, void* user);
/* An alarm of a login (code GTNET_MSG_ALARM, record GtnetAlarmInfo). Answer 1. */
typedef int (*GtnetAlarmCallback)(int code, int login, const char* info, int length, void* user);
/* The connection of a login was lost (code GTNET_EXCEPTION_LOST): the device closed it, fell silent
 * (keepalives unanswered for 8 s) or is gone. Once per login; the login stays until
 * GTNET_Logout, and its calls fail at once meanwhile. With code GTNET_EXCEPTION_PREVIEW the second
 * argument is a live stream whose connection closed or broke: no more data comes, the stream stays
 * until GTNET_StopRealPlay; with GTNET_EXCEPTION_PLAYBACK a playback that broke off before its end. */
typedef void (*GtnetExceptionCallback)(int code, int login, void* user);

/* ---- calls --------------------------------------------------------------------------------- */

/* 1: non-zero on success. */
GTNET_API int GTNET_Init(void);
/* 51: stops every handle and login and forgets the callbacks; safe to call twice. */
GTNET_API void GTNET_Cleanup(void);
/* 17 */
GTNET_API int GTNET_GetLastError(void);

/* 2: the login (above 0), or 0 with the error in *error. */
GTNET_API int GTNET_Login(const char* address, uint16_t port, const char* user, const char* password,
                          GtnetDeviceInfo* info, int* error);
/* 18: called after a login: the login's alarms flow from now on. */
GTNET_API int GTNET_AfterLogin(int login);
/* 19: called before a logout: the login's alarms stop. */
GTNET_API int GTNET_BeforeLogout(int login);
/* 13: ends the login; its streams, playbacks, downloads and talks end with it. */
GTNET_API int GTNET_Logout(int login);
/* 16: the one alarm callback of the process (null: none). */
GTNET_API int GTNET_SetAlarmCallback(GtnetAlarmCallback callback, void* user);
/* 52: the one exception callback of the process (null: none). */
GTNET_API int GTNET_SetExceptionCallback(GtnetExceptionCallback callback, void* user);

/* 5: a live stream of the channel (from 0), main or sub stream; 0 on failure. */
GTNET_API int GTNET_RealPlay(int login, int channel, int reserved, int sub);
/* 10: the data callback of a live stream (GTNET_HANDLE_LIVE) or a playback (GTNET_HANDLE_PLAYBACK);
 * data flows once it is set (blocks before that are dropped). Non-zero on success. */
GTNET_API int GTNET_SetDataCallback(int handle, GtnetDataCallback callback, void* user, int handleKind);
/* 7: non-zero on success. */
GTNET_API int GTNET_StopRealPlay(int stream);

/* 6: searches the LAN synchronously (about a second) and fills buffer with GtnetLanAnswer records;
 * the number of answers written (at most size / 216), or -1. localAddress must be "0.0.0.0". */
GTNET_API int GTNET_SearchLan(uint8_t* buffer, int size, const char* localAddress);

/* 20: a file search of a channel over a period; a handle, or -1. reserved arguments 0; maxFiles
 * bounds the files found. */
GTNET_API int GTNET_FindFile(int login, int channel, int fileType, int reserved1, const GtnetTime* start,
                             const GtnetTime* end, int reserved2, int maxFiles);
/* 21: GTNET_FIND_BUSY at least once, then one GTNET_FIND_FILE per file (oldest first), then
 * GTNET_FIND_END; -1 for an unknown search. */
GTNET_API int GTNET_FindNextFile(int search, GtnetFileInfo* info);
/* 22: ends a file search or a download; non-zero on success. */
GTNET_API int GTNET_CloseHandle(int handle);

/* 23: playback of a found file (by its name); a handle (from 0), or -1. */
GTNET_API int GTNET_PlayFile(int login, const RecordFileEntry* file, int reserved);
/* 42: playback of a period of a channel; a handle (above 0), or 0. */
GTNET_API int GTNET_PlayTime(int login, int channel, const GtnetTime* start, const GtnetTime* end, int reserved);
/* 24: non-zero on success. */
GTNET_API int GTNET_StopPlay(int playback);
/* 25: download of a found file into savePath (created; partial when closed early); -1 on failure. */
GTNET_API int GTNET_DownloadFile(int login, const RecordFileEntry* file, const char* savePath);
/* 26: *progress the percentage done, 100 once the file is complete and closed; *total 100.
 * Non-zero when read; 0 for an unknown (error GTNET_ERR_HANDLE) or a failed download
 * (GTNET_ERR_FILE when its file could not take the data, else GTNET_ERR_CONNECT). */
GTNET_API int GTNET_DownloadProgress(int download, int* total, int* progress);
/* 32: starts a playback or a download. */
GTNET_API int GTNET_Start(int handle);
/* 28: pause (1) or resume (0). */
GTNET_API int GTNET_Pause(int playback, uint8_t pause);
/* 29, 30: one step faster or slower on the scale 1/8, 1/4, 1/2, 1, 2, 4, 8. */
GTNET_API int GTNET_Faster(int playback);
GTNET_API int GTNET_Slower(int playback);
/* 33: goes on at a percentage (0-100) of the file or period. */
GTNET_API int GTNET_SetPosition(int playback, int percent);

/* 43: talk with the device: the device's audio goes to callback (G.711 A-law, no head). Until the
 * caller sends audio of its own (GTNET_SendTalkData), the SDK sends silence every 40 ms. The
 * reserved argument is 0; flag is kept. The talk handle, or 0. */
GTNET_API int GTNET_StartTalk(int login, TalkDataCallback callback, void* user, int reserved, uint8_t flag);
/* 44: non-zero on success. */
GTNET_API int GTNET_StopTalk(int talk);
/* 45: one block of the caller's audio to the device (G.711 A-law); from the first block on, the
 * SDK's own silence stops. Non-zero on success. */
GTNET_API int GTNET_SendTalkData(int talk, const char* data, int length);

/* ---- test hooks ---------------------------------------------------------------------------- */

/* Every call above as one line "Name arg arg ..." since the last take: the length of the whole
 * text; with a buffer, at most size - 1 bytes of it are copied (NUL-terminated) and the log is
 * emptied; without one, nothing is taken. */
GTNET_API int GTNET_TestTakeCallLog(char* buffer, int size);
/* Delivers an alarm record for a login as the device would, on the library's thread; returns
 * once it is delivered. 0 when the login is unknown or not after GTNET_AfterLogin. */
GTNET_API int GTNET_TestRaiseAlarm(int login, const GtnetAlarmInfo* info);
/* The LAN search delivers every device's answer copies times (1 by default) and adds blankMacs
 * answers with an empty MAC text. */
GTNET_API void GTNET_TestSetSearchAnswers(int copies, int blankMacs);

#ifdef __cplusplus
static_assert(sizeof(GtnetTime) == 24, "time record");
static_assert(sizeof(GtnetDeviceInfo) == 172, "device information");
static_assert(offsetof(GtnetFileInfo, fileName) == 4 && offsetof(GtnetFileInfo, fileSize) == 132 &&
                  offsetof(GtnetFileInfo, start) == 136 && offsetof(GtnetFileInfo, end) == 160 &&
                  offsetof(GtnetFileInfo, fileType) == 192 && sizeof(GtnetFileInfo) == 196,
              "file information");
static_assert(sizeof(GtnetLanAnswer) == 216 && offsetof(GtnetLanAnswer, port) == 4 &&
                  offsetof(GtnetLanAnswer, address) == 8 && offsetof(GtnetLanAnswer, mac) == 24,
              "LAN answer");
static_assert(GTNET_SEARCH_BUFFER == 256 * sizeof(GtnetLanAnswer), "search buffer");
static_assert(offsetof(GtnetAlarmInfo, alarmInput) == 4 && offsetof(GtnetAlarmInfo, channels) == 88 &&
                  offsetof(GtnetAlarmInfo, disks) == 152 && sizeof(GtnetAlarmInfo) == 216,
              "alarm information");
#endif

#endif
