#pragma once

#include "CDecodeChannel.h"

class PlaySdkInterface;

// A decode channel over a software play library (the PlayApi_ exports).
class CDecodeSoftChannel : public CDecodeChannel {
public:
    static constexpr unsigned kStreamBufferSize = 7680000;
    static constexpr int kMaxPathLength = 255;

    CDecodeSoftChannel(int port, SdkRegistry* registry = nullptr);
    ~CDecodeSoftChannel() override;

    // Opens a stream decoder (live when live is set, else remote playback) with the play library that
    // decodes maker fac. True at once when a stream or file is open already (the play type stays then).
    bool OpenStreamEx(int unused, int fac, uint8_t live) override;
    bool CloseStream(int unused) override;
    // Opens a local file with the play library of the maker number that leads its name ("12_...").
    bool OpenFileEx(int unused, int unused2, const char* path) override;
    bool CloseFile(int unused) override;
    bool StartPlay(uint64_t nativeHandle) override;
    // Stops the decoder, then unbinds every window.
    bool StopPlay(int unused, int unused2) override;
    bool InputData(int unused, const uint8_t* data, int length, int dataType) override;
    bool PlaySound(int unused) override;
    bool StopSoundShare(int unused) override;
    bool CatchPic(int unused, const char* path, int pictureType) override;
    bool SetColor(int unused, int brightness, int contrast, int saturation, int hue) override;
    bool GetColor(int unused, int* brightness, int* contrast, int* saturation, int* hue) override;
    bool PlayFast(int unused) override;
    bool PlaySlow(int unused) override;
    bool PlayPause(int unused, uint8_t pause) override;
    bool SetPlayPos(int unused, float position) override;
    float GetPlayPos(int unused) override;
    bool PlayOneByOneForhead(int unused) override;
    bool PlayOneByOneBack(int unused) override;
    int GetBufferValue(int unused, int kind) override;
    int GetSourceBufferRemain(int unused) override;
    bool ResetSourceBuffer(int unused) override;
    // Resets the decoded-frame buffer, then (only when that worked) the source buffer.
    bool ResetBuffer(int unused) override;
    bool RefreshPlay(int unused) override;
    bool QueryInfo(int unused, int kind, char* buffer, int size, int* length) override;
    bool StartDataRecord(int unused, const char* path, int recordMode) override;
    bool StopDataRecord(int unused) override;
    bool SetVolume(int unused, unsigned short volume) override;
    unsigned short GetVolume(int unused) override;
    bool SetParam(int unused, int id, const void* block) override;
    bool SetFileEndCallBack(int unused, PlayFileEndCallback callback, void* user) override;
    bool SetNeedDecodePasswordCallbackFun(int unused, PlayDecodeErrorCallback callback, void* user) override;

    // The maker number written at the front of a recording's file name; 0 when there is none.
    static int MakerOfFileName(const char* path);
    // The play type that decodes maker fac: the decode table's entry, or fac itself without one.
    int PlayTypeOf(int fac) const;

    int PauseState() const { return m_pauseState.load(); }
    bool CountsPictures() const override { return !DrawsIntoWindow(m_playType.load()); }

private:
    static void DisplayCallback(int port, const unsigned char* frame, int size, int width, int height, int, int,
                                void* user);
    static void FileRefCallback(int port, void* user);
    void OnFrame(const unsigned char* frame, int size, int width, int height);
    PlaySdkInterface* Sdk() const;
    static bool DrawsIntoWindow(int playType) { return playType == 4 || playType == 9; }

    std::atomic<int> m_pauseState{0};
    std::atomic<bool> m_liveStream{false}; // the open stream is live video, which is never paused
};
