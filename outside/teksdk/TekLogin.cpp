// Library state, logins and the test hooks of the TEKSDK stand-in.
#include "TekState.h"

#include "DevsimPersonality.h"

#include <cstring>

using namespace devsim;
using namespace tek;

namespace {

constexpr uint8_t kNotReported = 255;

void copyText(char* field, size_t size, const std::string& text) {
    const size_t n = std::min(size - 1, text.size());
    memcpy(field, text.data(), n);
    field[n] = 0;
}

uint8_t countByte(int value) {
    return static_cast<uint8_t>(value < 0 ? 0 : value > 255 ? 255 : value);
}

} // namespace

TEK_API int TEK_Init(void) {
    {
        std::lock_guard<std::mutex> lock(state().mutex);
        state().ready = true;
    }
    startReconnector();
    setError(TEK_OK);
    return 1;
}

TEK_API int TEK_Cleanup(void) {
    state().reconnector.stop();
    std::map<int, std::shared_ptr<Login>> logins;
    std::map<int, std::shared_ptr<Stream>> streams;
    {
        std::lock_guard<std::mutex> lock(state().mutex);
        logins.swap(state().logins);
        streams.swap(state().streams);
        state().ready = false;
    }
    for (auto& [id, s] : streams)
        closeStream(s);
    for (auto& [id, login] : logins)
        login->session->close();
    setError(TEK_OK);
    return 1;
}

TEK_API uint32_t TEK_GetLastError(void) {
    return lastError();
}

TEK_API int TEK_SetConnectTime(uint32_t waitMs, uint32_t tryTimes) {
    if (waitMs == 0 || tryTimes == 0 || waitMs > 600000)
        return fail(TEK_ERR_ARGUMENT, 0);
    std::lock_guard<std::mutex> lock(state().mutex);
    state().connectWaitMs = static_cast<int>(waitMs);
    return 1;
}

TEK_API int TEK_SetReconnect(uint32_t intervalMs, int enable) {
    if (enable && intervalMs == 0)
        return fail(TEK_ERR_ARGUMENT, 0);
    state().reconnector.setInterval(intervalMs, enable != 0);
    return 1;
}

TEK_API int32_t TEK_Login(const char* address, uint16_t port, const char* user, const char* password,
                          TekDeviceInfo* info) {
    int waitMs;
    bool unknownCounts;
    {
        std::lock_guard<std::mutex> lock(state().mutex);
        if (!state().ready)
            return fail(TEK_ERR_NOT_INIT, -1);
        waitMs = state().connectWaitMs;
        unknownCounts = state().unknownCounts;
    }
    if (!address || !user || !password)
        return fail(TEK_ERR_ARGUMENT, -1);
    std::shared_ptr<DevsimSession> session;
    const int32_t r = DevsimSession::login(address, port, user, password, waitMs, session);
    if (r != ResultOk)
        return fail(errorOf(r), -1);
    int id;
    {
        std::lock_guard<std::mutex> lock(state().mutex);
        id = state().nextLogin++;
    }
    startSession(id, session); // its handler finds nothing until the login is registered below
    MakerPersonality personality;
    if (!requestPersonality(*session, "teksdk", waitMs, &personality)) {
        session->close(); // not a device this SDK speaks to
        return fail(TEK_ERR_CONNECT, -1);
    }
    auto login = std::make_shared<Login>();
    login->address = address;
    login->port = port;
    login->user = user;
    login->password = password;
    login->session = session;
    login->description = session->description();
    {
        std::lock_guard<std::mutex> lock(state().mutex);
        state().logins[id] = login;
    }
    if (info) {
        const DeviceDescription& d = login->description;
        memset(info, 0, sizeof *info);
        copyText(info->serialNumber, sizeof info->serialNumber, d.model + d.deviceId);
        info->alarmInputs = unknownCounts ? kNotReported : countByte(d.alarmInputs);
        info->alarmOutputs = unknownCounts ? kNotReported : countByte(d.alarmOutputs);
        info->channels = unknownCounts ? kNotReported : countByte(d.channels);
        info->diskCount = countByte(d.disks);
        info->deviceType = countByte(personality.typeCode);
    }
    setError(TEK_OK);
    return id;
}

TEK_API int TEK_Logout(int32_t id) {
    std::shared_ptr<Login> login;
    std::vector<std::shared_ptr<Stream>> streams;
    {
        std::lock_guard<std::mutex> lock(state().mutex);
        auto it = state().logins.find(id);
        if (it == state().logins.end())
            return fail(TEK_ERR_HANDLE, 0);
        login = it->second;
        state().logins.erase(it);
        for (int h : login->streams) {
            auto s = state().streams.find(h);
            if (s != state().streams.end()) {
                streams.push_back(s->second);
                state().streams.erase(s);
            }
        }
    }
    for (auto& s : streams)
        closeStream(s);
    login->session->request(OpLogout, {}, nullptr, login->session->boundedWait(1000));
    login->session->close();
    setError(TEK_OK);
    return 1;
}

TEK_API void TEK_TestSetStream(const TekTestStream* stream) {
    std::lock_guard<std::mutex> lock(state().mutex);
    state().testStream = stream ? *stream : TekTestStream{1, 0, 0, 0, 0, 1};
}

TEK_API void TEK_TestSetReconnectInterval(uint32_t intervalMs) {
    state().reconnector.setTestInterval(intervalMs);
}

TEK_API void TEK_TestSetUnknownCounts(int unknown) {
    std::lock_guard<std::mutex> lock(state().mutex);
    state().unknownCounts = unknown != 0;
}
