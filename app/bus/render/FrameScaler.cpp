#include "FrameScaler.h"

extern "C" {
#include <libswscale/swscale.h>
}

#include <cstring>

namespace {
// Spare bytes after the scaled planes and rows: the converter reads and writes whole vectors.
constexpr size_t kPadding = 64;
} // namespace

FrameScaler::~FrameScaler() {
    sws_freeContext(m_context.context);
    sws_freeContext(m_tail.context);
    sws_freeContext(m_shrink.context);
}

SwsContext* FrameScaler::Prepare(Conversion& conversion, int srcWidth, int srcHeight, int width, int height,
                                 int format) {
    const QRect key(srcWidth, srcHeight, width, height);
    if (conversion.context && key == conversion.sizes && format == conversion.format)
        return conversion.context;
    sws_freeContext(conversion.context);
    conversion.context =
        sws_getContext(srcWidth, srcHeight, AV_PIX_FMT_YUV420P, width, height, static_cast<AVPixelFormat>(format),
                       SWS_FAST_BILINEAR, nullptr, nullptr, nullptr);
    conversion.sizes = conversion.context ? key : QRect();
    conversion.format = format;
    if (conversion.context && format != AV_PIX_FMT_YUV420P) {
        const int* coefficients = sws_getCoefficients(SWS_CS_ITU601);
        sws_setColorspaceDetails(conversion.context, coefficients, 0, coefficients, 1, 0, 1 << 16, 1 << 16);
    }
    return conversion.context;
}

SwsContext* FrameScaler::Converter(Conversion& conversion, int srcWidth, int srcHeight, int width, int height,
                                   Pixels pixels) {
    // AV_PIX_FMT_RGB32 is a 32-bit word 0xAARRGGBB in the machine's order, as Qt's RGB32; without an
    // alpha plane libswscale writes 0xff there.
    return Prepare(conversion, srcWidth, srcHeight, width, height,
                   pixels == Pixels::Rgb32 ? AV_PIX_FMT_RGB32 : AV_PIX_FMT_RGB24);
}

bool FrameScaler::Scale(const Frame& frame, uint8_t* rgb, int width, int height, int stride, Pixels pixels) {
    if (!frame.luma || !frame.cb || !frame.cr || frame.width < 2 || frame.height < 2 || width < 1 || height < 1)
        return false;
    const uint8_t* planes[4] = {frame.luma, frame.cb, frame.cr, nullptr};
    int strides[4] = {frame.width, frame.width / 2, frame.width / 2, 0};
    int srcWidth = frame.width;
    int srcHeight = frame.height;
    // Shrinking to an even width goes in two vector steps: the planes are shrunk into a small 4:2:0
    // picture, which is then converted. Odd widths take libswscale's exact scalar path in one pass, and
    // enlarging (a single big pane) stays in one pass.
    const bool shrunk =
        width <= frame.width && height <= frame.height && (width < frame.width || height < frame.height);
    const bool twoSteps = shrunk && width % 2 == 0 && height >= 2;
    if (twoSteps) {
        SwsContext* shrink = Prepare(m_shrink, frame.width, frame.height, width, height, AV_PIX_FMT_YUV420P);
        if (!shrink)
            return false;
        const int chromaWidth = width / 2;
        const int chromaHeight = (height + 1) / 2;
        const size_t lumaSize = size_t(width) * size_t(height);
        const size_t chromaSize = size_t(chromaWidth) * size_t(chromaHeight);
        m_planes.resize(lumaSize + 2 * chromaSize + kPadding);
        uint8_t* const scaled[4] = {m_planes.data(), m_planes.data() + lumaSize,
                                    m_planes.data() + lumaSize + chromaSize, nullptr};
        const int scaledStrides[4] = {width, chromaWidth, chromaWidth, 0};
        if (sws_scale(shrink, planes, strides, 0, frame.height, scaled, scaledStrides) <= 0)
            return false;
        for (int p = 0; p < 3; ++p) {
            planes[p] = scaled[p];
            strides[p] = scaledStrides[p];
        }
        srcWidth = width;
        srcHeight = height;
    }
    uint8_t* const out[4] = {rgb, nullptr, nullptr, nullptr};
    const int outStrides[4] = {stride, 0, 0, 0};
    if (!twoSteps || height % 2 == 0) {
        SwsContext* context = Converter(m_context, srcWidth, srcHeight, width, height, pixels);
        return context && sws_scale(context, planes, strides, 0, srcHeight, out, outStrides) > 0;
    }
    // An odd height: libswscale converts only even heights in its vector code. The rows but the last
    // go straight; the last is converted as a picture of two equal rows, of which one is kept.
    SwsContext* context = Converter(m_context, width, height - 1, width, height - 1, pixels);
    if (!context || sws_scale(context, planes, strides, 0, height - 1, out, outStrides) <= 0)
        return false;
    SwsContext* tail = Converter(m_tail, width, 2, width, 2, pixels);
    if (!tail)
        return false;
    const size_t row = size_t(stride);
    m_tailPixels.resize(2 * row + kPadding);
    m_tailLuma.resize(2 * size_t(width) + kPadding);
    const uint8_t* lastLuma = planes[0] + size_t(height - 1) * size_t(strides[0]);
    std::memcpy(m_tailLuma.data(), lastLuma, size_t(width));
    std::memcpy(m_tailLuma.data() + width, lastLuma, size_t(width));
    const size_t lastChroma = size_t(height - 1) / 2;
    const uint8_t* const tailPlanes[4] = {m_tailLuma.data(), planes[1] + lastChroma * size_t(strides[1]),
                                          planes[2] + lastChroma * size_t(strides[2]), nullptr};
    const int tailStrides[4] = {width, strides[1], strides[2], 0};
    uint8_t* const tailOut[4] = {m_tailPixels.data(), nullptr, nullptr, nullptr};
    if (sws_scale(tail, tailPlanes, tailStrides, 0, 2, tailOut, outStrides) <= 0)
        return false;
    std::memcpy(rgb + size_t(height - 1) * row, m_tailPixels.data(), size_t(width) * size_t(BytesPerPixel(pixels)));
    return true;
}
