#include "PictureWriter.h"

#include "FfmpegLog.h"

#include <algorithm>
#include <cstdio>

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace velmoplay {

namespace {

void PutLe(std::vector<uint8_t>& out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out.push_back(uint8_t(value >> (8 * i)));
}

uint8_t Clamp(int v) {
    return static_cast<uint8_t>(std::clamp(v, 0, 255));
}

} // namespace

bool PictureWriter::WriteFile(const std::vector<uint8_t>& bytes, const std::string& path) {
    if (bytes.empty() || path.empty())
        return false;
    // The picture is written beside its name and renamed into place only when whole: a full or
    // failing disk leaves neither a partial picture nor one that was there before destroyed.
    const std::string part = path + ".part";
    FILE* file = std::fopen(part.c_str(), "wb");
    if (!file)
        return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    if (std::fclose(file) == 0 && written && std::rename(part.c_str(), path.c_str()) == 0)
        return true;
    std::remove(part.c_str());
    return false;
}

bool PictureWriter::WriteBmp(const Picture& picture, const std::string& path) {
    return WriteFile(EncodeBmp(picture), path);
}

bool PictureWriter::WriteJpeg(const Picture& picture, const std::string& path) {
    return WriteFile(EncodeJpeg(picture), path);
}

std::vector<uint8_t> PictureWriter::EncodeBmp(const Picture& picture) {
    std::vector<uint8_t> out;
    if (picture.Empty() || picture.Size() < Picture::SizeFor(picture.width, picture.height))
        return out;
    const uint32_t rowSize = (uint32_t(picture.width) * 3 + 3) & ~3u;
    const uint32_t imageSize = rowSize * uint32_t(picture.height);
    const uint32_t headersSize = 14 + 40;
    out.reserve(headersSize + imageSize);
    out.push_back('B');
    out.push_back('M');
    PutLe(out, headersSize + imageSize, 4);
    PutLe(out, 0, 4);
    PutLe(out, headersSize, 4);
    PutLe(out, 40, 4);
    PutLe(out, uint32_t(picture.width), 4);
    PutLe(out, uint32_t(picture.height), 4);
    PutLe(out, 1, 2);
    PutLe(out, 24, 2);
    PutLe(out, 0, 4); // no compression
    PutLe(out, imageSize, 4);
    PutLe(out, 2835, 4); // 72 dpi
    PutLe(out, 2835, 4);
    PutLe(out, 0, 4);
    PutLe(out, 0, 4);
    out.resize(headersSize + imageSize, 0);
    // Limited-range BT.601 to RGB, rows bottom-up, BGR order.
    for (int y = 0; y < picture.height; ++y) {
        uint8_t* row = out.data() + headersSize + rowSize * uint32_t(picture.height - 1 - y);
        const uint8_t* luma = picture.Luma() + size_t(y) * size_t(picture.width);
        const uint8_t* cb = picture.Cb() + size_t(y / 2) * size_t(picture.width / 2);
        const uint8_t* cr = picture.Cr() + size_t(y / 2) * size_t(picture.width / 2);
        for (int x = 0; x < picture.width; ++x) {
            const int c = 298 * (luma[x] - 16);
            const int d = cb[x / 2] - 128;
            const int e = cr[x / 2] - 128;
            row[3 * x + 0] = Clamp((c + 516 * d + 128) >> 8);
            row[3 * x + 1] = Clamp((c - 100 * d - 208 * e + 128) >> 8);
            row[3 * x + 2] = Clamp((c + 409 * e + 128) >> 8);
        }
    }
    return out;
}

std::vector<uint8_t> PictureWriter::EncodeJpeg(const Picture& picture) {
    std::vector<uint8_t> out;
    if (picture.Empty() || picture.Size() < Picture::SizeFor(picture.width, picture.height))
        return out;
    FfmpegLog::Install();
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MJPEG);
    if (!codec)
        return out;
    AVCodecContext* context = avcodec_alloc_context3(codec);
    AVFrame* frame = av_frame_alloc();
    AVPacket* packet = av_packet_alloc();
    if (context && frame && packet) {
        context->width = picture.width;
        context->height = picture.height;
        context->pix_fmt = AV_PIX_FMT_YUVJ420P;
        context->time_base = AVRational{1, 25};
        context->flags |= AV_CODEC_FLAG_QSCALE;
        context->global_quality = FF_QP2LAMBDA * 3;
        frame->width = picture.width;
        frame->height = picture.height;
        frame->format = AV_PIX_FMT_YUVJ420P;
        frame->quality = context->global_quality;
        if (avcodec_open2(context, codec, nullptr) == 0 && av_frame_get_buffer(frame, 0) == 0) {
            // The decoded picture is limited range; JPEG wants the full range.
            const int widths[3] = {picture.width, picture.width / 2, picture.width / 2};
            const int heights[3] = {picture.height, picture.height / 2, picture.height / 2};
            const uint8_t* planes[3] = {picture.Luma(), picture.Cb(), picture.Cr()};
            for (int p = 0; p < 3; ++p) {
                for (int y = 0; y < heights[p]; ++y) {
                    const uint8_t* src = planes[p] + size_t(y) * size_t(widths[p]);
                    uint8_t* dst = frame->data[p] + size_t(y) * size_t(frame->linesize[p]);
                    for (int x = 0; x < widths[p]; ++x)
                        dst[x] = p == 0 ? Clamp(((src[x] - 16) * 255 + 109) / 219)
                                        : Clamp(((src[x] - 128) * 255 + 112) / 224 + 128);
                }
            }
            if (avcodec_send_frame(context, frame) == 0 && avcodec_send_frame(context, nullptr) == 0 &&
                avcodec_receive_packet(context, packet) == 0)
                out.assign(packet->data, packet->data + packet->size);
        }
    }
    av_packet_free(&packet);
    av_frame_free(&frame);
    avcodec_free_context(&context);
    return out;
}

} // namespace velmoplay
