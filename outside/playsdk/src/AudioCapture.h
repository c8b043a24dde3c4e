// Microphone capture for talk. This machine has no capture device that the library can open, so the
// capture delivers silence: blocks of the requested length at the pace of the requested sample rate.
#ifndef VELMO_PLAYSDK_AUDIOCAPTURE_H
#define VELMO_PLAYSDK_AUDIOCAPTURE_H

#include "PlayApi.h"

#include <condition_variable>
#include <mutex>
#include <thread>

namespace velmoplay {

class AudioCapture {
public:
    AudioCapture() = default;
    ~AudioCapture() { Close(); }

    // False for a missing callback, sizes out of range, or while a capture is open.
    bool Open(PlayAudioCaptureCallback callback, int bitsPerSample, int sampleRate, int blockLength, void* user);
    bool Close();

private:
    void Run(PlayAudioCaptureCallback callback, int blockLength, long long blockMicroseconds, void* user);

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::thread m_thread;
    bool m_open = false;
    bool m_stop = false;
};

} // namespace velmoplay

#endif
