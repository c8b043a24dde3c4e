// GtnetConnect: start-up, logins and alarm messages.
#include "GtnetConnect.h"

#include "EventLines.h"
#include "GtnetAlarm.h"
#include "LoginFailureCodes.h"
#include "ReportedCounts.h"

#include <QtGlobal>

#include <cstring>

namespace {

// What the SDK's login errors say about the device.
constexpr LoginFailureCode kLoginFailures[] = {
    {GTNET_ERR_PASSWORD, LoginFailureCredentials},
    {GTNET_ERR_REFUSED, LoginFailureRefused},
    {GTNET_ERR_CONNECT, LoginFailureUnreachable},
    {GTNET_ERR_TIMEOUT, LoginFailureSilent},
};

} // namespace

VendorAdapter* CreateVendorAdapter() {
    return new GtnetConnect;
}

// The query and the download poll end before GTNET_Cleanup, because both reach the SDK through
// this object's overrides.
GtnetConnect::~GtnetConnect() {
    m_query.Wait();
    m_downloads.Stop();
    GTNET_Cleanup();
}

bool GtnetConnect::InitSDK(int fac) {
    const bool ready = GTNET_Init() != 0;
    // Both callbacks get this object as user, and the trampolines cast it back.
    GTNET_SetAlarmCallback(&GtnetConnect::AlarmTrampoline, this);
    GTNET_SetExceptionCallback(&GtnetConnect::ExceptionTrampoline, this);
    m_fac = fac;
    return ready;
}

void GtnetConnect::UnInitSDK() {
    GTNET_Cleanup();
}

int GtnetConnect::LoginDevice(const char* address, int port, const char* user, const char* password,
                              LoginDeviceInfo* info, int) {
    if (!address || !user || !password)
        return 0;
    GtnetDeviceInfo device;
    std::memset(&device, 0, sizeof device);
    int error = 0;
    // Has to exist before GTNET_Login, since KeepLogin judges by it whether the connection was
    // lost in the meantime.
    const LoginUnderWay underWay(m_loginLosses);
    const int vendorLogin = GTNET_Login(address, static_cast<uint16_t>(port), user, password, &device, &error);
    if (vendorLogin <= 0) {
        const int lastError = GTNET_GetLastError();
        NoteLoginFailure(info, lastError, kLoginFailures);
        return 0;
    }
    if (info) {
        // What the device reported.
        const LoginDeviceInfo given = *info;
        // Only these five fields are filled here; the caller's other fields are not assigned.
        info->totalChannels = device.channels;
        info->alarmInputs = device.alarmInputs;
        info->alarmOutputs = device.alarmOutputs;
        info->audioChannels = device.talkChannels;
        info->deviceKind = DeviceKindIpc;
        BoundReportedCounts(info, given, address, port);
    }
    // Paired with GTNET_BeforeLogout, which precedes GTNET_Logout both in the cleanup below and in
    // Logout.
    GTNET_AfterLogin(vendorLogin);
    // A connection lost during the steps after the SDK's login fails the login.
    return KeepLogin(underWay, vendorLogin, [](int sdkLogin) {
        GTNET_BeforeLogout(sdkLogin);
        GTNET_Logout(sdkLogin);
    });
}

// LiveOfLogin is asked with the SDK's login, as AddLive recorded it, but the streams go to
// StopRealPlay as host handles. The login's handle is released even when GTNET_Logout refuses, so
// a second Logout ends at the pool lookup.
bool GtnetConnect::Logout(int login) {
    const int vendorLogin = m_pool.ToVendorHandle(login);
    if (vendorLogin < 0)
        return false;
    // The login's live streams end first, with their handles.
    for (int stream : m_media.LiveOfLogin(vendorLogin))
        StopRealPlay(stream, login, 0);
    GTNET_BeforeLogout(vendorLogin);
    const bool done = GTNET_Logout(vendorLogin) != 0;
    m_pool.ReleaseHandle(login);
    EventLines::OfLibrary().Release(uint32_t(vendorLogin)); // a later login may take the handle again
    return done;
}

// Clearing the device callback also withdraws the SDK's alarm callback. Setting a new one does not
// register it again: only InitSDK does.
void GtnetConnect::SetMessageCallback(int kind, void* callback, void* user) {
    m_callbacks.Set(kind, callback, user);
    if (kind == MessageCallbackDevice && !callback)
        GTNET_SetAlarmCallback(nullptr, nullptr);
}

int GtnetConnect::AlarmTrampoline(int, int login, const char* info, int length, void* user) {
    auto* self = static_cast<GtnetConnect*>(user);
    if (!self)
        return 1;
    uint8_t row[kDeviceMessageRowSize];
    int kind = 0;
    // A dropped record, such as input 40 or type 4, ends here without a message; the SDK gets 1
    // either way.
    if (GtnetAlarmRow(login, info, length, row, &kind))
        self->ReportMessage(login, kind, row);
    return 1;
}

// What handle stands for depends on the code: a login, a live stream or a playback. Other codes
// are ignored.
void GtnetConnect::ExceptionTrampoline(int code, int handle, void* user) {
    auto* self = static_cast<GtnetConnect*>(user);
    if (!self)
        return;
    if (code == GTNET_EXCEPTION_LOST)
        self->ReportLost(handle);
    else if (code == GTNET_EXCEPTION_PREVIEW)
        self->ReportStreamBroken(handle);
    else if (code == GTNET_EXCEPTION_PLAYBACK)
        self->m_media.ReportBrokeOff(handle);
}
