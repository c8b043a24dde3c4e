/*
 * Builds a function table whose entries act on the one live FakeSdk: where a script exists they
 * answer from its fields or hooks, and many also note their arguments in its lists. The
 * constructor publishes the instance through a global, so it must exist before a call arrives and
 * outlive the last one. The lists and the login and port counters change under the instance's
 * lock, because calls may overlap on several threads. Other answers, such as initResult, are read
 * without it and must be set before concurrent calls start.
 */
#include "FakeSdk.h"

#include <chrono>
#include <thread>

namespace {

// Set by the constructor and cleared by the destructor; a second instance alive at the same time
// would take over the calls of the first.
FakeSdk* g_fake = nullptr;

FakeSdk& F() {
    return FakeSdk::Current();
}

// Takes the lock itself, and std::mutex is not recursive, so a caller that already holds it must
// push to the list directly, as AddPortByChNo does.
template <typename T> void Record(std::vector<T>& list, const T& item) {
    std::lock_guard<std::mutex> guard(F().lock);
    list.push_back(item);
}

// The callback is kept even when initResult reports a failure, so a test can invoke it in both
// cases.
int Init(CorvaneDisconnectCallback callback, void* user) {
    F().disconnect = callback;
    F().disconnectUser = user;
    return F().initResult;
}
void Cleanup() {}
int LastError() {
    return F().lastError;
}
bool SetConnectTime(int, int) {
    return true;
}
bool SetMessageCallback(CorvaneMessageCallback callback, void* user) {
    F().message = callback;
    F().messageUser = user;
    return true;
}
int QueryIdStatus(const char*) {
    return F().idStatus;
}
bool ReleaseId(const char* id) {
    Record(F().releasedIds, std::string(id));
    return true;
}
// The attempt is recorded before the delay and before the outcome is known, so refused logins
// appear in the list too. The sleep runs without the lock; holding it there would keep a second
// login from being recorded meanwhile.
int Login(const char* host, uint16_t port, const char* user, const char*, CorvaneDeviceInfo* info, int flag, int* error,
          int timeout, int lastFlag) {
    Record(F().logins, FakeSdk::LoginCall{host, port, user, flag, timeout, lastFlag});
    if (F().loginDelayMs > 0) // widens the window in which two logins overlap
        std::this_thread::sleep_for(std::chrono::milliseconds(F().loginDelayMs));
    std::lock_guard<std::mutex> guard(F().lock);
    if (info)
        *info = F().device;
    // Handles count up from nextLogin: 100, then 101. Zero means refusal and is not incremented,
    // so once set it refuses each later login until the test changes it.
    const int handle = F().nextLogin;
    if (handle != 0)
        ++F().nextLogin;
    if (error)
        *error = handle != 0 ? CORVANE_OK : F().loginError;
    return handle;
}
bool Logout(int login) {
    Record(F().logouts, login);
    return true;
}
bool OpenAlarmChannel(int login) {
    Record(F().openedAlarms, login);
    return true;
}
bool CloseAlarmChannel(int) {
    return true;
}
// The request is copied into the record, so it can be inspected after the caller's structure is
// gone. nextStream does not advance: two streams get the same handle unless the test changes it.
int StartRealStream(int login, const CorvaneLiveRequest* request, int timeout) {
    Record(F().streams, FakeSdk::StreamCall{login, *request, timeout});
    return F().nextStream;
}
// One slot serves all streams, so the last registration wins. ClearStreamCallback leaves it
// filled, which lets a test still fire the callback after the adapter has cleared it.
bool SetStreamCallback(int, CorvaneStreamCallback callback, void* user) {
    F().stream = callback;
    F().streamUser = user;
    return F().setStreamCallbackResult;
}
bool ClearStreamCallback(int, CorvaneStreamCallback, void*) {
    return true;
}
bool StopRealStream(int) {
    return F().stopStreamResult;
}
bool EnableStreamAudio(int, bool) {
    return true;
}
bool MakeKeyFrame(int, int, int subStream) {
    Record(F().keyFrames, subStream);
    return true;
}
bool PtzControl(int login, int channel, int code, int a, int b, int c, uint8_t stop) {
    Record(F().ptz, FakeSdk::PtzCall{login, channel, code, a, b, c, stop});
    return true;
}
int StartTalk(int, CorvaneTalkCallback, void*) {
    return 0;
}
bool SendTalk(int, const char*, int) {
    return false;
}
bool StopTalk(int) {
    return false;
}
int FindFiles(int, const CorvaneSearchCondition* condition, CorvaneFileEntry* buffer, int, int* count, int) {
    return F().findFiles ? F().findFiles(*condition, buffer, count) : 0;
}
int StartPlayback(int, const CorvaneSearchCondition*, CorvanePlayDataCallback, void*, CorvanePlayPosCallback, void*) {
    return 0;
}
int DownloadFile(int, const CorvaneFileEntry*, const char*, CorvanePlayPosCallback, void*) {
    return 0;
}
int DownloadByTime(int, const CorvaneSearchCondition*, const char*, uint8_t, CorvanePlayPosCallback, void*, int) {
    return 0;
}
bool PlaybackControl(int handle, int control, int value) {
    Record(F().controls, FakeSdk::Control{handle, control, value});
    return true;
}
bool StopPlayback(int) {
    return true;
}
bool StopDownload(int) {
    return true;
}
bool SearchLan(CorvaneLanEntry* buffer, int size, int* bytes, int) {
    return F().searchLan && F().searchLan(buffer, size, bytes);
}
int SetConfigOverLan(int command, int channel, const void*, int size, int timeout) {
    Record(F().lanSets, FakeSdk::ConfigCall{0, command, channel, size, timeout});
    return F().lanSetResult;
}
// The hook gets no pointer for the returned length; on a positive answer the full requested size
// is reported, and on a failure the caller's value stays as it was.
int GetConfig(int login, int command, int channel, void* buffer, int size, int* returned, int timeout) {
    Record(F().configReads, FakeSdk::ConfigCall{login, command, channel, size, timeout});
    const int answer = F().getConfig ? F().getConfig(login, command, channel, buffer, size) : 0;
    if (answer > 0 && returned)
        *returned = size;
    return answer;
}
int SetConfig(int login, int command, int channel, const void* buffer, int size, int timeout) {
    Record(F().configWrites, FakeSdk::ConfigCall{login, command, channel, size, timeout});
    return F().setConfig ? F().setConfig(login, command, channel, buffer, size) : 0;
}
bool GetUserTable(int, const void*, void*, int, int) {
    return false;
}
int QueryDeviceState(int, int, void*, int) {
    return 0;
}
bool DeviceAction(int, int, int) {
    return false;
}
int CreateDevNetPortServer(const char*, uint16_t, const char*, const char*) {
    return F().mapServer;
}
// A nonzero addPortResult fails the call without using up a port. Otherwise ports run 40000, 40001
// and so on, and the lock covers both the counter and the list so that they agree.
int AddPortByChNo(int, const char*, int, uint16_t* localPort, int) {
    std::lock_guard<std::mutex> guard(F().lock);
    if (F().addPortResult != 0)
        return F().addPortResult;
    *localPort = F().nextLocalPort++;
    F().addedPorts.push_back(*localPort);
    return 0;
}
int DelPort(int, uint16_t localPort) {
    Record(F().deletedPorts, localPort);
    return 0;
}
int DestroyDevNetPortServer(int server) {
    Record(F().destroyedServers, server);
    return 0;
}

} // namespace

FakeSdk::FakeSdk() {
    g_fake = this;
    device.analogChannels = 4;
    device.alarmInputs = 2;
    device.alarmOutputs = 1;
    device.talkChannels = 1;
}

FakeSdk::~FakeSdk() {
    g_fake = nullptr;
}

FakeSdk& FakeSdk::Current() {
    return *g_fake;
}

// The initialisation is positional: the order here must match the member order of OutsideSdk, or
// functions with equal signatures would swap places without a compile error.
OutsideSdk FakeSdk::Table() const {
    return OutsideSdk{Init,
                      Cleanup,
                      LastError,
                      SetConnectTime,
                      SetMessageCallback,
                      QueryIdStatus,
                      ReleaseId,
                      Login,
                      Logout,
                      OpenAlarmChannel,
                      CloseAlarmChannel,
                      StartRealStream,
                      SetStreamCallback,
                      ClearStreamCallback,
                      StopRealStream,
                      EnableStreamAudio,
                      MakeKeyFrame,
                      PtzControl,
                      StartTalk,
                      SendTalk,
                      StopTalk,
                      FindFiles,
                      StartPlayback,
                      DownloadFile,
                      DownloadByTime,
                      PlaybackControl,
                      StopPlayback,
                      StopDownload,
                      SearchLan,
                      SetConfigOverLan,
                      GetConfig,
                      SetConfig,
                      GetUserTable,
                      QueryDeviceState,
                      DeviceAction,
                      CreateDevNetPortServer,
                      AddPortByChNo,
                      DelPort,
                      DestroyDevNetPortServer,
                      true};
}
