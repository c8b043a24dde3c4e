#ifndef RTSPCLIENTAPI_H
#define RTSPCLIENTAPI_H

/* Interface of librtspstream: live H.264 (and G.711) from an RTSP server over one TCP
 * connection, handed frame by frame to a callback. */

#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define RTSP_API __attribute__((visibility("default")))

/* Start parameters, 536 bytes, given by value. */
typedef struct RtspRealPlayParam {
    char reserved0[8];
    int32_t width;     /* 0: take it from the session description */
    int32_t height;    /* 0: take it from the session description */
    int32_t frameRate; /* 0: take it from the session description */
    int32_t audio;     /* 1: also set up G.711 audio when the server offers it */
    char url[256];     /* the RTSP URL, NUL-terminated */
    char reserved1[256];
} RtspRealPlayParam;

/* Session handles and user values are pointer-wide; a handle is never 0. */
typedef intptr_t RtspHandle;

/* Frame types handed to the data callback. */
#define RTSP_FRAME_I 1
#define RTSP_FRAME_OTHER 3

/* Start results written to *error by RtspClient_StartRealPlay. */
#define RTSP_START_OK 0
#define RTSP_START_CONNECT_FAILED                                                                                      \
    1                             /* TCP connect failed, the first OPTIONS could not be sent, or the                   \
                                     connection was lost before any RTSP answer */
#define RTSP_START_BAD_REPLY (-1) /* unknown CSeq, or four replies in a row to one request kind */
#define RTSP_START_REFUSED                                                                                             \
    (-2)                              /* OPTIONS or DESCRIBE answered other than 200 or 401 (an answer in              \
                                         another protocol included), or DESCRIBE never answered */
#define RTSP_START_ANNOUNCE (-4)      /* reserved for a failed ANNOUNCE step */
#define RTSP_START_SETUP_FAILED (-5)  /* video SETUP answered other than 200, or the video is not H.264 */
#define RTSP_START_PLAY_FAILED (-6)   /* PLAY answered other than 200 */
#define RTSP_START_REGISTRY_FULL (-7) /* 48 sessions already run */
#define RTSP_START_TIMEOUT (-8)       /* no outcome within 5 s of the first OPTIONS */

/* data is valid only during the call; it begins with the library's frame header. */
typedef void (*RtspRealDataCallback)(RtspHandle handle, int32_t frameType, const unsigned char* data, int32_t length,
                                     intptr_t user);
/* reason is always -1. */
typedef void (*RtspRealBrokenCallback)(RtspHandle handle, int32_t reason, intptr_t user);

/* Connects to address:port (dotted IPv4), plays param.url and returns the session handle,
 * or 0 with the start result in *error. Blocks for up to 5 s plus the connect time. */
RTSP_API RtspHandle RtspClient_StartRealPlay(RtspRealPlayParam param, const char* address, int32_t port,
                                             const char* user, const char* password, int32_t* error);
/* Sends TEARDOWN, closes the connection and frees the session; false for an unknown handle. */
RTSP_API bool RtspClient_StopRealPlay(RtspHandle handle);
/* A null callback switches delivery off; false for an unknown handle. */
RTSP_API bool RtspClient_SetRealDataCallback(RtspHandle handle, RtspRealDataCallback callback, intptr_t user);
RTSP_API bool RtspClient_SetRealBroken(RtspHandle handle, RtspRealBrokenCallback callback, intptr_t user);
/* Stops the supervision thread; call once at the end, after every session was stopped. */
RTSP_API void RtspClient_Uninit(void);

/* One line of the library's diagnostics (no line end), valid only during the call. */
typedef void (*RtspLogCallback)(const char* line, intptr_t user);
/* Where the library's diagnostics go: refused or malformed input, sessions and threads that end.
 * Without a callback (the default, and after a null one) nothing is written anywhere. A line like
 * the last one of the same kind from the same part of a session within a minute is held back; the
 * next one of that kind, or the end of that part, tells how many ("... (N like lines held back)").
 * Lines may still come from a call that began before the callback was replaced. */
RTSP_API void RtspClient_SetLogCallback(RtspLogCallback callback, intptr_t user);

/* Callbacks run on the library's threads: call none of these functions from inside them. */

#ifdef __cplusplus
}
#endif

#endif
