/*
 * Makes the streams that the tests feed in and the results they expect back. Encode draws moving
 * pictures and compresses them with libx264; ToPrivate, ToAnnexB and Units turn its packets into
 * the input forms. The reference functions decode such units with libavcodec alone, and Checksum
 * reduces pictures to numbers, the same way for reference pictures and for those FrameSink
 * receives, so the two can be compared. FrameSink's static callbacks record frames, file ends and
 * errors under one mutex and wake the tests waiting on them.
 */
#include "TestStream.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <unistd.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
}

namespace velmoplay::test {

std::vector<EncodedFrame> TestStream::Encode(const StreamShape& shape) {
    av_log_set_level(AV_LOG_ERROR);
    const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
    if (!codec)
        throw std::runtime_error("libx264 encoder missing");
    AVCodecContext* context = avcodec_alloc_context3(codec);
    context->width = shape.width;
    context->height = shape.height;
    context->pix_fmt = AV_PIX_FMT_YUV420P;
    // One tick is one frame, which lets the picture's index serve as its pts.
    context->time_base = AVRational{1, shape.frameRate};
    context->framerate = AVRational{shape.frameRate, 1};
    context->gop_size = shape.keyInterval;
    context->max_b_frames = shape.bFrames;
    context->thread_count = 1;
    if (shape.bitRate > 0) {
        context->bit_rate = shape.bitRate;
        context->rc_max_rate = shape.bitRate;
        // A buffer as large as the bit rate holds one second of the stream at its highest rate.
        context->rc_buffer_size = shape.bitRate;
    }
    // The zerolatency tune is meant for streams without B-frames, so it is left out when the shape
    // asks for them.
    if (shape.bFrames == 0) {
        av_opt_set(context->priv_data, "preset", "ultrafast", 0);
        av_opt_set(context->priv_data, "tune", "zerolatency", 0);
    }
    // Without scene cuts x264 adds no key frames of its own where the picture changes, so they
    // fall on keyInterval unless x264Params changes that.
    const std::string params = "scenecut=0" + (shape.x264Params.empty() ? "" : ":" + shape.x264Params);
    av_opt_set(context->priv_data, "x264-params", params.c_str(), 0);
    if (avcodec_open2(context, codec, nullptr) < 0)
        throw std::runtime_error("cannot open libx264");
    AVFrame* frame = av_frame_alloc();
    frame->width = shape.width;
    frame->height = shape.height;
    frame->format = AV_PIX_FMT_YUV420P;
    av_frame_get_buffer(frame, 0);
    AVPacket* packet = av_packet_alloc();
    std::vector<EncodedFrame> out;
    // A sent picture may yield no packet yet or release several. Packets arrive in decoding order,
    // which differs from pts order when there are B-frames.
    auto drain = [&] {
        while (avcodec_receive_packet(context, packet) == 0) {
            EncodedFrame encoded;
            encoded.data.assign(packet->data, packet->data + packet->size);
            encoded.key = (packet->flags & AV_PKT_FLAG_KEY) != 0;
            encoded.pts = packet->pts;
            out.push_back(std::move(encoded));
            av_packet_unref(packet);
        }
    };
    for (int i = 0; i < shape.frames; ++i) {
        // The encoder may still refer to the previous picture's buffer; drawing into it without
        // this could change a picture not yet encoded.
        av_frame_make_writable(frame);
        // A diagonal ramp that moves, with a bright box crossing the picture; with detail, a fine texture
        // drifting over it.
        for (int y = 0; y < shape.height; ++y) {
            for (int x = 0; x < shape.width; ++x) {
                // The box is 16 by 16 in rows 32 to 47 and moves two columns a frame. At width 320
                // there are 20 columns: frame 3 has it at x 96 to 111, and frame 10 starts over at
                // the left. Widths below 16 would divide by zero.
                const bool box = x / 16 == (i * 2) % (shape.width / 16) && y / 16 == 2;
                int luma = 16 + ((x + y + 4 * i) % 200);
                if (shape.bitRate > 0) {
                    // Unsigned arithmetic wraps, so this gives the same texture on every run.
                    const uint32_t u = uint32_t(x + 3 * i) * 2654435761u ^ uint32_t(y + i) * 40503u;
                    // The ramp of 16 to 215 shrinks to 12 to 161 and the texture adds 0 to 47, so
                    // the sum stays at or below 208 and fits a byte.
                    luma = luma * 3 / 4 + int((u >> 13) % 48);
                }
                // Rows are linesize apart, which can be more than the width.
                frame->data[0][y * frame->linesize[0] + x] = box ? 235 : uint8_t(luma);
            }
        }
        for (int y = 0; y < shape.height / 2; ++y) {
            for (int x = 0; x < shape.width / 2; ++x) {
                frame->data[1][y * frame->linesize[1] + x] = uint8_t(64 + x % 128);
                frame->data[2][y * frame->linesize[2] + x] = uint8_t(64 + y % 128);
            }
        }
        frame->pts = i;
        avcodec_send_frame(context, frame);
        drain();
    }
    // A null picture ends the input and makes the encoder release the packets it was holding back;
    // without it the last frames could be missing.
    avcodec_send_frame(context, nullptr);
    drain();
    av_packet_free(&packet);
    av_frame_free(&frame);
    avcodec_free_context(&context);
    return out;
}

std::vector<uint8_t> TestStream::AudioFrame(uint8_t code, size_t samples, uint8_t value) {
    // One byte per sample: 320 samples make 328 bytes with the header. The length field takes 16
    // bits, so samples must not exceed 65535.
    std::vector<uint8_t> out(8 + samples, value);
    FrameHeaderCodec::WriteAudio(out.data(), code, 2, static_cast<uint16_t>(samples));
    return out;
}

std::vector<uint8_t> TestStream::ToPrivate(const std::vector<EncodedFrame>& frames, const StreamShape& shape,
                                           time_t start, bool withAudio) {
    std::vector<uint8_t> out;
    for (size_t i = 0; i < frames.size(); ++i) {
        const EncodedFrame& frame = frames[i];
        const uint32_t size = static_cast<uint32_t>(frame.data.size());
        if (frame.key) {
            uint8_t header[16];
            // Whole seconds only: at 25 frames a second, frame 30 is stamped start + 1.
            const time_t when = start + time_t(i) / shape.frameRate;
            FrameHeaderCodec::WriteKey(header, shape.width, shape.height, shape.frameRate,
                                       FrameHeaderCodec::FromLocalTime(when), size);
            out.insert(out.end(), header, header + 16);
        } else {
            // Other frames get the short header, which carries the size but no picture shape or
            // time.
            uint8_t header[8];
            FrameHeaderCodec::WriteVideo(header, size);
            out.insert(out.end(), header, header + 8);
        }
        out.insert(out.end(), frame.data.begin(), frame.data.end());
        if (withAudio) {
            const std::vector<uint8_t> audio = AudioFrame(14, 320, 0xD5);
            out.insert(out.end(), audio.begin(), audio.end());
        }
    }
    return out;
}

// Joining is enough, because libx264's packets already carry their start codes here.
std::vector<uint8_t> TestStream::ToAnnexB(const std::vector<EncodedFrame>& frames) {
    std::vector<uint8_t> out;
    for (const EncodedFrame& frame : frames)
        out.insert(out.end(), frame.data.begin(), frame.data.end());
    return out;
}

namespace {

// The picture's three planes, packed as the display callback shows them.
std::vector<uint8_t> PackPlanes(const AVFrame* frame) {
    // Copying row by row drops the padding at the row ends. A 320 by 240 picture gives 76800 + 2 *
    // 19200 = 115200 bytes.
    std::vector<uint8_t> out;
    for (int p = 0; p < 3; ++p) {
        const int w = p == 0 ? frame->width : frame->width / 2;
        const int h = p == 0 ? frame->height : frame->height / 2;
        for (int y = 0; y < h; ++y)
            out.insert(out.end(), frame->data[p] + y * frame->linesize[p], frame->data[p] + y * frame->linesize[p] + w);
    }
    return out;
}

// Decodes the units with libavcodec alone, draining it at the end, and hands every picture to take.
template <typename Take> int DecodeUnits(const std::vector<std::vector<uint8_t>>& units, Take take) {
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
    AVCodecContext* context = avcodec_alloc_context3(codec);
    context->thread_count = 1;
    avcodec_open2(context, codec, nullptr);
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    int errors = 0;
    auto drain = [&] {
        while (avcodec_receive_frame(context, frame) == 0) {
            // The picture is released right after this call, so take has to copy what it wants to
            // keep.
            take(frame);
            av_frame_unref(frame);
        }
    };
    for (const std::vector<uint8_t>& unit : units) {
        // av_new_packet adds the zeroed padding that the decoder may read past the data; the
        // vector has none.
        av_new_packet(packet, static_cast<int>(unit.size()));
        std::memcpy(packet->data, unit.data(), unit.size());
        // A refused unit adds 1 and decoding goes on with the next.
        errors += avcodec_send_packet(context, packet) < 0;
        av_packet_unref(packet);
        drain();
    }
    // Pictures held back for reordering come out only after this end mark.
    avcodec_send_packet(context, nullptr);
    drain();
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&context);
    return errors;
}

} // namespace

// The frame is decoded with nothing before it, so it should be a key frame. The result is empty if
// no picture comes out.
std::vector<uint8_t> TestStream::ReferenceDecode(const EncodedFrame& encoded) {
    std::vector<uint8_t> out;
    DecodeUnits({encoded.data}, [&](const AVFrame* frame) {
        if (out.empty())
            out = PackPlanes(frame);
    });
    return out;
}

std::vector<uint64_t> TestStream::ReferenceChecksums(const std::vector<std::vector<uint8_t>>& units, int* errors) {
    std::vector<uint64_t> out;
    // One checksum per picture, in the order of display, so the list can be shorter than units
    // when some are refused.
    const int refused = DecodeUnits(units, [&](const AVFrame* frame) {
        const std::vector<uint8_t> planes = PackPlanes(frame);
        out.push_back(Checksum(planes.data(), planes.size()));
    });
    if (errors)
        *errors = refused;
    return out;
}

// Each byte is mixed in before the multiplication, which wraps at 64 bits, so the order of the
// bytes counts. Empty data gives the start value.
uint64_t TestStream::Checksum(const uint8_t* data, size_t length) {
    uint64_t hash = 1469598103934665603ull;
    for (size_t i = 0; i < length; ++i)
        hash = (hash ^ data[i]) * 1099511628211ull;
    return hash;
}

std::vector<std::vector<uint8_t>> TestStream::Units(const std::vector<EncodedFrame>& frames) {
    std::vector<std::vector<uint8_t>> units;
    for (const EncodedFrame& frame : frames)
        units.push_back(frame.data);
    return units;
}

std::vector<int> TestStream::KeysInDisplayOrder(const std::vector<EncodedFrame>& frames) {
    std::vector<const EncodedFrame*> order;
    for (const EncodedFrame& frame : frames)
        order.push_back(&frame);
    // Packets with pts 0, 3, 1, 2 are put back to 0, 1, 2, 3, so the flags line up with the
    // pictures as a decoder shows them.
    std::sort(order.begin(), order.end(), [](const EncodedFrame* a, const EncodedFrame* b) { return a->pts < b->pts; });
    std::vector<int> keys;
    for (const EncodedFrame* frame : order)
        keys.push_back(frame->key ? 1 : 0);
    return keys;
}

std::string TestStream::TempPath(const std::string& name) {
    // The process id keeps test programs that run at the same time out of each other's files.
    return "/tmp/velmoplay_test_" + std::to_string(getpid()) + "_" + name;
}

// A file that cannot be opened gives the same empty result as an empty file.
std::vector<uint8_t> TestStream::ReadFile(const std::string& path) {
    std::vector<uint8_t> out;
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return out;
    uint8_t chunk[65536];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof(chunk), file)) > 0)
        out.insert(out.end(), chunk, chunk + got);
    std::fclose(file);
    return out;
}

void FrameSink::OnFrame(int port, const unsigned char* frame, int size, int width, int height, int number, int key,
                        void* user) {
    auto* sink = static_cast<FrameSink*>(user);
    Frame f;
    f.port = port;
    f.size = size;
    f.width = width;
    f.height = height;
    f.number = number;
    f.key = key;
    // Computed before the lock is taken, so a waiting test is not held up by it.
    f.checksum = TestStream::Checksum(frame, size_t(size));
    std::lock_guard<std::mutex> lock(sink->m_mutex);
    // Only the first picture keeps its pixels; later ones are known by their checksum, which keeps
    // long runs small.
    if (sink->m_frames.empty())
        f.data.assign(frame, frame + size);
    sink->m_frames.push_back(std::move(f));
    sink->m_changed.notify_all();
}

void FrameSink::OnFileEnd(int, void* user) {
    auto* sink = static_cast<FrameSink*>(user);
    std::lock_guard<std::mutex> lock(sink->m_mutex);
    // Only the first file end notes the frame count, so frames or file ends that come later cannot
    // change it.
    if (sink->m_fileEnds++ == 0)
        sink->m_framesAtFileEnd = static_cast<int>(sink->m_frames.size());
    sink->m_changed.notify_all();
}

void FrameSink::OnDecodeError(int, int, void* user) {
    auto* sink = static_cast<FrameSink*>(user);
    std::lock_guard<std::mutex> lock(sink->m_mutex);
    ++sink->m_errors;
    sink->m_changed.notify_all();
}

// The predicate runs with m_mutex held and reads the members directly. Calling Frames or Errors
// from it would lock the same mutex twice. False means that 30 seconds passed without the
// condition coming true.
template <typename Pred> bool FrameSink::WaitFor(Pred pred) {
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_changed.wait_for(lock, std::chrono::seconds(30), pred);
}

bool FrameSink::WaitFrames(size_t count) {
    // More frames than count also satisfy this, so an exact number has to be checked afterwards.
    return WaitFor([&] { return m_frames.size() >= count; });
}

bool FrameSink::WaitFileEnd() {
    return WaitFor([&] { return m_fileEnds > 0; });
}

bool FrameSink::WaitErrors(size_t count) {
    return WaitFor([&] { return m_errors >= count; });
}

// Returns a copy, which stays valid while callbacks go on adding frames.
std::vector<FrameSink::Frame> FrameSink::Frames() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_frames;
}

int FrameSink::FramesAtFileEnd() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_framesAtFileEnd;
}

size_t FrameSink::Errors() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_errors;
}

} // namespace velmoplay::test
