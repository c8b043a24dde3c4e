// The default audio output through QAudioOutput, in push mode on a thread of its own with an event
// loop, so that the port's decoding thread only hands samples over and never waits for the device.
#ifndef VELMO_PLAYSDK_QTSOUNDSINK_H
#define VELMO_PLAYSDK_QTSOUNDSINK_H

#include "AudioThread.h"
#include "SoundSink.h"

#include <QAudioDeviceInfo>
#include <QAudioFormat>
#include <QByteArray>

class QAudioOutput;
class QIODevice;

namespace velmoplay {

class QtSoundSink : public SoundSink {
public:
    // The sinks' format: 8000 Hz, one channel, signed 16-bit little-endian PCM.
    static QAudioFormat Format();

    explicit QtSoundSink(const QAudioDeviceInfo& device);
    ~QtSoundSink() override;

protected:
    void Play(const int16_t* samples, size_t count) override;

private:
    // On the sink's thread only.
    void Open(const QAudioDeviceInfo& device);
    void Flush();

    AudioThread m_thread;
    QAudioOutput* m_output = nullptr;
    QIODevice* m_device = nullptr;
    QByteArray m_pending; // samples the device had no room for yet
};

} // namespace velmoplay

#endif
