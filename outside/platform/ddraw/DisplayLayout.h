#pragma once

#include "DDrawTypes.h"

#include <QRect>

#include <vector>

// The monitors of the desktop, readable from any thread: a copy of Qt's screens kept current on the GUI
// thread, or a layout a test scripts. Each monitor has its own surface coordinates, (0, 0) at its
// top-left corner.
namespace ddlayer {

struct Monitor {
    HMONITOR handle = 0;
    QRect geometry; // in desktop coordinates, the primary monitor's top-left at (0, 0)
    bool primary = false;
};

class DisplayLayout {
public:
    // The monitors, the primary first. Starts following Qt's screens on first use.
    static std::vector<Monitor> Monitors();
    // Replaces Qt's screens with rects (the first is the primary); an empty list goes back to the screens.
    static void SetScripted(const std::vector<QRect>& rects);
    // Changes whenever the layout changes; surfaces made under another layout are lost.
    static int Generation();

    static HMONITOR MonitorFromPoint(Point point, uint32_t flags);
    static HMONITOR MonitorFromWindow(HWND window, uint32_t flags);
    static int GetSystemMetrics(int index);
    // The monitor's geometry; an empty rect for an unknown handle.
    static QRect Geometry(HMONITOR monitor);

private:
    friend class ScreenFollower;
    static void Store(std::vector<Monitor> monitors, bool scripted);
};

} // namespace ddlayer
