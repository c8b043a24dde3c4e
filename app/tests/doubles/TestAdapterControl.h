#pragma once

// Control of the scriptable test adapter (libvelmo_test_adapter.so), which offers every export of the
// device-adapter interface. A test loads it the way the client does (SDKInfo.xml of a scratch
// installation) and reaches a loaded copy through TestAdapterControl over the copy's module handle.
//
// - Results: every export answers success unless a result is set for its name (bool exports: 0 or 1;
//   handle exports: the handle, 0 for failure; INT_MIN: unset again). Without a set result a login
//   answers port + 1000 (the password "bad" is refused) with 4 channels and 2 alarm inputs, and stream,
//   talk, playback and download handles count up from 100; a login set to fail says the failure set as
//   "LoginFailure" (a LoginFailure), if any.
// - Calls: every call is recorded with up to four integer arguments and its text argument; a call hook
//   set for an export runs inside each of its calls first (a device that takes long to answer).
// - Data: the stream callback of a live stream is called from a thread of the adapter with bytes the
//   test gives; Korv_StopRealPlay waits until that thread has left the callback.
// - Device callbacks: a message or a lost connection is reported on the test's thread.
// - Records: a search answers 0 and calls back on the adapter's thread with the records set for the
//   query's channel (the query's device id written into each), none for other channels, or -1 when the
//   channel's search is set to fail.
// - Playbacks and downloads: their callbacks are kept; DeliverPlayPos and DeliverPlayData call them on
//   the test's thread (with late also after the stop). With a pace set, each new playback or download
//   gets a thread that calls position and data callbacks at that interval until it is stopped or
//   stalled; Korv_StopPlayback and Korv_StopDownLoad wait until that thread has ended.
// - Talk: every packet given to Korv_SendTalkData is kept; DeliverTalkData calls a talk's data callback
//   on the test's thread, and with late also after Korv_StopTalk (an adapter calling back too late).
//   HoldTalkSends holds every send until released or until its talk stops.
// - Blocks: a configuration block set for a command is what Korv_GetDevConfig of that command copies
//   out and what Korv_SetDevConfig of it overwrites (the set size is the block's size); channel names
//   (1) and the network block (41) are kept from a write even without a set block. A PTZ block set for
//   command 10 or 36 is copied into the output of Korv_SendPtzCtrl. Calls that take a buffer keep its
//   first bytes in the recorded call: the PTZ parameter block and the point record after it, the
//   I/O control buffer, the network block over the LAN, the written configuration block.
// - LAN search: Korv_SearchDevice takes the set time and answers the set results; its recorded call
//   holds the time-out and the steady-clock microseconds of its start and end.

#include "DeviceAdapterTypes.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

struct TestAdapterCall {
    char name[48];
    int64_t args[4];
    char text[256];
    int32_t byteCount; // bytes of the buffer argument kept below (at most 256)
    uint8_t bytes[256];
};

// Kinds of TestAdapter_SetBlock.
enum TestAdapterBlockKind { TestAdapterConfigBlock = 0, TestAdapterPtzBlock = 1 };

#define TESTADAPTER_CONTROL_LIST(X)                                                                                    \
    X(TestAdapter_Reset, void, ())                                                                                     \
    X(TestAdapter_SetResult, void, (const char* name, int result))                                                     \
    X(TestAdapter_CallCount, int, ())                                                                                  \
    X(TestAdapter_GetCall, int, (int index, TestAdapterCall* call))                                                    \
    X(TestAdapter_ClearCalls, void, ())                                                                                \
    X(TestAdapter_DeliverRealData, int,                                                                                \
      (int stream, int dataType, const uint8_t* data, int length, int count, int intervalMs))                          \
    X(TestAdapter_WaitIdle, int, (int timeoutMs))                                                                      \
    X(TestAdapter_LoginCount, int, ())                                                                                 \
    X(TestAdapter_Message, void, (int login, int kind, const uint8_t* data, int length))                               \
    X(TestAdapter_Disconnect, void, (int login))                                                                       \
    X(TestAdapter_InitFac, int, ())                                                                                    \
    X(TestAdapter_LoadDir, const char*, ())                                                                            \
    X(TestAdapter_SetLoginHook, void, (void (*hook)(void*), void* context))                                            \
    X(TestAdapter_LastLogout, int, ())                                                                                 \
    X(TestAdapter_SetStreamError, void, (int error))                                                                   \
    X(TestAdapter_SetStartHook, void, (void (*hook)(int login, int channel, void* context), void* context))            \
    X(TestAdapter_SetCallHook, void,                                                                                   \
      (const char* name, void (*hook)(const int64_t* args, void* context), void* context))                             \
    X(TestAdapter_DeliverAfterStop, int, (int stream, int dataType, const uint8_t* data, int length))                  \
    X(TestAdapter_DeliverTalkData, int, (int talk, const uint8_t* data, int length, int flag, int late))               \
    X(TestAdapter_TalkPacketCount, int, ())                                                                            \
    X(TestAdapter_HoldTalkSends, int, (int hold, int waitForHeld))                                                     \
    X(TestAdapter_GetTalkPacket, int, (int index, uint8_t* out, int size))                                             \
    X(TestAdapter_SetRecords, void, (int channel, const RecordFileEntry* records, int count))                          \
    X(TestAdapter_SetPlaybackPace, void, (int intervalMs))                                                             \
    X(TestAdapter_StallPlayback, void, (int handle, int stalled))                                                      \
    X(TestAdapter_DeliverPlayback, int, (int handle, int total, int done, const uint8_t* data, int length, int late))  \
    X(TestAdapter_RealPlayEvent, int, (int stream, int code))                                                          \
    X(TestAdapter_SetBlock, void, (int kind, int command, const void* data, int size))                                 \
    X(TestAdapter_GetBlock, int, (int kind, int command, void* out, int size))                                         \
    X(TestAdapter_SetSearch, void, (int durationMs, const DeviceSearchResult* results, int count))

class TestAdapterControl {
public:
    explicit TestAdapterControl(void* module) {
#define TESTADAPTER_RESOLVE(name, result, args) m_##name = reinterpret_cast<result(*) args>(dlsym(module, #name));
        TESTADAPTER_CONTROL_LIST(TESTADAPTER_RESOLVE)
#undef TESTADAPTER_RESOLVE
    }
    bool Valid() const {
        return m_TestAdapter_Reset != nullptr;
    }

    // Clears results and calls and ends pending deliveries.
    void Reset() {
        m_TestAdapter_Reset();
    }
    void SetResult(const char* name, int result) {
        m_TestAdapter_SetResult(name, result);
    }
    std::vector<TestAdapterCall> Calls() const {
        std::vector<TestAdapterCall> calls(static_cast<size_t>(m_TestAdapter_CallCount()));
        for (size_t i = 0; i < calls.size(); ++i)
            if (!m_TestAdapter_GetCall(int(i), &calls[i]))
                calls.resize(i);
        return calls;
    }
    std::vector<TestAdapterCall> Calls(const char* name) const {
        std::vector<TestAdapterCall> matching;
        for (const TestAdapterCall& c : Calls())
            if (std::strcmp(c.name, name) == 0)
                matching.push_back(c);
        return matching;
    }
    void ClearCalls() {
        m_TestAdapter_ClearCalls();
    }
    // Calls the stream's data callback count times with the bytes, one every intervalMs, from the
    // adapter's thread.
    bool DeliverRealData(int stream, int dataType, const std::vector<uint8_t>& bytes, int count = 1,
                         int intervalMs = 0) {
        return m_TestAdapter_DeliverRealData(stream, dataType, bytes.data(), int(bytes.size()), count, intervalMs);
    }
    bool WaitIdle(int timeoutMs = 10000) {
        return m_TestAdapter_WaitIdle(timeoutMs) != 0;
    }

    int LoginCount() const {
        return m_TestAdapter_LoginCount();
    }
    // Raises the device-message callback for login with a message of kind.
    void Message(int login, int kind, const uint8_t* data, int length) {
        m_TestAdapter_Message(login, kind, data, length);
    }
    // Raises the exception callback: the connection of login is lost.
    void Disconnect(int login) {
        m_TestAdapter_Disconnect(login);
    }
    // The maker number Korv_InitSDK was given (-1 before).
    int InitFac() const {
        return m_TestAdapter_InitFac();
    }
    // The current folder while the library loaded.
    std::string LoadDir() const {
        return m_TestAdapter_LoadDir();
    }
    // Runs hook(context) inside every login, before it answers.
    void SetLoginHook(void (*hook)(void*), void* context) {
        m_TestAdapter_SetLoginHook(hook, context);
    }
    // The handle of the last Korv_Logout (0 when none came).
    int LastLogout() const {
        return m_TestAdapter_LastLogout();
    }

    // The error value a refused Korv_StartRealPlay writes (-1 until set; a result of 0 refuses).
    void SetStreamError(int error) {
        m_TestAdapter_SetStreamError(error);
    }
    // Runs hook(login, channel, context) at the start of every Korv_StartRealPlay, before it answers
    // (null: none; Reset clears it).
    void SetStartHook(void (*hook)(int login, int channel, void* context), void* context) {
        m_TestAdapter_SetStartHook(hook, context);
    }
    // Runs hook(args, context) inside every call of the export name before it is recorded and answers,
    // with the call's first four integer arguments as recorded (null: none; Reset clears them all).
    void SetCallHook(const char* name, void (*hook)(const int64_t* args, void* context), void* context) {
        m_TestAdapter_SetCallHook(name, hook, context);
    }
    // Calls the data callback of a stopped stream once on the test's thread, as a faulty adapter
    // might; false when the stream was never stopped.
    bool DeliverAfterStop(int stream, int dataType, const std::vector<uint8_t>& bytes) {
        return m_TestAdapter_DeliverAfterStop(stream, dataType, bytes.data(), int(bytes.size())) != 0;
    }
    // Calls the data callback of talk with the bytes; false when the talk is unknown, or closed and not
    // late.
    bool DeliverTalkData(int talk, const std::vector<uint8_t>& bytes, int flag = 0, bool late = false) {
        return m_TestAdapter_DeliverTalkData(talk, bytes.data(), int(bytes.size()), flag, late ? 1 : 0) != 0;
    }
    // Korv_SendTalkData waits from now on (hold) until the hold ends or its talk stops (then it fails),
    // as a send to a device that reads nothing does.
    void HoldTalkSends(bool hold) {
        m_TestAdapter_HoldTalkSends(hold ? 1 : 0, 0);
    }
    // Waits (bounded) until count sends are held; the number held.
    int WaitHeldTalkSends(int count) {
        return m_TestAdapter_HoldTalkSends(-1, count);
    }
    // The packets sent with Korv_SendTalkData, oldest first.
    std::vector<std::vector<uint8_t>> TalkPackets() const {
        std::vector<std::vector<uint8_t>> packets;
        for (int i = 0, n = m_TestAdapter_TalkPacketCount(); i < n; ++i) {
            std::vector<uint8_t> packet(static_cast<size_t>(std::max(0, m_TestAdapter_GetTalkPacket(i, nullptr, 0))));
            m_TestAdapter_GetTalkPacket(i, packet.data(), int(packet.size()));
            packets.push_back(packet);
        }
        return packets;
    }
    // Raises the stream-exception callback (message kind 10) on the caller's thread with a stream
    // handle and an exception code; false when none is registered.
    bool RealPlayEvent(int stream, int code) {
        return m_TestAdapter_RealPlayEvent(stream, code) != 0;
    }

    // The records of a channel's searches; a negative count makes them fail.
    void SetRecords(int channel, const std::vector<RecordFileEntry>& records) {
        m_TestAdapter_SetRecords(channel, records.data(), int(records.size()));
    }
    void FailSearches(int channel) {
        m_TestAdapter_SetRecords(channel, nullptr, -1);
    }
    // Paced callbacks of every playback or download started from now on (0: none).
    void SetPlaybackPace(int intervalMs) {
        m_TestAdapter_SetPlaybackPace(intervalMs);
    }
    void StallPlayback(int handle, bool stalled = true) {
        m_TestAdapter_StallPlayback(handle, stalled ? 1 : 0);
    }
    bool DeliverPlayPos(int handle, int total, int done, bool late = false) {
        return m_TestAdapter_DeliverPlayback(handle, total, done, nullptr, -1, late ? 1 : 0) != 0;
    }
    bool DeliverPlayData(int handle, const std::vector<uint8_t>& bytes, bool late = false) {
        return m_TestAdapter_DeliverPlayback(handle, 0, 0, bytes.data(), int(bytes.size()), late ? 1 : 0) != 0;
    }

    // The block of a configuration command (kind TestAdapterConfigBlock) or a PTZ read command
    // (TestAdapterPtzBlock); an empty vector drops it.
    void SetBlock(int kind, int command, const std::vector<uint8_t>& bytes) {
        m_TestAdapter_SetBlock(kind, command, bytes.data(), int(bytes.size()));
    }
    template <typename Record> void SetBlock(int kind, int command, const Record& record) {
        const auto* p = reinterpret_cast<const uint8_t*>(&record);
        SetBlock(kind, command, std::vector<uint8_t>(p, p + sizeof record));
    }
    // The block as it is now (empty when none is kept).
    std::vector<uint8_t> Block(int kind, int command) const {
        std::vector<uint8_t> bytes(static_cast<size_t>(std::max(0, m_TestAdapter_GetBlock(kind, command, nullptr, 0))));
        m_TestAdapter_GetBlock(kind, command, bytes.data(), int(bytes.size()));
        return bytes;
    }
    // Every following Korv_SearchDevice takes durationMs and answers these results.
    void SetSearch(int durationMs, const std::vector<DeviceSearchResult>& results) {
        m_TestAdapter_SetSearch(durationMs, results.data(), int(results.size()));
    }

private:
#define TESTADAPTER_MEMBER(name, result, args) result(*m_##name) args = nullptr;
    TESTADAPTER_CONTROL_LIST(TESTADAPTER_MEMBER)
#undef TESTADAPTER_MEMBER
};
