// Library state, logins and the test hooks of the TEKSDK stand-in.
#include "TekState.h"

#include "FixedText.h"

#include <cstring>

using namespace devsim;
using namespace tek;

namespace {

constexpr uint8_t kNotReported = 255;

} // namespace

TEK_API int TEK_Init(void) {
    state().start();
    setError(TEK_OK);
    return 1;
}

TEK_API int TEK_Cleanup(void) {
    state().stop();
    setError(TEK_OK);
    return 1;
}

TEK_API uint32_t TEK_GetLastError(void) {
    return lastError();
}

TEK_API int TEK_SetConnectTime(uint32_t waitMs, uint32_t tryTimes) {
    return state().setConnectTime(waitMs, tryTimes) ? 1 : fail(TEK_ERR_ARGUMENT, 0);
}

TEK_API int TEK_SetReconnect(uint32_t intervalMs, int enable) {
    return state().setReconnect(intervalMs, enable != 0) ? 1 : fail(TEK_ERR_ARGUMENT, 0);
}

TEK_API int TEK_SetExceptionCallBack(TekExceptionCallback callback, void* user) {
    state().setExceptionCallback(callback, user);
    return 1;
}

TEK_API int32_t TEK_Login(const char* address, uint16_t port, const char* user, const char* password,
                          TekDeviceInfo* info) {
    // A negative wait means the library is not started. This is tested before the arguments, so
    // null pointers passed too early still report TEK_ERR_NOT_INIT.
    const int waitMs = state().readyWait();
    if (waitMs < 0)
        return fail(TEK_ERR_NOT_INIT, -1);
    if (!address || !user || !password)
        return fail(TEK_ERR_ARGUMENT, -1);
    int id;
    std::shared_ptr<Login> login;
    // On success this sets both id and login, which are used below; on failure the result code is
    // translated by errorOf into a TEK_ error.
    const int32_t r = state().login(address, port, user, password, "teksdk", waitMs, &id, &login);
    if (r != ResultOk)
        return fail(errorOf(r), -1);
    if (info) {
        bool unknownCounts;
        {
            // Held only to read the flag that TEK_TestSetUnknownCounts writes under the same
            // mutex.
            std::lock_guard<std::mutex> lock(state().mutex);
            unknownCounts = state().unknownCounts;
        }
        const DeviceDescription& d = login->description;
        // Clears fields not set below, such as firstChannel, so they read 0 whatever the caller
        // passed in.
        memset(info, 0, sizeof *info);
        copyText(info->serialNumber, sizeof info->serialNumber, d.model + d.deviceId);
        info->alarmInputs = unknownCounts ? kNotReported : reportedCountByte(d.alarmInputs);
        info->alarmOutputs = unknownCounts ? kNotReported : reportedCountByte(d.alarmOutputs);
        info->channels = unknownCounts ? kNotReported : reportedCountByte(d.channels);
        // The disk count and device type are filled from the device even when the test hook hides
        // the other counts.
        info->diskCount = countByte(d.disks);
        info->deviceType = countByte(login->personality.typeCode);
    }
    setError(TEK_OK);
    return id;
}

TEK_API int TEK_Logout(int32_t id) {
    if (!state().logout(id))
        return fail(TEK_ERR_HANDLE, 0);
    setError(TEK_OK);
    return 1;
}

TEK_API void TEK_TestSetStream(const TekTestStream* stream) {
    std::lock_guard<std::mutex> lock(state().mutex);
    // Null restores the defaults: packets in order, none dropped or repeated, no start near the
    // wrap, the default payload size and seed 1. TEK_RealPlay reads these settings when it creates
    // a stream, so open streams keep theirs.
    state().testStream = stream ? *stream : TekTestStream{1, 0, 0, 0, 0, 1};
}

TEK_API void TEK_TestSetReconnectInterval(uint32_t intervalMs) {
    state().reconnector.setTestInterval(intervalMs);
}

TEK_API void TEK_TestSetUnknownCounts(int unknown) {
    std::lock_guard<std::mutex> lock(state().mutex);
    state().unknownCounts = unknown != 0;
}
