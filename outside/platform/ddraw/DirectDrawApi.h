#pragma once

// The DirectDraw surface layer: DirectDraw 7 objects and surfaces, the GDI lines drawn on them and the
// user32 window and monitor functions, as the client's DirectDraw renderer calls them, drawn with Qt.
// Pictures blitted to a primary surface appear inside the window of its clipper (see DrawSurface).
#include "DDrawTypes.h"
#include "DeviceContext.h"
#include "DirectDraw7.h"
#include "DrawClipper.h"
#include "DrawSurface.h"

namespace ddlayer {

// Lists the display devices, one per monitor: the primary one without a GUID, the others (with
// kEnumAttachedSecondaryDevices) with theirs.
HRESULT DirectDrawEnumerateExW(EnumCallback callback, void* context, uint32_t flags);
// The DirectDraw object of a listed device; null names the default (primary) device.
HRESULT DirectDrawCreateEx(const Guid* device, DirectDraw7** object);

// The address of a function of a system module by name ("USER32": MonitorFromWindow, MonitorFromPoint,
// GetSystemMetrics); null for anything else.
void* FindSystemFunction(const char* module, const char* name);

// Window geometry in desktop coordinates; false for an unknown window. A hidden or minimised window lies
// wholly at negative coordinates.
bool GetWindowRect(HWND window, Rect* rect);
bool GetClientRect(HWND window, Rect* rect);
bool ClientToScreen(HWND window, Point* point);

} // namespace ddlayer
