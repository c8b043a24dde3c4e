#pragma once

#include "DeviceLoginRecords.h"

class NetSdkInterface;

// The device's side of one login: the DDNS query of a DDNS device, the adapter's login, and the two
// reads after it (channel names and talk formats). It works on the settings it was given and fills
// a DeviceLoginOutcome for the store; it touches neither the store nor the login module, and blocks
// as long as the DDNS server, the device and the adapter take.
class DeviceLoginCall {
public:
    explicit DeviceLoginCall(const DEVICE_INFO& settings);

    // A DDNS device's address and port from the DDNS server (any other device has its own): false
    // when the query failed.
    bool ResolveAddress();
    // The adapter's login with the settings and, when it was granted, the two reads; either read
    // may fail without failing the login. The handle, 0 when the login failed (Failure says why).
    int LogIn(NetSdkInterface* adapter);

    // Why the DDNS query or the login failed (a LoginFailure).
    int Failure() const { return m_failure; }
    // Whether the login reported other channel or alarm-input counts than the settings held.
    bool CountsChanged() const { return m_countsChanged; }
    DeviceLoginOutcome& Outcome() { return m_outcome; }

private:
    DeviceLoginOutcome m_outcome;
    int m_failure = LoginFailureUnknown;
    bool m_countsChanged = false;
};
