#pragma once

#include "PlayApi.h"

#include <QPoint>

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

class SdkRegistry;
struct WindowBinding;

// One decoder port of a play library with the play windows that show its pictures. The play library
// is the one of the channel's play type, looked up at every call. Operations 0 to 6 (the windows) are
// the base's; the play-library operations are the derived channel's. An argument named "unused" is one
// callers pass as 0: the channel always works on its own port.
//
// The channel's lock guards its window bindings only. It is never held across a play-library call:
// the display callback takes it on the library's thread, and stopping or closing a port waits for
// that thread.
class CDecodeChannel {
public:
    CDecodeChannel(int port, SdkRegistry* registry);
    virtual ~CDecodeChannel();

    // Binds the window unless it is bound already, and has the registry create and play its window.
    virtual void AddWindow(void* window, uint64_t nativeHandle);
    // Unbinds the window (stopped at once, removed on the GUI thread); the number of windows still bound.
    virtual int RemoveWindow(void* window, int unused);
    virtual void RemoveAllWindows();
    virtual bool HasWindow(void* window);
    virtual int WindowCount();
    virtual void DrawRect(void* window, QPoint first, QPoint second);
    virtual void SetZoomRegion(void* window, QPoint first, QPoint second, uint8_t enable);

    virtual bool OpenStreamEx(int unused, int fac, uint8_t live) = 0;
    virtual bool CloseStream(int unused) = 0;
    virtual bool OpenFileEx(int unused, int unused2, const char* path) = 0;
    virtual bool CloseFile(int unused) = 0;
    virtual bool StartPlay(uint64_t nativeHandle) = 0;
    virtual bool StopPlay(int unused, int unused2) = 0;
    virtual bool InputData(int unused, const uint8_t* data, int length, int dataType) = 0;
    virtual bool PlaySound(int unused) = 0;
    virtual bool StopSoundShare(int unused) = 0;
    virtual bool CatchPic(int unused, const char* path, int pictureType) = 0;
    virtual bool SetColor(int unused, int brightness, int contrast, int saturation, int hue) = 0;
    virtual bool GetColor(int unused, int* brightness, int* contrast, int* saturation, int* hue) = 0;
    virtual bool PlayFast(int unused) = 0;
    virtual bool PlaySlow(int unused) = 0;
    virtual bool PlayPause(int unused, uint8_t pause) = 0;
    virtual bool SetPlayPos(int unused, float position) = 0;
    virtual float GetPlayPos(int unused) = 0;
    virtual bool PlayOneByOneForhead(int unused) = 0;
    virtual bool PlayOneByOneBack(int unused) = 0;
    virtual int GetBufferValue(int unused, int kind) = 0;
    virtual int GetSourceBufferRemain(int unused) = 0;
    virtual bool ResetSourceBuffer(int unused) = 0;
    virtual bool ResetBuffer(int unused) = 0;
    virtual bool RefreshPlay(int unused) = 0;
    virtual bool QueryInfo(int unused, int kind, char* buffer, int size, int* length) = 0;
    virtual bool StartDataRecord(int unused, const char* path, int recordMode) = 0;
    virtual bool StopDataRecord(int unused) = 0;
    // The errno of the failed open or write that ended the port's recording in the play library (it
    // stays until the next start); 0 while the recording runs, or when the library tells nothing.
    int RecordError();
    virtual bool SetVolume(int unused, unsigned short volume) = 0;
    virtual unsigned short GetVolume(int unused) = 0;
    virtual bool SetParam(int unused, int id, const void* block) = 0;
    virtual bool SetFileEndCallBack(int unused, PlayFileEndCallback callback, void* user) = 0;
    virtual bool SetNeedDecodePasswordCallbackFun(int unused, PlayDecodeErrorCallback callback, void* user) = 0;

    int Port() const { return m_port; }
    int PlayType() const { return m_playType.load(); }
    // The decoded pictures the play library handed over on this port since the channel was made, and
    // whether it hands them over at all (a library that draws into the window itself tells none).
    uint64_t Pictures() const { return m_pictures.load(std::memory_order_relaxed); }
    virtual bool CountsPictures() const { return true; }
    bool IsOpen() const { return m_open.load(); }
    std::atomic<bool> m_bClipRecording{false}; // set by the playback facade around a clip recording

protected:
    using Bindings = std::map<void*, WindowBinding*>;
    // Unbinds every window of the map; the caller holds m_lock.
    void RemoveAllLocked(Bindings* bindings);

    const int m_port;
    SdkRegistry* const m_registry;
    std::atomic<bool> m_open{false};
    std::atomic<int> m_playType{0};
    std::atomic<uint64_t> m_pictures{0}; // counted on the library's thread
    std::mutex m_lock;   // guards the two maps
    Bindings m_windows;  // window key (the pane's render widget) to its binding
    Bindings m_windows2; // nothing fills it; pause walks it too
};
