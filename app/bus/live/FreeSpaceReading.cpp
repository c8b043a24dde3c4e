/*
 * Runs a probe on a detached thread and passes its result to Wait through mutex-guarded state that
 * both sides co-own.
 */
#include "FreeSpaceReading.h"

#include <thread>

FreeSpaceReading::FreeSpaceReading(Probe probe, const QString& folder) {
    std::thread([shared = m_shared, probe = std::move(probe), folder] {
        qint64 freeMiB = 0;
        const bool read = probe(folder, &freeMiB);
        // Taken only after the probe returns, so a slow probe never blocks Cancel.
        std::lock_guard<std::mutex> locker(shared->mutex);
        shared->done = true;
        shared->read = read;
        shared->freeMiB = freeMiB;
        shared->changed.notify_all();
    }).detach();
}

FreeSpaceReading::Outcome FreeSpaceReading::Wait(qint64* freeMiB) {
    std::unique_lock<std::mutex> locker(m_shared->mutex);
    m_shared->changed.wait(locker, [this] { return m_shared->done || m_shared->cancelled; });
    // An answer already in wins over a cancel; otherwise *freeMiB stays untouched.
    if (!m_shared->done)
        return Outcome::Cancelled;
    *freeMiB = m_shared->freeMiB;
    return m_shared->read ? Outcome::Read : Outcome::Unreadable;
}

void FreeSpaceReading::Cancel() {
    std::lock_guard<std::mutex> locker(m_shared->mutex);
    m_shared->cancelled = true;
    m_shared->changed.notify_all();
}
