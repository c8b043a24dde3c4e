#pragma once

#include "PlayApi.h"

#include <cstdint>
#include <functional>
#include <mutex>

class CDecodeChannel;
class PlaySdkInterface;
class SdkRegistry;

// The client's 80 decode channels: hands out the 64 ports of live panes (playback pane n uses channel
// 64 + n), opens the sound ports 99 and 100 for talk, starts audio capture, and turns a play library's
// request for a decode password into event 13 for the user interface: for a live port, only when its
// stream is encrypted (its channel's decode settings are those of an encrypted stream), naming the
// device (param2) and channel (param3) whose panes ask for it; otherwise one log line.
class DecodeChannelManager {
public:
    static constexpr int kChannels = 80;
    static constexpr int kLivePorts = 64;
    static constexpr int kSoundPortBufferSize = 1024000;
    static constexpr int kRepeatSeconds = 11; // the same decode error within this time is reported once

    static DecodeChannelManager* GetInstance();
    static void ReleaseInstance();

    // A manager over another registry (tests); the program's uses the program's registry.
    explicit DecodeChannelManager(SdkRegistry* registry = nullptr);
    ~DecodeChannelManager();

    // False when count is above 80; else creates the missing channels 0 to count - 1 with the decode-password
    // callback registered on each.
    bool CreateChannels(int count);
    // Null for a negative index or one not below the channel count.
    CDecodeChannel* GetChannel(int index);
    // 0 with the lowest free live port, or -1 when all are taken; the port is not marked.
    int FindFreePort(int* port);
    // 1 free (it has no owner any more), 0 taken.
    void SetPortState(int port, int state);
    // The live stream a taken port decodes: a request of its play library for a decode password names it.
    void SetPortOwner(int port, int deviceId, int channel);

    bool OpenSoundPort(int port, int fac);
    bool CloseSoundPort(int port, int fac);
    bool InputSoundData(int port, int fac, const uint8_t* data, int length, int dataType);
    bool OpenAudioRecord(PlayAudioCaptureCallback callback, int bitsPerSample, int sampleRate, int blockLength,
                         int reserved, void* user, int fac);
    bool CloseAudioRecord(int fac);

    // The clock of the decode-error records, in seconds since 1970 (tests drive their own).
    void SetClock(std::function<int64_t()> clock);

private:
    static void DecodePasswordCallback(int port, int errorCode, void* user);
    void OnDecodeError(int port, int errorCode);
    PlaySdkInterface* SoundSdk(int fac) const;

    SdkRegistry* const m_registry;
    CDecodeChannel* m_channels[kChannels] = {};
    int m_channelCount = 0;
    std::mutex m_portLock;
    uint8_t m_portFree[kLivePorts];
    struct Owner {
        int deviceId = 0; // 0: none
        int channel = 0;
    };
    Owner m_owners[kLivePorts]; // under m_portLock

    struct ErrorRecord {
        int32_t code = 0;
        int64_t time = 0;
    };
    std::mutex m_errorLock; // the records are written from the libraries' threads
    ErrorRecord m_errors[kChannels];
    std::function<int64_t()> m_clock;
};

// Stops the sound of every loaded play library; true when there was at least one.
bool StopSoundAllPlaySdks(SdkRegistry* registry = nullptr);
