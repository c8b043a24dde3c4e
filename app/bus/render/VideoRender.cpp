/*
 * Stores the overlay rectangle under a lock and returns it as a copy, so a reader never mixes the
 * corners of two calls.
 */
#include "VideoRender.h"

#include <mutex>

VideoRender::~VideoRender() = default;

void VideoRender::SetDrawRect(int shown, int x1, int y1, int x2, int y2) {
    std::lock_guard<std::mutex> lock(m_drawRectLock);
    m_drawRect.shown = shown;
    m_drawRect.first = QPoint(x1, y1);
    m_drawRect.second = QPoint(x2, y2);
}

VideoRender::DrawRect VideoRender::CurrentDrawRect() const {
    std::lock_guard<std::mutex> lock(m_drawRectLock);
    return m_drawRect;
}
