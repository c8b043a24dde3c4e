/* dhnetsdk: the Dahua network SDK as the Dahua adapter uses it, as a thin library over the
 * device simulator's client (devices with Maker=dahua). Records without pointers keep the SDK's
 * sizes and offsets. Every callback runs on one of the library's own threads; once a stop call
 * has returned, the stopped handle's callbacks are not called again. */
#ifndef VELMO_DHNETSDK_H
#define VELMO_DHNETSDK_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define DHSDK_API __attribute__((visibility("default")))

/* Configuration commands (DHSDK_GetConfig / DHSDK_SetConfig). */
#define DHSDK_CONFIG_ATTRIBUTES 1 /* DhAttributeBlock, channel -1 */
#define DHSDK_CONFIG_NETWORK 2    /* DhNetConfig, channel 0 */
#define DHSDK_CONFIG_CHANNELS 3   /* DhChannelConfig per channel; channel -1 gives all 32 */
/* Device state of DHSDK_QueryDevState. */
#define DHSDK_STATE_TALK_FORMATS 9 /* DhTalkFormatList */
/* Device modes of DHSDK_SetDeviceMode. */
#define DHSDK_MODE_TALK_SERVER 1 /* no value: talk through the device */
#define DHSDK_MODE_TALK_FORMAT 2 /* value: DhTalkFormat */
/* Alarm messages (message callback command). */
#define DHSDK_ALARM_INPUT 0x2101
#define DHSDK_ALARM_MOTION 0x2102
#define DHSDK_ALARM_VIDEO_LOSS 0x2103
#define DHSDK_ALARM_SHELTER 0x2104
#define DHSDK_ALARM_SOUND 0x2105
#define DHSDK_ALARM_DISK_FULL 0x2106
#define DHSDK_ALARM_DISK_ERROR 0x2107
#define DHSDK_ALARM_LISTEN_AGAIN 0x2118
/* I/O control types. */
#define DHSDK_IO_ALARM_INPUT 1
#define DHSDK_IO_ALARM_OUTPUT 2
#define DHSDK_IO_ALARM_TRIGGER 3
#define DHSDK_IO_WIRELESS 7
/* Record type of a picture record. */
#define DHSDK_RECORD_PICTURE 4
/* Errors of the login's error output and of DHSDK_GetLastError. */
#define DHSDK_ERROR_NONE 0
#define DHSDK_ERROR_PASSWORD 1
#define DHSDK_ERROR_USER 2
#define DHSDK_ERROR_TIMEOUT 3
#define DHSDK_ERROR_REFUSED 4
#define DHSDK_ERROR_CONNECT 5
#define DHSDK_ERROR_HANDLE 6
#define DHSDK_ERROR_ARGUMENT 7
#define DHSDK_ERROR_NOT_SUPPORTED 8

#pragma pack(push, 1)

/* Login output. 53 bytes. */
typedef struct DhDeviceInfo {
    char serialNumber[48]; /* 0 */
    uint8_t alarmInputs;   /* 48 */
    uint8_t alarmOutputs;  /* 49 */
    uint8_t disks;         /* 50 */
    uint8_t deviceType;    /* 51 */
    uint8_t channels;      /* 52 */
} DhDeviceInfo;

/* Calendar time, local. 24 bytes. */
typedef struct DhTime {
    int32_t year, month, day, hour, minute, second;
} DhTime;

/* Configuration command 1. 212 bytes. */
typedef struct DhAttributeBlock {
    uint32_t size;           /* 0 */
    char model[32];          /* 4 */
    char firmware[32];       /* 36 */
    uint8_t reserved68[114]; /* 68 */
    uint8_t audioChannels;   /* 182 */
    uint8_t vendorValue;     /* 183 */
    uint8_t reserved184[28]; /* 184 */
} DhAttributeBlock;

/* One network interface of DhNetConfig. 92 bytes. */
typedef struct DhNetInterface {
    char address[16]; /* 0 */
    char mask[16];    /* 16 */
    char gateway[16]; /* 32 */
    uint8_t mode[4];  /* 48: byte 2 (+50) holds the interface flags */
    char mac[40];     /* 52 */
} DhNetInterface;

/* Configuration command 2. 1852 bytes. */
typedef struct DhNetConfig {
    uint32_t size;                /* 0 */
    char deviceName[16];          /* 4 */
    uint16_t maxConnections;      /* 20 */
    uint16_t tcpPort;             /* 22 */
    uint16_t udpPort;             /* 24 */
    uint16_t httpPort;            /* 26 */
    uint16_t httpsPort;           /* 28 */
    uint16_t reserved30;          /* 30 */
    DhNetInterface interfaces[2]; /* 32 */
    uint8_t reserved216[1636];    /* 216 */
} DhNetConfig;

/* Configuration command 3, one channel. 340 bytes. */
#define DHSDK_CHANNEL_NAME_SIZE 32
typedef struct DhChannelConfig {
    uint32_t size;                      /* 0 */
    char name[DHSDK_CHANNEL_NAME_SIZE]; /* 4: local code page (GBK) */
    uint8_t reserved36[304];            /* 36 */
} DhChannelConfig;

/* Talk format. 76 bytes. */
typedef struct DhTalkFormat {
    int32_t encoding;      /* 0 */
    int32_t bitsPerSample; /* 4 */
    int32_t sampleRate;    /* 8 */
    uint8_t reserved[64];  /* 12 */
} DhTalkFormat;

/* Device state 9. 4932 bytes. */
#define DHSDK_MAX_TALK_FORMATS 64
typedef struct DhTalkFormatList {
    int32_t count;                                /* 0 */
    DhTalkFormat formats[DHSDK_MAX_TALK_FORMATS]; /* 4 */
    uint8_t reserved[64];                         /* 4868 */
} DhTalkFormatList;

/* Record file information. 196 bytes. */
typedef struct DhRecordFile {
    int32_t channel;       /* 0 */
    char fileName[128];    /* 4 */
    int32_t sizeKb;        /* 132 */
    DhTime start;          /* 136 */
    DhTime end;            /* 160 */
    uint32_t driveNo;      /* 184 */
    uint32_t startCluster; /* 188 */
    uint8_t recordType;    /* 192: 4 a picture */
    uint8_t reserved193;   /* 193 */
    uint8_t hint;          /* 194 */
    uint8_t reserved195;   /* 195 */
} DhRecordFile;

/* Network parameters of DHSDK_SetNetworkParams: twelve ints. 48 bytes. */
typedef struct DhNetParams {
    int32_t values[12];
} DhNetParams;

/* One answer of the LAN search. 272 bytes. */
typedef struct DhSearchAnswer {
    int32_t family;      /* 0: 4 or 6 */
    char address[64];    /* 4 */
    int32_t port;        /* 68 */
    char mask[64];       /* 72 */
    char gateway[64];    /* 136 */
    char mac[40];        /* 200 */
    char deviceType[32]; /* 240 */
} DhSearchAnswer;

#pragma pack(pop)

typedef void (*DhDisconnectCallback)(int32_t login, char* address, int32_t port, void* user);
typedef int (*DhMessageCallback)(int32_t command, int32_t login, char* buffer, uint32_t length, char* address,
                                 int32_t port, void* user);
typedef int (*DhDataCallback)(int32_t handle, uint32_t dataType, uint8_t* buffer, uint32_t length, void* user);
typedef void (*DhPositionCallback)(int handle, int total, int done, void* user);
typedef void (*DhTalkCallback)(int talk, const char* data, int length, uint8_t flag, void* user);
typedef void (*DhSearchCallback)(const DhSearchAnswer* answer, void* user);
/* A live stream's connection closed or broke: no more data comes; the stream stays until
   DHSDK_StopRealPlay. Once per stream. */
typedef void (*DhRealPlayEndCallback)(int32_t stream, void* user);

DHSDK_API int DHSDK_Init(DhDisconnectCallback disconnected, void* user);
DHSDK_API void DHSDK_Cleanup(void);
DHSDK_API int32_t DHSDK_Login(const char* address, uint16_t port, const char* user, const char* password,
                              DhDeviceInfo* info, int* error);
DHSDK_API int DHSDK_Logout(int32_t login);
DHSDK_API void DHSDK_SetMessageCallback(DhMessageCallback callback, void* user);
DHSDK_API int DHSDK_StartListen(int32_t login);
DHSDK_API int DHSDK_StartListenAgain(int32_t login);
DHSDK_API int DHSDK_StopListen(int32_t login);
DHSDK_API void DHSDK_SetNetworkParams(const DhNetParams* params);
DHSDK_API int DHSDK_GetConfig(int32_t login, int command, int channel, void* buffer, uint32_t size, uint32_t* returned,
                              int waitMs);
DHSDK_API int DHSDK_SetConfig(int32_t login, int command, int channel, const void* buffer, uint32_t size, int waitMs);
DHSDK_API int DHSDK_QueryDevState(int32_t login, int state, char* buffer, int size, int* returned, int waitMs);
DHSDK_API int32_t DHSDK_RealPlay(int32_t login, int channel, intptr_t window, int playType);
DHSDK_API int DHSDK_SetRealDataCallback(int32_t stream, DhDataCallback callback, void* user);
DHSDK_API int DHSDK_StopRealPlay(int32_t stream);
/* The one callback of broken live streams (null: none). */
DHSDK_API void DHSDK_SetRealPlayEndCallback(DhRealPlayEndCallback callback, void* user);
DHSDK_API int DHSDK_MakeKeyFrame(int32_t login, int channel, int subStream);
DHSDK_API int DHSDK_SetDeviceMode(int32_t login, int mode, void* value);
DHSDK_API int32_t DHSDK_StartTalk(int32_t login, DhTalkCallback callback, void* user);
DHSDK_API uint32_t DHSDK_GetLastError(void);
DHSDK_API int32_t DHSDK_TalkSendData(int32_t talk, const char* data, uint32_t length);
DHSDK_API int DHSDK_StopTalk(int32_t talk);
DHSDK_API int DHSDK_PtzControl(int32_t login, int channel, int command, int param1, int param2, int param3, int stop);
DHSDK_API int DHSDK_IoControl(int32_t login, int type, void* buffer, int size);
/* arraySize: bytes of the array. */
DHSDK_API int DHSDK_QueryRecordFile(int32_t login, int channel, int recordType, const DhTime* start, const DhTime* end,
                                    const char* cardId, DhRecordFile* files, int arraySize, int* count, int waitMs,
                                    int byTime);
/* Playbacks come at the pace of the recording (pause and speed reach the device); a playback's and a
   download's position callback is called with done -1 once the device has sent everything, or with
   done -2 once when its connection closed or broke before. */
DHSDK_API int32_t DHSDK_PlayBackByRecordFile(int32_t login, const DhRecordFile* file, intptr_t window,
                                             DhPositionCallback position, void* positionUser, DhDataCallback data,
                                             void* dataUser);
DHSDK_API int32_t DHSDK_PlayBackByTime(int32_t login, int channel, const DhTime* start, const DhTime* end,
                                       intptr_t window, DhPositionCallback position, void* positionUser,
                                       DhDataCallback data, void* dataUser);
DHSDK_API int32_t DHSDK_DownloadByRecordFile(int32_t login, const DhRecordFile* file, const char* path,
                                             DhPositionCallback position, void* user);
/* A video file as fast as the device sends it, through the data callback (the caller writes it). */
DHSDK_API int32_t DHSDK_DownloadByRecordFileEx(int32_t login, const DhRecordFile* file, DhPositionCallback position,
                                               void* positionUser, DhDataCallback data, void* dataUser);
DHSDK_API int DHSDK_PausePlayBack(int32_t handle, int pause);
/* One speed step of a playback up or down (1/8 to 8 times), or back to normal; 0 at the limit. */
DHSDK_API int DHSDK_FastPlayBack(int32_t handle);
DHSDK_API int DHSDK_SlowPlayBack(int32_t handle);
DHSDK_API int DHSDK_NormalPlayBack(int32_t handle);
/* seconds -1: offset is an offset in KB into the played file, as its record's size counts. */
DHSDK_API int DHSDK_SeekPlayBack(int32_t handle, int seconds, uint32_t offset);
DHSDK_API int DHSDK_StopPlayBack(int32_t handle);
DHSDK_API int32_t DHSDK_StartSearchDevices(DhSearchCallback callback, void* user, const char* localAddress);
DHSDK_API int DHSDK_StopSearchDevices(int32_t search);

/* Test hooks. */
/* A message of the login's device to the message callback (command, buffer of length bytes). */
DHSDK_API int DHSDK_TestPostMessage(int32_t login, int command, const char* buffer, uint32_t length);
/* An answer every LAN search gives besides the simulator's (cleared with a null address). */
DHSDK_API void DHSDK_TestAddSearchAnswer(const char* address, const char* deviceType, int family);
/* The number of SDK calls made since the library was loaded (test hooks excluded). */
DHSDK_API uint32_t DHSDK_TestCallCount(void);
/* While refuse is not 0, live streams refuse a data callback (DHSDK_ERROR_REFUSED). */
DHSDK_API void DHSDK_TestRefuseDataCallback(int refuse);

#ifdef __cplusplus
}
#endif

#ifdef __cplusplus
static_assert(sizeof(DhDeviceInfo) == 53, "login output");
static_assert(offsetof(DhDeviceInfo, deviceType) == 51, "device type byte");
static_assert(sizeof(DhAttributeBlock) == 212 && offsetof(DhAttributeBlock, audioChannels) == 182 &&
                  offsetof(DhAttributeBlock, vendorValue) == 183,
              "attribute block");
static_assert(sizeof(DhNetConfig) == 1852 && offsetof(DhNetConfig, tcpPort) == 22 &&
                  offsetof(DhNetConfig, udpPort) == 24 && offsetof(DhNetConfig, interfaces) == 32,
              "network block");
static_assert(sizeof(DhNetInterface) == 92 && offsetof(DhNetInterface, mode) + 2 == 50 &&
                  offsetof(DhNetInterface, mac) == 52,
              "network interface");
static_assert(sizeof(DhChannelConfig) == 340 && offsetof(DhChannelConfig, name) == 4, "channel block");
static_assert(sizeof(DhTalkFormat) == 76 && sizeof(DhTalkFormatList) == 4932, "talk formats");
static_assert(sizeof(DhRecordFile) == 196 && offsetof(DhRecordFile, sizeKb) == 132 &&
                  offsetof(DhRecordFile, start) == 136 && offsetof(DhRecordFile, end) == 160 &&
                  offsetof(DhRecordFile, driveNo) == 184 && offsetof(DhRecordFile, startCluster) == 188 &&
                  offsetof(DhRecordFile, recordType) == 192 && offsetof(DhRecordFile, hint) == 194,
              "record file information");
static_assert(sizeof(DhNetParams) == 48, "network parameters");
static_assert(offsetof(DhSearchAnswer, address) == 4 && offsetof(DhSearchAnswer, port) == 68 &&
                  offsetof(DhSearchAnswer, mac) == 200 && offsetof(DhSearchAnswer, deviceType) == 240,
              "search answer");
#endif

#endif
