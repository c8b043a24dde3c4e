#pragma once

// What the native adapter keeps for a device reached through the port mapping or a peer-to-peer
// forward, under the device's address or id.
struct PeerLoginRecord {
    enum { StateMapped = 0, StateLoginFailed = -1, StateFresh = -24 };

    char key[64] = {}; // the device address or id; empty in a fresh record
    int login = 0;     // login handle of the current login, 0 when none
    int localPort = 0; // local TCP port leading to the device, 0 when none
    int state = StateFresh;
    int connectType = 0; // LoginConnectType of the login that made the record
    int direct = 0;      // set by the peer-to-peer login when the device was reachable directly
    int reserved = 0;
};
