// The default audio input through QAudioInput, read on a thread of its own with an event loop and
// handed to the capture callback in blocks of the requested length.
#ifndef VELMO_PLAYSDK_QTSOUNDSOURCE_H
#define VELMO_PLAYSDK_QTSOUNDSOURCE_H

#include "AudioThread.h"
#include "PlayApi.h"

#include <QAudioDeviceInfo>
#include <QAudioFormat>
#include <QByteArray>

class QAudioInput;
class QIODevice;

namespace velmoplay {

class QtSoundSource {
public:
    // Mono signed little-endian PCM of the given sample size and rate.
    static QAudioFormat Format(int bitsPerSample, int sampleRate);

    QtSoundSource(const QAudioDeviceInfo& device, const QAudioFormat& format, PlayAudioCaptureCallback callback,
                  int blockLength, void* user);
    // Not on the source's own thread (inside the callback): Stop there, and destroy it elsewhere later.
    ~QtSoundSource();
    QtSoundSource(const QtSoundSource&) = delete;
    QtSoundSource& operator=(const QtSoundSource&) = delete;

    // Ends the callbacks at once; callable from inside the callback too.
    void Stop();
    bool OnOwnThread() const { return m_thread.IsCurrent(); }

private:
    // On the source's thread only.
    void Open(const QAudioDeviceInfo& device, const QAudioFormat& format);
    void Read();

    const PlayAudioCaptureCallback m_callback;
    const int m_blockLength;
    void* const m_user;
    AudioThread m_thread;
    QAudioInput* m_input = nullptr;
    QIODevice* m_device = nullptr;
    QByteArray m_pending;
    bool m_stopped = false;
};

} // namespace velmoplay

#endif
