#pragma once

#include "DDrawTypes.h"
#include "VideoRender.h"
#include "YuvUpload.h"

#include <QObject>

#include <mutex>

namespace ddlayer {
class DirectDraw7;
class DrawSurface;
} // namespace ddlayer

// Draws frames through DirectDraw: the frame is uploaded into a YUV surface, scaled and converted into
// an RGB surface the size of the window, the overlay rectangle is drawn there, and the result is copied
// to the screen through a clipper that keeps it inside the window.
class DDrawRander : public QObject, public VideoRender {
    Q_OBJECT

public:
    explicit DDrawRander(QObject* parent = nullptr);
    ~DDrawRander() override;

    // Init failure codes.
    enum {
        kNoObject = -1,
        kNoCooperativeLevel = -2,
        kNoPrimarySurface = -3,
        kNoYuvFormat = -4,
        kMissingCaps = -5,
        kNoCaps = -6,
    };

    int Init(int value, void* target, int width, int height, bool targetIsWidget) override;
    void Release() override;
    int RenderYUV(const uint8_t* luma, const uint8_t* cb, const uint8_t* cr, int width, int height,
                  const VideoRect* zoom) override;
    int UpdateTargetRect() override;
    void GetTargetSize(int* width, int* height) override;

signals:
    void sig_refreshWnd();

private:
    int InitLocked(int value, ddlayer::HWND window, int width, int height);
    int SetUp();
    void ReleaseLocked();
    int CreateRgbSurface();
    int UpdateTargetRectLocked();
    int RestoreAfterLoss();
    void DrawOverlay();
    bool WindowHidden() const;

    std::mutex m_lock; // one frame, set-up or release at a time
    ddlayer::DirectDraw7* m_pDirectDraw = nullptr;
    ddlayer::DrawSurface* m_pPrimarySurface = nullptr;
    ddlayer::DrawSurface* m_pYuvSurface = nullptr;
    ddlayer::DrawSurface* m_pDDRGBSurface = nullptr;
    ddlayer::HWND m_targetWindow = 0;
    int m_initValue = 0;
    int m_frameWidth = 352;
    int m_frameHeight = 288;
    YuvUpload::Function m_upload = nullptr;
    ddlayer::Rect m_targetRect;
    int m_originX = 0;
    int m_originY = 0;
    bool m_setUpHidden = false; // the monitor was looked up while the window was hidden
};
