// Placeholder bodies: every operation answers failure until the simulator client is wired in.
#include "Corvane.h"

int Corvane_Init(CorvaneDisconnectCallback callback, void* user) {
    (void)callback; (void)user;
    return 0;
}

void Corvane_Cleanup(void) {
    
    
}

int Corvane_LastError(void) {
    
    return 0;
}

bool Corvane_SetConnectTime(int waitMs, int tryTimes) {
    (void)waitMs; (void)tryTimes;
    return false;
}

bool Corvane_SetMessageCallback(CorvaneMessageCallback callback, void* user) {
    (void)callback; (void)user;
    return false;
}

int Corvane_QueryIdStatus(const char* deviceId) {
    (void)deviceId;
    return 0;
}

bool Corvane_ReleaseId(const char* deviceId) {
    (void)deviceId;
    return false;
}

int Corvane_Login(const char* host, uint16_t port, const char* user, const char* password, CorvaneDeviceInfo* info, int flag, int* error, int timeoutMs, int lastFlag) {
    (void)host; (void)port; (void)user; (void)password; (void)info; (void)flag; (void)error; (void)timeoutMs; (void)lastFlag;
    return 0;
}

bool Corvane_Logout(int login) {
    (void)login;
    return false;
}

bool Corvane_OpenAlarmChannel(int login) {
    (void)login;
    return false;
}

bool Corvane_CloseAlarmChannel(int login) {
    (void)login;
    return false;
}

int Corvane_StartRealStream(int login, const CorvaneLiveRequest* request, int timeoutMs) {
    (void)login; (void)request; (void)timeoutMs;
    return 0;
}

bool Corvane_SetStreamCallback(int stream, CorvaneStreamCallback callback, void* user) {
    (void)stream; (void)callback; (void)user;
    return false;
}

bool Corvane_ClearStreamCallback(int stream, CorvaneStreamCallback callback, void* user) {
    (void)stream; (void)callback; (void)user;
    return false;
}

bool Corvane_StopRealStream(int stream) {
    (void)stream;
    return false;
}

bool Corvane_EnableStreamAudio(int stream, bool enable) {
    (void)stream; (void)enable;
    return false;
}

bool Corvane_MakeKeyFrame(int login, int channel, int subStream) {
    (void)login; (void)channel; (void)subStream;
    return false;
}

bool Corvane_PtzControl(int login, int channel, int command, int a, int b, int c, uint8_t stop) {
    (void)login; (void)channel; (void)command; (void)a; (void)b; (void)c; (void)stop;
    return false;
}

int Corvane_StartTalk(int login, CorvaneTalkCallback callback, void* user) {
    (void)login; (void)callback; (void)user;
    return 0;
}

bool Corvane_SendTalk(int talk, const char* data, int length) {
    (void)talk; (void)data; (void)length;
    return false;
}

bool Corvane_StopTalk(int talk) {
    (void)talk;
    return false;
}

int Corvane_FindFiles(int login, const CorvaneSearchCondition* condition, CorvaneFileEntry* buffer, int bufferSize, int* count, int timeoutMs) {
    (void)login; (void)condition; (void)buffer; (void)bufferSize; (void)count; (void)timeoutMs;
    return 0;
}

int Corvane_StartPlayback(int login, const CorvaneSearchCondition* request, CorvanePlayDataCallback data, void* dataUser, CorvanePlayPosCallback position, void* positionUser) {
    (void)login; (void)request; (void)data; (void)dataUser; (void)position; (void)positionUser;
    return 0;
}

int Corvane_DownloadFile(int login, const CorvaneFileEntry* entry, const char* savePath, CorvanePlayPosCallback position, void* user) {
    (void)login; (void)entry; (void)savePath; (void)position; (void)user;
    return 0;
}

int Corvane_DownloadByTime(int login, const CorvaneSearchCondition* request, const char* savePath, uint8_t flag, CorvanePlayPosCallback position, void* user, int extra) {
    (void)login; (void)request; (void)savePath; (void)flag; (void)position; (void)user; (void)extra;
    return 0;
}

bool Corvane_PlaybackControl(int handle, int control, int value) {
    (void)handle; (void)control; (void)value;
    return false;
}

bool Corvane_StopPlayback(int handle) {
    (void)handle;
    return false;
}

bool Corvane_StopDownload(int handle) {
    (void)handle;
    return false;
}

bool Corvane_SearchLan(CorvaneLanEntry* buffer, int bufferSize, int* bytes, int timeoutMs) {
    (void)buffer; (void)bufferSize; (void)bytes; (void)timeoutMs;
    return false;
}

int Corvane_SetConfigOverLan(int command, int channel, const void* block, int size, int timeoutMs) {
    (void)command; (void)channel; (void)block; (void)size; (void)timeoutMs;
    return 0;
}

int Corvane_GetConfig(int login, int command, int channel, void* buffer, int size, int* returned, int timeoutMs) {
    (void)login; (void)command; (void)channel; (void)buffer; (void)size; (void)returned; (void)timeoutMs;
    return 0;
}

int Corvane_SetConfig(int login, int command, int channel, const void* buffer, int size, int timeoutMs) {
    (void)login; (void)command; (void)channel; (void)buffer; (void)size; (void)timeoutMs;
    return 0;
}

bool Corvane_GetUserTable(int login, const void* input, void* buffer, int size, int timeoutMs) {
    (void)login; (void)input; (void)buffer; (void)size; (void)timeoutMs;
    return false;
}

int Corvane_QueryDeviceState(int login, int kind, void* buffer, int timeoutMs) {
    (void)login; (void)kind; (void)buffer; (void)timeoutMs;
    return 0;
}

bool Corvane_DeviceAction(int login, int action, int timeoutMs) {
    (void)login; (void)action; (void)timeoutMs;
    return false;
}

void Corvane_SetSimulatorPorts(int searchPort, int controlPort) {
    (void)searchPort; (void)controlPort;
    
}
