/* TEKSDK stand-in: the TEK_ calls the teksdk adapter makes, as a thin mapping onto the device
 * simulator (velmo-devsim, devices with Maker=teksdk). Shared by the library and the adapter.
 *
 * Conventions: a BOOL result is an int (non-zero true); handles are 32-bit signed, -1 is failure
 * and 0 a valid handle; handles are never reused within the process. Live video arrives as single
 * RTP packets (H.264, RFC 6184, 90 kHz clock) through the standard data callback, on the library's
 * own threads and never while it holds a lock; once TEK_StopRealPlay, TEK_Logout or TEK_Cleanup has
 * returned, no callback of that stream follows (unless the call was made from inside that very
 * callback). After the device drops the connection, the library logs in again at the reconnect
 * interval and resumes the login's live streams under their handles. */
#ifndef VELMO_TEKSDK_H
#define VELMO_TEKSDK_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
#define TEK_API extern "C" __attribute__((visibility("default")))
#else
#define TEK_API __attribute__((visibility("default")))
#endif

/* Errors of TEK_GetLastError (of the calling thread's last failed call). */
enum {
    TEK_OK = 0,
    TEK_ERR_PASSWORD = 1,
    TEK_ERR_NOT_INIT = 3,
    TEK_ERR_CHANNEL = 4,
    TEK_ERR_CONNECT = 7,
    TEK_ERR_REFUSED = 9,
    TEK_ERR_TIMEOUT = 10,
    TEK_ERR_ARGUMENT = 17,
    TEK_ERR_HANDLE = 18,
    TEK_ERR_NOT_SUPPORTED = 23
};

/* Data types of the standard data callback: a stream head block at the start of a stream, one
 * RTP packet, and other blocks of the stream (kept apart from the video). */
enum { TEK_DATA_SYSHEAD = 1, TEK_DATA_RTP = 4, TEK_DATA_OTHER = 5 };

/* Link mode of the preview request. */
#define TEK_LINK_MAIN 0u
#define TEK_LINK_SUB 0x80000000u

/* PTZ codes of the _EX calls. Moves, lens, auto pan and the auxiliary switches take
 * TEK_PTZControlWithSpeed_EX with stop 0 to start and 1 to stop. */
enum {
    TEK_PTZ_AUX2 = 2,
    TEK_PTZ_AUX1 = 3,
    TEK_PTZ_SET_PRESET = 8,
    TEK_PTZ_CLEAR_PRESET = 9,
    TEK_PTZ_ZOOM_IN = 11,
    TEK_PTZ_ZOOM_OUT = 12,
    TEK_PTZ_FOCUS_NEAR = 13,
    TEK_PTZ_FOCUS_FAR = 14,
    TEK_PTZ_IRIS_OPEN = 15,
    TEK_PTZ_IRIS_CLOSE = 16,
    TEK_PTZ_TILT_UP = 21,
    TEK_PTZ_TILT_DOWN = 22,
    TEK_PTZ_PAN_LEFT = 23,
    TEK_PTZ_PAN_RIGHT = 24,
    TEK_PTZ_UP_LEFT = 25,
    TEK_PTZ_UP_RIGHT = 26,
    TEK_PTZ_DOWN_LEFT = 27,
    TEK_PTZ_DOWN_RIGHT = 28,
    TEK_PTZ_AUTO_PAN = 29,
    TEK_PTZ_CRUISE_POINT_PRESET = 30, /* route, point, preset (a point after the last adds it) */
    TEK_PTZ_CRUISE_POINT_DWELL = 31,  /* route, point, dwell time */
    TEK_PTZ_CRUISE_POINT_SPEED = 32,  /* route, point, speed */
    TEK_PTZ_CRUISE_POINT_DELETE = 33, /* route, point, preset: the point of that preset leaves */
    TEK_PTZ_TRACK_RECORD_START = 34,
    TEK_PTZ_TRACK_RECORD_STOP = 35,
    TEK_PTZ_TRACK_RUN = 36,
    TEK_PTZ_CRUISE_RUN = 37,
    TEK_PTZ_CRUISE_STOP = 38,
    TEK_PTZ_GOTO_PRESET = 39
};

/* Filled by TEK_Login (the caller zero-fills it). 80 bytes; a count of 255 is not reported. */
typedef struct TekDeviceInfo {
    char serialNumber[48];  /* 0: model and device id */
    uint8_t alarmInputs;    /* 48 */
    uint8_t alarmOutputs;   /* 49 */
    uint8_t diskCount;      /* 50 */
    uint8_t deviceType;     /* 51 */
    uint8_t channels;       /* 52 */
    uint8_t firstChannel;   /* 53 */
    uint8_t reserved54[26]; /* 54 */
} TekDeviceInfo;

/* Input of TEK_RealPlay. 16 bytes. */
typedef struct TekPreviewRequest {
    int32_t channel;     /* 0: the device's channel, from 0 */
    uint32_t linkMode;   /* 4: TEK_LINK_MAIN or TEK_LINK_SUB */
    uint8_t reserved[8]; /* 8 */
} TekPreviewRequest;

/* Types of the exception callback: the connection of a login was lost; a live stream's connection
 * closed or broke (no more data comes; the stream stays until its stop). */
enum { TEK_EXCEPTION_LOST = 0x8000, TEK_EXCEPTION_PREVIEW = 0x8003 };

/* A login's connection was lost (type TEK_EXCEPTION_LOST, the login, handle -1): the device closed
 * it, fell silent (keepalives unanswered for 8 s) or is gone. Once per lost connection; with
 * reconnection enabled the login is logged in again later. A live stream broke off (type
 * TEK_EXCEPTION_PREVIEW, its login, the stream): once per connection of the stream. */
typedef void (*TekExceptionCallback)(uint32_t type, int32_t login, int32_t handle, void* user);

/* The standard data callback: one block of a live stream. */
typedef void (*TekStandardDataCallback)(int32_t stream, uint32_t dataType, const uint8_t* data, uint32_t size,
                                        void* user);

TEK_API int TEK_Init(void);
/* Ends every login and stream; safe to call again. */
TEK_API int TEK_Cleanup(void);
TEK_API uint32_t TEK_GetLastError(void);
/* Connection wait per try (ms) and tries; the reconnect interval (ms) and whether to reconnect. */
TEK_API int TEK_SetConnectTime(uint32_t waitMs, uint32_t tryTimes);
TEK_API int TEK_SetReconnect(uint32_t intervalMs, int enable);
/* The one exception callback of the process (null: none). */
TEK_API int TEK_SetExceptionCallBack(TekExceptionCallback callback, void* user);

/* A login handle, or -1. */
TEK_API int32_t TEK_Login(const char* address, uint16_t port, const char* user, const char* password,
                          TekDeviceInfo* info);
TEK_API int TEK_Logout(int32_t login);

/* Opens a live stream of a login; the window, the old-style callback and its user must be null
 * (data comes through TEK_SetStandardDataCallBack). A stream handle, or -1. */
TEK_API int32_t TEK_RealPlay(int32_t login, const TekPreviewRequest* request, void* window, void* callback, void* user);
TEK_API int TEK_SetStandardDataCallBack(int32_t stream, TekStandardDataCallback callback, void* user);
TEK_API int TEK_StopRealPlay(int32_t stream);
TEK_API int TEK_MakeKeyFrame(int32_t login, int32_t channel);
TEK_API int TEK_MakeKeyFrameSub(int32_t login, int32_t channel);

/* PTZ of a login's channel; channels count from 1. */
TEK_API int TEK_PTZControlWithSpeed_EX(int32_t login, int32_t channel, uint32_t command, uint32_t stop, uint32_t speed);
TEK_API int TEK_PTZTrack_EX(int32_t login, int32_t channel, uint32_t command);
TEK_API int TEK_PTZPreset_EX(int32_t login, int32_t channel, uint32_t command, uint32_t preset);
TEK_API int TEK_PTZCruise_EX(int32_t login, int32_t channel, uint32_t command, uint8_t route, uint8_t point,
                             uint16_t value);

/* ---- test hooks ---------------------------------------------------------------------------- */

/* How the packets of streams opened from now on are disturbed. Packets are shuffled within groups
 * of reorderWindow (1: in order) and dropped or sent twice with the given chances per thousand;
 * nearWrap starts sequence numbers and timestamps just below their wrap; maxPayload is the RTP
 * payload size above which a NAL unit goes as FU-A (0: 1400). Deterministic for a seed. */
typedef struct TekTestStream {
    int32_t reorderWindow;
    int32_t dropPerMille;
    int32_t repeatPerMille;
    int32_t nearWrap;
    int32_t maxPayload;
    uint32_t seed;
} TekTestStream;
TEK_API void TEK_TestSetStream(const TekTestStream* stream);
/* Replaces the reconnect interval (0: the one set by TEK_SetReconnect). */
TEK_API void TEK_TestSetReconnectInterval(uint32_t intervalMs);
/* Logins from now on report 255 (not reported) for the channel and alarm counts. */
TEK_API void TEK_TestSetUnknownCounts(int unknown);

#ifdef __cplusplus
static_assert(sizeof(TekDeviceInfo) == 80, "device information");
static_assert(offsetof(TekDeviceInfo, alarmInputs) == 48 && offsetof(TekDeviceInfo, alarmOutputs) == 49 &&
                  offsetof(TekDeviceInfo, channels) == 52,
              "device information");
static_assert(sizeof(TekPreviewRequest) == 16 && offsetof(TekPreviewRequest, linkMode) == 4, "preview request");
#endif

#endif
