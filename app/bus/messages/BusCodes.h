#pragma once

#include <cstdint>

// Module ids of the command bus: where a routed message comes from and where it goes.
enum ModuleId : int32_t {
    kModuleRouter = 0,
    kModuleRealPlay = 1,
    kModuleDevTalk = 2,
    kModulePlayBack = 3,
    kModuleConfigure = 4,
    kModuleNone = 5, // handled by the router like kModuleRouter
    kModuleUi = 6,
    kModuleLoginDevice = 7,
};

// Kinds of a CommandMessage.
enum MessageKind : int32_t {
    kMessageRequest = 0,
    kMessageResponse = 1,
    kMessageNotify = 2,
};

// Events to the user interface (kind 2, destination kModuleUi).
enum BusEventCode : int32_t {
    kEventDeviceState = 1,
    kEventDeviceAlarm = 2, // a start's param8: the like starts of its channel it stands for (0 or 1: itself)
    kEventOpenVideo = 3,
    kEventAlarmLinkage = 4,
    kEventNotice = 5, // an alarm notice's param8: the alarm starts it stands for, as event 2 gave them
    kEventVideoClosed = 6,
    kEventPlaybackProgress = 7,
    kEventChannelCountChanged = 8,
    kEventLanSearch = 9,
    kEventRecordFinished = 10,
    kEventDiskLow = 11,
    kEventVolume = 12,
    kEventDecodePassword = 13,
    kEventCaptureDone = 14,
    kEventColour = 15,
    // How a live stream's pictures come, when that changed: param2 kLivePicturesInTime, ...Behind (they
    // fell behind the device by more than a few seconds) or ...Stopped (none came for a few seconds);
    // deviceId, param1 channel.
    kEventLiveDelay = 16,
    // A talk ended from the device's side (the device no longer takes its audio): deviceId.
    kEventTalkEnded = 17,
};
// param2 of kEventLiveDelay; also how a playback's pictures come (kEventPlaybackProgress with param1
// IPlaybackListener::kPicturesEvent, param7 InTime or Stopped).
constexpr int32_t kLivePicturesInTime = 0;
constexpr int32_t kLivePicturesBehind = 1;
constexpr int32_t kLivePicturesStopped = 2;
// param3 of kEventVideoClosed when the stream was closed because no data came for the stall time: the
// live panes that showed it keep their channel and are opened again by the reconnect pass.
constexpr int32_t kVideoClosedStalled = 1;
// param3 of kEventVideoClosed when the adapter reported the stream's connection closed or broken: the
// live panes that showed it keep their channel as for a stalled stream.
constexpr int32_t kVideoClosedBroken = 2;

// Command codes with a meaning of their own to the bus itself and to the login module.
enum BusCommandCode : int32_t {
    kCodeDeviceOffline = 101,     // notification to the router
    kCodeLiveDropDevice = 171,    // router -> live module
    kCodeLoginDevice = 202,       // request
    kCodeQueueDevice = 203,       // notification
    kCodeUnqueueDevice = 204,     // notification
    kCodeReconnectDevice = 205,   // notification
    kCodeLogoutDevice = 206,      // notification
    kCodeTalkDropDevice = 354,    // router -> talk module
    kCodeTalkEndedByDevice = 356, // talk module -> itself: the running talk's device ended it
};
// param2 of a kCodeLoginDevice request whose failure the operator is told with its reason (the
// first login of a device just added): the answer then tells a device that answers at its address
// but refuses the login (kLoginRefused) from one that cannot be reached (-2).
constexpr int32_t kLoginTellFailure = 1;
constexpr int32_t kLoginRefused = -3;
// The same for a device that has locked the account, and one that refused the login for a reason of
// its own (busy, too many users). Event 1 for a device whose login was refused for its user name or
// password carries the adapter's LoginFailure in param1: it is not logged in again until the
// operator edits it or asks for it.
constexpr int32_t kLoginLocked = -4;
constexpr int32_t kLoginBusy = -5;
// The same for a device whose address took the connection while its login got no answer, and one
// that answered and then broke the connection off during the login (-2: nothing answered at all).
constexpr int32_t kLoginSilent = -6;
constexpr int32_t kLoginBrokenOff = -7;
// The result of a network change through a login (request 274) whose login failed: nothing was
// sent to the device. Any other failure answers -1.
constexpr int32_t kNetworkChangeLoginFailed = -2;

// Codes of the configuration and PTZ module (requests, and the notifications 276 and 277).
enum ConfigureCode : int32_t {
    kCodeReadPresets = 252,
    kCodeSetPreset = 253,
    kCodeDeletePreset = 254,
    kCodeReadTours = 255,
    kCodeAddTourPoint = 256,
    kCodeDeleteTourPoint = 257,
    kCodeClearTour = 258,
    kCodePtzDirection = 259,
    kCodePtzLens = 260,
    kCodePtzOther = 261,
    kCodeGetConfig = 262,
    kCodeSetConfig = 263,
    kCodeGetChannelNames = 264,
    kCodeSetChannelNames = 265,
    kCodeGetDigitalTour = 267,
    kCodeSetDigitalTour = 268,
    kCodeDecoderOutput = 269,
    kCodeScreenDivision = 270,
    kCodeDecoderChannel = 271,
    kCodeChannelDecodeInfo = 272,
    kCodeAlarmOutput = 273,
    kCodeNetworkByLogin = 274,
    kCodeNetworkOverLan = 275,
    kCodeSyncTime = 276,
    kCodeSearchLan = 277,
};

// param2 of notification 206 when the connection was lost.
constexpr int32_t kLogoutConnectionLost = 13;

// Destination of a message posted by the user interface, decided by its code alone.
inline ModuleId DestinationOfCode(int32_t code) {
    if (code >= 152 && code <= 199)
        return kModuleRealPlay;
    if (code >= 202 && code <= 249)
        return kModuleLoginDevice;
    if (code >= 252 && code <= 349)
        return kModuleConfigure;
    if (code >= 352 && code <= 399)
        return kModuleDevTalk;
    if (code >= 402 && code <= 499)
        return kModulePlayBack;
    return kModuleRouter;
}
