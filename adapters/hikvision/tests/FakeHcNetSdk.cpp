/*
 * Implements the SDK's C functions for tests, with no device or network behind them. Calls are
 * logged by name with their numeric arguments and answered from values the test has scripted, with
 * success or a fresh handle as the usual default. Callbacks the adapter registers are kept so that
 * a test can fire them itself. All of this state sits in one process-wide object behind one mutex,
 * so a test calls Reset first, sets its answers, runs the adapter and then reads the log with
 * TakeCalls or WaitForCall.
 */
#include "FakeHcNetSdk.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

FakeHcNetSdk& FakeHcNetSdk::Get() {
    static FakeHcNetSdk sdk;
    return sdk;
}

// Clears the log, the scripted answers and the registered callbacks. The handle counts are cleared
// too, so the next handle of each kind is 0 again.
void FakeHcNetSdk::Reset() {
    std::lock_guard<std::mutex> lock(mutex);
    calls.clear();
    results.clear();
    handles.clear();
    device = HCNetDeviceInfo{};
    routes.clear();
    downloadPercent = 0;
    findAnswers.clear();
    files.clear();
    messageCallback = nullptr;
    messageUser = nullptr;
    realCallback = nullptr;
    realUser = nullptr;
    playCallback = nullptr;
    playUser = nullptr;
    exceptionCallback = nullptr;
    exceptionUser = nullptr;
    voiceCallback = nullptr;
    voiceUser = nullptr;
    loseDuringAlarmSetup = false;
    sadpAnswers = 0;
    sadpDevice = SadpDeviceInfo{};
}

// Swapping under the lock empties the log in the same step, so a call recorded by another thread
// lands either in this batch or in the next and is not lost.
std::vector<SdkCall> FakeHcNetSdk::TakeCalls() {
    std::lock_guard<std::mutex> lock(mutex);
    std::vector<SdkCall> taken;
    taken.swap(calls);
    return taken;
}

// Polls about once a millisecond until the call shows up in the log. A call made before the wait
// began counts as well, and the log is left as it is. The log is looked at before the clock, so
// even a wait of 0 ms checks once.
bool FakeHcNetSdk::WaitForCall(const std::string& name, int ms) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (std::any_of(calls.begin(), calls.end(), [&](const SdkCall& c) { return c.name == name; }))
                return true;
        }
        // The lock is already released here, so other threads can record calls during the sleep.
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// Takes the mutex itself. Since std::mutex is not recursive, a caller already holding it would
// deadlock; the functions below therefore end their own locked blocks before recording, or record
// before they lock.
void FakeHcNetSdk::Record(const std::string& name, std::vector<long long> args) {
    std::lock_guard<std::mutex> lock(mutex);
    calls.push_back({name, std::move(args)});
}

// A scripted result is not used up: it answers each call of that name until the test changes it or
// calls Reset.
long long FakeHcNetSdk::Result(const std::string& name, long long fallback) {
    std::lock_guard<std::mutex> lock(mutex);
    auto it = results.find(name);
    return it == results.end() ? fallback : it->second;
}

// The map creates a missing count as 0, so the first handle of a kind is 0. That exercises callers
// that must treat 0 as valid, such as StartTalk, which answers 1 for voice handle 0.
int FakeHcNetSdk::NextHandle(const std::string& kind) {
    std::lock_guard<std::mutex> lock(mutex);
    return handles[kind]++;
}

namespace {

FakeHcNetSdk& sdk() {
    return FakeHcNetSdk::Get();
}

// Records the call and answers its scripted result (fallback when none).
long long Answer(const char* name, std::vector<long long> args, long long fallback = 1) {
    // The call is logged before its result is looked up, so scripted failures appear in the log
    // too.
    sdk().Record(name, std::move(args));
    return sdk().Result(name, fallback);
}

// Records an open call and answers the next handle of its kind, or the scripted failure.
int32_t Open(const char* name, const char* kind, std::vector<long long> args) {
    sdk().Record(name, std::move(args));
    // Only a negative script counts. Scripting 5 does not make the handle 5; the next number of
    // the kind is still given.
    const long long scripted = sdk().Result(name, 0);
    return scripted < 0 ? static_cast<int32_t>(scripted) : sdk().NextHandle(kind);
}

// Packs the date and time into one readable decimal number for the log: 5 March 2024, 06:07:08
// becomes 20240305060708. It is no count of elapsed seconds, so differences between two values
// mean nothing. A null time gives -1.
long long Seconds(const HCNetTime* t) {
    return t ? t->year * 10000000000LL + t->month * 100000000LL + t->day * 1000000LL + t->hour * 10000 +
                   t->minute * 100 + t->second
             : -1;
}

} // namespace

HCNET_API int NET_DVR_Init(void) {
    return static_cast<int>(Answer("NET_DVR_Init", {}));
}
HCNET_API int NET_DVR_Cleanup(void) {
    return static_cast<int>(Answer("NET_DVR_Cleanup", {}));
}
// Logged like other calls, so a test comparing the whole log must expect it after failures where
// the adapter asks for the error. Unscripted, the answer is 7.
HCNET_API uint32_t NET_DVR_GetLastError(void) {
    return static_cast<uint32_t>(Answer("NET_DVR_GetLastError", {}, 7));
}
HCNET_API int NET_DVR_SetConnectTime(uint32_t waitMs, uint32_t tryTimes) {
    return static_cast<int>(Answer("NET_DVR_SetConnectTime", {waitMs, tryTimes}));
}
HCNET_API int NET_DVR_SetReconnect(uint32_t intervalMs, int enable) {
    return static_cast<int>(Answer("NET_DVR_SetReconnect", {intervalMs, enable}));
}
// The log keeps just the port, not the address or the credentials. The device description is
// handed out only when the login succeeds.
HCNET_API int32_t NET_DVR_Login_V30(const char*, uint16_t port, const char*, const char*, HCNetDeviceInfo* info) {
    const int32_t handle = Open("NET_DVR_Login_V30", "login", {port});
    if (handle >= 0 && info) {
        std::lock_guard<std::mutex> lock(sdk().mutex);
        *info = sdk().device;
    }
    return handle;
}
HCNET_API int NET_DVR_Logout(int32_t login) {
    return static_cast<int>(Answer("NET_DVR_Logout", {login}));
}
// With loseDuringAlarmSetup set and an exception callback registered, the connection is lost in
// the middle of this call: the callback runs on the caller's own thread, and then the setup fails
// with -1. Without a registered callback it behaves like a normal open.
HCNET_API int32_t NET_DVR_SetupAlarmChan(int32_t login) {
    HCNetExceptionCallback lost = nullptr;
    void* user = nullptr;
    {
        std::lock_guard<std::mutex> lock(sdk().mutex);
        if (sdk().loseDuringAlarmSetup) {
            lost = sdk().exceptionCallback;
            user = sdk().exceptionUser;
        }
    }
    // The callback was copied under the lock and is called outside it, because the adapter may
    // call SDK functions from there and these lock the same mutex.
    if (lost) {
        sdk().Record("NET_DVR_SetupAlarmChan", {login});
        lost(HCNET_EXCEPTION_LOST, login, -1, user);
        return -1;
    }
    return Open("NET_DVR_SetupAlarmChan", "alarm", {login});
}
HCNET_API int NET_DVR_CloseAlarmChan(int32_t alarm) {
    return static_cast<int>(Answer("NET_DVR_CloseAlarmChan", {alarm}));
}
// The log shows 1 for a callback and 0 for null, so a test can tell registering from clearing. The
// block ends before Answer, which locks again.
HCNET_API int NET_DVR_SetDVRMessageCallBack(HCNetMessageCallback callback, void* user) {
    {
        std::lock_guard<std::mutex> lock(sdk().mutex);
        sdk().messageCallback = callback;
        sdk().messageUser = user;
    }
    return static_cast<int>(Answer("NET_DVR_SetDVRMessageCallBack", {callback != nullptr}));
}
HCNET_API int NET_DVR_SetExceptionCallBack(HCNetExceptionCallback callback, void* user) {
    {
        std::lock_guard<std::mutex> lock(sdk().mutex);
        sdk().exceptionCallback = callback;
        sdk().exceptionUser = user;
    }
    return static_cast<int>(Answer("NET_DVR_SetExceptionCallBack", {callback != nullptr}));
}
// The request must not be null. For the multicast address, the log notes just whether one was
// given.
HCNET_API int32_t NET_DVR_RealPlay(int32_t login, const HCNetPreviewRequest* request) {
    return Open("NET_DVR_RealPlay", "stream",
                {login, request->channel, request->linkMode, static_cast<long long>(request->window),
                 request->multicastAddress != nullptr});
}
// There is one callback slot for all streams, so the latest registration wins; a test firing it
// chooses the stream number to pass.
HCNET_API int NET_DVR_SetRealDataCallBack(int32_t stream, HCNetRealDataCallback callback, void* user) {
    {
        std::lock_guard<std::mutex> lock(sdk().mutex);
        sdk().realCallback = callback;
        sdk().realUser = user;
    }
    return static_cast<int>(Answer("NET_DVR_SetRealDataCallBack", {stream}));
}
HCNET_API int NET_DVR_StopRealPlay(int32_t stream) {
    return static_cast<int>(Answer("NET_DVR_StopRealPlay", {stream}));
}
HCNET_API int NET_DVR_MakeKeyFrame(int32_t login, int32_t channel) {
    return static_cast<int>(Answer("NET_DVR_MakeKeyFrame", {login, channel}));
}
HCNET_API int NET_DVR_MakeKeyFrameSub(int32_t login, int32_t channel) {
    return static_cast<int>(Answer("NET_DVR_MakeKeyFrameSub", {login, channel}));
}
// The callback is stored even when the open is scripted to fail, so a test can still fire it late
// and see that a refused talk reaches no host.
HCNET_API int32_t NET_DVR_StartVoiceCom(int32_t login, HCNetVoiceCallback callback, void* user) {
    {
        std::lock_guard<std::mutex> lock(sdk().mutex);
        sdk().voiceCallback = callback;
        sdk().voiceUser = user;
    }
    return Open("NET_DVR_StartVoiceCom", "voice", {login});
}
HCNET_API int NET_DVR_StopVoiceCom(int32_t voice) {
    return static_cast<int>(Answer("NET_DVR_StopVoiceCom", {voice}));
}
// Only the length is logged, not the audio bytes.
HCNET_API int NET_DVR_VoiceComSendData(int32_t voice, const char*, uint32_t length) {
    return static_cast<int>(Answer("NET_DVR_VoiceComSendData", {voice, length}));
}
HCNET_API int NET_DVR_PTZControl(int32_t stream, uint32_t command, uint32_t stop) {
    return static_cast<int>(Answer("NET_DVR_PTZControl", {stream, command, stop}));
}
HCNET_API int NET_DVR_PTZControlWithSpeed(int32_t stream, uint32_t command, uint32_t stop, uint32_t speed) {
    return static_cast<int>(Answer("NET_DVR_PTZControlWithSpeed", {stream, command, stop, speed}));
}
HCNET_API int NET_DVR_PTZPreset(int32_t stream, uint32_t command, uint32_t preset) {
    return static_cast<int>(Answer("NET_DVR_PTZPreset", {stream, command, preset}));
}
HCNET_API int NET_DVR_PTZCruise(int32_t stream, uint32_t command, uint8_t route, uint8_t point, uint16_t value) {
    return static_cast<int>(Answer("NET_DVR_PTZCruise", {stream, command, route, point, value}));
}
HCNET_API int NET_DVR_PTZTrack(int32_t stream, uint32_t command) {
    return static_cast<int>(Answer("NET_DVR_PTZTrack", {stream, command}));
}
// The _Other calls log login and channel where the calls above log a stream, which shows a test
// which of the adapter's two PTZ paths was taken.
HCNET_API int NET_DVR_PTZControl_Other(int32_t login, int32_t channel, uint32_t command, uint32_t stop) {
    return static_cast<int>(Answer("NET_DVR_PTZControl_Other", {login, channel, command, stop}));
}
HCNET_API int NET_DVR_PTZControlWithSpeed_Other(int32_t login, int32_t channel, uint32_t command, uint32_t stop,
                                                uint32_t speed) {
    return static_cast<int>(Answer("NET_DVR_PTZControlWithSpeed_Other", {login, channel, command, stop, speed}));
}
HCNET_API int NET_DVR_PTZPreset_Other(int32_t login, int32_t channel, uint32_t command, uint32_t preset) {
    return static_cast<int>(Answer("NET_DVR_PTZPreset_Other", {login, channel, command, preset}));
}
HCNET_API int NET_DVR_PTZCruise_Other(int32_t login, int32_t channel, uint32_t command, uint8_t route, uint8_t point,
                                      uint16_t value) {
    return static_cast<int>(Answer("NET_DVR_PTZCruise_Other", {login, channel, command, route, point, value}));
}
HCNET_API int NET_DVR_PTZTrack_Other(int32_t login, int32_t channel, uint32_t command) {
    return static_cast<int>(Answer("NET_DVR_PTZTrack_Other", {login, channel, command}));
}
// The scripted result applies to all routes alike. A route missing from routes still answers
// success by default and leaves *cruise as the caller set it; SendPtzCtrl passes a zeroed one and
// so lists a tour with no points.
HCNET_API int NET_DVR_GetPTZCruise(int32_t stream, int32_t channel, int32_t route, HCNetCruiseRoute* cruise) {
    const int result = static_cast<int>(Answer("NET_DVR_GetPTZCruise", {stream, channel, route}));
    std::lock_guard<std::mutex> lock(sdk().mutex);
    auto it = sdk().routes.find(route);
    if (result && it != sdk().routes.end())
        *cruise = it->second;
    return result;
}
HCNET_API int32_t NET_DVR_FindFile(int32_t login, int32_t channel, uint32_t fileType, const HCNetTime* start,
                                   const HCNetTime* end) {
    return Open("NET_DVR_FindFile", "find", {login, channel, fileType, Seconds(start), Seconds(end)});
}
// Plays back a script: each call takes the first entry of findAnswers, and a file answer also
// takes the first of files. With the answers busy, file and one file listed, the first call gives
// busy, the second the file, and the third HCNET_FIND_NOTHING because the script has run out.
HCNET_API int32_t NET_DVR_FindNextFile_V30(int32_t find, HCNetFileInfo* info) {
    sdk().Record("NET_DVR_FindNextFile_V30", {find});
    std::lock_guard<std::mutex> lock(sdk().mutex);
    if (sdk().findAnswers.empty())
        return HCNET_FIND_NOTHING;
    const int answer = sdk().findAnswers.front();
    sdk().findAnswers.erase(sdk().findAnswers.begin());
    // A file answer with no file left leaves *info unchanged.
    if (answer == HCNET_FIND_FILE && !sdk().files.empty()) {
        *info = sdk().files.front();
        sdk().files.erase(sdk().files.begin());
    }
    return answer;
}
HCNET_API int NET_DVR_FindClose_V30(int32_t find) {
    return static_cast<int>(Answer("NET_DVR_FindClose_V30", {find}));
}
HCNET_API int32_t NET_DVR_PlayBackByName(int32_t login, const char*, uint64_t window) {
    return Open("NET_DVR_PlayBackByName", "play", {login, static_cast<long long>(window)});
}
HCNET_API int32_t NET_DVR_PlayBackByTime(int32_t login, int32_t channel, const HCNetTime* start, const HCNetTime* end,
                                         uint64_t window) {
    return Open("NET_DVR_PlayBackByTime", "play",
                {login, channel, Seconds(start), Seconds(end), static_cast<long long>(window)});
}
// As with live streams, one slot serves all playbacks and the latest registration wins.
HCNET_API int NET_DVR_SetPlayDataCallBack_V40(int32_t playback, HCNetPlayDataCallback callback, void* user) {
    {
        std::lock_guard<std::mutex> lock(sdk().mutex);
        sdk().playCallback = callback;
        sdk().playUser = user;
    }
    return static_cast<int>(Answer("NET_DVR_SetPlayDataCallBack_V40", {playback}));
}
HCNET_API int NET_DVR_PlayBackControl(int32_t handle, uint32_t code, uint32_t value, uint32_t*) {
    return static_cast<int>(Answer("NET_DVR_PlayBackControl", {handle, code, value}));
}
// Logs just the handle and the code, unlike the older call above, which also logs the value.
HCNET_API int NET_DVR_PlayBackControl_V40(int32_t handle, uint32_t code, const void*, uint32_t, void*, uint32_t*) {
    return static_cast<int>(Answer("NET_DVR_PlayBackControl_V40", {handle, code}));
}
HCNET_API int NET_DVR_StopPlayBack(int32_t playback) {
    return static_cast<int>(Answer("NET_DVR_StopPlayBack", {playback}));
}
// Shares the "play" count with the playbacks, so that a playback and a download get different
// numbers, such as 0 and 1. The adapter keeps both in one table under the SDK's number.
HCNET_API int32_t NET_DVR_GetFileByName(int32_t login, const char*, const char*) {
    return Open("NET_DVR_GetFileByName", "play", {login});
}
// Answers the downloadPercent field and ignores results, so progress is scripted by changing that
// field. A negative value makes the adapter's ReadDownloadPercent ask for the last error.
HCNET_API int NET_DVR_GetDownloadPos(int32_t download) {
    sdk().Record("NET_DVR_GetDownloadPos", {download});
    std::lock_guard<std::mutex> lock(sdk().mutex);
    return sdk().downloadPercent;
}
HCNET_API int NET_DVR_StopGetFile(int32_t download) {
    return static_cast<int>(Answer("NET_DVR_StopGetFile", {download}));
}
// The configuration's size is logged but not its contents, so the log cannot show which time
// SynDeviceTime sent.
HCNET_API int NET_DVR_SetDVRConfig(int32_t login, uint32_t command, int32_t channel, const void*, uint32_t size) {
    return static_cast<int>(Answer("NET_DVR_SetDVRConfig", {login, command, channel, size}));
}
// Does nothing and leaves no trace in the log, as there is no reconnect timer here.
HCNET_API void HCNET_TestSetReconnectInterval(uint32_t) {}

// Delivers the scripted answers before it returns, on the caller's thread, and does so whatever
// result is scripted. The answers and the device are copied first so that the callback runs
// without the lock.
SADP_API int SADP_Start_V30(SadpDeviceCallback callback, int mode, void* user) {
    const int result = static_cast<int>(Answer("SADP_Start_V30", {mode}));
    int answers;
    SadpDeviceInfo device;
    {
        std::lock_guard<std::mutex> lock(sdk().mutex);
        answers = sdk().sadpAnswers;
        device = sdk().sadpDevice;
    }
    for (int i = 0; i < answers; ++i) {
        // Numbers the answers by port, replacing the scripted one: three answers have ports 8000,
        // 8001 and 8002 and are otherwise the same.
        device.port = 8000 + i;
        callback(&device, user);
    }
    return result;
}
SADP_API int SADP_Stop(void) {
    return static_cast<int>(Answer("SADP_Stop", {}));
}
SADP_API void SADP_TestSetAnswerCopies(int) {}
