// DahuaConnect: start-up, logins, device messages, disconnections, PTZ, I/O control and talk.
#include "DahuaConnect.h"

#include "DahuaRules.h"
#include "EventLines.h"
#include "LoginFailureCodes.h"
#include "LoginStreams.h"
#include "ReportedCounts.h"

#include <QtGlobal>

#include <cstring>
#include <string>

VendorAdapter* CreateVendorAdapter() {
    return new DahuaConnect;
}

namespace {

constexpr int kAttributeWaitMs = 500;
// Connect wait, retries and the other network parameters the SDK is started with.
const DhNetParams kNetParams = {{5000, 1000, 1, 0, 3000, 0, 1000, 0, 0, 0, 0, 0}};
// What the SDK's login errors say about the device.
constexpr LoginFailureCode kLoginFailures[] = {
    {DHSDK_ERROR_PASSWORD, LoginFailureCredentials}, {DHSDK_ERROR_USER, LoginFailureCredentials},
    {DHSDK_ERROR_REFUSED, LoginFailureRefused},      {DHSDK_ERROR_CONNECT, LoginFailureUnreachable},
    {DHSDK_ERROR_TIMEOUT, LoginFailureSilent},
};

} // namespace

DahuaConnect::DahuaConnect() = default;

DahuaConnect::~DahuaConnect() {
    m_queryThread.Join();
    DHSDK_Cleanup();
}

bool DahuaConnect::InitSDK(int) {
    const int ready = DHSDK_Init(&DahuaConnect::DisconnectCallback, this);
    if (ready > 0) {
        DHSDK_SetMessageCallback(&DahuaConnect::MessageCallback, this);
        DHSDK_SetRealPlayEndCallback(&DahuaConnect::RealPlayEndCallback, this);
        DHSDK_SetNetworkParams(&kNetParams);
    }
    return ready != 0;
}

void DahuaConnect::UnInitSDK() {
    DHSDK_Cleanup();
}

int DahuaConnect::LoginDevice(const char* address, int port, const char* user, const char* password,
                              LoginDeviceInfo* info, int) {
    if (!address || !user || !password || !info)
        return 0;
    DhDeviceInfo device;
    std::memset(&device, 0, sizeof device);
    int error = 0;
    const LoginLossWatch::UnderWay underWay(m_loginLosses);
    const int32_t login = DHSDK_Login(address, static_cast<uint16_t>(port), user, password, &device, &error);
    // Filled also after a failure, from the cleared record; the host keeps it only after a login.
    const LoginDeviceInfo given = *info;
    info->totalChannels = device.channels;
    info->alarmInputs = device.alarmInputs;
    info->alarmOutputs = device.alarmOutputs;
    info->deviceKind = DahuaDeviceKind(device.deviceType);
    if (login == 0) {
        NoteLoginFailure(info, error, kLoginFailures);
        return 0;
    }
    DHSDK_StartListen(login);
    DhAttributeBlock attributes;
    std::memset(&attributes, 0, sizeof attributes);
    uint32_t returned = 0;
    if (DHSDK_GetConfig(login, DHSDK_CONFIG_ATTRIBUTES, -1, &attributes, sizeof attributes, &returned,
                        kAttributeWaitMs)) {
        const bool ownCount = info->deviceKind == 6 || info->deviceKind == DeviceKindNvr;
        info->audioChannels = ownCount ? info->totalChannels : attributes.audioChannels;
        info->deviceValue = attributes.vendorValue;
    }
    BoundReportedCounts(info, given, address, port);
    // The SDK's handle is the host's: a loss during the steps above was told with it before the
    // host held it, so the login fails.
    if (!m_loginLosses.Keep(underWay, login, [] {})) {
        qDebug("the connection of Dahua login %d was lost during the login: the login fails", login);
        DHSDK_StopListen(login);
        DHSDK_Logout(login);
        return 0;
    }
    return login;
}

bool DahuaConnect::Logout(int login) {
    // The login's live streams end first: no frame of them reaches the host after the logout.
    StopLoginStreams(m_streamLock, m_liveLogins, login, [&](int stream) { StopRealPlay(stream, login, 0); });
    DHSDK_StopListen(login);
    const bool done = DHSDK_Logout(login) != 0;
    EventLines::OfLibrary().Release(uint32_t(login)); // a later login may take the handle again
    return done;
}

void DahuaConnect::DisconnectCallback(int32_t login, char*, int32_t port, void* user) {
    auto* self = static_cast<DahuaConnect*>(user);
    if (!self)
        return;
    self->m_loginLosses.NoteLost(login, [](int) { return false; });
    const auto slot = self->m_callbacks.ExceptionSlot();
    // The address text cannot travel in an int here; the host uses the login handle.
    if (slot.callback)
        slot.callback(login, 0, port, slot.user);
}

void DahuaConnect::RealPlayEndCallback(int32_t stream, void* user) {
    if (auto* self = static_cast<DahuaConnect*>(user))
        self->m_callbacks.ReportStreamBroken(stream); // the host knows a stream by the SDK's handle
}

int DahuaConnect::MessageCallback(int32_t command, int32_t login, char* buffer, uint32_t length, char*, int32_t,
                                  void* user) {
    auto* self = static_cast<DahuaConnect*>(user);
    if (!self)
        return 1;
    if (command == DHSDK_ALARM_LISTEN_AGAIN) {
        DHSDK_StartListenAgain(login);
        return 1;
    }
    // A device may send its alarms as fast as it likes: like lines of a login wait a minute.
    EventLines::OfLibrary().Write(uint32_t(login), "alarm command", "dhalarmcommand" + std::to_string(command));
    const auto slot = self->m_callbacks.MessageSlot();
    const int kind = DahuaMessageKind(command);
    if (!slot.callback || kind < 0)
        return 1;
    const int delivered = static_cast<int>(std::min<uint32_t>(length, kDeviceMessageRowSize));
    slot.callback(login, kind, reinterpret_cast<const uint8_t*>(buffer), delivered, slot.user);
    return 1;
}

bool DahuaConnect::MakeKeyFrame(int login, int channel, int streamType) {
    const int sub = streamType == StreamMain || streamType == StreamMainAlt ? 0 : 1;
    return DHSDK_MakeKeyFrame(login, channel, sub) != 0;
}

bool DahuaConnect::SendPtzCtrl(int login, int channel, int command, PtzControlParam* param, void*, int, uint8_t) {
    if (!param)
        return false;
    DahuaPtzCall call;
    if (!DahuaPtzCallOf(command, param->value0, param->value1, param->value2, param->stop != 0, &call))
        return false;
    // A command the SDK wants twice is carried out once the device took either send.
    bool done = false;
    for (int i = 0; i < call.times; ++i)
        done = DHSDK_PtzControl(login, channel, call.command, call.param1, call.param2, call.param3,
                                call.stop ? 1 : 0) != 0 ||
               done;
    return done;
}

bool DahuaConnect::IoControl(int login, int ioType, void* buffer, int size) {
    const int type = DahuaIoType(ioType);
    return type >= 0 && DHSDK_IoControl(login, type, buffer, size) != 0;
}

int DahuaConnect::StartTalk(int login, const TalkAudioFormat* format, TalkDataCallback callback, void* user) {
    DhTalkFormat entry;
    std::memset(&entry, 0, sizeof entry);
    if (format) {
        entry.encoding = format->encoding;
        entry.bitsPerSample = format->bitsPerSample;
        entry.sampleRate = format->sampleRate;
    }
    DHSDK_SetDeviceMode(login, DHSDK_MODE_TALK_FORMAT, &entry);
    if (!DHSDK_SetDeviceMode(login, DHSDK_MODE_TALK_SERVER, nullptr))
        return 0;
    const int32_t talk = DHSDK_StartTalk(login, callback, user);
    if (talk == 0)
        DHSDK_GetLastError();
    return talk;
}

bool DahuaConnect::StopTalk(int talk, int) {
    return DHSDK_StopTalk(talk) != 0;
}

bool DahuaConnect::SendTalkData(int talk, const char* data, int length) {
    if (!data || length < 0)
        return false;
    return DHSDK_TalkSendData(talk, data, static_cast<uint32_t>(length)) > 0;
}
