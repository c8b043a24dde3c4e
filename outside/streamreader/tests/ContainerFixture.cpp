/*
 * Builds small, predictable container streams from fixed header fields and counting payload bytes,
 * with ContainerWriter doing the layout, so that tests can state every expected value.
 */
#include "ContainerFixture.h"

namespace streamreader::test {

ContainerHeader Video(bool key) {
    ContainerHeader h;
    h.type = STREAM_FRAME_VIDEO;
    h.subType = key ? STREAM_VIDEO_KEY : STREAM_VIDEO_OTHER;
    h.frameRate = 25;
    h.year = 2013;
    h.month = 5;
    h.day = 7;
    h.hour = 8;
    h.minute = 9;
    h.second = 10;
    h.width = 1280;
    h.height = 720;
    return h;
}

ContainerHeader Audio() {
    ContainerHeader h;
    h.type = STREAM_FRAME_AUDIO;
    h.audioCode = 14;
    h.bitsPerSample = 16;
    h.samplesPerSecond = 8000;
    return h;
}

std::vector<uint8_t> Payload(size_t length, uint8_t first) {
    std::vector<uint8_t> p(length);
    // Values wrap after 255: with first = 1, index 255 holds 0.
    for (size_t i = 0; i < length; ++i)
        p[i] = static_cast<uint8_t>(first + i);
    return p;
}

void Add(std::vector<uint8_t>& out, const ContainerHeader& header, size_t length, uint8_t first) {
    const std::vector<uint8_t> p = Payload(length, first);
    ContainerWriter::Append(out, header, p.data(), p.size());
}

std::vector<uint8_t> TwoKeysAndAudio() {
    // Each frame adds 28 header bytes, so the stream is 128 + 88 + 68 = 284 bytes long.
    std::vector<uint8_t> out;
    Add(out, Video(true), 100, 1);
    Add(out, Video(true), 60, 2);
    Add(out, Audio(), 40, 3);
    return out;
}

} // namespace streamreader::test
