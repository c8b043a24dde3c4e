/*
 * Plays samples by copying them to a dedicated thread, where the output, its device and the
 * pending bytes are used without a lock. Play queues a block there, Flush writes what the device
 * accepts, and the output's notify signal runs Flush again for the remainder.
 */
#include "QtSoundSink.h"

#include <QAudioOutput>
#include <QIODevice>

namespace velmoplay {

namespace {
// At most this much sound waits for the device; older samples make way, so the delay stays short.
constexpr int kMaxPendingBytes = SoundSink::kSampleRate * 2 / 2; // half a second
} // namespace

QAudioFormat QtSoundSink::Format() {
    QAudioFormat format;
    format.setSampleRate(kSampleRate);
    format.setChannelCount(1);
    format.setSampleSize(16);
    format.setSampleType(QAudioFormat::SignedInt);
    format.setByteOrder(QAudioFormat::LittleEndian);
    format.setCodec("audio/pcm");
    return format;
}

QtSoundSink::QtSoundSink(const QAudioDeviceInfo& device) {
    m_thread.Post([this, device] { Open(device); });
}

QtSoundSink::~QtSoundSink() {
    // Done on the sink's thread because the output was created there, and a QObject must not be
    // deleted while another thread may be handling its events.
    m_thread.Call([this] {
        if (m_output)
            m_output->stop();
        delete m_output;
        m_output = nullptr;
    });
}

void QtSoundSink::Open(const QAudioDeviceInfo& device) {
    m_output = new QAudioOutput(device, Format());
    m_output->setNotifyInterval(20);
    QObject::connect(m_output, &QAudioOutput::notify, m_thread.Context(), [this] { Flush(); });
    m_device = m_output->start();
}

void QtSoundSink::Play(const int16_t* samples, size_t count) {
    // A deep copy, since the caller's buffer may be gone by the time the posted work runs.
    const QByteArray bytes(reinterpret_cast<const char*>(samples), int(count * sizeof(int16_t)));
    m_thread.Post([this, bytes] {
        m_pending.append(bytes);
        // The cap is 8000 bytes: 7000 pending plus a block of 2000 makes 9000, so the oldest 1000
        // go.
        if (m_pending.size() > kMaxPendingBytes)
            m_pending.remove(0, m_pending.size() - kMaxPendingBytes);
        Flush();
    });
}

void QtSoundSink::Flush() {
    if (!m_device || m_pending.isEmpty())
        return;
    const qint64 written = m_device->write(m_pending);
    // The device may take only part, or report an error as -1; what it did not take stays for the
    // next notify.
    if (written > 0)
        m_pending.remove(0, int(written));
}

} // namespace velmoplay
