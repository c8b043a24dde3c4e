// SDKHIKConnect: start-up, logins and device messages.
#include "SDKHIKConnect.h"

#include "HikAlarm.h"
#include "HikChannels.h"
#include "LoginFailureCodes.h"
#include "ReportedCounts.h"
#include "TalkRegistry.h"

#include <QtGlobal>

#include <cstring>

namespace {

// What the SDK's login errors say about the device.
constexpr LoginFailureCode kLoginFailures[] = {
    {HCNET_ERR_PASSWORD, LoginFailureCredentials},
    {HCNET_ERR_REFUSED, LoginFailureRefused},
    {HCNET_ERR_CONNECT, LoginFailureUnreachable},
    {HCNET_ERR_TIMEOUT, LoginFailureSilent},
};

} // namespace

VendorAdapter* CreateVendorAdapter() {
    return new SDKHIKConnect;
}

SDKHIKConnect::SDKHIKConnect() : PoolAdapter(kHandleBase, kDefaultMaker) {}

// The query and download threads call back into this object and the SDK, so they end before the
// SDK is cleaned up. Talks still registered are closed last.
SDKHIKConnect::~SDKHIKConnect() {
    m_query.Wait();
    m_downloads.Stop();
    NET_DVR_Cleanup();
    for (const auto& talk : m_talks)
        TalkRegistry::Close(talk.second);
}

// Only NET_DVR_Init decides the result; the timeouts, the exception callback and m_fac are set
// even when it fails.
bool SDKHIKConnect::InitSDK(int fac) {
    const bool ready = NET_DVR_Init() != 0;
    NET_DVR_SetConnectTime(kConnectWaitMs, 1);
    NET_DVR_SetReconnect(kReconnectMs, 1);
    NET_DVR_SetExceptionCallBack(&SDKHIKConnect::ExceptionTrampoline, this);
    m_fac = fac;
    return ready;
}

void SDKHIKConnect::UnInitSDK() {
    NET_DVR_Cleanup();
}

// Hands out a copy, so callers can use the record after the lock is released. On false, out is
// untouched.
bool SDKHIKConnect::FindLogin(int vendorLogin, LoginRecord* out) const {
    std::lock_guard<std::mutex> lock(m_loginLock);
    auto it = m_logins.find(vendorLogin);
    if (it == m_logins.end())
        return false;
    *out = it->second;
    return true;
}

// When the lookup fails, the default record's zero counts match no channel, so the channel passes
// through unchanged, or becomes 0 for live video.
int SDKHIKConnect::VendorChannel(int vendorLogin, int channel, bool live) const {
    LoginRecord login;
    FindLogin(vendorLogin, &login);
    return ToVendorChannel(login, channel, live);
}

int SDKHIKConnect::LoginDevice(const char* address, int port, const char* user, const char* password,
                               LoginDeviceInfo* info, int) {
    if (!address || !user || !password)
        return 0;
    HCNetDeviceInfo device;
    std::memset(&device, 0, sizeof device);
    // Created before the SDK login and handed to KeepLogin at the end, so it spans the whole
    // login, including the alarm set-up.
    const LoginUnderWay underWay(m_loginLosses);
    const int32_t vendorLogin = NET_DVR_Login_V30(address, static_cast<uint16_t>(port), user, password, &device);
    if (vendorLogin < 0) {
        // Read straight after the failed login, before another SDK call can replace the error.
        const uint32_t error = NET_DVR_GetLastError();
        NoteLoginFailure(info, error, kLoginFailures);
        return 0;
    }
    LoginRecord record;
    // The record's address starts zeroed and the copy stops one byte short, so it stays
    // terminated. MessageTrampoline later matches on this text.
    std::strncpy(record.address, address, sizeof record.address - 1);
    record.analogCount = device.analogChannels;
    record.digitalCount = device.ipChannels;
    record.firstAnalog = device.firstAnalogChannel;
    record.firstDigital = device.firstIpChannel;
    if (info) {
        // Keeps the caller's values before they are overwritten; BoundReportedCounts needs both
        // sets.
        const LoginDeviceInfo given = *info;
        info->deviceKind = DeviceKindOfTypeCode(device.deviceType);
        // A count of 255 leaves the caller's value in place. Otherwise 4 analog and 8 IP channels
        // give a total of 12.
        if (device.analogChannels != 255)
            info->totalChannels = device.analogChannels + device.ipChannels;
        if (device.alarmInputs != 255)
            info->alarmInputs = device.alarmInputs;
        if (device.alarmOutputs != 255)
            info->alarmOutputs = device.alarmOutputs;
        info->audioChannels = device.audioChannels;
        info->ipChannels = device.ipChannels;
        BoundReportedCounts(info, given, address, port);
    }
    record.alarmChannel = NET_DVR_SetupAlarmChan(vendorLogin);
    {
        // The record is stored before the message callback is installed, so a message arriving at
        // once can find its login.
        std::lock_guard<std::mutex> lock(m_loginLock);
        m_logins[vendorLogin] = record;
    }
    NET_DVR_SetDVRMessageCallBack(&SDKHIKConnect::MessageTrampoline, this);
    const int alarmChannel = record.alarmChannel;
    // A connection lost during the alarm channel's set-up fails the login.
    return KeepLogin(underWay, vendorLogin, [this, alarmChannel](int sdkLogin) {
        {
            // Undoes the login if KeepLogin rejects it: the record goes first, so messages no
            // longer match it, then the alarm channel, then the SDK login.
            std::lock_guard<std::mutex> lock(m_loginLock);
            m_logins.erase(sdkLogin);
        }
        NET_DVR_CloseAlarmChan(alarmChannel);
        NET_DVR_Logout(sdkLogin);
    });
}

// Takes the login down in order: streams, alarm channel, SDK login, record, pool handle. An
// unknown handle returns false before any SDK call.
bool SDKHIKConnect::Logout(int login) {
    const int vendorLogin = m_pool.ToVendorHandle(login);
    if (vendorLogin < 0)
        return false;
    // The login's live streams end first, with their handles.
    for (int stream : m_media.LiveOfLogin(vendorLogin))
        StopRealPlay(stream, login, 0);
    LoginRecord record;
    const bool known = FindLogin(vendorLogin, &record);
    if (known)
        NET_DVR_CloseAlarmChan(record.alarmChannel);
    // Only the result depends on this call. The record and the pool handle are given up even if it
    // fails, so the host cannot retry with the same handle.
    const bool done = NET_DVR_Logout(vendorLogin) != 0;
    if (known) {
        std::lock_guard<std::mutex> lock(m_loginLock);
        m_logins.erase(vendorLogin);
    }
    m_pool.ReleaseHandle(login);
    return done;
}

void SDKHIKConnect::SetMessageCallback(int kind, void* callback, void* user) {
    m_callbacks.Set(kind, callback, user);
    // Clearing the device callback also detaches the SDK's message callback; the next successful
    // LoginDevice installs it again.
    if (kind == MessageCallbackDevice && !callback)
        NET_DVR_SetDVRMessageCallBack(nullptr, nullptr);
}

// Runs on an SDK thread. The message names its device by address, so the login is found by
// comparing that with the stored addresses. Each path returns 1, even when nothing is reported.
int SDKHIKConnect::MessageTrampoline(int32_t command, const char* address, const char* info, uint32_t length,
                                     void* user) {
    auto* self = static_cast<SDKHIKConnect*>(user);
    uint8_t row[kDeviceMessageRowSize];
    int kind;
    if (!self || !address || !AlarmRowOf(command, info, length, row, &kind))
        return 1;
    int vendorLogin = -1;
    {
        std::lock_guard<std::mutex> lock(self->m_loginLock);
        for (const auto& [handle, record] : self->m_logins) {
            if (std::strncmp(record.address, address, sizeof record.address) == 0) {
                vendorLogin = handle;
                break;
            }
        }
    }
    // Called after the lock's scope has ended, so host code reached from here can log in or out
    // without deadlocking on m_loginLock.
    if (vendorLogin >= 0)
        self->ReportMessage(vendorLogin, kind, row);
    return 1;
}

// The exception type decides which handle counts: the login for a lost connection, the stream or
// playback handle for the other two. Other types are ignored.
void SDKHIKConnect::ExceptionTrampoline(uint32_t type, int32_t login, int32_t handle, void* user) {
    auto* self = static_cast<SDKHIKConnect*>(user);
    if (!self)
        return;
    if (type == HCNET_EXCEPTION_LOST)
        self->ReportLost(login);
    else if (type == HCNET_EXCEPTION_PREVIEW)
        self->ReportStreamBroken(handle);
    else if (type == HCNET_EXCEPTION_PLAYBACK)
        self->m_media.ReportBrokeOff(handle);
}
