/*
 * Chooses the default device of one direction and logs the choice once. No application, no device
 * and an unsupported format all end in the same null device, so one isNull test covers them.
 */
#include "AudioDevices.h"

#include <QCoreApplication>
#include <QDebug>

#include <mutex>

namespace velmoplay {

QAudioDeviceInfo DefaultAudioDevice(QAudio::Mode mode, const QAudioFormat& format) {
    static std::once_flag saidOutput, saidInput;
    const bool output = mode == QAudio::AudioOutput;
    const bool application = QCoreApplication::instance() != nullptr;
    QAudioDeviceInfo device;
    if (application)
        device = output ? QAudioDeviceInfo::defaultOutputDevice() : QAudioDeviceInfo::defaultInputDevice();
    if (!device.isNull() && !device.isFormatSupported(format))
        device = QAudioDeviceInfo();
    // One flag per direction, so output and capture each get their line; a later call that ends
    // differently is not logged.
    std::call_once(output ? saidOutput : saidInput, [&] {
        const char* what = output ? "sound goes to" : "capture reads";
        if (!device.isNull())
            qInfo("VelmoPlay: %s the audio %s \"%s\"", what, output ? "output" : "input",
                  qUtf8Printable(device.deviceName()));
        else
            qInfo("VelmoPlay: %s: %s", application ? "no audio device takes the format" : "no Qt application",
                  output ? "sound goes to a silent sink" : "capture delivers silence");
    });
    return device;
}

} // namespace velmoplay
