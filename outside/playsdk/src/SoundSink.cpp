/*
 * Passes each non-empty block to an optional process-wide tap and then to the sink's own Play, and
 * chooses between the device and the silent sink.
 */
#include "SoundSink.h"

#include "AudioDevices.h"
#include "QtSoundSink.h"

#include <mutex>

namespace velmoplay {

namespace {

std::mutex g_tapMutex;
SoundSink::Tap g_tap = nullptr;
void* g_tapUser = nullptr;

} // namespace

void SoundSink::SetTap(Tap tap, void* user) {
    std::lock_guard<std::mutex> lock(g_tapMutex);
    g_tap = tap;
    g_tapUser = user;
}

void SoundSink::Write(const int16_t* samples, size_t count) {
    if (!samples || count == 0)
        return;
    {
        // Held during the tap's call, so the old tap is no longer running once SetTap returns. The
        // mutex is not recursive: a tap must not call SetTap or Write.
        std::lock_guard<std::mutex> lock(g_tapMutex);
        if (g_tap)
            g_tap(samples, count, g_tapUser);
    }
    Play(samples, count);
}

std::shared_ptr<SoundSink> SoundSink::OpenDefault() {
    const QAudioDeviceInfo device = DefaultAudioDevice(QAudio::AudioOutput, QtSoundSink::Format());
    if (!device.isNull())
        return std::make_shared<QtSoundSink>(device);
    return std::make_shared<SoundSink>();
}

} // namespace velmoplay
