// TekConnect: start-up, logins and the configuration block the adapter answers itself.
#include "TekConnect.h"

#include "LoginFailureCodes.h"
#include "LoginStreams.h"
#include "ReportedCounts.h"

#include <QtGlobal>

#include <cstring>

namespace {

// A count byte with this value tells nothing, so LoginDevice leaves the host's own figure in
// place.
constexpr uint8_t kNotReported = 255;

// What the SDK's login errors say about the device.
constexpr LoginFailureCode kLoginFailures[] = {
    {TEK_ERR_PASSWORD, LoginFailureCredentials},
    {TEK_ERR_REFUSED, LoginFailureRefused},
    {TEK_ERR_CONNECT, LoginFailureUnreachable},
    {TEK_ERR_TIMEOUT, LoginFailureSilent},
};

} // namespace

VendorAdapter* CreateVendorAdapter() {
    return new TekConnect;
}

TekConnect::~TekConnect() {
    TEK_Cleanup();
}

// The result is that of TEK_Init alone; the wait times, the callback and m_fac are set even when
// it fails. The object goes along as the callback's user pointer, which is how ExceptionTrampoline
// finds it again.
bool TekConnect::InitSDK(int fac) {
    const bool ready = TEK_Init() != 0;
    TEK_SetConnectTime(kConnectWaitMs, 1);
    TEK_SetReconnect(kReconnectMs, 1);
    TEK_SetExceptionCallBack(&TekConnect::ExceptionTrampoline, this);
    m_fac = fac;
    return ready;
}

void TekConnect::UnInitSDK() {
    TEK_Cleanup();
}

// Returns the adapter's own handle, or 0 when an argument is null or the SDK refuses the login. On
// a refusal the SDK's error is matched against kLoginFailures and noted in info.
int TekConnect::LoginDevice(const char* address, int port, const char* user, const char* password,
                            LoginDeviceInfo* info, int) {
    if (!address || !user || !password)
        return 0;
    TekDeviceInfo device;
    std::memset(&device, 0, sizeof device);
    // Made before TEK_Login and handed to KeepLogin at the end, so it spans the whole time in
    // which the SDK may already report on a login that has no adapter handle yet.
    const LoginUnderWay underWay(m_loginLosses);
    const int32_t vendorLogin = TEK_Login(address, static_cast<uint16_t>(port), user, password, &device);
    if (vendorLogin < 0) {
        const uint32_t error = TEK_GetLastError();
        NoteLoginFailure(info, error, kLoginFailures);
        return 0;
    }
    if (info) {
        // The host's values are copied before the device's counts go over them, because
        // BoundReportedCounts needs both.
        const LoginDeviceInfo given = *info;
        info->deviceKind = DeviceKindIpc;
        if (device.channels != kNotReported)
            info->totalChannels = device.channels;
        if (device.alarmInputs != kNotReported)
            info->alarmInputs = device.alarmInputs;
        if (device.alarmOutputs != kNotReported)
            info->alarmOutputs = device.alarmOutputs;
        info->deviceValue = 0;
        BoundReportedCounts(info, given, address, port);
    }
    return KeepLogin(underWay, vendorLogin, [](int sdkLogin) { TEK_Logout(sdkLogin); });
}

// The handle is released even when TEK_Logout fails, so the host cannot use it again; the result
// only passes on the SDK's answer. Streams must go first, while both their handles and the login
// are still valid.
bool TekConnect::Logout(int login) {
    const int vendorLogin = m_pool.ToVendorHandle(login);
    if (vendorLogin < 0)
        return false;
    // The login's live streams end first, with their handles.
    StopLoginStreams(m_mediaLock, m_liveLogins, vendorLogin, [&](int stream) { StopRealPlay(stream, login, 0); });
    const bool done = TEK_Logout(vendorLogin) != 0;
    m_pool.ReleaseHandle(login);
    return done;
}

// A lost login is identified by login, a broken preview by handle; other exception types are
// ignored.
void TekConnect::ExceptionTrampoline(uint32_t type, int32_t login, int32_t handle, void* user) {
    auto* self = static_cast<TekConnect*>(user);
    if (!self)
        return;
    if (type == TEK_EXCEPTION_LOST)
        self->ReportLost(login);
    else if (type == TEK_EXCEPTION_PREVIEW)
        self->ReportStreamBroken(handle);
}

// Answered without asking the device. Only the head and the entry of the requested channel are
// written, and the other entries keep what the buffer held. For channel 2 the entry starts at 8 +
// 2 * 168 = 344.
bool TekConnect::GetDevConfig(int, int command, int channel, const void*, void* out, int, int, bool) {
    if (command != kChannelBlockCommand || channel < 0 || channel >= kChannelBlockChannels || !out)
        return false;
    auto* block = static_cast<uint8_t*>(out);
    const int32_t head[2] = {kChannelBlockEntries, channel};
    // Copied bytewise, so the caller's buffer needs no int alignment.
    std::memcpy(block, head, sizeof head);
    uint8_t* entry = block + kChannelBlockHead + channel * kChannelBlockEntry;
    std::memset(entry, 0, kChannelBlockEntry);
    const int32_t number = channel;
    std::memcpy(entry, &number, sizeof number);
    return true;
}
