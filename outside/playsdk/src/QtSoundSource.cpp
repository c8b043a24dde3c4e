/*
 * Reads captured sound on a dedicated thread and passes it to the callback in blocks of exactly
 * the requested length. Open starts the input and ties its readyRead signal to Read, which gathers
 * bytes until a block is full. The stop flag is changed on that same thread, so it needs no lock.
 */
#include "QtSoundSource.h"

#include <QAudioInput>
#include <QIODevice>

namespace velmoplay {

QAudioFormat QtSoundSource::Format(int bitsPerSample, int sampleRate) {
    QAudioFormat format;
    format.setSampleRate(sampleRate);
    format.setChannelCount(1);
    format.setSampleSize(bitsPerSample);
    format.setSampleType(QAudioFormat::SignedInt);
    format.setByteOrder(QAudioFormat::LittleEndian);
    format.setCodec("audio/pcm");
    return format;
}

QtSoundSource::QtSoundSource(const QAudioDeviceInfo& device, const QAudioFormat& format,
                             PlayAudioCaptureCallback callback, int blockLength, void* user)
    : m_callback(callback), m_blockLength(blockLength), m_user(user) {
    m_thread.Post([this, device, format] { Open(device, format); });
}

QtSoundSource::~QtSoundSource() {
    m_thread.Call([this] {
        m_stopped = true;
        if (m_input)
            m_input->stop();
        delete m_input;
        m_input = nullptr;
    });
}

void QtSoundSource::Stop() {
    if (OnOwnThread())
        m_stopped = true; // the read in progress hands on nothing more
    else
        m_thread.Call([this] { m_stopped = true; });
}

void QtSoundSource::Open(const QAudioDeviceInfo& device, const QAudioFormat& format) {
    m_input = new QAudioInput(device, format);
    m_device = m_input->start();
    if (m_device)
        QObject::connect(m_device, &QIODevice::readyRead, m_thread.Context(), [this] { Read(); });
}

void QtSoundSource::Read() {
    m_pending.append(m_device->readAll());
    // With blocks of 320 bytes and 700 gathered, two blocks go out and 60 bytes wait for more
    // input. The flag is tested before each block because the callback itself may call Stop.
    while (!m_stopped && m_pending.size() >= m_blockLength) {
        m_callback(m_pending.constData(), m_blockLength, m_user);
        m_pending.remove(0, m_blockLength);
    }
}

} // namespace velmoplay
