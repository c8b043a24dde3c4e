// YNC_StreamSDK: stream connections to a device. A connection is prepared with its settings and
// makes no network contact until it logs in or is started; it carries one stream at a time, whose
// frames and disconnection reach the registered callbacks on the SDK's own threads. The stream
// names: "stream.sdp1" the main stream, "stream.sdp2" the sub-stream.
#pragma once

#include <cstdint>

#define YNC_API extern "C" __attribute__((visibility("default")))

typedef void* YNC_HANDLE;

// Connection information, passed by value (344 bytes).
struct YNCConnectInfo {
    char address[32];   // +0
    int32_t port;       // +32
    char reserved1[44]; // +36
    char user[128];     // +80
    char password[128]; // +208
    char reserved2[8];  // +336
};
static_assert(sizeof(YNCConnectInfo) == 344, "connection information layout");

struct YNCVideoFrame {
    const uint8_t* data;
    int32_t length;
    int32_t codec; // 1 H.264
    int32_t width, height;
    int32_t year, month, day, hour, minute;
    int32_t second;     // in microseconds
    uint32_t timestamp; // 90 kHz ticks
    int32_t keyFrame;   // non-zero for a key frame
};

struct YNCAudioFrame {
    const uint8_t* data;
    int32_t length;
    int32_t codec; // 0 G.711 A-law, 1 G.711 mu-law, 3 other
    int32_t channels;
    int32_t samplesPerSecond;
};

enum YNCCallbackKind { YNC_CALLBACK_DISCONNECT = 0, YNC_CALLBACK_VIDEO = 1, YNC_CALLBACK_AUDIO = 2 };

typedef void (*YNCDisconnectCallback)(int event, void* user); // event 1: the device dropped the connection
typedef void (*YNCVideoCallback)(const YNCVideoFrame* frame, void* user);
typedef void (*YNCAudioCallback)(const YNCAudioFrame* frame, void* user);

constexpr int32_t YNC_ERR_UNREACHABLE = -2147483647;
constexpr int32_t YNC_ERR_LOGIN = -2147483645;   // the device refused the user name or password
constexpr int32_t YNC_ERR_REFUSED = -2147483644; // the device refused the login for another reason
constexpr int32_t YNC_ERR_NO_STREAM = -3;        // a stream name the device does not serve

// What the device reports at a login (YNC_Login).
struct YNCDeviceInfo {
    int32_t channels;
    int32_t alarmInputs;
    int32_t alarmOutputs;
    int32_t audioChannels;
};

YNC_API int YNC_Init(int flags);
YNC_API void YNC_Release(void);
YNC_API YNC_HANDLE YNC_CreateConnection(void);
YNC_API void YNC_DestroyConnection(YNC_HANDLE connection);
YNC_API void YNC_SetTransport(int mode);
YNC_API int YNC_SetConnectInfo(YNC_HANDLE connection, YNCConnectInfo info);
YNC_API int YNC_SetRetries(YNC_HANDLE connection, int value);
YNC_API int YNC_SetProtocol(YNC_HANDLE connection, int value);
YNC_API int YNC_SelectChannel(YNC_HANDLE connection, int channel);
YNC_API int YNC_SetVideoEnabled(YNC_HANDLE connection, int value);
YNC_API int YNC_SetFrameMode(YNC_HANDLE connection, int value);
YNC_API int YNC_SetAudioEnabled(YNC_HANDLE connection, int value);
YNC_API int YNC_SetTimestampMode(YNC_HANDLE connection, int value);
YNC_API int YNC_RegisterCallback(YNC_HANDLE connection, int kind, void* callback, void* user, int flags);
YNC_API int YNC_SetMulticast(YNC_HANDLE connection, int value);
YNC_API int YNC_SetBuffering(YNC_HANDLE connection, int value);
YNC_API int YNC_SetStreamName(YNC_HANDLE connection, const char* name);
// 0 on success; YNC_ERR_UNREACHABLE, YNC_ERR_LOGIN, YNC_ERR_REFUSED or another negative value on
// failure. A started
// connection whose stream or login the device closes or breaks, or that hears nothing from it for
// 8 s, reports event 1 once to its disconnect callback.
YNC_API int YNC_Start(YNC_HANDLE connection, int flags);
// Logs in to the device with the connection information and keeps the login until the connection
// is destroyed (its loss reaches the disconnection callback). 0 on success, with info filled;
// YNC_ERR_LOGIN for a wrong user name or password, YNC_ERR_REFUSED for a login the device refuses
// otherwise, YNC_ERR_UNREACHABLE when no device answers in timeoutMs.
YNC_API int YNC_Login(YNC_HANDLE connection, int timeoutMs, YNCDeviceInfo* info);
YNC_API int YNC_SetKeepAlive(YNC_HANDLE connection, int value, int interval);
YNC_API int YNC_Stop(YNC_HANDLE connection);

// Test hooks: the settings calls of a connection in order ("Name(value)" joined by spaces), the
// stream name of its last start, the answer of its next stop, and frames fed to its callbacks as if
// they came from the device.
YNC_API int YNC_TestCalls(YNC_HANDLE connection, char* out, int size);
YNC_API void YNC_TestSetStopAnswer(YNC_HANDLE connection, int answer);
YNC_API void YNC_TestFeedVideo(YNC_HANDLE connection, const YNCVideoFrame* frame);
// The connection created last; a muted connection drops what the device sends (muting returns once
// a frame on its way has been handed on).
YNC_API YNC_HANDLE YNC_TestLastConnection(void);
YNC_API void YNC_TestMute(YNC_HANDLE connection, int mute);
