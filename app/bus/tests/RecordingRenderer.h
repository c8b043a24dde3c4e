#pragma once

// A renderer that only writes down what it is asked, keyed by its target, for the play-window and
// decode-channel tests; RecordingRenderer::Install puts it into every window made afterwards.

#include "CWndInfo.h"
#include "VideoRender.h"

#include <QObject>

#include <map>
#include <mutex>

struct RendererRecord {
    int kind = -1;     // the kind the window asked for (0 DirectDraw, 1 QImage)
    int renderers = 0; // renderers made for the target
    int draws = 0;     // RenderYUV calls
    int width = 0;     // of the last frame drawn
    int height = 0;
    int luma = -1;       // the first luma sample of the last frame drawn
    bool zoomed = false; // the last frame came with a zoom rectangle
    VideoRect zoom;      // that rectangle
    int shown = -1;      // the last overlay flag
};

class RecordingRenderer : public VideoRender {
public:
    // Every window made from now on draws through a RecordingRenderer; Init of kind answers initResult[kind].
    static void Install();
    static void Uninstall() { CWndInfo::SetRendererFactory(nullptr); }
    static void SetInitResult(int kind, int result);
    // The target size the renderers report.
    static void SetTargetSize(int width, int height);
    static RendererRecord Of(const void* target);
    static void Forget(const void* target);

    explicit RecordingRenderer(int kind) : m_kind(kind) {}
    int Init(int value, void* target, int width, int height, bool targetIsWidget) override;
    void Release() override {}
    int RenderYUV(const uint8_t* luma, const uint8_t* cb, const uint8_t* cr, int width, int height,
                  const VideoRect* zoom) override;
    int UpdateTargetRect() override { return 0; }
    void SetDrawRect(int shown, int x1, int y1, int x2, int y2) override;
    void GetTargetSize(int* width, int* height) override;

private:
    const int m_kind;
    void* m_target = nullptr;
};

inline std::mutex& RecordingLock() {
    static std::mutex lock;
    return lock;
}
inline std::map<const void*, RendererRecord>& RecordingBook() {
    static std::map<const void*, RendererRecord> book;
    return book;
}
inline int g_recordingInit[2] = {0, 0};
inline int g_recordingTarget[2] = {704, 576};

inline void RecordingRenderer::Install() {
    CWndInfo::SetRendererFactory([](int kind, QObject*) { return new RecordingRenderer(kind); });
}
inline void RecordingRenderer::SetInitResult(int kind, int result) {
    std::lock_guard<std::mutex> lock(RecordingLock());
    g_recordingInit[kind] = result;
}
inline void RecordingRenderer::SetTargetSize(int width, int height) {
    std::lock_guard<std::mutex> lock(RecordingLock());
    g_recordingTarget[0] = width;
    g_recordingTarget[1] = height;
}
inline RendererRecord RecordingRenderer::Of(const void* target) {
    std::lock_guard<std::mutex> lock(RecordingLock());
    auto it = RecordingBook().find(target);
    return it == RecordingBook().end() ? RendererRecord() : it->second;
}
inline void RecordingRenderer::Forget(const void* target) {
    std::lock_guard<std::mutex> lock(RecordingLock());
    RecordingBook().erase(target);
}
inline int RecordingRenderer::Init(int, void* target, int, int, bool) {
    std::lock_guard<std::mutex> lock(RecordingLock());
    m_target = target;
    RendererRecord& r = RecordingBook()[target];
    r.kind = m_kind;
    ++r.renderers;
    return g_recordingInit[m_kind];
}
inline int RecordingRenderer::RenderYUV(const uint8_t* luma, const uint8_t* cb, const uint8_t* cr, int width,
                                        int height, const VideoRect* zoom) {
    // Reads the last byte of each plane, so that a frame shorter than its size shows under the sanitizer.
    volatile uint8_t last = uint8_t(luma[width * height - 1] + cb[width * height / 4 - 1] + cr[width * height / 4 - 1]);
    (void)last;
    std::lock_guard<std::mutex> lock(RecordingLock());
    RendererRecord& r = RecordingBook()[m_target];
    ++r.draws;
    r.width = width;
    r.height = height;
    r.luma = luma[0];
    r.zoomed = zoom != nullptr;
    r.zoom = zoom ? *zoom : VideoRect();
    return 0;
}
inline void RecordingRenderer::SetDrawRect(int shown, int, int, int, int) {
    std::lock_guard<std::mutex> lock(RecordingLock());
    RecordingBook()[m_target].shown = shown;
}
inline void RecordingRenderer::GetTargetSize(int* width, int* height) {
    std::lock_guard<std::mutex> lock(RecordingLock());
    *width = g_recordingTarget[0];
    *height = g_recordingTarget[1];
}
