/*
 * Draws planar YUV frames into a window through DirectDraw. A frame is packed into an off-screen
 * YUV surface, blitted with scaling into an RGB surface of the window's size, overlaid with an
 * optional rectangle and copied to the primary surface. Init records the window and builds the
 * surfaces; RenderYUV rebuilds them when the frame size changes or one is missing, and follows a
 * window that moves or resizes. Init, Release, RenderYUV and the target size methods take m_lock,
 * while the helpers they call expect it to be held already.
 */
#include "DDrawRander.h"

#include "DirectDrawApi.h"
#include "MonitorRegistry.h"

#include <QDebug>
#include <QWidget>

#include <mutex>

namespace {

// Pairs a surface format with the function that writes planar frames in that layout, so the two
// cannot get out of step.
struct UploadFormat {
    uint32_t fourCC;
    YuvUpload::Function upload;
};

// Tried in this order; the first the device accepts fixes the upload function.
const UploadFormat kUploadFormats[] = {
    {ddlayer::kFourCCUyvy, &YuvUpload::PackUyvy},
    {ddlayer::kFourCCYuy2, &YuvUpload::PackYuy2},
    {ddlayer::kFourCCYv12, &YuvUpload::CopyYv12},
};

constexpr uint32_t kRequiredCaps = ddlayer::kCapsBlit | ddlayer::kCapsBlitFourCC;
// Scaling both ways on both axes is required because the YUV surface has the frame's size and the
// RGB surface the window's.
constexpr uint32_t kRequiredEffects =
    ddlayer::kEffectShrinkX | ddlayer::kEffectStretchX | ddlayer::kEffectShrinkY | ddlayer::kEffectStretchY;
constexpr uint32_t kOffscreenVideoMemory = ddlayer::kSurfaceOffscreenPlain | ddlayer::kSurfaceVideoMemory;
constexpr uint32_t kSizedSurface =
    ddlayer::kDescCaps | ddlayer::kDescHeight | ddlayer::kDescWidth | ddlayer::kDescPixelFormat;
constexpr uint32_t kGreen = 0x00FF00;

// Takes the pointer by reference and nulls it, so releasing twice is harmless and a null member
// reliably means "not created".
template <class T> void ReleaseObject(T*& object) {
    if (object) {
        object->Release();
        object = nullptr;
    }
}

} // namespace

DDrawRander::DDrawRander(QObject* parent) : QObject(parent) {}

DDrawRander::~DDrawRander() {
    Release();
}

int DDrawRander::Init(int value, void* target, int width, int height, bool targetIsWidget) {
    ddlayer::HWND window = reinterpret_cast<ddlayer::HWND>(target);
    if (targetIsWidget && target) {
        // Called on the GUI thread, where the widget lives.
        auto* widget = static_cast<QWidget*>(target);
        window = widget->winId();
        // The unique connection keeps a repeated Init for the same widget from triggering several
        // updates per signal.
        connect(this, SIGNAL(sig_refreshWnd()), widget, SLOT(update()), Qt::UniqueConnection);
    }
    std::lock_guard<std::mutex> lock(m_lock);
    return InitLocked(value, window, width, height);
}

int DDrawRander::InitLocked(int value, ddlayer::HWND window, int width, int height) {
    m_initValue = value;
    m_targetWindow = window;
    m_frameWidth = width;
    m_frameHeight = height;
    // Must come before SetUp, which sizes the RGB surface from this rectangle. Its result is
    // ignored, since a window without a usable area can still be set up.
    UpdateTargetRectLocked();
    return SetUp();
}

// Builds everything from scratch and returns 0 or the code of the step that failed. A failure may
// leave some objects created; the next RenderYUV finds one missing, releases the rest and tries
// again.
int DDrawRander::SetUp() {
    ReleaseLocked();
    MonitorRegistry* registry = MonitorRegistry::GetInstance();
    registry->Enumerate();
    ddlayer::Guid guid;
    const bool ownDevice = registry->FindMonitor(m_targetWindow, &guid, &m_originX, &m_originY);
    // Remembered so that RenderYUV repeats the set-up once the window is visible and its monitor
    // can be found.
    m_setUpHidden = WindowHidden();

    // A null GUID selects the default display device.
    if (ddlayer::DirectDrawCreateEx(ownDevice ? &guid : nullptr, &m_pDirectDraw) != ddlayer::kOk)
        return kNoObject;
    if (m_pDirectDraw->SetCooperativeLevel(m_targetWindow, ddlayer::kCooperativeNormal) != ddlayer::kOk)
        return kNoCooperativeLevel;

    ddlayer::SurfaceDesc primary;
    primary.flags = ddlayer::kDescCaps;
    primary.caps = ddlayer::kSurfacePrimary;
    if (m_pDirectDraw->CreateSurface(&primary, &m_pPrimarySurface) != ddlayer::kOk)
        return kNoPrimarySurface;

    ddlayer::DriverCaps caps;
    if (m_pDirectDraw->GetCaps(&caps, nullptr) != ddlayer::kOk)
        return kNoCaps;
    if ((caps.caps & kRequiredCaps) != kRequiredCaps || (caps.effectCaps & kRequiredEffects) != kRequiredEffects)
        return kMissingCaps;

    ddlayer::SurfaceDesc mode;
    m_pDirectDraw->GetDisplayMode(&mode);
    for (const UploadFormat& format : kUploadFormats) {
        ddlayer::SurfaceDesc yuv;
        yuv.flags = kSizedSurface;
        yuv.caps = kOffscreenVideoMemory;
        yuv.width = uint32_t(m_frameWidth);
        yuv.height = uint32_t(m_frameHeight);
        yuv.pixelFormat.flags = ddlayer::kPixelFourCC;
        yuv.pixelFormat.fourCC = format.fourCC;
        if (m_pDirectDraw->CreateSurface(&yuv, &m_pYuvSurface) == ddlayer::kOk) {
            m_upload = format.upload;
            break;
        }
    }
    if (!m_pYuvSurface)
        return kNoYuvFormat;

    int result = CreateRgbSurface();
    if (result != ddlayer::kOk)
        qDebug("-------can't create the m_pDDRGBSurface---,createDrawSurface");

    ddlayer::DrawClipper* clipper = nullptr;
    const ddlayer::HRESULT clipped = m_pDirectDraw->CreateClipper(0, &clipper);
    if (clipped == ddlayer::kOk) {
        clipper->SetHWnd(0, m_targetWindow);
        m_pPrimarySurface->SetClipper(clipper);
        // The primary surface holds its own reference to the clipper, so the local one is given up
        // here.
        clipper->Release();
    } else if (result == ddlayer::kOk) {
        result = clipped;
    }
    return result;
}

// Makes the RGB surface as large as the window's client area, so the final copy to the screen
// needs no scaling. An empty area falls back to the frame size, because a surface cannot have zero
// width or height.
int DDrawRander::CreateRgbSurface() {
    const bool empty = m_targetRect.Width() < 1 || m_targetRect.Height() < 1;
    ddlayer::SurfaceDesc rgb;
    rgb.flags = kSizedSurface;
    rgb.caps = kOffscreenVideoMemory;
    rgb.width = uint32_t(empty ? m_frameWidth : m_targetRect.Width());
    rgb.height = uint32_t(empty ? m_frameHeight : m_targetRect.Height());
    rgb.pixelFormat.flags = ddlayer::kPixelRgb;
    rgb.pixelFormat.rgbBitCount = 32;
    rgb.pixelFormat.redMask = 0xFF0000;
    rgb.pixelFormat.greenMask = 0xFF00;
    rgb.pixelFormat.blueMask = 0xFF;
    return m_pDirectDraw->CreateSurface(&rgb, &m_pDDRGBSurface);
}

void DDrawRander::Release() {
    std::lock_guard<std::mutex> lock(m_lock);
    ReleaseLocked();
}

// Surfaces go before the DirectDraw object that created them. The upload function is cleared too,
// as it belongs to the format of the released YUV surface.
void DDrawRander::ReleaseLocked() {
    ReleaseObject(m_pDDRGBSurface);
    ReleaseObject(m_pYuvSurface);
    ReleaseObject(m_pPrimarySurface);
    ReleaseObject(m_pDirectDraw);
    m_upload = nullptr;
}

int DDrawRander::UpdateTargetRect() {
    std::lock_guard<std::mutex> lock(m_lock);
    return UpdateTargetRectLocked();
}

// Returns 0 when the rectangle is usable and -1 when this draw should be skipped. A changed
// rectangle also replaces the RGB surface, but without a primary surface it is only stored for
// SetUp to use.
int DDrawRander::UpdateTargetRectLocked() {
    ddlayer::Rect client;
    ddlayer::Point topLeft;
    if (!ddlayer::GetClientRect(m_targetWindow, &client) || !ddlayer::ClientToScreen(m_targetWindow, &topLeft))
        return -1;
    // Screen coordinates become relative to the monitor's origin: a 640x360 client area at (2020,
    // 100) on a monitor starting at (1920, 0) gives left 100, top 100, right 740, bottom 460.
    const ddlayer::Rect rect{topLeft.x - m_originX, topLeft.y - m_originY, topLeft.x + client.right - m_originX,
                             topLeft.y + client.bottom - m_originY};
    if (rect == m_targetRect)
        return 0;
    m_targetRect = rect;
    if ((rect.left < 1 && rect.top < 1 && rect.right < 1 && rect.bottom < 1) || !m_pPrimarySurface)
        return -1;
    ReleaseObject(m_pDDRGBSurface);
    return CreateRgbSurface() == ddlayer::kOk ? 0 : -1;
}

// CWndInfo scales zoom corners by this size and leaves the zoom alone while either value is 0.
void DDrawRander::GetTargetSize(int* width, int* height) {
    std::lock_guard<std::mutex> lock(m_lock);
    *width = m_targetRect.Width();
    *height = m_targetRect.Height();
}

bool DDrawRander::WindowHidden() const {
    ddlayer::Rect window;
    return !ddlayer::GetWindowRect(m_targetWindow, &window) || (window.right < 0 && window.bottom < 0);
}

// The frame being drawn is dropped; restored surfaces have lost their pixels, and the next frame
// fills them again.
int DDrawRander::RestoreAfterLoss() {
    m_pDDRGBSurface->Restore();
    if (m_pPrimarySurface->Restore() == ddlayer::kWrongMode) {
        // The display mode changed under us: start over.
        return SetUp() == 0 ? 0 : -1;
    }
    m_pYuvSurface->Restore();
    m_pYuvSurface->Unlock(nullptr);
    return 0;
}

void DDrawRander::DrawOverlay() {
    // Equal corners mean there is no rectangle to draw.
    const DrawRect overlay = CurrentDrawRect();
    if (!overlay.shown || overlay.first == overlay.second)
        return;
    ddlayer::HDC dc = nullptr;
    if (m_pDDRGBSurface->GetDC(&dc) != ddlayer::kOk)
        return;
    ddlayer::HPEN pen = ddlayer::CreatePen(ddlayer::kPenSolid, 1, kGreen);
    ddlayer::HGDIOBJ previous = ddlayer::SelectObject(dc, pen);
    const QPoint& a = overlay.first;
    const QPoint& b = overlay.second;
    ddlayer::MoveToEx(dc, a.x(), a.y(), nullptr);
    ddlayer::LineTo(dc, a.x(), b.y());
    ddlayer::LineTo(dc, b.x(), b.y());
    ddlayer::LineTo(dc, b.x(), a.y());
    ddlayer::LineTo(dc, a.x(), a.y());
    // GDI cannot delete a pen that is still selected, so the previous one goes back first.
    ddlayer::SelectObject(dc, previous);
    ddlayer::DeleteObject(pen);
    // The surface stays locked while its device context is out, so this must precede the blit to
    // the primary surface.
    m_pDDRGBSurface->ReleaseDC(dc);
}

int DDrawRander::RenderYUV(const uint8_t* luma, const uint8_t* cb, const uint8_t* cr, int width, int height,
                           const VideoRect* zoom) {
    if (!luma || !cb || !cr || width < 1 || height < 1)
        return 0;
    std::lock_guard<std::mutex> lock(m_lock);
    // The stored window handle is reused here, so a rebuild on the frame-delivering thread never
    // touches the widget.
    if (width != m_frameWidth || height != m_frameHeight || !m_pDirectDraw || !m_pPrimarySurface || !m_pYuvSurface ||
        !m_pDDRGBSurface) {
        ReleaseLocked();
        if (InitLocked(m_initValue, m_targetWindow, width, height) != 0)
            return -1;
    }
    if (WindowHidden())
        return 0;
    if (m_setUpHidden && SetUp() != 0) // the monitor lookup needs the window where it is shown
        return -1;
    if (UpdateTargetRectLocked() != 0 || !m_pDDRGBSurface || m_targetRect.Width() < 1 || m_targetRect.Height() < 1)
        return 0;

    ddlayer::SurfaceDesc locked;
    const ddlayer::HRESULT lockResult = m_pYuvSurface->Lock(nullptr, &locked, ddlayer::kLockWait);
    if (lockResult == ddlayer::kSurfaceLost)
        return RestoreAfterLoss();
    if (lockResult != ddlayer::kOk) {
        m_pYuvSurface->Unlock(nullptr);
        return 0;
    }
    // The surface's pitch is passed along because its rows may be wider than the frame's.
    m_upload(luma, cb, cr, static_cast<uint8_t*>(locked.memory), locked.pitch, width, height);
    m_pYuvSurface->Unlock(nullptr);

    ddlayer::Rect source{0, 0, width, height};
    // The zoom rectangle is in frame pixels, so blitting only that part enlarges it to the whole
    // window.
    if (zoom)
        source = ddlayer::Rect{zoom->left, zoom->top, zoom->right, zoom->bottom};
    m_pDDRGBSurface->Blt(nullptr, m_pYuvSurface, &source, ddlayer::kBlitWait);
    // Drawn after scaling, so the line stays one pixel wide at any zoom.
    DrawOverlay();

    const ddlayer::HRESULT shown = m_pPrimarySurface->Blt(&m_targetRect, m_pDDRGBSurface, nullptr, ddlayer::kBlitWait);
    if (shown == ddlayer::kSurfaceLost) {
        m_pPrimarySurface->Restore();
        m_pYuvSurface->Restore();
        m_pDDRGBSurface->Restore();
    }
    // A lost surface is still reported as a non-zero result, even though it was just restored for
    // the next frame.
    return shown;
}
