/*
 * Delivers captured audio in blocks to a callback, from a QtSoundSource when there is an input
 * device and otherwise as timed silence from a thread of its own. One capture is open at a time,
 * and m_mutex guards the state that Open, Close and the silence thread share. A Close made inside
 * the callback can't wait for the thread it runs on, so it leaves the thread or source behind, and
 * the next Open or the destructor collects it.
 */
#include "AudioCapture.h"

#include "AudioDevices.h"
#include "QtSoundSource.h"

#include <chrono>
#include <vector>

namespace velmoplay {

namespace {
constexpr int kMaxBlock = 1024 * 1024;
constexpr int kMaxRate = 192000;
} // namespace

AudioCapture::AudioCapture() = default;

AudioCapture::~AudioCapture() {
    Close();
    std::unique_lock<std::mutex> lock(m_mutex);
    CollectUnlocked(lock);
}

// Called and left with the lock held, but released in between, so callers must check the state
// again. Moving both members out first keeps two callers from joining the same thread.
void AudioCapture::CollectUnlocked(std::unique_lock<std::mutex>& lock) {
    // The old thread takes the mutex once more after its last callback: it is joined without it.
    while (m_thread.joinable() || m_retired) {
        std::thread finished = std::move(m_thread);
        std::unique_ptr<QtSoundSource> retired = std::move(m_retired);
        lock.unlock();
        if (finished.joinable())
            finished.join();
        retired.reset();
        lock.lock();
    }
}

bool AudioCapture::Open(PlayAudioCaptureCallback callback, int bitsPerSample, int sampleRate, int blockLength,
                        void* user) {
    if (!callback || (bitsPerSample != 8 && bitsPerSample != 16) || sampleRate <= 0 || sampleRate > kMaxRate ||
        blockLength <= 0 || blockLength > kMaxBlock)
        return false;
    std::unique_lock<std::mutex> lock(m_mutex);
    if (m_open)
        return false;
    CollectUnlocked(lock); // a capture closed from its own callback
    if (m_open) // opened by another caller meanwhile
        return false;
    const QAudioFormat format = QtSoundSource::Format(bitsPerSample, sampleRate);
    const QAudioDeviceInfo device = DefaultAudioDevice(QAudio::AudioInput, format);
    m_open = true;
    // Cleared only after the old thread was joined, which would otherwise miss its stop and run
    // on.
    m_stop = false;
    if (!device.isNull()) {
        m_source = std::make_unique<QtSoundSource>(device, format, callback, blockLength, user);
        return true;
    }
    const long long bytesPerSecond = static_cast<long long>(sampleRate) * (bitsPerSample / 8);
    // 320 bytes at 8000 Hz and 16 bits are 320 * 1000000 / 16000 = 20000 microseconds. The largest
    // block would overflow a 32-bit product.
    const long long blockMicroseconds = static_cast<long long>(blockLength) * 1000000 / bytesPerSecond;
    m_thread = std::thread(&AudioCapture::RunSilence, this, callback, blockLength, blockMicroseconds, user);
    return true;
}

bool AudioCapture::Close() {
    std::thread finished;
    std::unique_ptr<QtSoundSource> source;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_open)
            return false;
        m_open = false;
        m_stop = true;
        source = std::move(m_source);
        // A thread that joined itself would never finish, so this case must be told apart before
        // any wait.
        const bool fromCallback = m_thread.get_id() == std::this_thread::get_id() || (source && source->OnOwnThread());
        if (fromCallback) {
            // The thread ends after the callback returns and is let go of by the next Open or Close.
            if (source) {
                source->Stop();
                m_retired = std::move(source);
            }
            return true;
        }
        // Joined only after the mutex is released, because the silence thread needs it to see
        // m_stop and leave.
        finished = std::move(m_thread);
    }
    m_wake.notify_all();
    if (finished.joinable())
        finished.join();
    source.reset();
    return true;
}

void AudioCapture::RunSilence(PlayAudioCaptureCallback callback, int blockLength, long long blockMicroseconds,
                              void* user) {
    const std::vector<char> silence(static_cast<size_t>(blockLength), 0);
    auto due = std::chrono::steady_clock::now();
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        // Counted from the last due time, not from now, so the callback's own duration adds no
        // drift; after a slow callback the next blocks follow at once until the pace is regained.
        due += std::chrono::microseconds(blockMicroseconds);
        if (m_wake.wait_until(lock, due, [this] { return m_stop; }))
            return;
        // Released so that the callback may call Close, which takes the same mutex.
        lock.unlock();
        callback(silence.data(), blockLength, user);
        lock.lock();
        if (m_stop)
            return;
    }
}

} // namespace velmoplay
