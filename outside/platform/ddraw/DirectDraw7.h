#pragma once

#include "DDrawTypes.h"
#include "LayerObject.h"

#include <atomic>
#include <memory>

namespace ddlayer {

class DrawClipper;
class DrawSurface;

// What the surfaces of one DirectDraw object share: the display layout they were made under and the
// losses that hit all of them at once.
struct DeviceState {
    HMONITOR monitor = 0;
    int generation = 0;                 // of the display layout; another layout loses every surface
    std::atomic<int> losses{0};         // surfaces restored before the latest loss are lost
    std::atomic<bool> wrongMode{false}; // the display mode changed: nothing can be restored
};

// A DirectDraw object of one display device.
class DirectDraw7 : public LayerObject {
public:
    explicit DirectDraw7(HMONITOR monitor);

    HRESULT SetCooperativeLevel(HWND window, uint32_t flags);
    HRESULT GetCaps(DriverCaps* driver, DriverCaps* emulation);
    HRESULT GetDisplayMode(SurfaceDesc* desc);
    // A primary surface, an off-screen FourCC surface (UYVY, YUY2 or YV12, even sizes) or an off-screen
    // 32-bit RGB surface with masks 0xFF0000, 0xFF00, 0xFF.
    HRESULT CreateSurface(SurfaceDesc* desc, DrawSurface** surface);
    HRESULT CreateClipper(uint32_t flags, DrawClipper** clipper);

private:
    HRESULT MakeSurface(const SurfaceDesc& desc, DrawSurface** surface);

    std::shared_ptr<DeviceState> m_device;
    std::atomic<HWND> m_window{0};
};

} // namespace ddlayer
