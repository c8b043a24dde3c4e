#pragma once

#include "VideoRender.h"

#include <QObject>

#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

struct WindowBinding;

// The frame buffer of one play window: the newest frame, the window's renderer (by default the one that
// draws for least work here, QImageRender; with DirectDraw chosen, DirectDraw first and QImageRender
// for the rest of the window's life once DirectDraw could not be set up), the play state and the
// zoom rectangle. Frames are drawn on the thread that delivers them; creation, start, pause, the
// once-a-second redraw while paused and deletion happen on the GUI thread. The window's own lock guards
// all of it, so a frame is drawn either wholly before or wholly after any change.
class CWndInfo : public QObject {
    Q_OBJECT

public:
    enum State { kStopped = 0, kPlaying = 1, kPaused = 2 };
    enum RenderKind { kDirectDraw = 0, kQImage = 1 };
    static constexpr int kRedrawIntervalMs = 1000;

    // Makes the renderer of a kind; tests put their own renderers in, null restores the real ones.
    using RendererFactory = std::function<VideoRender*(int kind, QObject* parent)>;
    static void SetRendererFactory(RendererFactory factory);
    // The renderer kind new windows start with; on this platform QImageRender unless DirectDraw is
    // chosen. Returns the kind in force before.
    static int SetFirstRenderKind(int kind);
    static int FirstRenderKind();

    CWndInfo(WindowBinding* binding, QObject* parent);
    ~CWndInfo() override;

    // -1 for a negative count; else the last-frame buffer is made frame length bytes (its content is
    // lost) and 0 is returned.
    int SetBufferCount(int count);
    void SetFrameSize(int width, int height);
    // Keeps a copy of the frame (not for live video, which is never paused) and draws it.
    void InputFrame(const uint8_t* frame, int length);
    // Creates the renderer at the first start; the window plays.
    void StartRender();
    // Stops at once: nothing is drawn until the next start.
    void Stop();
    // Playing becomes paused and paused becomes playing; the redraw timer follows. The previous state.
    int TogglePause();
    // The zoom rectangle from two corners in window coordinates, kept in frame coordinates.
    void SetZoomRect(int x1, int y1, int x2, int y2);
    void ClearZoomRect();
    // The overlay rectangle of the renderer (renderer operation 5); false without a renderer.
    bool SetDrawRect(int shown, int x1, int y1, int x2, int y2);

    struct Snapshot {
        int width = 0;
        int height = 0;
        int frameLength = 0;
        int state = kStopped;
        int renderKind = kDirectDraw;
        bool hasRenderer = false;
        VideoRect zoom;
        int timerId = 0;
    };
    Snapshot Take() const;
    int State() const;

    WindowBinding* Binding() const { return m_binding; }

signals:
    void sig_StartTimer();
    void sig_StopTimer();

private slots:
    void Slot_StartTimer();
    void Slot_StopTimer();

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    bool DrawLocked(const uint8_t* frame, int length);
    VideoRender* MakeRenderer(int kind);

    int m_width = 352;
    int m_height = 288;
    int m_frameLength = 352 * 288 * 3 / 2;
    mutable std::mutex m_lock;
    std::vector<uint8_t> m_lastFrame;
    WindowBinding* const m_binding;
    int m_renderKind;
    int m_state = kStopped;
    VideoRender* m_render = nullptr;
    VideoRect m_zoom;
    int m_timerId = 0;
};
