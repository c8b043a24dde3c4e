#pragma once

#include <QString>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

// One reading of a folder's free space, made on a thread of its own: a folder whose disk does not
// answer (a network share that went away) holds up that thread only. The reader waits for the answer
// until the reading is cancelled (the module ends); a reading that never answers stays with its thread,
// which touches nothing but what the reading shares with it.
class FreeSpaceReading {
public:
    using Probe = std::function<bool(const QString& folder, qint64* freeMiB)>;
    enum class Outcome { Read, Unreadable, Cancelled };

    FreeSpaceReading(Probe probe, const QString& folder);
    // Waits until the folder has answered or the reading is cancelled.
    Outcome Wait(qint64* freeMiB);
    // Ends the wait at once; the answer, when it comes, reaches nobody.
    void Cancel();

private:
    struct Shared {
        std::mutex mutex;
        std::condition_variable changed;
        bool done = false;
        bool cancelled = false;
        bool read = false;
        qint64 freeMiB = 0;
    };
    std::shared_ptr<Shared> m_shared = std::make_shared<Shared>();
};
