#pragma once

#include <QAbstractAnimation>
#include <QElapsedTimer>

#include <functional>
#include <mutex>
#include <vector>

// Hands finished pictures to the panes at most once per refresh of the screen. Each hand-over makes the
// GUI thread repaint and send the window to the display server; with many panes, frames arrive far more
// often than the screen can show them, and paying that cost per frame is what grid views spend most on.
// A picture asked for after a quiet interval is handed over at once; one asked for within an interval of
// the last hand-over waits for the next tick, together with every other pane's. The ticks are those of
// Qt's animations, so that a moving widget (the rolling notice) and the panes are repainted together;
// the pacer stops when no picture comes and starts again with the next.
//
// The pacer lives in the GUI thread. Request may be called from any thread, Forget too; hand-overs run
// on the pacer's thread, and none is made for a client once Forget has returned.
class DisplayPacer : public QAbstractAnimation {
    Q_OBJECT

public:
    using HandOver = std::function<void()>;

    // The pacer of the application's GUI thread, a child of the application made on first use; null
    // without an application. Called on the GUI thread.
    static DisplayPacer* Instance();

    explicit DisplayPacer(QObject* parent = nullptr);

    // Asks for client's hand-over at the next tick; a client asks again only after its hand-over ran.
    void Request(const void* client, HandOver handOver);
    // Drops client's pending hand-over; on the pacer's thread, once the client is going away.
    void Forget(const void* client);

    int duration() const override { return -1; }

protected:
    void updateCurrentTime(int currentTime) override;

private slots:
    void Arm();

private:
    struct Pending {
        const void* client;
        HandOver handOver;
    };

    // The animations' tick (QUnifiedTimer's default interval).
    static constexpr int kIntervalMs = 16;
    // Ticks without a picture before the pacer stops.
    static constexpr int kIdleTicks = 2;

    void Tick();

    QElapsedTimer m_sinceTick; // on the pacer's thread
    int m_idleTicks = 0;
    // Held while hand-overs run, so that Forget on another thread never races one; recursive, as a
    // hand-over may ask again or forget another client.
    std::recursive_mutex m_lock;
    std::vector<Pending> m_pending; // asked for since the last tick
    std::vector<Pending> m_due;     // being handed over by the running tick
    bool m_armed = false;           // a tick is on its way: Arm posted, or the pacer running
};
