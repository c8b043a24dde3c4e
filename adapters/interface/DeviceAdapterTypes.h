#pragma once

// Records, callbacks and code tables shared by the client and every device adapter library.
//
// The client and the adapters are built separately, so every record here has a fixed byte layout:
// little-endian, packed as listed, 32-bit signed integers, one-byte bools, times as 32-bit seconds
// since 1970-01-01 00:00:00 UTC and text as NUL-terminated UTF-8 unless a field says otherwise.
// The static_asserts below pin each size and offset; a change that moves a byte does not build.
//
// Ownership: the caller owns every buffer it passes to an adapter. Arrays handed to a callback
// (record-query results, message rows) are lent for the duration of the call only.

#include <cstddef>
#include <cstdint>

// Callbacks follow the platform's single calling convention on x86-64 Linux.
#define KORV_CALLBACK

extern "C" {

// Output of Korv_LoginDevice. The caller fills it with its stored values before the call; an adapter
// overwrites only what it knows and never touches callerBytes.
struct LoginDeviceInfo {
    int32_t totalChannels; // analog plus IP video channels
    int32_t alarmInputs;
    int32_t alarmOutputs;
    int32_t audioChannels; // talk channels
    int32_t ipChannels;
    int32_t deviceValue; // a further device count reported by the maker's SDK
    int32_t failure;     // LoginFailure: written only when the login gives no handle
    int32_t deviceKind;  // DeviceKind
    uint8_t callerBytes[4];
};

// Why Korv_LoginDevice gave no handle, as far as the adapter knows it. The host clears the field
// before the call; an adapter that cannot tell leaves it as it was.
enum LoginFailure {
    LoginFailureUnknown = 0,
    LoginFailureUnreachable = 1, // nothing answered at the address
    LoginFailureCredentials = 2, // the device refused the user name or password
    LoginFailureLocked = 3,      // the device has locked the account
    LoginFailureRefused = 4,     // refused for another reason (busy, too many users, a fault of its own)
    LoginFailureSilent = 5,      // the address took the connection, and the login got no answer in time
    LoginFailureBrokenOff = 6,   // the device answered, then broke the connection off during the login
};

// Input of Korv_QueryRecrodFile; adapters copy it before the export returns.
struct RecordQueryInfo {
    uint8_t callerHead[8]; // the caller's own; adapters neither read nor write it
    int32_t login;
    int32_t deviceId; // copied into every result
    int32_t channel;  // from 0
    int32_t startTime;
    int32_t endTime;
    int32_t recordType; // passed to the device
    int32_t maxResults; // at most this many results
    uint8_t callerTail[260];
};

// One recording found on a device (or, with localFlag 1, in the client's local index).
struct RecordFileEntry {
    int32_t deviceId;
    uint8_t localFlag;    // adapters write 0; 1 in the client's local index
    uint8_t typeAboveTen; // 1 when the query's record type is above 10
    uint8_t recordType;   // low byte of the query's record type
    uint8_t channel;      // as the device reports it
    int32_t reserved8;
    int32_t startTime;
    int32_t endTime;
    union {
        char fileName[108];  // the device's file name
        char localPath[256]; // local index entries: the local file path
    };
    int32_t fileSize;
    union {
        uint8_t reserved280[272]; // adapters write 0
        char localAddress[64];    // local index entries: the device address text
    };
};

// Input of Korv_SendPtzCtrl. The client sends the same speed in value0 and value1.
struct PtzControlParam {
    int32_t value0; // moves: speed; cruise commands: cruise; auxiliary and track commands: value
    int32_t value1; // moves: speed; preset and cruise-point commands: preset number
    int32_t value2; // cruise-point commands: dwell time
    int32_t reserved12;
    int32_t reserved16;
    uint8_t stop; // 1 ends the movement or the cruise, 0 starts it
    uint8_t reserved21[3];
};

// One PTZ preset or tour point.
struct PtzPoint {
    uint8_t channel;
    uint8_t index;  // within its tour
    uint8_t preset; // identity of a preset, or the preset a tour point goes to
    uint8_t speed;  // tour points
    uint8_t stay;   // tour points
    char name[32];  // at most 31 bytes of text
};

enum { kPtzMaxPresets = 256, kPtzMaxTours = 32, kPtzMaxTourPoints = 64 };

// Filled by PTZ command 10.
struct PtzPresetList {
    int32_t reserved;
    int32_t count;
    PtzPoint points[kPtzMaxPresets];
};

struct PtzTour {
    uint8_t tour;
    uint8_t unused1;
    uint8_t pointCount;
    uint8_t unused3;
    PtzPoint points[kPtzMaxTourPoints];
};

// Filled by PTZ command 36.
struct PtzTourList {
    int32_t reserved;
    uint32_t tourCount;
    PtzTour tours[kPtzMaxTours];
};

struct TalkAudioFormat {
    int32_t encoding; // codec number as the device reports it
    int32_t bitsPerSample;
    int32_t sampleRate; // Hz
    int32_t reserved;
};

// Output of configuration command 2; the first count entries are valid.
struct TalkAudioFormatList {
    int32_t count;
    TalkAudioFormat formats[68];
};

struct ChannelNameEntry {
    int32_t channel;
    char name[128]; // UTF-8
};

// Output of configuration command 1: entry i for channel i.
struct RQ_CHANNELNAME_CFG {
    ChannelNameEntry entries[32];
};

// A device's network configuration block exactly as the maker's SDK reports it in a LAN search
// answer; adapters copy it and never interpret it.
struct RQ_CONFIG_NET_COMMON {
    uint8_t bytes[144];
};

// Element of the array filled by Korv_SearchDevice (100 elements, zero-filled by the caller).
struct DeviceSearchResult {
    char name[64];
    char address[32]; // dotted IPv4
    char userName[64];
    char password[64];
    int32_t port; // service port
    char mac[40];
    int32_t deviceKind; // DeviceKind
    int32_t fac;        // maker number of the adapter that found it
    RQ_CONFIG_NET_COMMON netConfig;
};

// Configuration command 41, network settings.
struct RQ_NET_CONFIGURE {
    char address[20]; // dotted text
    char netmask[20];
    char gateway[20];
    char mac[32];
    int32_t port; // service port
    int32_t secondPort;
    int32_t thirdPort;
    int32_t valid; // 1 on read
    uint8_t interfaceFlags[4];
};

// Buffer of Korv_IoControl type 1.
struct AlarmOutControl {
    uint16_t alarmOutput; // from 0
    uint16_t state;       // 1 on, 0 off
};

// Data of DeviceMessageCallback: one byte per channel 0 to 31 of the message's kind, 1 active.
enum { kDeviceMessageRowSize = 32 };

// Callbacks; each carries the caller's user value last and runs on an adapter or SDK thread.
//
// RealDataCallback gets whole frames, from every adapter: one call per frame, whose buffer starts
// with the frame's private header (key frame 00 00 01 FD, 16 bytes; other video frame 00 00 01 FC,
// 8 bytes; audio 00 00 01 F0, 8 bytes) and holds all of the frame's data behind it, as many bytes
// as the header's length field gives. The buffer is lent for the call only. dataType is the
// adapter's label of the block; what the frame is, the header says. No call of a stream follows
// the Korv_StopRealPlay or Korv_Logout that ended it.
typedef void(KORV_CALLBACK* RealDataCallback)(int stream, int dataType, const uint8_t* data, int length, void* user);
typedef int(KORV_CALLBACK* PlayDataCallback)(int handle, int dataType, const uint8_t* data, int length, void* user);
// done -1 means finished (PlayPosFinished); -2 (PlayPosBrokeOff) that it broke off before its end
// (its connection closed or failed, or its file could not be written).
typedef void(KORV_CALLBACK* PlayPosCallback)(int handle, int total, int done, void* user);
typedef void(KORV_CALLBACK* TalkDataCallback)(int talk, const char* data, int length, uint8_t flag, void* user);
// Called exactly once per accepted query: count > 0 entries, 0 nothing found, < 0 the search failed.
typedef void(KORV_CALLBACK* RecordQueryCallback)(const RecordFileEntry* records, int count, void* user);
typedef void(KORV_CALLBACK* DeviceMessageCallback)(int login, int kind, const uint8_t* data, int length, void* user);
typedef void(KORV_CALLBACK* DeviceExceptionCallback)(int login, int code, int value, void* user);
// A live stream's exception: (stream handle, RealPlayEventCode, user). Once per stream, from an adapter
// thread; the stream stays until Korv_StopRealPlay.
typedef void(KORV_CALLBACK* RealPlayEventCallback)(int arg1, int arg2, void* user);

} // extern "C"

// Last argument of Korv_LoginDevice; any other value behaves as Direct.
enum LoginConnectType {
    LoginConnectDirect = 0,      // address and service port of the device
    LoginConnectDeviceId = 1,    // address is the id registered with the maker's service
    LoginConnectPeerForward = 2, // address and port of a peer-to-peer forward
    LoginConnectPortMapping = 3, // address is the device id, mapped to a local port
};

// deviceKind of LoginDeviceInfo and DeviceSearchResult.
enum DeviceKind {
    DeviceKindDvr = 1,
    DeviceKindIpc = 2,
    DeviceKindIpcQx = 3, // login only
    DeviceKindNvr = 4,
    DeviceKindHvr = 5,
    DeviceKindIvr = 7, // LAN search only
    DeviceKindMvr = 8, // LAN search only
};

enum DeviceMessageKind {
    DeviceMessageAlarmInput = 0,
    DeviceMessageMotion = 1,
    DeviceMessageVideoBlind = 2,
    DeviceMessageVideoLoss = 3,
    DeviceMessageDiskFull = 4,
    DeviceMessageDiskError = 5,
};

// Stream types of Korv_StartRealPlay and Korv_MakeKeyFrame: 0 and 1 main, 2 to 4 sub.
enum StreamType {
    StreamMain = 0,
    StreamMainAlt = 1,
    StreamSub = 2,
    StreamSubAlt1 = 3,
    StreamSubAlt2 = 4,
};

// Third argument of Korv_SendPtzCtrl.
enum PtzCommand {
    PtzTiltUp = 0,
    PtzTiltDown = 1,
    PtzPanLeft = 2,
    PtzPanRight = 3,
    PtzZoomIn = 4,
    PtzZoomOut = 5,
    PtzFocusNear = 6,
    PtzFocusFar = 7,
    PtzIrisOpen = 8,
    PtzIrisClose = 9,
    PtzReadPresets = 10, // extra argument: PtzPresetList
    PtzGotoPreset = 11,
    PtzSetPreset = 12,
    PtzClearPreset = 13,
    PtzRunCruise = 14,
    PtzUpLeft = 32,
    PtzUpRight = 33,
    PtzDownLeft = 34,
    PtzDownRight = 35,
    PtzReadTours = 36, // extra argument: PtzTourList
    PtzAddCruisePoint = 37,
    PtzDeleteCruisePoint = 38,
    PtzClearCruise = 39,
    PtzAutoPanStart = 40,
    PtzAutoPanStop = 41,
    PtzFunction42 = 42,
    PtzFunction43 = 43,
    PtzFunction44 = 44,
    PtzFunction45 = 45,
    PtzTrackRecordStart = 46,
    PtzTrackRecordStop = 47,
    PtzTrackRun = 48,
    PtzTrackStop = 49,
    PtzAuxOn = 53,
    PtzAuxOff = 54,
};

// Second argument of Korv_GetDevConfig and Korv_SetDevConfig: the ids the client itself uses;
// every other id comes from the remote-configuration UI and is handed through unchanged.
enum DevConfigCommand {
    DevConfigChannelNames = 1, // read: RQ_CHANNELNAME_CFG
    DevConfigTalkFormats = 2,  // read: TalkAudioFormatList
    DevConfigNetwork = 41,     // read and write: RQ_NET_CONFIGURE
};

// Kinds of Korv_SetMessageCallback; adapters ignore other kinds.
enum MessageCallbackKind {
    MessageCallbackDevice = 0,    // DeviceMessageCallback
    MessageCallbackException = 3, // DeviceExceptionCallback
    MessageCallbackRealPlay = 10, // RealPlayEventCallback
};

// Special done values of a PlayPosCallback.
enum PlayPosition {
    PlayPosFinished = -1,
    PlayPosBrokeOff = -2,
};

// Second argument of a RealPlayEventCallback.
enum RealPlayEventCode {
    RealPlayStreamBroken = 8, // the stream's connection closed or broke: no more data comes
};

// Korv_StartRealPlay's error value when the device no longer knows the login, or the login's
// connection is gone: the host takes the device as lost and logs it in again.
enum StreamError {
    StreamErrorLoginLost = -10011,
};

// Types of Korv_IoControl.
enum IoControlType {
    IoControlAlarmOutput = 1, // buffer AlarmOutControl, size 4
};

// Code of Korv_PlaybackControl: 1 is one speed control, every other code the other.
enum PlaybackControlCode {
    PlaybackControlSpeedA = 1,
};

// Layouts: a moved byte is a broken contract.
static_assert(sizeof(LoginDeviceInfo) == 36);
static_assert(offsetof(LoginDeviceInfo, alarmInputs) == 4);
static_assert(offsetof(LoginDeviceInfo, alarmOutputs) == 8);
static_assert(offsetof(LoginDeviceInfo, audioChannels) == 12);
static_assert(offsetof(LoginDeviceInfo, ipChannels) == 16);
static_assert(offsetof(LoginDeviceInfo, deviceValue) == 20);
static_assert(offsetof(LoginDeviceInfo, failure) == 24);
static_assert(offsetof(LoginDeviceInfo, deviceKind) == 28);
static_assert(offsetof(LoginDeviceInfo, callerBytes) == 32);

static_assert(sizeof(RecordQueryInfo) == 296);
static_assert(offsetof(RecordQueryInfo, login) == 8);
static_assert(offsetof(RecordQueryInfo, deviceId) == 12);
static_assert(offsetof(RecordQueryInfo, channel) == 16);
static_assert(offsetof(RecordQueryInfo, startTime) == 20);
static_assert(offsetof(RecordQueryInfo, endTime) == 24);
static_assert(offsetof(RecordQueryInfo, recordType) == 28);
static_assert(offsetof(RecordQueryInfo, maxResults) == 32);
static_assert(offsetof(RecordQueryInfo, callerTail) == 36);

static_assert(sizeof(RecordFileEntry) == 552);
static_assert(offsetof(RecordFileEntry, localFlag) == 4);
static_assert(offsetof(RecordFileEntry, typeAboveTen) == 5);
static_assert(offsetof(RecordFileEntry, recordType) == 6);
static_assert(offsetof(RecordFileEntry, channel) == 7);
static_assert(offsetof(RecordFileEntry, reserved8) == 8);
static_assert(offsetof(RecordFileEntry, startTime) == 12);
static_assert(offsetof(RecordFileEntry, endTime) == 16);
static_assert(offsetof(RecordFileEntry, fileName) == 20);
static_assert(offsetof(RecordFileEntry, localPath) == 20);
static_assert(offsetof(RecordFileEntry, fileSize) == 276);
static_assert(offsetof(RecordFileEntry, reserved280) == 280);
static_assert(offsetof(RecordFileEntry, localAddress) == 280);

static_assert(sizeof(PtzControlParam) == 24);
static_assert(offsetof(PtzControlParam, value1) == 4);
static_assert(offsetof(PtzControlParam, value2) == 8);
static_assert(offsetof(PtzControlParam, stop) == 20);

static_assert(sizeof(PtzPoint) == 37 && alignof(PtzPoint) == 1);
static_assert(offsetof(PtzPoint, stay) == 4);
static_assert(offsetof(PtzPoint, name) == 5);
static_assert(sizeof(PtzPresetList) == 9480);
static_assert(offsetof(PtzPresetList, count) == 4);
static_assert(offsetof(PtzPresetList, points) == 8);
static_assert(sizeof(PtzTour) == 2372);
static_assert(offsetof(PtzTour, pointCount) == 2);
static_assert(offsetof(PtzTour, points) == 4);
static_assert(sizeof(PtzTourList) == 75912);
static_assert(offsetof(PtzTourList, tourCount) == 4);
static_assert(offsetof(PtzTourList, tours) == 8);

static_assert(sizeof(TalkAudioFormat) == 16);
static_assert(sizeof(TalkAudioFormatList) == 1092);
static_assert(offsetof(TalkAudioFormatList, formats) == 4);
static_assert(sizeof(ChannelNameEntry) == 132);
static_assert(sizeof(RQ_CHANNELNAME_CFG) == 4224);

static_assert(sizeof(RQ_CONFIG_NET_COMMON) == 144);
static_assert(sizeof(DeviceSearchResult) == 420);
static_assert(offsetof(DeviceSearchResult, address) == 64);
static_assert(offsetof(DeviceSearchResult, userName) == 96);
static_assert(offsetof(DeviceSearchResult, password) == 160);
static_assert(offsetof(DeviceSearchResult, port) == 224);
static_assert(offsetof(DeviceSearchResult, mac) == 228);
static_assert(offsetof(DeviceSearchResult, deviceKind) == 268);
static_assert(offsetof(DeviceSearchResult, fac) == 272);
static_assert(offsetof(DeviceSearchResult, netConfig) == 276);

static_assert(sizeof(RQ_NET_CONFIGURE) == 112);
static_assert(offsetof(RQ_NET_CONFIGURE, netmask) == 20);
static_assert(offsetof(RQ_NET_CONFIGURE, gateway) == 40);
static_assert(offsetof(RQ_NET_CONFIGURE, mac) == 60);
static_assert(offsetof(RQ_NET_CONFIGURE, port) == 92);
static_assert(offsetof(RQ_NET_CONFIGURE, secondPort) == 96);
static_assert(offsetof(RQ_NET_CONFIGURE, thirdPort) == 100);
static_assert(offsetof(RQ_NET_CONFIGURE, valid) == 104);
static_assert(offsetof(RQ_NET_CONFIGURE, interfaceFlags) == 108);

static_assert(sizeof(AlarmOutControl) == 4);
static_assert(offsetof(AlarmOutControl, state) == 2);
static_assert(sizeof(bool) == 1, "bool results cross the boundary as one byte");
