/*
 * Carries a window handle to the primary DrawSurface, which presents into that window and clips
 * pictures to its geometry.
 */
#include "DrawClipper.h"

#include "WindowWatch.h"

namespace ddlayer {

HRESULT DrawClipper::SetHWnd(uint32_t, HWND window) {
    m_window = window;
    WindowWatch::Lookup(window, nullptr); // start following its geometry
    return kOk;
}

HRESULT DrawClipper::GetHWnd(HWND* window) const {
    if (!window)
        return kInvalidArg;
    *window = m_window;
    return kOk;
}

} // namespace ddlayer
