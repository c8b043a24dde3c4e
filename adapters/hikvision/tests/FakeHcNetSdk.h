#pragma once

// A scripted HCNetSDK and Sadp for the adapter's own tests, linked in place of the stand-ins: every
// call is recorded with its arguments, handles count from 0 per kind, and a test can script
// results and fire the callbacks the adapter registered.

#include "HCNetSDK.h"
#include "Sadp.h"

#include <map>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

struct SdkCall {
    std::string name;
    std::vector<long long> args;
    bool operator==(const SdkCall& o) const { return name == o.name && args == o.args; }
};

class FakeHcNetSdk {
public:
    static FakeHcNetSdk& Get();
    // Forgets the calls, the script and the callbacks.
    void Reset();
    std::vector<SdkCall> TakeCalls();
    // Waits (at most ms) until a call of that name has been recorded and not yet taken.
    bool WaitForCall(const std::string& name, int ms);
    void Record(const std::string& name, std::vector<long long> args);
    // The scripted result of a call, or fallback.
    long long Result(const std::string& name, long long fallback);
    int NextHandle(const std::string& kind);

    std::mutex mutex;
    std::vector<SdkCall> calls;
    std::map<std::string, long long> results; // call name -> result
    std::map<std::string, int> handles;       // handle kind -> next handle
    HCNetDeviceInfo device{};                 // what a login reports
    std::map<int, HCNetCruiseRoute> routes;   // route -> points of NET_DVR_GetPTZCruise
    int downloadPercent = 0;
    std::vector<int> findAnswers;      // answers of NET_DVR_FindNextFile_V30 in order (then "nothing")
    std::vector<HCNetFileInfo> files;  // what each HCNET_FIND_FILE answer fills in, in order
    HCNetMessageCallback messageCallback = nullptr;
    void* messageUser = nullptr;
    HCNetRealDataCallback realCallback = nullptr;
    void* realUser = nullptr;
    HCNetPlayDataCallback playCallback = nullptr;
    void* playUser = nullptr;
    HCNetExceptionCallback exceptionCallback = nullptr;
    void* exceptionUser = nullptr;
    HCNetVoiceCallback voiceCallback = nullptr; // of the last NET_DVR_StartVoiceCom, failed or not
    void* voiceUser = nullptr;
    bool loseDuringAlarmSetup = false; // NET_DVR_SetupAlarmChan reports its login lost, then fails
    int sadpAnswers = 0;               // answers SADP_Start_V30 delivers at once
    SadpDeviceInfo sadpDevice{};
};

inline void PrintTo(const SdkCall& call, std::ostream* out) {
    *out << call.name << "(";
    for (size_t i = 0; i < call.args.size(); ++i)
        *out << (i ? ", " : "") << call.args[i];
    *out << ")";
}

inline SdkCall Call(const std::string& name, std::vector<long long> args) {
    return SdkCall{name, std::move(args)};
}
