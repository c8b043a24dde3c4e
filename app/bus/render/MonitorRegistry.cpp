#include "MonitorRegistry.h"

#include "DirectDrawApi.h"

#include <mutex>

namespace {

// The user32 functions, looked up by name on first use.
struct User32 {
    ddlayer::MonitorFromWindowFunc monitorFromWindow = nullptr;
    ddlayer::MonitorFromPointFunc monitorFromPoint = nullptr;
    ddlayer::GetSystemMetricsFunc getSystemMetrics = nullptr;

    User32() {
        monitorFromWindow = reinterpret_cast<ddlayer::MonitorFromWindowFunc>(
            ddlayer::FindSystemFunction("USER32", "MonitorFromWindow"));
        monitorFromPoint =
            reinterpret_cast<ddlayer::MonitorFromPointFunc>(ddlayer::FindSystemFunction("USER32", "MonitorFromPoint"));
        getSystemMetrics =
            reinterpret_cast<ddlayer::GetSystemMetricsFunc>(ddlayer::FindSystemFunction("USER32", "GetSystemMetrics"));
    }
    bool Complete() const { return monitorFromWindow && monitorFromPoint && getSystemMetrics; }
};

const User32& U() {
    static const User32 user32;
    return user32;
}

// Probe bounds of the walk along the window's edges.
constexpr int kProbeRightBound = 14080;
constexpr int kProbeDownBound = 11264;

// Where the window's monitor begins along one axis. From a positive edge: walk back towards 0 to the
// first point off the monitor and take the point after it (0 when the walk reaches 0). From a negative
// edge: walk forward to the first point off the monitor and go back a primary screen's length; a
// monitor of another size than the primary begins elsewhere, so the walk then settles on its own first
// point. A corner that lies off every monitor (a window partly off the screens) walks with each point
// standing for its nearest monitor, and a negative edge then keeps the primary screen's length.
int ProbeOrigin(int edge, int bound, int primaryLength, ddlayer::HMONITOR monitor, ddlayer::Point (*pointAt)(int, int),
                int across) {
    const auto monitorAt = [&](int along, uint32_t flags) {
        return U().monitorFromPoint(pointAt(along, across), flags);
    };
    const bool exact = monitorAt(edge, ddlayer::kMonitorDefaultToNull) == monitor;
    const auto on = [&](int along) {
        return monitorAt(along, exact ? ddlayer::kMonitorDefaultToNull : ddlayer::kMonitorDefaultToNearest) == monitor;
    };
    if (edge >= 0) {
        for (int along = edge; along > 0; --along)
            if (!on(along))
                return along + 1;
        return 0;
    }
    int beyond = edge;
    while (beyond <= bound && on(beyond))
        ++beyond;
    if (beyond > bound)
        return 0;
    int origin = beyond - primaryLength;
    if (!exact)
        return origin;
    while (origin < edge && !on(origin))
        ++origin;
    while (origin > -bound && on(origin - 1))
        --origin;
    return origin;
}

ddlayer::Point Horizontal(int along, int across) {
    return ddlayer::Point{along, across};
}

ddlayer::Point Vertical(int along, int across) {
    return ddlayer::Point{across, along};
}

} // namespace

MonitorRegistry* MonitorRegistry::GetInstance() {
    static MonitorRegistry* registry = new MonitorRegistry;
    return registry;
}

bool MonitorRegistry::OnDevice(ddlayer::Guid* guid, const wchar_t*, const wchar_t*, void* context,
                               ddlayer::HMONITOR monitor) {
    if (guid)
        static_cast<MonitorRegistry*>(context)->m_devices.push_back(DisplayDevice{*guid, monitor});
    return true;
}

void MonitorRegistry::Enumerate() {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_enumerated)
        return;
    m_enumerated = true;
    ddlayer::DirectDrawEnumerateExW(&MonitorRegistry::OnDevice, this, ddlayer::kEnumAttachedSecondaryDevices);
}

bool MonitorRegistry::FindMonitor(ddlayer::HWND window, ddlayer::Guid* guid, int* originX, int* originY) {
    *originX = 0;
    *originY = 0;
    if (!U().Complete())
        return false;
    const ddlayer::HMONITOR monitor = U().monitorFromWindow(window, ddlayer::kMonitorDefaultToNearest);
    int index = -1;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (size_t i = 0; i < m_devices.size(); ++i)
            if (m_devices[i].monitor == monitor) {
                index = int(i);
                if (i > 0 && guid)
                    *guid = m_devices[i].guid;
                break;
            }
    }
    if (index < 0)
        return false;
    ddlayer::Rect rect;
    if (ddlayer::GetWindowRect(window, &rect)) {
        *originX = ProbeOrigin(rect.left, kProbeRightBound, U().getSystemMetrics(ddlayer::kMetricScreenWidth), monitor,
                               Horizontal, rect.top);
        *originY = ProbeOrigin(rect.top, kProbeDownBound, U().getSystemMetrics(ddlayer::kMetricScreenHeight), monitor,
                               Vertical, rect.left);
    }
    return index > 0;
}
