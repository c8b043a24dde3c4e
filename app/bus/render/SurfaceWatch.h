#pragma once

#include <QObject>
#include <QPointer>
#include <QSize>

#include <atomic>

class QWidget;

// Follows the size and visibility of a pane's video surface on the GUI thread, for a renderer that reads
// them on the decoding thread: a surface that is hidden (its pane hidden behind a zoomed pane, its page
// not shown) or whose window is minimised is not drawn, and a shown one is drawn at its own size.
class SurfaceWatch : public QObject {
public:
    // Watches surface; GUI thread. A null surface reads as shown with no size.
    explicit SurfaceWatch(QWidget* surface, QObject* parent = nullptr);
    ~SurfaceWatch() override;

    // Any thread.
    bool Shown() const { return m_shown.load(std::memory_order_relaxed); }
    QSize Size() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void WatchAncestors();
    void Update();

    QPointer<QWidget> m_surface;
    QPointer<QWidget> m_window; // the top-level window whose minimised state counts
    std::atomic<bool> m_shown{true};
    std::atomic<int> m_size{0}; // width in the high, height in the low 16 bits
};
