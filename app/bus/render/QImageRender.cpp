/*
 * Converts planar frames into packed RGB on the calling thread and passes them to the surface
 * through two buffers. RenderYUV fills the back buffer and marks it ready; a hand-over then swaps
 * the buffers on the renderer's own thread and emits the new address. A size change or a release
 * moves buffers the surface knows to a retired list, which the next hand-over frees after
 * announcing a null buffer. Where both locks are needed, the render lock is taken first.
 */
#include "QImageRender.h"

#include "DisplayPacer.h"
#include "SurfaceWatch.h"

#include <QThread>
#include <QWidget>

#include <mutex>
#include <optional>

namespace {

// Frames beyond this side are refused rather than allocated.
constexpr int kMaxSide = 16384;
// Spare bytes after the pixels: the converter works in whole vectors and may write a little past the
// last row's end.
constexpr size_t kPadding = 64;

} // namespace

QImageRender::QImageRender(QObject* parent) : QObject(parent), m_pacer(DisplayPacer::Instance()) {}

QImageRender::~QImageRender() {
    Release();
    // Has to follow Release, which away from the own thread may just have given the pacer a
    // callback that captures this object.
    if (m_pacer)
        m_pacer->Forget(this);
    std::lock_guard<std::mutex> lock(m_bufferLock);
    // A Release on the own thread has already emptied the list through its direct hand-over.
    if (m_retired.empty())
        return;
    // Destroyed away from the surface's thread: the surface lets go of the buffers there first.
    auto retired = std::make_shared<Buffers>(std::move(m_retired));
    QObject* surface = m_surface.data();
    if (!surface)
        return;
    // The surface is the context of the call: if it is destroyed before the call runs, Qt drops
    // the call and the captured pointer frees the buffers.
    QMetaObject::invokeMethod(
        surface,
        [surface, retired] {
            QMetaObject::invokeMethod(surface, "slot_BufferChange", Qt::DirectConnection, Q_ARG(ulong, 0),
                                      Q_ARG(int, 0), Q_ARG(int, 0));
            retired->clear();
        },
        Qt::QueuedConnection);
}

bool QImageRender::OnOwnThread() const {
    return QThread::currentThread() == thread();
}

// A 1920 x 1080 frame on a 640 x 360 surface gives 640 x 360; without a watch, or with a surface
// of zero width or height, the frame size is kept.
QSize QImageRender::PictureSizeFor(int frameWidth, int frameHeight) const {
    const QSize shown = m_watch ? m_watch->Size() : QSize();
    if (shown.width() >= 1 && shown.height() >= 1)
        return shown;
    return QSize(frameWidth, frameHeight);
}

void QImageRender::AllocateLocked(int frameWidth, int frameHeight, const QSize& picture) {
    // A 640 x 360 picture at 3 bytes a pixel takes 691200 bytes. The padding is only reserved on
    // top, and the later assign keeps that larger capacity.
    const size_t bytes =
        size_t(picture.width()) * size_t(picture.height()) * size_t(FrameScaler::BytesPerPixel(m_pixels));
    for (std::unique_ptr<Buffer>* buffer : {&m_front, &m_back}) {
        *buffer = std::make_unique<Buffer>();
        (*buffer)->bytes.reserve(bytes + kPadding);
        // Black until the first frame: the pane stays dark, never flashes white, before its picture.
        (*buffer)->bytes.assign(bytes, 0);
    }
    m_backReady = false;
    m_frameWidth = frameWidth;
    m_frameHeight = frameHeight;
    m_picture = picture;
    m_announceBuffer = true;
}

void QImageRender::RetireLocked() {
    for (std::unique_ptr<Buffer>* buffer : {&m_front, &m_back}) {
        // Moving leaves the pointer null, so the reset below frees only a buffer that was not
        // handed out. The back buffer can carry the mark too, since a swap turns the former front
        // buffer into it.
        if (*buffer && (*buffer)->handedOut)
            m_retired.push_back(std::move(*buffer));
        buffer->reset(); // never seen by the surface: gone at once
    }
    m_backReady = false;
    m_announceBuffer = false;
    m_announceNull = true;
}

int QImageRender::Init(int value, void* target, int width, int height, bool targetIsWidget) {
    std::optional<FrameScaler::Pixels> pixels; // the surface's layout, when a surface is given
    if (targetIsWidget && target) {
        auto* widget = static_cast<QWidget*>(target);
        m_surface = widget;
        if (OnOwnThread()) {
            auto* watch = new SurfaceWatch(widget, this);
            // RenderYUV reads m_watch under this lock, so the old watch cannot be deleted while it
            // is being asked for the size.
            std::lock_guard<std::mutex> lock(m_bufferLock);
            delete m_watch;
            m_watch = watch;
        }
        // Qt finds a slot by its normalised signature, in which unsigned long is written ulong; a
        // negative index means the surface has no such slot.
        const bool takes32 = widget->metaObject()->indexOfSlot("slot_BufferChangeRgb32(ulong,int,int)") >= 0;
        pixels = takes32 ? FrameScaler::Pixels::Rgb32 : FrameScaler::Pixels::Rgb24;
        if (takes32)
            connect(this, SIGNAL(sig_DataBufferChange(ulong, int, int)), widget,
                    SLOT(slot_BufferChangeRgb32(ulong, int, int)), Qt::UniqueConnection);
        else
            connect(this, SIGNAL(sig_DataBufferChange(ulong, int, int)), widget,
                    SLOT(slot_BufferChange(ulong, int, int)), Qt::UniqueConnection);
        connect(this, SIGNAL(sig_RefreshWnd()), widget, SLOT(update()), Qt::UniqueConnection);
    }
    {
        // Waits for a running conversion, because retiring may free the back buffer it is writing
        // to.
        std::lock_guard<std::mutex> render(m_renderLock);
        std::lock_guard<std::mutex> lock(m_bufferLock);
        m_initValue = value;
        if (m_front || m_back)
            RetireLocked();
        // Set with the buffers it sizes, so that no frame is converted into a buffer of the other layout.
        if (pixels)
            m_pixels = *pixels;
        // Without a usable size no buffers are made; the zero frame size matches no real frame, so
        // the first one drawn allocates them.
        if (width >= 1 && height >= 1 && width <= kMaxSide && height <= kMaxSide)
            AllocateLocked(width, height, PictureSizeFor(width, height));
        else
            m_frameWidth = m_frameHeight = 0;
    }
    if (OnOwnThread())
        slot_HandOver();
    else
        HandOverLater();
    return 0;
}

void QImageRender::Release() {
    {
        std::lock_guard<std::mutex> render(m_renderLock);
        std::lock_guard<std::mutex> lock(m_bufferLock);
        RetireLocked();
    }
    // With both buffers gone, the hand-over sends just the null buffer and a repaint. On the own
    // thread this is done before Release returns.
    if (OnOwnThread())
        slot_HandOver();
    else
        HandOverLater();
}

int QImageRender::RenderYUV(const uint8_t* luma, const uint8_t* cb, const uint8_t* cr, int width, int height,
                            const VideoRect*) {
    // Returns 0 also when there is nothing to draw or the surface is hidden; -1 means a frame that
    // is too large or a failed conversion.
    if (!luma || width < 1 || height < 1)
        return 0;
    if (width > kMaxSide || height > kMaxSide)
        return -1;
    std::lock_guard<std::mutex> render(m_renderLock);
    Buffer* back;
    QSize picture;
    FrameScaler::Pixels pixels;
    {
        std::lock_guard<std::mutex> lock(m_bufferLock);
        // Nobody sees a hidden surface: neither converted nor repainted until it is shown again.
        if (m_watch && !m_watch->Shown())
            return 0;
        picture = PictureSizeFor(width, height);
        // A resized surface counts as well: going from 640 x 360 to 1280 x 720 replaces the
        // buffers although the frames keep their size.
        if (width != m_frameWidth || height != m_frameHeight || picture != m_picture || !m_front || !m_back) {
            RetireLocked();
            AllocateLocked(width, height, picture);
        }
        // The back buffer is ours until it is marked ready again.
        m_backReady = false;
        // The pointer stays valid without the buffer lock: a hand-over swaps only a back buffer
        // marked ready, and Init and Release wait for the render lock.
        back = m_back.get();
        pixels = m_pixels;
    }
    // Rows follow each other without gaps, so the stride is width times bytes per pixel. On
    // failure the back buffer stays unready and the surface keeps its current picture.
    if (!m_scaler.Scale(FrameScaler::Frame{luma, cb, cr, width, height}, back->bytes.data(), picture.width(),
                        picture.height(), picture.width() * FrameScaler::BytesPerPixel(pixels), pixels))
        return -1;
    {
        std::lock_guard<std::mutex> lock(m_bufferLock);
        m_backReady = true;
    }
    HandOverLater();
    return 0;
}

void QImageRender::HandOverLater() {
    {
        std::lock_guard<std::mutex> lock(m_bufferLock);
        // Frames finished before the pending hand-over runs share it, and it shows the newest of
        // them.
        if (m_handOverPosted)
            return;
        m_handOverPosted = true;
    }
    if (m_pacer)
        m_pacer->Request(this, [this] { slot_HandOver(); });
    else
        QMetaObject::invokeMethod(this, "slot_HandOver", Qt::QueuedConnection);
}

void QImageRender::slot_HandOver() {
    Buffers retired;
    bool announceNull;
    bool announceBuffer;
    Buffer* front;
    QSize picture;
    {
        std::lock_guard<std::mutex> lock(m_bufferLock);
        // Cleared in the same hold of the lock that checks for a ready frame, so a frame finished
        // later requests a hand-over of its own.
        m_handOverPosted = false;
        retired = std::move(m_retired);
        m_retired.clear();
        if (m_backReady) {
            std::swap(m_front, m_back);
            m_backReady = false;
            m_announceBuffer = true;
        }
        front = m_front.get();
        announceNull = m_announceNull || !retired.empty();
        announceBuffer = m_announceBuffer && front;
        m_announceNull = false;
        m_announceBuffer = false;
        // Marked before the address is emitted: if another thread retires the buffer right after
        // the unlock, it goes to the retired list instead of being freed while the surface is
        // being told about it.
        if (announceBuffer)
            front->handedOut = true;
        picture = m_picture;
    }
    // The surface runs on this thread: each emission below reaches it before the next statement.
    if (announceNull)
        emit sig_DataBufferChange(0, 0, 0);
    retired.clear();
    if (announceBuffer)
        emit sig_DataBufferChange(reinterpret_cast<unsigned long>(front->bytes.data()), picture.width(),
                                  picture.height());
    emit sig_RefreshWnd();
}

// Nothing to do here, since RenderYUV compares the surface size with the buffers at each frame it
// draws.
int QImageRender::UpdateTargetRect() {
    return 0;
}

// Reports the size of the frames, which can differ from the size the picture is drawn at.
void QImageRender::GetTargetSize(int* width, int* height) {
    std::lock_guard<std::mutex> lock(m_bufferLock);
    *width = m_frameWidth;
    *height = m_frameHeight;
}
