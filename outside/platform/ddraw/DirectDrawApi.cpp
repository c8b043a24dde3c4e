/*
 * Lists the display devices, creates a DirectDraw7 for one of them, looks up three user32
 * functions by name and reports window rectangles. Monitor questions go to DisplayLayout and
 * window questions to WindowWatch, so nothing here keeps state of its own. A device is known by a
 * GUID computed from its monitor handle, which ties enumeration to creation. The window functions
 * share ShownGeometry and so agree on where a hidden window lies.
 */
#include "DirectDrawApi.h"

#include "DisplayLayout.h"
#include "LayerSwitches.h"
#include "WindowWatch.h"

#include <QByteArray>

#include <cstring>

namespace ddlayer {

namespace {

// The same handle gives the same GUID, so DirectDrawCreateEx can recompute it and compare instead
// of keeping a table; handle 0x10001 gives data1 0x10001.
Guid DeviceGuid(HMONITOR monitor) {
    Guid guid;
    guid.data1 = uint32_t(monitor);
    guid.data2 = 0x4444; // "DD"
    guid.data3 = 0x7631;
    const char tail[8] = {'v', 'e', 'l', 'm', 'o', 'd', 'e', 'v'};
    std::memcpy(guid.data4, tail, sizeof tail);
    return guid;
}

HMONITOR MonitorFromWindowEntry(HWND window, uint32_t flags) {
    return DisplayLayout::MonitorFromWindow(window, flags);
}

HMONITOR MonitorFromPointEntry(Point point, uint32_t flags) {
    return DisplayLayout::MonitorFromPoint(point, flags);
}

int GetSystemMetricsEntry(int index) {
    return DisplayLayout::GetSystemMetrics(index);
}

// The window's client area as shown: at its place, or far off at negative coordinates while hidden.
bool ShownGeometry(HWND window, QRect* geometry) {
    WindowWatch::State state;
    if (!WindowWatch::Lookup(window, &state))
        return false;
    *geometry = state.geometry;
    // Only the position changes; the size stays, so GetClientRect still reports a hidden window's
    // real size.
    if (!state.shown)
        geometry->moveTopLeft(QPoint(WindowWatch::kHiddenOrigin, WindowWatch::kHiddenOrigin));
    return true;
}

} // namespace

HRESULT DirectDrawEnumerateExW(EnumCallback callback, void* context, uint32_t flags) {
    if (!callback)
        return kInvalidArg;
    // A copy, so the layout's mutex is not held while the callback runs and the callback may ask
    // for monitors itself.
    const std::vector<Monitor> monitors = DisplayLayout::Monitors();
    for (const Monitor& m : monitors) {
        if (m.primary) {
            // A false return ends the listing early; the result is still kOk.
            if (!callback(nullptr, L"Primary display", L"display", context, m.handle))
                break;
        } else if (flags & kEnumAttachedSecondaryDevices) {
            Guid guid = DeviceGuid(m.handle);
            if (!callback(&guid, L"Secondary display", L"display", context, m.handle))
                break;
        }
    }
    return kOk;
}

HRESULT DirectDrawCreateEx(const Guid* device, DirectDraw7** object) {
    if (!object)
        return kInvalidArg;
    *object = nullptr;
    if (LayerSwitches::Fails(SetupFailure::CreateObject))
        return kFailed;
    const std::vector<Monitor> monitors = DisplayLayout::Monitors();
    HMONITOR monitor = monitors.empty() ? 0 : monitors.front().handle;
    if (device) {
        // The primary's GUID is refused too, because enumeration lists that device without one.
        monitor = 0;
        for (const Monitor& m : monitors)
            if (!m.primary && DeviceGuid(m.handle) == *device)
                monitor = m.handle;
        if (!monitor)
            return kInvalidArg; // no such device
    }
    *object = new DirectDraw7(monitor);
    LayerSwitches::NoteObjectCreated();
    return kOk;
}

void* FindSystemFunction(const char* module, const char* name) {
    if (!module || !name)
        return nullptr;
    // Module names match in any letter case; the function names below must match exactly.
    const QByteArray m = QByteArray(module).toUpper();
    if (m != "USER32" && m != "USER32.DLL")
        return nullptr;
    if (std::strcmp(name, "MonitorFromWindow") == 0)
        return reinterpret_cast<void*>(&MonitorFromWindowEntry);
    if (std::strcmp(name, "MonitorFromPoint") == 0)
        return reinterpret_cast<void*>(&MonitorFromPointEntry);
    if (std::strcmp(name, "GetSystemMetrics") == 0)
        return reinterpret_cast<void*>(&GetSystemMetricsEntry);
    return nullptr;
}

// Right and bottom are exclusive: left 100 and width 640 give right 740, where QRect::right()
// would give 739.
bool GetWindowRect(HWND window, Rect* rect) {
    QRect geometry;
    if (!rect || !ShownGeometry(window, &geometry))
        return false;
    *rect =
        Rect{geometry.left(), geometry.top(), geometry.left() + geometry.width(), geometry.top() + geometry.height()};
    return true;
}

bool GetClientRect(HWND window, Rect* rect) {
    QRect geometry;
    if (!rect || !ShownGeometry(window, &geometry))
        return false;
    *rect = Rect{0, 0, geometry.width(), geometry.height()};
    return true;
}

bool ClientToScreen(HWND window, Point* point) {
    QRect geometry;
    if (!point || !ShownGeometry(window, &geometry))
        return false;
    point->x += geometry.left();
    point->y += geometry.top();
    return true;
}

} // namespace ddlayer
