/*
 * Translates device kinds, alarm commands, play types, PTZ commands and I/O types between the
 * interface's numbering and the SDK's. The functions keep no state and make no SDK call
 * themselves. Input without a mapping gets a default kind, -1 or false, except that a play type is
 * passed through.
 */
#include "DahuaRules.h"

#include "DeviceAdapterTypes.h"

#include <cstring>

int DahuaDeviceKind(uint8_t deviceType) {
    switch (deviceType) {
    case 3:
    case 21:
    case 22:
    case 23:
    case 24:
    case 26:
        return 6;
    case 20:
        return DeviceKindIpc;
    case 28:
        return DeviceKindHvr;
    case 31:
        return DeviceKindNvr;
    default:
        return DeviceKindDvr;
    }
}

int DahuaSearchKind(const char* typeText) {
    if (!typeText)
        return DeviceKindDvr;
    // The order decides when a text matches twice: "IPC-NVR" contains "IP" and never reaches the
    // NVR test.
    if (std::strstr(typeText, "IP"))
        return DeviceKindIpc;
    if (std::strstr(typeText, "MIX") || std::strstr(typeText, "HVR"))
        return DeviceKindHvr;
    if (std::strstr(typeText, "NVS") || std::strstr(typeText, "NVR"))
        return DeviceKindNvr;
    return DeviceKindDvr;
}

int DahuaMessageKind(int command) {
    switch (command) {
    case 0x2101:
        return DeviceMessageAlarmInput;
    case 0x2102:
        return DeviceMessageMotion;
    case 0x2103:
        return DeviceMessageVideoLoss;
    case 0x2104:
        return DeviceMessageVideoBlind;
    case 0x2106:
        return DeviceMessageDiskFull;
    case 0x2107:
        return DeviceMessageDiskError;
    default:
        return -1;
    }
}

int DahuaPlayType(int streamType, int* channel) {
    static const int kPlayTypes[] = {0, 2, 3, 4, 5};
    if (streamType >= 0 && streamType <= 4)
        return kPlayTypes[streamType];
    // Negative types come here too. Only this path touches channel, so it must not be null here.
    --*channel;
    return streamType;
}

bool DahuaPtzCallOf(int command, int p0, int p1, int p2, bool stop, DahuaPtzCall* out) {
    int sdk;
    if ((command >= 0 && command <= 9) || (command >= 32 && command <= 35))
        sdk = command;
    else if (command >= 11 && command <= 15)
        sdk = command - 1;
    else if (command >= 37 && command <= 49)
        sdk = command - 1;
    else
        return false; // 10 and 36 (read presets and tours) included: the SDK has no such command
    DahuaPtzCall call{sdk, p0, p1, p2, stop, 1};
    if (sdk >= 0 && sdk <= 9) {
        // A p1 of 6 gives 6 / 2 + 1 = 4, and 0 gives 1.
        call.param2 = p1 / 2 + 1;
    } else if (sdk >= 32 && sdk <= 35) {
        // p0 is dropped: a p1 of 9 puts 5 in both parameters.
        call.param1 = call.param2 = p1 / 2 + 1;
    } else if (sdk == 13) {
        // Here param3 tells start from stop, so the stop flag itself is cleared.
        call.param3 = stop ? 96 : 76;
        call.stop = false;
    }
    // These are SDK numbers, after the shift above: sdk 11 is the interface's command 12.
    if (sdk == 11 || sdk == 12 || sdk == 36 || sdk == 37 || sdk == 38)
        call.times = 2;
    *out = call;
    return true;
}

int DahuaIoType(int ioType) {
    static const int kTypes[] = {1, 2, 3, 7};
    return ioType >= 0 && ioType <= 3 ? kTypes[ioType] : -1;
}
