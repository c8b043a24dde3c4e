#pragma once

#include "FrameScaler.h"
#include "VideoRender.h"

#include <QObject>
#include <QPointer>
#include <QSize>

#include <memory>
#include <mutex>
#include <vector>

class DisplayPacer;
class SurfaceWatch;

// Converts frames to packed 24-bit RGB in memory and hands the buffer to the pane's video surface, which
// paints it on the GUI thread (slot_BufferChange, then update()). A surface that also takes 32-bit
// pictures (slot_BufferChangeRgb32, words 0xffRRGGBB) gets those instead: that is the layout of the
// window's backing store, so painting is a plain copy where 24-bit pixels are converted once more. A frame is scaled
// and converted in one pass, straight from its planes, at the size the surface shows it (the frame size without a
// surface), so painting copies the picture as it is; a hidden surface, or one in a minimised window, is not drawn.
//
// Frames are converted into a back buffer; on the GUI thread the back and front buffers are swapped and
// the surface is told the new front buffer, so the surface never paints from a buffer being written. A
// buffer the surface may paint from is freed only on the GUI thread, after the surface has been handed
// a null buffer. Hand-overs go through the GUI thread's display pacer, so that the panes of a grid are
// repainted together, at most once per refresh of the screen. The renderer lives in the thread of its surface (the GUI
// thread); Init and Release run there, RenderYUV on any thread.
class QImageRender : public QObject, public VideoRender {
    Q_OBJECT

public:
    explicit QImageRender(QObject* parent = nullptr);
    ~QImageRender() override;

    int Init(int value, void* target, int width, int height, bool targetIsWidget) override;
    void Release() override;
    int RenderYUV(const uint8_t* luma, const uint8_t* cb, const uint8_t* cr, int width, int height,
                  const VideoRect* zoom) override;
    int UpdateTargetRect() override;
    void GetTargetSize(int* width, int* height) override;

signals:
    void sig_DataBufferChange(unsigned long buffer, int width, int height);
    void sig_RefreshWnd();

private slots:
    void slot_HandOver();

private:
    struct Buffer {
        std::vector<uint8_t> bytes;
        bool handedOut = false; // the surface has been told about it
    };
    using Buffers = std::vector<std::unique_ptr<Buffer>>;

    // The size pictures are drawn at for frames of the frame size: the surface's size while known.
    QSize PictureSizeFor(int frameWidth, int frameHeight) const;
    void AllocateLocked(int frameWidth, int frameHeight, const QSize& picture);
    void RetireLocked();
    void HandOverLater();
    bool OnOwnThread() const;

    std::mutex m_renderLock; // one conversion at a time
    std::mutex m_bufferLock; // guards everything below
    int m_initValue = 0;
    FrameScaler::Pixels m_pixels = FrameScaler::Pixels::Rgb24; // what the surface takes
    int m_frameWidth = 0;
    int m_frameHeight = 0;
    QSize m_picture;                 // the size of both buffers
    FrameScaler m_scaler;            // used under the conversion lock
    std::unique_ptr<Buffer> m_front; // shown by the surface
    std::unique_ptr<Buffer> m_back;  // frames are converted into it
    bool m_backReady = false;        // the back buffer holds a finished frame
    bool m_announceBuffer = false;   // the surface is still to be told the front buffer
    bool m_announceNull = false;     // the surface is still to be told (0, 0, 0)
    bool m_handOverPosted = false;
    Buffers m_retired; // buffers the surface may still paint from
    QPointer<QObject> m_surface;
    QPointer<DisplayPacer> m_pacer;  // null for a renderer made away from the GUI thread
    SurfaceWatch* m_watch = nullptr; // a child of this renderer, made by Init on the GUI thread
};
