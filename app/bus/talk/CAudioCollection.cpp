/*
 * Records from the default microphone into m_device, which passes each chunk to the callback given
 * at opening. Emitting a signal runs a lambda on the emitting thread, and m_handOver carries the
 * slot call from there to the object's thread. Opening prepares sink, callback and format before
 * the input starts; closing silences the callback before the input stops.
 */
#include "CAudioCollection.h"

#include <QAudioDeviceInfo>
#include <QAudioInput>
#include <QCoreApplication>

#include <mutex>

namespace {

std::mutex g_instanceLock;
CAudioCollection* g_instance = nullptr;

} // namespace

CAudioCollection* CAudioCollection::GetInstance() {
    std::lock_guard<std::mutex> lock(g_instanceLock);
    // The first caller's thread becomes the object's thread, so it decides where the handed-over
    // slots run.
    if (!g_instance)
        g_instance = new CAudioCollection();
    return g_instance;
}

void CAudioCollection::ReleaseInstance() {
    std::lock_guard<std::mutex> lock(g_instanceLock);
    // The destructor runs with the lock held, so closing must not call GetInstance. Pointers
    // handed out earlier are invalid afterwards.
    delete g_instance;
    g_instance = nullptr;
}

CAudioCollection::CAudioCollection() {
    ConnectToOwnSlots();
}

CAudioCollection::~CAudioCollection() {
    bool ok = false;
    slot_CloseAudioRecord(&ok);
}

void CAudioCollection::ConnectToOwnSlots() {
    // A blocking queued connection on the object's own thread would wait for ever, and Qt's queue
    // hides the hand-over from the thread sanitizer: the emitting thread hands the call over itself.
    connect(
        this, &CAudioCollection::sig_OpenAudioRecord, this,
        [this](void* callback, long bits, long rate, long length, long reserved, long user, bool* ok) {
            m_handOver.Call([=] { slot_OpenAudioRecord(callback, bits, rate, length, reserved, user, ok); });
        },
        Qt::DirectConnection);
    connect(
        this, &CAudioCollection::sig_CloseAudioRecord, this,
        [this](bool* ok) { m_handOver.Call([=] { slot_CloseAudioRecord(ok); }); }, Qt::DirectConnection);
}

void CAudioCollection::slot_ReadBuffer() {}

void CAudioCollection::slot_OpenAudioRecord(void* callback, long, long, long, long, long user, bool* ok) {
    if (ok)
        *ok = false;
    // A second open reports false and leaves the running capture with its first callback.
    if (m_open)
        return;
    m_device.open(QIODevice::ReadWrite | QIODevice::Truncate);
    m_device.SetCallback(reinterpret_cast<QMyIODevice::DataCallback>(callback), reinterpret_cast<void*>(user));
    m_format.setSampleRate(8000);
    m_format.setChannelCount(1);
    m_format.setSampleSize(16);
    m_format.setSampleType(QAudioFormat::SignedInt);
    m_format.setByteOrder(QAudioFormat::LittleEndian);
    m_format.setCodec(QStringLiteral("audio/pcm"));
    const QAudioDeviceInfo input = QAudioDeviceInfo::defaultInputDevice();
    if (input.isNull() || !input.isFormatSupported(m_format)) {
        // Nothing is opened: the sink is left as it was found.
        m_device.SetCallback(nullptr, nullptr);
        m_device.close();
        return;
    }
    m_input = new QAudioInput(input, m_format, this);
    m_input->start(&m_device);
    m_open = true;
    if (ok)
        *ok = true;
}

void CAudioCollection::slot_CloseAudioRecord(bool*) {
    if (!m_open)
        return;
    // Cleared first, so a chunk written while the input is stopping is dropped instead of reaching
    // the user.
    m_device.SetCallback(nullptr, nullptr);
    m_input->stop();
    delete m_input;
    m_input = nullptr;
    m_open = false;
    m_device.close();
}
