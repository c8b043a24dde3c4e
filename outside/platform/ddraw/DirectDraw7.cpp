/*
 * Answers the DirectDraw calls that set up drawing: cooperative level, capabilities, display mode,
 * surfaces and clippers. SetCooperativeLevel stores the window, and a primary surface created
 * afterwards covers the monitor that window is on. CreateSurface checks its pointers, leaves the
 * decision to MakeSurface and reports the outcome to LayerSwitches. The surfaces made here share
 * one DeviceState with this object. LayerSwitches is also asked along the way whether a setup step
 * should fail or a capability be left out.
 */
#include "DirectDraw7.h"

#include "DisplayLayout.h"
#include "DrawClipper.h"
#include "DrawSurface.h"
#include "LayerSwitches.h"
#include "WindowWatch.h"

namespace ddlayer {

namespace {

// Larger surfaces are refused, as a display driver refuses what its memory cannot hold.
constexpr uint32_t kMaxSide = 16384;

// Red, green and blue, as GetDisplayMode reports them and MakeSurface requires them.
constexpr uint32_t kRgbMasks[3] = {0xFF0000, 0xFF00, 0xFF};

// Hands out a surface whose pixels could be allocated.
HRESULT Made(DrawSurface* made, DrawSurface** surface) {
    // A surface without pixels is released here and the caller's pointer stays null, as
    // CreateSurface cleared it beforehand.
    if (!made->HasPixels()) {
        made->Release();
        return kFailed;
    }
    *surface = made;
    return kOk;
}

bool IsOurFourCC(uint32_t fourCC) {
    return fourCC == kFourCCUyvy || fourCC == kFourCCYuy2 || fourCC == kFourCCYv12;
}

} // namespace

// The state is held by shared_ptr, so surfaces can keep it after this object is gone. The layout
// generation is taken once, here.
DirectDraw7::DirectDraw7(HMONITOR monitor) : m_device(std::make_shared<DeviceState>()) {
    m_device->monitor = monitor;
    m_device->generation = DisplayLayout::Generation();
}

HRESULT DirectDraw7::SetCooperativeLevel(HWND window, uint32_t flags) {
    if (LayerSwitches::Fails(SetupFailure::CooperativeLevel))
        return kFailed;
    if (flags != kCooperativeNormal)
        return kInvalidArg; // only sharing the desktop with other windows is offered
    // Window 0 is accepted too; primary surfaces then use the device's own monitor.
    m_window = window;
    if (window)
        WindowWatch::Lookup(window, nullptr); // start following its geometry
    return kOk;
}

HRESULT DirectDraw7::GetCaps(DriverCaps* driver, DriverCaps* emulation) {
    if (LayerSwitches::Fails(SetupFailure::Caps))
        return kFailed;
    // At least one record is needed, and both sizes are checked before either is written, so a
    // wrong size leaves both records untouched.
    if ((!driver && !emulation) || (driver && driver->size != sizeof(DriverCaps)) ||
        (emulation && emulation->size != sizeof(DriverCaps)))
        return kInvalidArg;
    DriverCaps caps;
    caps.caps = kCapsBlit | (LayerSwitches::CapsWithoutFourCCBlit() ? 0 : kCapsBlitFourCC);
    caps.effectCaps =
        LayerSwitches::CapsWithoutStretch() ? 0 : kEffectShrinkX | kEffectStretchX | kEffectShrinkY | kEffectStretchY;
    if (driver)
        *driver = caps;
    if (emulation)
        *emulation = caps;
    return kOk;
}

HRESULT DirectDraw7::GetDisplayMode(SurfaceDesc* desc) {
    if (LayerSwitches::Fails(SetupFailure::DisplayMode))
        return kFailed;
    if (!desc)
        return kInvalidArg;
    const std::vector<Monitor> monitors = DisplayLayout::Monitors();
    if (monitors.empty())
        return kFailed;
    // The first monitor of the layout is taken as the primary one.
    const QRect primary = monitors.front().geometry;
    *desc = SurfaceDesc();
    desc->flags = kDescHeight | kDescWidth | kDescPitch | kDescPixelFormat;
    desc->width = uint32_t(primary.width());
    desc->height = uint32_t(primary.height());
    // Four bytes a pixel without padding: a width of 1920 gives a pitch of 7680.
    desc->pitch = primary.width() * 4;
    desc->pixelFormat.flags = kPixelRgb;
    desc->pixelFormat.rgbBitCount = 32;
    desc->pixelFormat.redMask = kRgbMasks[0];
    desc->pixelFormat.greenMask = kRgbMasks[1];
    desc->pixelFormat.blueMask = kRgbMasks[2];
    return kOk;
}

HRESULT DirectDraw7::CreateSurface(SurfaceDesc* desc, DrawSurface** surface) {
    if (!desc || !surface)
        return kInvalidArg;
    *surface = nullptr;
    // Refused requests are noted as well as granted ones, with their result; only calls with a
    // null pointer return before this and leave no note.
    const HRESULT result = MakeSurface(*desc, surface);
    LayerSwitches::SurfaceRequest request;
    request.caps = desc->caps;
    request.fourCC =
        (desc->flags & kDescPixelFormat) && (desc->pixelFormat.flags & kPixelFourCC) ? desc->pixelFormat.fourCC : 0;
    // Width and height count only when both are flagged as valid; otherwise the noted size keeps
    // its default.
    if (desc->flags & kDescWidth && desc->flags & kDescHeight)
        request.size = QSize(int(desc->width), int(desc->height));
    request.result = result;
    LayerSwitches::NoteSurfaceRequest(request);
    return result;
}

HRESULT DirectDraw7::MakeSurface(const SurfaceDesc& desc, DrawSurface** surface) {
    if (!(desc.flags & kDescCaps))
        return kInvalidArg;
    // Decided before the size and format checks, because a primary surface takes its geometry from
    // the monitor and ignores those fields.
    if (desc.caps & kSurfacePrimary) {
        if (LayerSwitches::Fails(SetupFailure::PrimarySurface))
            return kFailed;
        // The monitor the window is on now, or the device's own.
        const HMONITOR monitor = m_window ? DisplayLayout::MonitorFromWindow(m_window, kMonitorDefaultToNearest) : 0;
        *surface = new DrawSurface(m_device, DisplayLayout::Geometry(monitor ? monitor : m_device->monitor));
        return kOk;
    }
    // An off-screen surface needs all three fields flagged; a missing one is an invalid argument,
    // not an unsupported format.
    const uint32_t sized = kDescWidth | kDescHeight | kDescPixelFormat;
    if (!(desc.caps & kSurfaceOffscreenPlain) || (desc.flags & sized) != sized ||
        desc.pixelFormat.size != sizeof(PixelFormat))
        return kInvalidArg;
    // The upper bound also keeps the conversions to int below in range.
    if (desc.width < 1 || desc.height < 1 || desc.width > kMaxSide || desc.height > kMaxSide)
        return kInvalidArg;
    const PixelFormat& format = desc.pixelFormat;
    // Tested before the RGB flag, so a format that sets both is treated as FourCC. A 640x480
    // request passes the size test, 641x480 does not.
    if (format.flags & kPixelFourCC) {
        // 4:2:x layouts need whole chroma samples.
        if (!IsOurFourCC(format.fourCC) || !LayerSwitches::Accepts(format.fourCC) || desc.width % 2 || desc.height % 2)
            return kUnsupportedFormat;
        return Made(new DrawSurface(m_device, DrawSurface::Kind::Yuv, format.fourCC, int(desc.width), int(desc.height)),
                    surface);
    }
    if (format.flags & kPixelRgb) {
        if (LayerSwitches::Fails(SetupFailure::RgbSurface))
            return kFailed;
        // The masks must match exactly: 32-bit pixels with red and blue swapped are refused, not
        // converted.
        if (format.rgbBitCount != 32 || format.redMask != kRgbMasks[0] || format.greenMask != kRgbMasks[1] ||
            format.blueMask != kRgbMasks[2])
            return kUnsupportedFormat;
        return Made(new DrawSurface(m_device, DrawSurface::Kind::Rgb, 0, int(desc.width), int(desc.height)), surface);
    }
    return kUnsupportedFormat;
}

// The flags are ignored. The caller's pointer is cleared before the failure check, so it is null
// whenever a clipper is refused.
HRESULT DirectDraw7::CreateClipper(uint32_t, DrawClipper** clipper) {
    if (!clipper)
        return kInvalidArg;
    *clipper = nullptr;
    if (LayerSwitches::Fails(SetupFailure::Clipper))
        return kFailed;
    *clipper = new DrawClipper;
    return kOk;
}

} // namespace ddlayer
