#pragma once

// Control of the scriptable test play library (libvelmo_test_play.so), which offers every PlayApi_
// export. A test loads the library the way the client does (SDKInfo.xml of a scratch installation, any
// number of copies under different maker numbers, each with its own state) and reaches a loaded copy
// through TestPlayControl over the copy's module handle.
//
// - Results: every export answers success (1) unless a result is set for its name, on one port or on
//   all (-1); results queued for one call each come first. GetPlayPos answers the result / 1000.
// - Calls: every call is recorded with its port, up to four integer arguments, its text argument and
//   whether it came from inside one of the library's callbacks (which the client must never do).
// - Frames: each port has a thread of its own that calls the display callback with planar frames of a
//   given size and reported byte count (the buffer holds exactly the reported bytes), the
//   decode-password callback and the file-end callback. Frames go out only while the port is open and
//   playing; PlayApi_StopPlay, PlayApi_CloseStream and PlayApi_CloseFile wait until the port's thread
//   has left a callback it is in, as a real library does.
// - Decoded time: PlayApi_QueryInfo kind 1 tells the local date and time set for the port (six ints).
// - Capture: DeliverCapture calls the callback of PlayApi_OpenAudioRecord on the test's thread with a
//   chunk of any length, and with late also after PlayApi_CloseAudioRecord (a library calling back too
//   late).

#include <dlfcn.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

struct TestPlayCall {
    char name[48];
    int port;
    int64_t args[4];
    char text[256];
    int fromCallback;
};

// The control exports, resolved by name.
#define TESTPLAY_CONTROL_LIST(X)                                                                                       \
    X(TestPlay_Reset, void, ())                                                                                        \
    X(TestPlay_SetResult, void, (const char* name, int port, int result))                                              \
    X(TestPlay_QueueResult, void, (const char* name, int port, int result))                                            \
    X(TestPlay_CallCount, int, ())                                                                                     \
    X(TestPlay_GetCall, int, (int index, TestPlayCall* call))                                                          \
    X(TestPlay_ClearCalls, void, ())                                                                                   \
    X(TestPlay_DeliverFrames, int, (int port, int width, int height, int reportedSize, int count, int intervalMs))     \
    X(TestPlay_RaiseDecodeError, int, (int port, int errorCode))                                                       \
    X(TestPlay_RaiseFileEnd, int, (int port))                                                                          \
    X(TestPlay_WaitIdle, int, (int port, int timeoutMs))                                                               \
    X(TestPlay_DeliveredFrames, int, (int port))                                                                       \
    X(TestPlay_CallsFromCallback, int, ())                                                                             \
    X(TestPlay_DeliverCapture, int, (const uint8_t* data, int length, int late))                                       \
    X(TestPlay_SetDecodedTime, void, (int port, int64_t seconds))                                                      \
    X(TestPlay_SetRecordError, void, (int port, int error))                                                            \
    X(TestPlay_SetCallHook, void, (const char* name, void (*hook)(void*), void* context))

class TestPlayControl {
public:
    explicit TestPlayControl(void* module) {
#define TESTPLAY_RESOLVE(name, result, args) m_##name = reinterpret_cast<result(*) args>(dlsym(module, #name));
        TESTPLAY_CONTROL_LIST(TESTPLAY_RESOLVE)
#undef TESTPLAY_RESOLVE
    }
    bool Valid() const {
        return m_TestPlay_Reset != nullptr;
    }

    // Clears results, calls and counters and ends every port's pending work.
    void Reset() {
        m_TestPlay_Reset();
    }
    // The result of export name on port (-1: every port without a result of its own).
    void SetResult(const char* name, int result, int port = -1) {
        m_TestPlay_SetResult(name, port, result);
    }
    // Answers of export name on port (-1: every port), one per call, before the standing result.
    void QueueResults(const char* name, const std::vector<int>& results, int port = -1) {
        for (int r : results)
            m_TestPlay_QueueResult(name, port, r);
    }
    std::vector<TestPlayCall> Calls() const {
        std::vector<TestPlayCall> calls(static_cast<size_t>(m_TestPlay_CallCount()));
        for (size_t i = 0; i < calls.size(); ++i)
            if (!m_TestPlay_GetCall(int(i), &calls[i]))
                calls.resize(i);
        return calls;
    }
    // The calls of one export (on one port, or on all with -1).
    std::vector<TestPlayCall> Calls(const char* name, int port = -1) const {
        std::vector<TestPlayCall> matching;
        for (const TestPlayCall& c : Calls())
            if (std::strcmp(c.name, name) == 0 && (port == -1 || c.port == port))
                matching.push_back(c);
        return matching;
    }
    std::vector<std::string> CallNames(int port = -1) const {
        std::vector<std::string> names;
        for (const TestPlayCall& c : Calls())
            if (port == -1 || c.port == port)
                names.push_back(c.name);
        return names;
    }
    void ClearCalls() {
        m_TestPlay_ClearCalls();
    }
    // Queues count frames (-1: until the port stops) of width x height with reportedSize bytes, one every
    // intervalMs, on the port's thread.
    void DeliverFrames(int port, int width, int height, int reportedSize, int count, int intervalMs = 0) {
        m_TestPlay_DeliverFrames(port, width, height, reportedSize, count, intervalMs);
    }
    void DeliverFrames(int port, int width, int height, int count) {
        DeliverFrames(port, width, height, width * height * 3 / 2, count, 0);
    }
    void RaiseDecodeError(int port, int errorCode) {
        m_TestPlay_RaiseDecodeError(port, errorCode);
    }
    void RaiseFileEnd(int port) {
        m_TestPlay_RaiseFileEnd(port);
    }
    // Waits until the port's thread has done everything queued (endless deliveries excepted).
    bool WaitIdle(int port, int timeoutMs = 10000) {
        return m_TestPlay_WaitIdle(port, timeoutMs) != 0;
    }
    int DeliveredFrames(int port) const {
        return m_TestPlay_DeliveredFrames(port);
    }
    int CallsFromCallback() const {
        return m_TestPlay_CallsFromCallback();
    }

    // Calls the capture callback with the chunk; false when capture is not open (and not late) or was
    // never opened.
    bool DeliverCapture(const std::vector<uint8_t>& chunk, bool late = false) {
        return m_TestPlay_DeliverCapture(chunk.data(), int(chunk.size()), late ? 1 : 0) != 0;
    }
    // Runs hook(context) inside every call of export name, on the caller's thread, after the call is
    // recorded (null hook: none). Reset clears the hooks.
    void SetCallHook(const char* name, void (*hook)(void*), void* context) {
        m_TestPlay_SetCallHook(name, hook, context);
    }

    // What PlayApi_QueryInfo kind 1 tells on port: seconds since 1970 as local time (0: nothing).
    // The errno PlayApi_QueryInfo kind 2 tells for the port (a recording its file stopped taking).
    void SetRecordError(int port, int error) {
        m_TestPlay_SetRecordError(port, error);
    }
    void SetDecodedTime(int port, int64_t seconds) {
        m_TestPlay_SetDecodedTime(port, seconds);
    }

private:
#define TESTPLAY_MEMBER(name, result, args) result(*m_##name) args = nullptr;
    TESTPLAY_CONTROL_LIST(TESTPLAY_MEMBER)
#undef TESTPLAY_MEMBER
};
