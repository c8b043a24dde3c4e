// Microphone capture for talk: the machine's default audio input through Qt Multimedia, or, where the
// machine has none (said once in the log), silence: blocks of the requested length at the pace of the
// requested sample rate.
#ifndef VELMO_PLAYSDK_AUDIOCAPTURE_H
#define VELMO_PLAYSDK_AUDIOCAPTURE_H

#include "PlayApi.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace velmoplay {

class QtSoundSource;

class AudioCapture {
public:
    AudioCapture();
    ~AudioCapture();

    // False for a missing callback, sizes out of range, or while a capture is open.
    bool Open(PlayAudioCaptureCallback callback, int bitsPerSample, int sampleRate, int blockLength, void* user);
    bool Close();

private:
    void RunSilence(PlayAudioCaptureCallback callback, int blockLength, long long blockMicroseconds, void* user);
    // What a capture closed from its own callback left behind, once that thread has let go; called
    // with the lock held, which it lets go of while it waits.
    void CollectUnlocked(std::unique_lock<std::mutex>& lock);

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::thread m_thread;
    std::unique_ptr<QtSoundSource> m_source;
    std::unique_ptr<QtSoundSource> m_retired; // closed from its own callback, destroyed later
    bool m_open = false;
    bool m_stop = false;
};

} // namespace velmoplay

#endif
