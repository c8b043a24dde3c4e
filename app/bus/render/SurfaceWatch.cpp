/*
 * Mirrors a widget's size and visibility into two atomics, so that another thread can read them
 * without touching the widget. Event filters on the surface and its top-level window trigger the
 * refresh, and a change of the surface's parent first moves the window filter to the new window.
 */
#include "SurfaceWatch.h"

#include <QEvent>
#include <QWidget>

namespace {

// One integer keeps width and height from the same moment: 640 x 360 becomes 41943400. The width
// limit leaves the sign bit clear, so Size gets it back with a plain shift.
int Pack(const QSize& size) {
    const int width = qBound(0, size.width(), 0x7FFF);
    const int height = qBound(0, size.height(), 0xFFFF);
    return (width << 16) | height;
}

} // namespace

SurfaceWatch::SurfaceWatch(QWidget* surface, QObject* parent) : QObject(parent), m_surface(surface) {
    if (!surface)
        return;
    WatchAncestors();
    Update();
}

SurfaceWatch::~SurfaceWatch() {
    if (m_surface)
        m_surface->removeEventFilter(this);
    if (m_window)
        m_window->removeEventFilter(this);
}

QSize SurfaceWatch::Size() const {
    const int packed = m_size.load(std::memory_order_relaxed);
    return QSize(packed >> 16, packed & 0xFFFF);
}

void SurfaceWatch::WatchAncestors() {
    if (m_window)
        m_window->removeEventFilter(this);
    m_surface->removeEventFilter(this);
    m_surface->installEventFilter(this);
    m_window = m_surface->window();
    if (m_window != m_surface)
        m_window->installEventFilter(this);
}

bool SurfaceWatch::eventFilter(QObject*, QEvent* event) {
    switch (event->type()) {
    case QEvent::ParentChange:
        WatchAncestors();
        Update();
        break;
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::WindowStateChange:
        Update();
        break;
    default:
        break;
    }
    // False passes the event on to the widget; the filter only observes.
    return false;
}

void SurfaceWatch::Update() {
    if (!m_surface)
        return;
    // A hidden ancestor hides the surface: Qt sends it a Hide event of its own then.
    m_shown = m_surface->isVisible() && !m_surface->window()->isMinimized();
    m_size = Pack(m_surface->size());
}
