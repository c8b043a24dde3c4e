#pragma once

#include <QtGlobal>

#include <cstdint>

// Records, handles and result codes of the DirectDraw surface layer: the small part of DirectDraw 7, GDI
// and user32 that the client's DirectDraw renderer calls, answered with Qt. Records carry only the
// fields the renderer fills or reads.
namespace ddlayer {

using HRESULT = int32_t;
using HWND = quintptr;     // a native window id (QWidget::winId), 0 = none
using HMONITOR = quintptr; // a monitor of the display layout, 0 = none

constexpr HRESULT kOk = 0;
constexpr HRESULT kFailed = HRESULT(0x80004005);
constexpr HRESULT kInvalidArg = HRESULT(0x80070057);        // E_INVALIDARG
constexpr HRESULT kSurfaceLost = HRESULT(0x887601C2);       // DDERR_SURFACELOST
constexpr HRESULT kWrongMode = HRESULT(0x8876024B);         // DDERR_WRONGMODE
constexpr HRESULT kUnsupportedFormat = HRESULT(0x80004021); // a FourCC or RGB layout the device does not take

struct Rect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    bool operator==(const Rect& o) const {
        return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
    }
    bool operator!=(const Rect& o) const { return !(*this == o); }
};

struct Point {
    int x = 0;
    int y = 0;
};

// Names a display device other than the default one.
struct Guid {
    uint32_t data1 = 0;
    uint16_t data2 = 0;
    uint16_t data3 = 0;
    uint8_t data4[8] = {};
    bool operator==(const Guid& o) const {
        for (int i = 0; i < 8; ++i)
            if (data4[i] != o.data4[i])
                return false;
        return data1 == o.data1 && data2 == o.data2 && data3 == o.data3;
    }
};

// Cooperative level.
constexpr uint32_t kCooperativeNormal = 8;

// Enumeration: include the secondary devices attached to the desktop.
constexpr uint32_t kEnumAttachedSecondaryDevices = 1;
// Enumeration callback: device GUID (null for the primary display driver), description, driver name,
// context, monitor. Returns false to stop.
using EnumCallback = bool (*)(Guid* guid, const wchar_t* description, const wchar_t* driverName, void* context,
                              HMONITOR monitor);

// Driver capabilities: a 380-byte record; size must be set before asking.
constexpr uint32_t kCapsBlit = 0x40;
constexpr uint32_t kCapsBlitFourCC = 0x100;
constexpr uint32_t kEffectShrinkX = 0x400;
constexpr uint32_t kEffectStretchX = 0x1000;
constexpr uint32_t kEffectShrinkY = 0x4000;
constexpr uint32_t kEffectStretchY = 0x10000;
struct DriverCaps {
    uint32_t size = sizeof(DriverCaps);
    uint32_t caps = 0;
    uint32_t caps2 = 0;
    uint32_t colorKeyCaps = 0;
    uint32_t effectCaps = 0;
    uint8_t reserved[360] = {};
};
static_assert(sizeof(DriverCaps) == 380, "the capability record is 380 bytes");

// Pixel formats: a 32-byte record.
constexpr uint32_t kPixelFourCC = 0x4;
constexpr uint32_t kPixelRgb = 0x40;
constexpr uint32_t MakeFourCC(char a, char b, char c, char d) {
    return uint32_t(uint8_t(a)) | uint32_t(uint8_t(b)) << 8 | uint32_t(uint8_t(c)) << 16 | uint32_t(uint8_t(d)) << 24;
}
constexpr uint32_t kFourCCUyvy = MakeFourCC('U', 'Y', 'V', 'Y');
constexpr uint32_t kFourCCYuy2 = MakeFourCC('Y', 'U', 'Y', '2');
constexpr uint32_t kFourCCYv12 = MakeFourCC('Y', 'V', '1', '2');
struct PixelFormat {
    uint32_t size = sizeof(PixelFormat);
    uint32_t flags = 0;
    uint32_t fourCC = 0;
    uint32_t rgbBitCount = 0;
    uint32_t redMask = 0;
    uint32_t greenMask = 0;
    uint32_t blueMask = 0;
    uint32_t alphaMask = 0;
};
static_assert(sizeof(PixelFormat) == 32, "the pixel-format record is 32 bytes");

// Surface capabilities and the description fields that are valid.
constexpr uint32_t kSurfaceOffscreenPlain = 0x40;
constexpr uint32_t kSurfacePrimary = 0x200;
constexpr uint32_t kSurfaceVideoMemory = 0x4000;
constexpr uint32_t kDescCaps = 0x1;
constexpr uint32_t kDescHeight = 0x2;
constexpr uint32_t kDescWidth = 0x4;
constexpr uint32_t kDescPitch = 0x8;
constexpr uint32_t kDescPixelFormat = 0x1000;
struct SurfaceDesc {
    uint32_t flags = 0;
    uint32_t height = 0;
    uint32_t width = 0;
    int32_t pitch = 0;
    void* memory = nullptr; // filled by Lock
    uint32_t caps = 0;
    PixelFormat pixelFormat;
};

// Lock and blit flags.
constexpr uint32_t kLockWait = 0x1;
constexpr uint32_t kBlitWait = 0x1000000;

// Monitor look-up when nothing matches.
constexpr uint32_t kMonitorDefaultToNull = 0;
constexpr uint32_t kMonitorDefaultToPrimary = 1;
constexpr uint32_t kMonitorDefaultToNearest = 2;

// System metrics.
constexpr int kMetricScreenWidth = 0;
constexpr int kMetricScreenHeight = 1;

// The three monitor functions, found by name.
using MonitorFromWindowFunc = HMONITOR (*)(HWND window, uint32_t flags);
using MonitorFromPointFunc = HMONITOR (*)(Point point, uint32_t flags);
using GetSystemMetricsFunc = int (*)(int index);

// GDI.
constexpr int kPenSolid = 0;
class DeviceContext;
using HDC = DeviceContext*;
struct GdiObject;
using HGDIOBJ = GdiObject*;
using HPEN = GdiObject*;

} // namespace ddlayer
