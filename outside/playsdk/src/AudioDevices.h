// The machine's default audio devices, as the play library uses them.
#ifndef VELMO_PLAYSDK_AUDIODEVICES_H
#define VELMO_PLAYSDK_AUDIODEVICES_H

#include <QAudio>
#include <QAudioDeviceInfo>
#include <QAudioFormat>

namespace velmoplay {

// The default device of the direction when it takes the format and the host runs a Qt application (the
// devices need its event loop); a null device otherwise. The first call of each direction says in the
// log where sound goes: to the device, or to a silent sink (output) / silence (capture).
QAudioDeviceInfo DefaultAudioDevice(QAudio::Mode mode, const QAudioFormat& format);

} // namespace velmoplay

#endif
