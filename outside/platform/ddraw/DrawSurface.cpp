/*
 * Moves a picture from client memory to a window in two blits. The client locks a YUV surface,
 * writes through the returned pointer and unlocks it; Blt converts it into an RGB surface, where
 * GetDC allows drawing on top; a second Blt hands the result to WindowPictures for the clipper's
 * window. Each surface has its own mutex, held only during a call, while m_locked marks pixels the
 * client still holds and keeps blits away. Surfaces of one device share a DeviceState, through
 * which they are lost together, and each needs its own Restore.
 */
#include "DrawSurface.h"

#include "DeviceContext.h"
#include "DirectDraw7.h"
#include "DisplayLayout.h"
#include "DrawClipper.h"
#include "LayerSwitches.h"
#include "WindowPictures.h"
#include "WindowWatch.h"

#include <mutex>
#include <new>

extern "C" {
#include <libswscale/swscale.h>
}

namespace ddlayer {

namespace {

// Spare bytes after the pixels: the scaler may read a little past the last row.
constexpr size_t kPadding = 64;

// For example, 720 aligned to 32 is 751 / 32 = 23, times 32 = 736.
int AlignUp(int value, int alignment) {
    return (value + alignment - 1) / alignment * alignment;
}

// Right and bottom are exclusive, so right == width is allowed. Empty and inverted rectangles are
// refused.
bool Inside(const Rect& r, int width, int height) {
    return r.left >= 0 && r.top >= 0 && r.right <= width && r.bottom <= height && r.left < r.right && r.top < r.bottom;
}

Rect Whole(int width, int height) {
    return Rect{0, 0, width, height};
}

} // namespace

// The loss count is read through m_device, not device, which has been moved from by then; this
// relies on m_device being declared before m_restoredAt. A failed allocation does not throw: it
// leaves the pixels empty for HasPixels to report.
DrawSurface::DrawSurface(std::shared_ptr<DeviceState> device, Kind kind, uint32_t fourCC, int width, int height)
    : m_device(std::move(device)), m_kind(kind), m_fourCC(fourCC), m_width(width), m_height(height),
      m_restoredAt(m_device->losses) {
    try {
        if (kind == Kind::Yuv) {
            if (fourCC == kFourCCYv12) {
                // Luma rows, then the red-difference rows, then the blue-difference rows at half the pitch.
                m_pitch = AlignUp(width, 32);
                // Each chroma plane has half the pitch and half the rows, so both add half the
                // luma size. 720x576 takes 736 * 576 = 423936 bytes of luma and 635904 in all,
                // plus the padding.
                m_yuv.assign(size_t(m_pitch) * size_t(height) * 3 / 2 + kPadding, 0);
            } else {
                // Packed formats take two bytes per pixel: width 722 needs 1444 bytes, rounded up
                // to 1456.
                m_pitch = AlignUp(width * 2, 16);
                m_yuv.assign(size_t(m_pitch) * size_t(height) + kPadding, 0);
            }
        } else if (kind == Kind::Rgb) {
            m_rgb = QImage(width, height, QImage::Format_RGB32);
            if (!m_rgb.isNull()) {
                m_rgb.fill(Qt::black);
                m_pitch = int(m_rgb.bytesPerLine());
            }
        }
    } catch (const std::bad_alloc&) {
        m_yuv.clear();
    }
}

DrawSurface::DrawSurface(std::shared_ptr<DeviceState> device, const QRect& monitor)
    : m_device(std::move(device)), m_kind(Kind::Primary), m_fourCC(0), m_width(monitor.width()),
      m_height(monitor.height()), m_origin(monitor.topLeft()), m_restoredAt(m_device->losses) {}

DrawSurface::~DrawSurface() {
    if (m_clipper) {
        // The window's picture goes with the surface that presented it.
        HWND window = 0;
        // The handle has to be read before Release, which may delete the clipper.
        m_clipper->GetHWnd(&window);
        if (window)
            WindowPictures::Withdraw(window);
        m_clipper->Release();
    }
    // A context not yet released goes while the image it was made over still exists, since members
    // are destroyed after this body.
    delete m_dc;
    sws_freeContext(m_scaler);
}

bool DrawSurface::HasPixels() const {
    switch (m_kind) {
    case Kind::Yuv:
        return !m_yuv.empty();
    case Kind::Rgb:
        return !m_rgb.isNull();
    default:
        return true;
    }
}

// The caller holds m_mutex. Restore can cure only the last cause: with a loss count of 3 and
// m_restoredAt at 2 the surface is lost until Restore sets it to 3. A wrong mode or a changed
// layout makes Restore fail.
bool DrawSurface::LostLocked() const {
    return m_device->wrongMode || m_device->generation != DisplayLayout::Generation() ||
           m_restoredAt < m_device->losses;
}

HRESULT DrawSurface::IsLost() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return LostLocked() ? kSurfaceLost : kOk;
}

void DrawSurface::DescribeLocked(SurfaceDesc* desc) const {
    *desc = SurfaceDesc();
    // The primary has no memory to step through, so its pitch is not marked as valid.
    desc->flags = kDescCaps | kDescWidth | kDescHeight | kDescPixelFormat | (m_kind == Kind::Primary ? 0 : kDescPitch);
    desc->width = uint32_t(m_width);
    desc->height = uint32_t(m_height);
    desc->pitch = m_pitch;
    switch (m_kind) {
    case Kind::Primary:
        desc->caps = kSurfacePrimary;
        break;
    case Kind::Yuv:
        desc->caps = kSurfaceOffscreenPlain | kSurfaceVideoMemory;
        desc->pixelFormat.flags = kPixelFourCC;
        desc->pixelFormat.fourCC = m_fourCC;
        break;
    case Kind::Rgb:
        desc->caps = kSurfaceOffscreenPlain | kSurfaceVideoMemory;
        desc->pixelFormat.flags = kPixelRgb;
        desc->pixelFormat.rgbBitCount = 32;
        desc->pixelFormat.redMask = 0xFF0000;
        desc->pixelFormat.greenMask = 0xFF00;
        desc->pixelFormat.blueMask = 0xFF;
        break;
    }
}

HRESULT DrawSurface::GetSurfaceDesc(SurfaceDesc* desc) {
    if (!desc)
        return kInvalidArg;
    std::lock_guard<std::mutex> lock(m_mutex);
    DescribeLocked(desc);
    return kOk;
}

HRESULT DrawSurface::Lock(const Rect* area, SurfaceDesc* desc, uint32_t) {
    if (!desc)
        return kInvalidArg;
    // Counted before the check below, so this very Lock fails. The count belongs to the device, so
    // its other surfaces are lost as well.
    if (LayerSwitches::TakeLoseSurfacesAtNextLock())
        ++m_device->losses;
    std::lock_guard<std::mutex> lock(m_mutex);
    if (LostLocked())
        return kSurfaceLost;
    if (m_kind == Kind::Primary || m_locked)
        return kFailed; // the desktop's pixels are not ours to hand out; one lock at a time
    if (area && !Inside(*area, m_width, m_height))
        return kInvalidArg;
    DescribeLocked(desc);
    // QImage::bits() first gives the image its own copy if the pixels are shared, so the client's
    // writes do not reach another holder of the picture.
    uint8_t* pixels = m_kind == Kind::Yuv ? m_yuv.data() : m_rgb.bits();
    if (area) {
        // For YV12 the offset is into the luma plane only. For a packed surface with pitch 1440,
        // an area at left 16, top 2 starts at 2 * 1440 + 16 * 2 = 2912.
        const int bytesPerPixel = m_kind == Kind::Rgb ? 4 : (m_fourCC == kFourCCYv12 ? 1 : 2);
        pixels += size_t(area->top) * size_t(m_pitch) + size_t(area->left) * size_t(bytesPerPixel);
    }
    desc->memory = pixels;
    // The mutex is released on return, so this flag alone guards the pixels until Unlock.
    m_locked = true;
    return kOk;
}

HRESULT DrawSurface::Unlock(const Rect*) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_locked || m_dc)
        return kFailed; // not locked, or locked by its device context
    m_locked = false;
    return kOk;
}

HRESULT DrawSurface::Restore() {
    std::lock_guard<std::mutex> lock(m_mutex);
    // The kind is tested first, so restoring an off-screen surface does not use up the one-time
    // switch.
    if (m_kind == Kind::Primary && LayerSwitches::TakeWrongModeAtNextPrimaryRestore())
        m_device->wrongMode = true;
    if (m_device->wrongMode || m_device->generation != DisplayLayout::Generation())
        return kWrongMode;
    // Only the count catches up; the pixels are left as they were.
    m_restoredAt = m_device->losses;
    return kOk;
}

HRESULT DrawSurface::SetClipper(DrawClipper* clipper) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // The new clipper gains its reference before the old one loses its own, so setting the same
    // clipper again cannot delete it. Null just detaches the old one.
    if (clipper)
        clipper->AddRef();
    if (m_clipper)
        m_clipper->Release();
    m_clipper = clipper;
    return kOk;
}

HRESULT DrawSurface::GetDC(HDC* dc) {
    if (!dc)
        return kInvalidArg;
    *dc = nullptr;
    std::lock_guard<std::mutex> lock(m_mutex);
    if (LostLocked())
        return kSurfaceLost;
    if (m_kind != Kind::Rgb || m_locked)
        return kFailed;
    m_dc = new DeviceContext(&m_rgb);
    // Shares the flag with Lock, so Lock, Blt and a second GetDC fail until ReleaseDC.
    m_locked = true;
    *dc = m_dc;
    return kOk;
}

HRESULT DrawSurface::ReleaseDC(HDC dc) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Without the null test, a null dc would equal an unset m_dc and end a lock taken by Lock.
    // There is no check for loss, so a context can be given back after the surface is lost.
    if (!dc || dc != m_dc)
        return kInvalidArg;
    delete m_dc;
    m_dc = nullptr;
    m_locked = false;
    return kOk;
}

HRESULT DrawSurface::Blt(const Rect* dest, DrawSurface* source, const Rect* sourceRect, uint32_t) {
    if (!source || source == this)
        return kInvalidArg;
    // Only YUV into RGB and RGB into the primary, so that locks are always taken in one order: the
    // primary before RGB surfaces, RGB surfaces before YUV ones.
    const bool convert = m_kind == Kind::Rgb && source->m_kind == Kind::Yuv;
    const bool present = m_kind == Kind::Primary && source->m_kind == Kind::Rgb;
    if (!convert && !present)
        return kFailed;
    std::lock_guard<std::mutex> lock(m_mutex);
    std::lock_guard<std::mutex> sourceLock(source->m_mutex);
    if (LostLocked() || source->LostLocked())
        return kSurfaceLost;
    if (m_locked || source->m_locked)
        return kFailed;
    return convert ? ConvertFrom(*source, dest, sourceRect) : PresentFrom(*source, dest, sourceRect);
}

HRESULT DrawSurface::ConvertFrom(DrawSurface& yuv, const Rect* dest, const Rect* sourceRect) {
    Rect from = sourceRect ? *sourceRect : Whole(yuv.m_width, yuv.m_height);
    const Rect to = dest ? *dest : Whole(m_width, m_height);
    if (!Inside(from, yuv.m_width, yuv.m_height) || !Inside(to, m_width, m_height))
        return kInvalidArg;
    // Whole chroma samples: start on an even column (and an even row for 4:2:0).
    const bool planar = yuv.m_fourCC == kFourCCYv12;
    // Clearing the lowest bit turns 5 into 4, so the source may grow by one column or row. It
    // stays inside, as the edge was checked to be at least 0.
    from.left &= ~1;
    if (planar)
        from.top &= ~1;
    AVPixelFormat format = AV_PIX_FMT_YUV420P;
    const uint8_t* planes[4] = {};
    int strides[4] = {};
    const uint8_t* base = yuv.m_yuv.data();
    if (planar) {
        const int chromaPitch = yuv.m_pitch / 2;
        const uint8_t* red = base + size_t(yuv.m_pitch) * size_t(yuv.m_height);
        const uint8_t* blue = red + size_t(chromaPitch) * size_t(yuv.m_height / 2);
        // One chroma sample covers 2x2 pixels: with a chroma pitch of 368, left 20 and top 10 give
        // 5 * 368 + 10 = 1850.
        const size_t chromaOffset = size_t(from.top / 2) * size_t(chromaPitch) + size_t(from.left / 2);
        planes[0] = base + size_t(from.top) * size_t(yuv.m_pitch) + size_t(from.left);
        // YUV420P expects blue before red, the reverse of the order in memory.
        planes[1] = blue + chromaOffset;
        planes[2] = red + chromaOffset;
        strides[0] = yuv.m_pitch;
        strides[1] = strides[2] = chromaPitch;
    } else {
        // Any packed FourCC other than UYVY is read as YUYV.
        format = yuv.m_fourCC == kFourCCUyvy ? AV_PIX_FMT_UYVY422 : AV_PIX_FMT_YUYV422;
        planes[0] = base + size_t(from.top) * size_t(yuv.m_pitch) + size_t(from.left) * 2;
        strides[0] = yuv.m_pitch;
    }
    // The scaler stays while its sizes and source format do. libswscale's own cache is not asked: it takes
    // a scaler it adjusted for an odd width for another request and would set one up for every blit.
    const QRect sizes(from.Width(), from.Height(), to.Width(), to.Height());
    // Positions are not compared, because they are already in the plane pointers; a rectangle that
    // only moves keeps its scaler.
    if (!m_scaler || sizes != m_scaledSizes || format != m_scaledFormat) {
        sws_freeContext(m_scaler);
        m_scaler = sws_getContext(from.Width(), from.Height(), format, to.Width(), to.Height(), AV_PIX_FMT_BGRA,
                                  SWS_FAST_BILINEAR, nullptr, nullptr, nullptr);
        // m_scaler is null now, so the next blit tries again whatever the remembered sizes are.
        if (!m_scaler)
            return kFailed;
        m_scaledSizes = sizes;
        m_scaledFormat = format;
        // BT.601, studio range in, full range out.
        const int* coefficients = sws_getCoefficients(SWS_CS_ITU601);
        // 1 << 16 is 1.0 in 16.16 fixed point: contrast and saturation stay unchanged, as does
        // brightness at 0.
        sws_setColorspaceDetails(m_scaler, coefficients, 0, coefficients, 1, 0, 1 << 16, 1 << 16);
    }
    uint8_t* out[4] = {m_rgb.bits() + size_t(to.top) * size_t(m_pitch) + size_t(to.left) * 4};
    const int outStrides[4] = {m_pitch};
    return sws_scale(m_scaler, planes, strides, 0, from.Height(), out, outStrides) > 0 ? kOk : kFailed;
}

HRESULT DrawSurface::PresentFrom(DrawSurface& rgb, const Rect* dest, const Rect* sourceRect) {
    HWND window = 0;
    if (m_clipper)
        m_clipper->GetHWnd(&window);
    WindowWatch::State state;
    if (!window || !WindowWatch::Lookup(window, &state))
        return kFailed; // the picture has no window to go to
    const Rect from = sourceRect ? *sourceRect : Whole(rgb.m_width, rgb.m_height);
    if (!Inside(from, rgb.m_width, rgb.m_height))
        return kInvalidArg;
    // Only the size is checked: a target may reach past the monitor, since the window's geometry
    // clips it below.
    const Rect to = dest ? *dest : Whole(m_width, m_height);
    if (to.Width() < 1 || to.Height() < 1)
        return kInvalidArg;
    if (!state.shown)
        return kOk; // wholly clipped away
    // With the monitor at (1920, 0), a 640x480 target at (100, 50) lies at (2020, 50) on the
    // desktop. A 600x400 window at (2000, 40) leaves 580x390 of it visible, at position (20, 10)
    // in the window.
    const QRect onDesktop(m_origin.x() + to.left, m_origin.y() + to.top, to.Width(), to.Height());
    const QRect visible = onDesktop.intersected(state.geometry);
    if (visible.isEmpty())
        return kOk;
    const QPoint position = visible.topLeft() - state.geometry.topLeft();
    const QSize sourceSize(rgb.m_width, rgb.m_height);
    if (from.Width() == onDesktop.width() && from.Height() == onDesktop.height()) {
        // Unscaled, as a window-sized surface is: only the visible part is copied.
        const QRect part = visible.translated(-onDesktop.topLeft()).translated(from.left, from.top);
        WindowPictures::Present(window, rgb.m_rgb, part, position, sourceSize);
        return kOk;
    }
    // The source part is scaled in full before clipping, so the visible rectangle can be given in
    // target pixels.
    QImage picture = rgb.m_rgb.copy(from.left, from.top, from.Width(), from.Height())
                         .scaled(onDesktop.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    WindowPictures::Present(window, picture, visible.translated(-onDesktop.topLeft()), position, sourceSize);
    return kOk;
}

} // namespace ddlayer
