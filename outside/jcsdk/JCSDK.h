// JCSDK: the Jovision network SDK as the adapter calls it. One link per device channel; a connect
// answers at once with a link and later through the event callback, on the SDK's own threads.
#pragma once

#include <cstdint>

#define JCSDK_API extern "C" __attribute__((visibility("default")))

// Event types of the event callback.
enum JCEvent {
    JC_EVENT_CONNECTED = 1,
    JC_EVENT_BAD_PASSWORD = 2,
    JC_EVENT_UNREACHABLE = 3,
    JC_EVENT_REFUSED = 4,
    JC_EVENT_DISCONNECTED =
        8, // the device closed the link or its stream, fell silent for 8 s or is gone; once per link
    JC_EVENT_STREAM_CHANGED = 21,
};

// Frame types: 0 key frame, 1 other video frame, 2 audio.
struct JCFrame {
    int32_t type;
    const uint8_t* data; // H.264 Annex B; key frames carry SPS and PPS before the IDR
    int32_t size;
};

struct JCStreamInfo {
    int32_t codec; // 1 H.264
    int32_t width;
    int32_t height;
    int32_t frameRate;
};

// One LAN search answer (172 bytes).
struct JCSearchAnswer {
    char number[16];    // device number text
    char address[16];   // IP text
    int32_t port;       // +32
    char reserved[128]; // +36
    int32_t deviceType; // +164: 3 a single-channel device
    int32_t channels;   // +168
};
static_assert(sizeof(JCSearchAnswer) == 172, "search answer layout");

// What a link carries (the last argument of JC_Connect; none: the main stream).
enum JCStreamKind { JC_STREAM_NONE = 0, JC_STREAM_MAIN = 1, JC_STREAM_SUB = 2 };
struct JCConnectOptions {
    int32_t stream; // JCStreamKind: no video (a login link), the main stream or the sub-stream
};

// What the device reports on a connected link.
struct JCDeviceInfo {
    int32_t channels;
    int32_t alarmInputs;
    int32_t alarmOutputs;
    int32_t audioChannels;
};

typedef void (*JCEventCallback)(int link, int eventType);
typedef void (*JCDataCallback)(int link, const JCFrame* frame);
typedef void (*JCSearchCallback)(const JCSearchAnswer* answer);

JCSDK_API int JC_Init(int port);
// Closes every link; no callback runs once it has returned (but one it is called from).
JCSDK_API void JC_Release(void);
JCSDK_API void JC_RegisterCallbacks(JCEventCallback event, JCDataCallback data, void* reserved,
                                    JCSearchCallback search);
// A login by number finds the device by its number (port is then 0). options: a JCConnectOptions,
// or null for the main stream. Negative on failure.
JCSDK_API int JC_Connect(const char* address, int port, int channel, const char* user, const char* password,
                         int byNumber, const JCConnectOptions* options);
JCSDK_API void JC_Disconnect(int link);
JCSDK_API int JC_GetDeviceType(int link, int* type);
JCSDK_API int JC_GetStreamInfo(int link, JCStreamInfo* info);
// Non-zero once the link is connected, with info filled.
JCSDK_API int JC_GetDeviceInfo(int link, JCDeviceInfo* info);
JCSDK_API int JC_StartLanSearch(int mode, int timeMs);
JCSDK_API void JC_EnableDecoder(int link, int enable);

// Test hooks.
// Connect answers: the event type of the next connects' answer (0: the simulator decides, -1: no
// answer at all), and the delay of a failure answer. JC_EVENT_DISCONNECTED logs in to the device,
// which then ends the login: the answer comes from the link's session thread, as a real loss does.
JCSDK_API void JC_TestSetConnectAnswer(int eventType);
JCSDK_API void JC_TestSetFailureDelay(int ms);
// The next connects are refused at once (negative link).
JCSDK_API void JC_TestSetRefuseConnect(int refuse);
// Raises an event on a link as if the device had sent it.
JCSDK_API void JC_TestRaiseEvent(int link, int eventType);
// The duration of a LAN search, each answer's copies, and made-up answers added to the next search.
JCSDK_API void JC_TestSetSearchTime(int ms);
JCSDK_API void JC_TestSetAnswerCopies(int copies);
JCSDK_API void JC_TestAddAnswers(int count);
// Last connect's arguments; counts of disconnects of a link and JC_EnableDecoder calls.
JCSDK_API void JC_TestLastConnect(char* address, int size, int* port, int* channel, int* byNumber);
JCSDK_API int JC_TestDisconnects(int link);
JCSDK_API int JC_TestOpenLinks(void);
JCSDK_API int JC_TestLastLink(void);
JCSDK_API int JC_TestDecoderCalls(void);
