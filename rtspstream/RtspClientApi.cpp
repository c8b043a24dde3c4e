/*
 * Exports the C interface as thin calls on the session class, the registry and the log. A handle
 * is given out only once playing has begun; from then on the registry leads from the handle to the
 * session, and stopping takes it out there before it is torn down and freed.
 */
#include "RtspClientApi.h"

#include "RtspCliAppManager.h"
#include "RtspClientApp.h"
#include "RtspLog.h"
#include "RtspReceiveLoop.h"

#include <new>

extern "C" {

RTSP_API RtspHandle RtspClient_StartRealPlay(RtspRealPlayParam param, const char* address, int32_t port,
                                             const char* user, const char* password, int32_t* error) {
    CRtspCliApp* session = new (std::nothrow) CRtspCliApp(param, address, port, user, password);
    if (!session)
        return 0;
    const int result = session->StartPlay();
    if (result == RTSP_START_OK)
        return session->Handle();
    if (error)
        *error = result;
    delete session;
    return 0;
}

RTSP_API bool RtspClient_StopRealPlay(RtspHandle handle) {
    // TakeCli returns only after the supervision round has let go of the session, so it can be
    // deleted below. A second stop with the same handle gets null.
    CRtspCliApp* session = CRtspCliAppManager::GetInstance()->TakeCli(handle);
    if (!session)
        return false;
    session->StopPlay(false);
    delete session;
    return true;
}

RTSP_API bool RtspClient_SetRealDataCallback(RtspHandle handle, RtspRealDataCallback callback, intptr_t user) {
    // WithCli runs the lambda before it returns, so capturing the arguments by reference is sound.
    return CRtspCliAppManager::GetInstance()->WithCli(
        handle, [&](CRtspCliApp* session) { session->SetDataCallback(callback, user); });
}

RTSP_API bool RtspClient_SetRealBroken(RtspHandle handle, RtspRealBrokenCallback callback, intptr_t user) {
    return CRtspCliAppManager::GetInstance()->WithCli(
        handle, [&](CRtspCliApp* session) { session->SetBrokenCallback(callback, user); });
}

RTSP_API void RtspClient_Uninit(void) {
    CRtspCliAppManager::DestroyInstance();
    RtspReceiveLoop::Instance().Stop();
}

RTSP_API void RtspClient_SetLogCallback(RtspLogCallback callback, intptr_t user) {
    RtspLog::SetCallback(callback, user);
}

} // extern "C"
