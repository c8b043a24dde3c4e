#include "FrameScaler.h"

extern "C" {
#include <libswscale/swscale.h>
}

namespace {
// Spare bytes after the scaled planes: the converter reads whole vectors.
constexpr size_t kPadding = 64;
} // namespace

FrameScaler::~FrameScaler() {
    sws_freeContext(m_context);
    sws_freeContext(m_shrink);
}

bool FrameScaler::Scale(const Frame& frame, uint8_t* rgb, int width, int height, int stride, Pixels pixels) {
    if (!frame.luma || !frame.cb || !frame.cr || frame.width < 2 || frame.height < 2 || width < 1 || height < 1)
        return false;
    const uint8_t* planes[4] = {frame.luma, frame.cb, frame.cr, nullptr};
    int strides[4] = {frame.width, frame.width / 2, frame.width / 2, 0};
    int srcWidth = frame.width;
    int srcHeight = frame.height;
    // Shrinking to an even size goes in two vector steps; odd sizes take libswscale's exact scalar path
    // in one pass either way, and enlarging (a single big pane) stays in one pass.
    const bool shrunk =
        width <= frame.width && height <= frame.height && (width < frame.width || height < frame.height);
    if (shrunk && width % 2 == 0 && height % 2 == 0) {
        m_shrink = sws_getCachedContext(m_shrink, frame.width, frame.height, AV_PIX_FMT_YUV420P, width, height,
                                        AV_PIX_FMT_YUV420P, SWS_FAST_BILINEAR, nullptr, nullptr, nullptr);
        if (!m_shrink)
            return false;
        const int chromaWidth = width / 2;
        const int chromaHeight = height / 2;
        const size_t lumaSize = size_t(width) * size_t(height);
        const size_t chromaSize = size_t(chromaWidth) * size_t(chromaHeight);
        m_planes.resize(lumaSize + 2 * chromaSize + kPadding);
        uint8_t* const scaled[4] = {m_planes.data(), m_planes.data() + lumaSize,
                                    m_planes.data() + lumaSize + chromaSize, nullptr};
        const int scaledStrides[4] = {width, chromaWidth, chromaWidth, 0};
        if (sws_scale(m_shrink, planes, strides, 0, frame.height, scaled, scaledStrides) <= 0)
            return false;
        for (int p = 0; p < 3; ++p) {
            planes[p] = scaled[p];
            strides[p] = scaledStrides[p];
        }
        srcWidth = width;
        srcHeight = height;
    }
    const QRect key(srcWidth, srcHeight, width, height);
    // AV_PIX_FMT_RGB32 is a 32-bit word 0xAARRGGBB in the machine's order, as Qt's RGB32; without an
    // alpha plane libswscale writes 0xff there.
    const AVPixelFormat format = pixels == Pixels::Rgb32 ? AV_PIX_FMT_RGB32 : AV_PIX_FMT_RGB24;
    m_context = sws_getCachedContext(m_context, srcWidth, srcHeight, AV_PIX_FMT_YUV420P, width, height, format,
                                     SWS_FAST_BILINEAR, nullptr, nullptr, nullptr);
    if (!m_context) {
        m_contextSizes = QRect();
        return false;
    }
    // A context made anew (even at the address of the one it replaces) starts with default colours.
    if (key != m_contextSizes || pixels != m_contextPixels) {
        m_contextSizes = key;
        m_contextPixels = pixels;
        const int* coefficients = sws_getCoefficients(SWS_CS_ITU601);
        sws_setColorspaceDetails(m_context, coefficients, 0, coefficients, 1, 0, 1 << 16, 1 << 16);
    }
    uint8_t* const out[4] = {rgb, nullptr, nullptr, nullptr};
    const int outStrides[4] = {stride, 0, 0, 0};
    return sws_scale(m_context, planes, strides, 0, srcHeight, out, outStrides) > 0;
}
