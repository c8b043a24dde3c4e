/*
 * Keeps one process-wide list of monitors behind a mutex and answers the monitor queries from
 * copies of it. The first call to Monitors starts a ScreenFollower on the GUI thread, which
 * rebuilds the list from Qt's screens at each change and passes it to Store. A first call from
 * another thread only posts that work, so it can still get an empty list. SetScripted puts fixed
 * rectangles in place of the screens. Store raises the generation when the layout differs, and
 * surfaces compare that number to learn that they are lost.
 */
#include "DisplayLayout.h"

#include "GuiHandOver.h"
#include "WindowWatch.h"

#include <QGuiApplication>
#include <QPointer>
#include <QScreen>

#include <climits>
#include <map>
#include <mutex>

namespace ddlayer {

namespace {

// Screens and scripted monitors draw their handles from the one nextHandle counter. It starts
// above 0 because 0 means "no monitor" throughout.
struct LayoutState {
    std::mutex mutex;
    std::vector<Monitor> monitors;
    bool scripted = false;
    bool following = false;
    int generation = 1;
    HMONITOR nextHandle = 0x10001;
    std::map<const QScreen*, HMONITOR> screenHandles; // GUI thread only
};

LayoutState& State() {
    static LayoutState* state = new LayoutState; // lives as long as the process
    return *state;
}

// Squared distance from p to the nearest point of r.
qint64 Distance2(const QRect& r, const QPoint& p) {
    // QRect's right and bottom are the last pixels inside, so for a 1920x1080 monitor at (0, 0)
    // the point (2000, 500) has dx = 2000 - 1919 = 81 and dy = 0, giving 6561.
    const qint64 dx = p.x() < r.left() ? r.left() - p.x() : (p.x() > r.right() ? p.x() - r.right() : 0);
    const qint64 dy = p.y() < r.top() ? r.top() - p.y() : (p.y() > r.bottom() ? p.y() - r.bottom() : 0);
    return dx * dx + dy * dy;
}

// Flags other than "null" and "primary" choose the nearest monitor, measured from the closer of
// the area's top-left and bottom-right corners. On a tie the earlier monitor wins, which favours
// the primary.
HMONITOR Fallback(const std::vector<Monitor>& monitors, uint32_t flags, const QRect& area) {
    if (monitors.empty() || flags == kMonitorDefaultToNull)
        return 0;
    if (flags == kMonitorDefaultToPrimary)
        return monitors.front().handle;
    HMONITOR best = 0;
    qint64 bestDistance = LLONG_MAX;
    for (const Monitor& m : monitors) {
        const qint64 d = std::min(Distance2(m.geometry, area.topLeft()), Distance2(m.geometry, area.bottomRight()));
        if (d < bestDistance) {
            bestDistance = d;
            best = m.handle;
        }
    }
    return best;
}

} // namespace

// Copies Qt's screens into the layout on the GUI thread and follows their changes.
class ScreenFollower : public QObject {
public:
    // The application owns the follower and deletes it; g_follower then reads null, and
    // FollowOnGui makes a new one when next called.
    ScreenFollower() : QObject(QCoreApplication::instance()) {
        auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
        if (!app)
            return;
        connect(app, &QGuiApplication::screenAdded, this, &ScreenFollower::Follow);
        connect(app, &QGuiApplication::screenRemoved, this, [this] { Refresh(); });
        connect(app, &QGuiApplication::primaryScreenChanged, this, [this] { Refresh(); });
        for (QScreen* screen : QGuiApplication::screens())
            Follow(screen);
        Refresh();
    }

    void Follow(QScreen* screen) {
        connect(screen, &QScreen::geometryChanged, this, [this] { Refresh(); });
        Refresh();
    }
    void Refresh() {
        LayoutState& s = State();
        std::vector<Monitor> monitors;
        QScreen* primary = QGuiApplication::primaryScreen();
        for (QScreen* screen : QGuiApplication::screens()) {
            HMONITOR handle;
            {
                // A screen keeps its handle across refreshes, so a mere change of geometry does
                // not rename the monitor. The lock covers nextHandle, which SetScripted advances
                // too, and must be released before Store takes the same mutex.
                std::lock_guard<std::mutex> lock(s.mutex);
                auto it = s.screenHandles.find(screen);
                if (it == s.screenHandles.end())
                    it = s.screenHandles.emplace(screen, s.nextHandle++).first;
                handle = it->second;
            }
            // The primary goes to the front, where Fallback and GetSystemMetrics expect it.
            Monitor m{handle, screen->geometry(), screen == primary};
            if (m.primary)
                monitors.insert(monitors.begin(), m);
            else
                monitors.push_back(m);
        }
        DisplayLayout::Store(std::move(monitors), false);
    }
};

namespace {

QPointer<ScreenFollower> g_follower; // GUI thread only

// Makes the follower, or has it copy the screens again.
void FollowOnGui() {
    if (!g_follower)
        g_follower = new ScreenFollower;
    else
        g_follower->Refresh();
}

void StartFollowing() {
    LayoutState& s = State();
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        if (s.following)
            return;
        // Set under the lock so that only one caller starts the follower. The lock ends before
        // FollowOnGui, because Refresh locks the same mutex.
        s.following = true;
    }
    if (OnGuiThread())
        FollowOnGui();
    else
        PostToGui(FollowOnGui);
}

} // namespace

void DisplayLayout::Store(std::vector<Monitor> monitors, bool scripted) {
    LayoutState& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (s.scripted && !scripted)
        return; // a scripted layout stays until the test lets go of it
    const auto same = [&] {
        if (monitors.size() != s.monitors.size())
            return false;
        for (size_t i = 0; i < monitors.size(); ++i)
            if (monitors[i].geometry != s.monitors[i].geometry || monitors[i].handle != s.monitors[i].handle)
                return false;
        return true;
    };
    // An unchanged list leaves the generation alone, so a needless refresh loses no surfaces. The
    // primary flag is not compared: a new primary moves to the front and shows up as a different
    // handle there.
    if (!same())
        ++s.generation;
    s.monitors = std::move(monitors);
}

std::vector<Monitor> DisplayLayout::Monitors() {
    StartFollowing();
    LayoutState& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.monitors;
}

void DisplayLayout::SetScripted(const std::vector<QRect>& rects) {
    LayoutState& s = State();
    if (rects.empty()) {
        {
            std::lock_guard<std::mutex> lock(s.mutex);
            s.scripted = false;
            // Lets StartFollowing run again; it would otherwise return at once.
            s.following = false;
            s.monitors.clear();
            ++s.generation;
        }
        StartFollowing(); // the screens come back on the GUI thread
        return;
    }
    std::vector<Monitor> monitors;
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        s.following = true; // the screens are not wanted while a layout is scripted
        // Handles are fresh on each call, so even scripting the same rectangles again counts as a
        // new layout.
        for (size_t i = 0; i < rects.size(); ++i)
            monitors.push_back(Monitor{s.nextHandle++, rects[i], i == 0});
        // Set before the lock is dropped, so a screen refresh arriving ahead of the Store below is
        // turned away.
        s.scripted = true;
    }
    Store(std::move(monitors), true);
}

int DisplayLayout::Generation() {
    LayoutState& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.generation;
}

HMONITOR DisplayLayout::MonitorFromPoint(Point point, uint32_t flags) {
    const std::vector<Monitor> monitors = Monitors();
    const QPoint p(point.x, point.y);
    for (const Monitor& m : monitors)
        if (m.geometry.contains(p))
            return m.handle;
    // With a 1x1 area both corners are the point itself.
    return Fallback(monitors, flags, QRect(p, QSize(1, 1)));
}

HMONITOR DisplayLayout::MonitorFromWindow(HWND window, uint32_t flags) {
    const std::vector<Monitor> monitors = Monitors();
    WindowWatch::State state;
    if (!WindowWatch::Lookup(window, &state))
        return 0;
    // The monitor with the largest share of the window (a hidden window counts where it would be shown).
    HMONITOR best = 0;
    qint64 bestArea = 0;
    for (const Monitor& m : monitors) {
        // Disjoint rectangles share an empty one with area 0, which never beats bestArea. A window
        // 800 wide at x = 1620 across two 1920-wide monitors has 300 columns on the first and 500
        // on the second, so the second wins.
        const QRect shared = m.geometry.intersected(state.geometry);
        const qint64 area = qint64(shared.width()) * shared.height();
        if (area > bestArea) {
            bestArea = area;
            best = m.handle;
        }
    }
    return best ? best : Fallback(monitors, flags, state.geometry);
}

int DisplayLayout::GetSystemMetrics(int index) {
    const std::vector<Monitor> monitors = Monitors();
    if (monitors.empty())
        return 0;
    switch (index) {
    case kMetricScreenWidth:
        return monitors.front().geometry.width();
    case kMetricScreenHeight:
        return monitors.front().geometry.height();
    default:
        return 0;
    }
}

QRect DisplayLayout::Geometry(HMONITOR monitor) {
    for (const Monitor& m : Monitors())
        if (m.handle == monitor)
            return m.geometry;
    return QRect();
}

} // namespace ddlayer
