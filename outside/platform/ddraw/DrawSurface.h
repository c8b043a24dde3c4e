#pragma once

#include "DDrawTypes.h"
#include "LayerObject.h"

#include <QImage>
#include <QRect>

#include <memory>
#include <mutex>
#include <vector>

struct SwsContext;

namespace ddlayer {

class DrawClipper;
struct DeviceState;

// A surface of a DirectDraw object. Off-screen surfaces hold pixels: FourCC YUV surfaces in their packed
// or planar layout, RGB surfaces as 32-bit pixels. The primary surface holds none: it stands for the
// monitor its device's window was on when it was made, (0, 0) at that monitor's top-left corner, and a
// blit to it presents the picture into the window of its clipper, clipped to the window.
class DrawSurface : public LayerObject {
public:
    enum class Kind { Primary, Yuv, Rgb };

    DrawSurface(std::shared_ptr<DeviceState> device, Kind kind, uint32_t fourCC, int width, int height);
    // A primary surface over the monitor area (desktop coordinates).
    DrawSurface(std::shared_ptr<DeviceState> device, const QRect& monitor);

    HRESULT Lock(const Rect* area, SurfaceDesc* desc, uint32_t flags);
    HRESULT Unlock(const Rect* area);
    HRESULT Restore();
    HRESULT IsLost();
    HRESULT GetSurfaceDesc(SurfaceDesc* desc);
    // YUV into RGB (scaled and converted as BT.601 studio range), or RGB into the primary surface.
    // A null rectangle means the whole surface.
    HRESULT Blt(const Rect* dest, DrawSurface* source, const Rect* sourceRect, uint32_t flags);
    HRESULT GetDC(HDC* dc);
    HRESULT ReleaseDC(HDC dc);
    HRESULT SetClipper(DrawClipper* clipper);

    Kind SurfaceKind() const { return m_kind; }
    // False when the pixels of an off-screen surface could not be allocated.
    bool HasPixels() const;

private:
    ~DrawSurface() override;

    bool LostLocked() const;
    void DescribeLocked(SurfaceDesc* desc) const;
    HRESULT ConvertFrom(DrawSurface& yuv, const Rect* dest, const Rect* sourceRect);
    HRESULT PresentFrom(DrawSurface& rgb, const Rect* dest, const Rect* sourceRect);

    mutable std::mutex m_mutex;
    std::shared_ptr<DeviceState> m_device;
    const Kind m_kind;
    const uint32_t m_fourCC;
    const int m_width;
    const int m_height;
    const QPoint m_origin; // of a primary surface, in desktop coordinates
    int m_pitch = 0;
    std::vector<uint8_t> m_yuv;
    QImage m_rgb;
    bool m_locked = false; // by Lock or GetDC
    HDC m_dc = nullptr;
    int m_restoredAt = 0; // the device's loss count at creation or the last Restore
    DrawClipper* m_clipper = nullptr;
    SwsContext* m_scaler = nullptr;
    QRect m_scaledSizes;     // of m_scaler: source size (x, y) and target size (width, height)
    int m_scaledFormat = -1; // of m_scaler: the source's pixel format
};

} // namespace ddlayer
