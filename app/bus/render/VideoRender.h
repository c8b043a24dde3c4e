#pragma once

#include <QPoint>

#include <cstdint>
#include <mutex>

// A rectangle of a frame, in frame coordinates (right and bottom exclusive).
struct VideoRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};

// Draws decoded planar 4:2:0 frames into one pane window. Frames arrive on the thread that decoded them
// (or on the GUI thread for the redraw of a paused picture); Init and Release run on the GUI thread.
class VideoRender {
public:
    virtual ~VideoRender();

    // Sets the renderer up for target: a QWidget when targetIsWidget, else a native window id. 0 on
    // success, a negative code when this renderer cannot draw into the target.
    virtual int Init(int value, void* target, int width, int height, bool targetIsWidget) = 0;
    virtual void Release() = 0;
    // Draws one frame: the luma plane and the blue- and red-difference planes (width/2 x height/2 each),
    // showing only the zoom rectangle of it when one is given.
    virtual int RenderYUV(const uint8_t* luma, const uint8_t* cb, const uint8_t* cr, int width, int height,
                          const VideoRect* zoom) = 0;
    virtual int UpdateTargetRect() = 0;
    // The overlay rectangle from (x1, y1) to (x2, y2) in window coordinates, shown when shown is non-zero.
    virtual void SetDrawRect(int shown, int x1, int y1, int x2, int y2);
    virtual void GetTargetSize(int* width, int* height) = 0;

protected:
    struct DrawRect {
        int shown = 0;
        QPoint first;
        QPoint second;
    };
    // The overlay rectangle as last set (it is set from the GUI thread and read while drawing).
    DrawRect CurrentDrawRect() const;

private:
    mutable std::mutex m_drawRectLock;
    DrawRect m_drawRect;
};
