#pragma once

// A scripted stand-in for the adapter's outside SDK table: answers what a test sets and records
// what the adapter asked. One per test (the table's functions reach it through a global).

#include "OutsideSdk.h"

#include <functional>
#include <mutex>
#include <string>
#include <vector>

struct FakeSdk {
    struct LoginCall {
        std::string host;
        int port;
        std::string user;
        int flag;
        int timeout;
        int lastFlag;
    };
    struct StreamCall {
        int login;
        CorvaneLiveRequest request;
        int timeout;
    };
    struct PtzCall {
        int login, channel, code, a, b, c;
        uint8_t stop;
    };
    struct Control {
        int handle, control, value;
    };

    FakeSdk();
    ~FakeSdk();
    static FakeSdk& Current();
    OutsideSdk Table() const;

    std::mutex lock;

    // Scripted answers.
    int initResult = 1;
    int idStatus = 0;
    int nextLogin = 100;
    int loginError = 0; // the error a refused login (nextLogin 0) reports
    int loginDelayMs = 0;
    CorvaneDeviceInfo device{};
    int nextStream = 500;
    bool setStreamCallbackResult = true;
    bool stopStreamResult = true;
    int lastError = 0;
    int mapServer = 7;
    int addPortResult = 0;
    uint16_t nextLocalPort = 40000;
    std::function<int(const CorvaneSearchCondition&, CorvaneFileEntry*, int*)> findFiles;
    // Configuration and LAN answers; unset hooks fail.
    std::function<int(int login, int command, int channel, void* buffer, int size)> getConfig;
    std::function<int(int login, int command, int channel, const void* buffer, int size)> setConfig;
    std::function<bool(CorvaneLanEntry* buffer, int size, int* bytes)> searchLan;
    int lanSetResult = 1;

    // Recorded calls.
    std::vector<std::string> releasedIds;
    std::vector<LoginCall> logins;
    std::vector<int> logouts;
    std::vector<int> openedAlarms;
    std::vector<StreamCall> streams;
    std::vector<int> keyFrames; // subStream of each MakeKeyFrame
    std::vector<PtzCall> ptz;
    std::vector<uint16_t> addedPorts;
    std::vector<uint16_t> deletedPorts;
    std::vector<int> destroyedServers;
    std::vector<Control> controls;
    struct ConfigCall {
        int login, command, channel, size, timeout;
    };
    std::vector<ConfigCall> configReads;
    std::vector<ConfigCall> configWrites;
    std::vector<ConfigCall> lanSets; // login 0

    // Callbacks the adapter registered.
    CorvaneDisconnectCallback disconnect = nullptr;
    void* disconnectUser = nullptr;
    CorvaneMessageCallback message = nullptr;
    void* messageUser = nullptr;
    CorvaneStreamCallback stream = nullptr;
    void* streamUser = nullptr;
};
