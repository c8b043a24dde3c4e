// Enumerations of the device flow: flow steps, outcome codes, connection modes and task kinds.
#pragma once

#include <stdint.h>

namespace vantor {

enum SearchFlow : int32_t {
    kFlowIdle = 0,
    kFlowLanLbs = 1,
    kFlowLbs = 2,
    kFlowBrinDns = 3,
    kFlowBrinSvr = 4,
    kFlowEnd = 5,
    kFlowPreconnect = 6,
    kFlowPreconnected = 7,
};

// The four codes from kErrNetUnreach to kErrHostUnreach are Winsock error numbers with the sign
// turned. A connect task can report a refused connect as 10061, while the device record holds
// -10061, so compare with the right sign.
enum ConnErrCode : int32_t {
    kErrNone = 0,
    kErrDeviceNotFound = -1,
    kErrDeviceOffline = -2,
    kErrServerStatus = -5,
    kErrBadGid = -12,
    kErrFwdUnavailable = -5000,
    kErrNotAtServer = -5299,
    kErrLbsDns = -5300,
    kErrBrinDns = -5303,
    kErrNoNetwork = -5400,
    kErrNetUnreach = -10051,
    kErrTimedOut = -10060,
    kErrConnRefused = -10061,
    kErrHostUnreach = -10065,
    kErrOpenChannel = 5001,
    kErrFwdWait = 5002,
    kErrLanConnect = 5110,
    kErrEarlyLoss = 5530,
    kErrIdleTimeout = 5540,
    kErrFwdTimeout = 6110,
};

// Each mode except kModeNone is a bit of its own, so modes can share one mask without clashing:
// both punch modes together are 0x0C0. A new mode needs an unused bit.
enum ConnectMode : uint32_t {
    kModeNone = 0,
    kModeLanSct = 0x002,
    kModeDirectTcp = 0x004,
    kModeLocalSct = 0x008,
    kModeTcpPreconnect = 0x010,
    kModePunch1 = 0x040,
    kModePunch2 = 0x080,
    kModeFwd = 0x100,
    kModeFwd2 = 0x200,
    kModeFwdTcp = 0x400,
};

enum TaskType : int32_t {
    kTaskNone = 0,
    kTaskConnect = 1,
    kTaskTest = 2,
};

enum TaskState : int32_t {
    kTaskActive = 1,
    kTaskCancelled = -1,
};

} // namespace vantor
