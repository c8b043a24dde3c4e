#include "CWndInfo.h"

#include "DDrawRander.h"
#include "QImageRender.h"
#include "WindowBinding.h"

#include <QDebug>
#include <QTimerEvent>

#include <algorithm>
#include <atomic>
#include <cstring>

namespace {
std::mutex g_factoryLock;
CWndInfo::RendererFactory g_factory;
// Converting straight into the pane's picture costs less here than the surface layer's DirectDraw.
std::atomic<int> g_firstKind{CWndInfo::kQImage};
// Spare bytes after the last frame: converters work in whole vectors and may read a little past its end.
constexpr size_t kPadding = 64;
} // namespace

int CWndInfo::SetFirstRenderKind(int kind) {
    return g_firstKind.exchange(kind == kDirectDraw ? kDirectDraw : kQImage);
}

int CWndInfo::FirstRenderKind() {
    return g_firstKind.load();
}

void CWndInfo::SetRendererFactory(RendererFactory factory) {
    std::lock_guard<std::mutex> lock(g_factoryLock);
    g_factory = std::move(factory);
}

CWndInfo::CWndInfo(WindowBinding* binding, QObject* parent)
    : QObject(parent), m_lastFrame(size_t(m_frameLength) + kPadding), m_binding(binding),
      m_renderKind(g_firstKind.load()) {
    connect(this, &CWndInfo::sig_StartTimer, this, &CWndInfo::Slot_StartTimer);
    connect(this, &CWndInfo::sig_StopTimer, this, &CWndInfo::Slot_StopTimer);
}

CWndInfo::~CWndInfo() {
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_timerId)
        killTimer(m_timerId);
    m_timerId = 0;
    delete m_render;
    m_render = nullptr;
}

int CWndInfo::SetBufferCount(int count) {
    if (count < 0)
        return -1;
    std::lock_guard<std::mutex> lock(m_lock);
    m_lastFrame.assign(size_t(m_frameLength) + kPadding, 0);
    return 0;
}

void CWndInfo::SetFrameSize(int width, int height) {
    if (width < 1 || height < 1)
        return;
    // Size and buffer change together, so that no draw sees the one without the other.
    std::lock_guard<std::mutex> lock(m_lock);
    m_width = width;
    m_height = height;
    m_frameLength = width * height * 3 / 2;
    m_lastFrame.assign(size_t(m_frameLength) + kPadding, 0);
}

void CWndInfo::InputFrame(const uint8_t* frame, int length) {
    if (!frame || length < 1)
        return;
    std::lock_guard<std::mutex> lock(m_lock);
    // Only a window that can be paused redraws its last frame; a live one is drawn from each new frame.
    if (!m_binding->IsLive())
        std::memcpy(m_lastFrame.data(), frame, size_t(std::min(length, m_frameLength)));
    DrawLocked(frame, length);
}

bool CWndInfo::DrawLocked(const uint8_t* frame, int length) {
    if (!m_render)
        return false;
    // A frame shorter than the window's frame length (one of a new size that arrived while paused) would
    // be read past its end.
    if (m_state == kStopped || !frame || length < m_frameLength)
        return true;
    const bool zoomed = m_zoom.right != 0 && m_zoom.bottom != 0;
    const int lumaSize = m_width * m_height;
    m_render->RenderYUV(frame, frame + lumaSize, frame + lumaSize * 5 / 4, m_width, m_height,
                        zoomed ? &m_zoom : nullptr);
    return true;
}

VideoRender* CWndInfo::MakeRenderer(int kind) {
    {
        std::lock_guard<std::mutex> lock(g_factoryLock);
        if (g_factory)
            return g_factory(kind, this);
    }
    if (kind == kQImage)
        return new QImageRender(this);
    return new DDrawRander(this);
}

void CWndInfo::StartRender() {
    std::unique_lock<std::mutex> lock(m_lock);
    if (!m_render) {
        void* window = m_binding->m_window;
        if (m_renderKind == kQImage) {
            m_render = MakeRenderer(kQImage);
            m_render->Init(0, window, m_width, m_height, true);
        } else {
            m_render = MakeRenderer(kDirectDraw);
            const int result = m_render->Init(0, window, m_width, m_height, true);
            if (result != 0) {
                qDebug("DirectDraw cannot draw this window (%d); drawing with QImageRender", result);
                delete m_render;
                m_render = MakeRenderer(kQImage);
                m_render->Init(0, window, m_width, m_height, true);
                m_renderKind = kQImage;
            } else {
                m_renderKind = kDirectDraw;
            }
        }
    }
    const bool wasPaused = m_state == kPaused;
    m_state = kPlaying;
    lock.unlock();
    // Playing again ends the redraw of the paused picture.
    if (wasPaused)
        emit sig_StopTimer();
}

void CWndInfo::Stop() {
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_state = kStopped;
    }
    emit sig_StopTimer();
}

int CWndInfo::TogglePause() {
    int previous;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        previous = m_state;
        if (m_state == kPlaying)
            m_state = kPaused;
        else if (m_state == kPaused)
            m_state = kPlaying;
    }
    // The timer slots take the lock themselves.
    if (previous == kPlaying)
        emit sig_StartTimer();
    else if (previous == kPaused)
        emit sig_StopTimer();
    return previous;
}

void CWndInfo::SetZoomRect(int x1, int y1, int x2, int y2) {
    std::lock_guard<std::mutex> lock(m_lock);
    if (!m_render)
        return;
    int targetWidth = 0;
    int targetHeight = 0;
    m_render->GetTargetSize(&targetWidth, &targetHeight);
    // A window without a size yet has no coordinates to scale from: the rectangle stays as it is.
    if (targetWidth == 0 || targetHeight == 0)
        return;
    m_zoom.left = int(int64_t(x1) * m_width / targetWidth);
    m_zoom.right = int(int64_t(x2) * m_width / targetWidth);
    m_zoom.top = int(int64_t(y1) * m_height / targetHeight);
    m_zoom.bottom = int(int64_t(y2) * m_height / targetHeight);
}

void CWndInfo::ClearZoomRect() {
    std::lock_guard<std::mutex> lock(m_lock);
    m_zoom = VideoRect();
}

bool CWndInfo::SetDrawRect(int shown, int x1, int y1, int x2, int y2) {
    std::lock_guard<std::mutex> lock(m_lock);
    if (!m_render)
        return false;
    m_render->SetDrawRect(shown, x1, y1, x2, y2);
    return true;
}

CWndInfo::Snapshot CWndInfo::Take() const {
    std::lock_guard<std::mutex> lock(m_lock);
    Snapshot s;
    s.width = m_width;
    s.height = m_height;
    s.frameLength = m_frameLength;
    s.state = m_state;
    s.renderKind = m_renderKind;
    s.hasRenderer = m_render != nullptr;
    s.zoom = m_zoom;
    s.timerId = m_timerId;
    return s;
}

int CWndInfo::State() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_state;
}

void CWndInfo::Slot_StartTimer() {
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_timerId == 0)
        m_timerId = startTimer(kRedrawIntervalMs);
}

void CWndInfo::Slot_StopTimer() {
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_timerId)
        killTimer(m_timerId);
    m_timerId = 0;
}

void CWndInfo::timerEvent(QTimerEvent* event) {
    std::lock_guard<std::mutex> lock(m_lock);
    if (event->timerId() != m_timerId || m_binding->IsLive())
        return;
    DrawLocked(m_lastFrame.data(), m_frameLength);
}
