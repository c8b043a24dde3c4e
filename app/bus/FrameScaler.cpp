#include "FrameScaler.h"

extern "C" {
#include <libswscale/swscale.h>
}

FrameScaler::~FrameScaler() {
    sws_freeContext(m_context);
}

bool FrameScaler::Scale(const Frame& frame, uint8_t* rgb, int width, int height, int stride) {
    if (!frame.luma || !frame.cb || !frame.cr || frame.width < 2 || frame.height < 2 || width < 1 || height < 1)
        return false;
    SwsContext* const before = m_context;
    m_context = sws_getCachedContext(m_context, frame.width, frame.height, AV_PIX_FMT_YUV420P, width, height,
                                     AV_PIX_FMT_RGB24, SWS_FAST_BILINEAR, nullptr, nullptr, nullptr);
    if (!m_context)
        return false;
    if (m_context != before) {
        const int* coefficients = sws_getCoefficients(SWS_CS_ITU601);
        sws_setColorspaceDetails(m_context, coefficients, 0, coefficients, 1, 0, 1 << 16, 1 << 16);
    }
    const uint8_t* const planes[4] = {frame.luma, frame.cb, frame.cr, nullptr};
    const int strides[4] = {frame.width, frame.width / 2, frame.width / 2, 0};
    uint8_t* const out[4] = {rgb, nullptr, nullptr, nullptr};
    const int outStrides[4] = {stride, 0, 0, 0};
    return sws_scale(m_context, planes, strides, 0, frame.height, out, outStrides) > 0;
}
