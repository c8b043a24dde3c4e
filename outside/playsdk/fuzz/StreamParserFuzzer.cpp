// libFuzzer target for the play library's input: the first byte chooses the size of the pieces in which
// the rest is fed, as a device stream arrives in blocks of any size.
#include "AudioDecoder.h"
#include "StreamParser.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

using namespace velmoplay;

namespace {

void Check(bool condition) {
    if (!condition)
        __builtin_trap();
}

void Drain(StreamParser& parser, size_t inputSize, size_t& taken) {
    MediaUnit unit;
    std::vector<int16_t> pcm;
    while (parser.Next(unit)) {
        Check(!unit.bytes.empty());
        Check(unit.payloadOffset <= unit.bytes.size());
        Check(unit.streamOffset + unit.bytes.size() <= inputSize);
        Check(unit.streamOffset >= taken); // units never overlap
        taken = unit.streamOffset + unit.bytes.size();
        if (!unit.raw)
            Check(unit.header.headerSize + unit.header.payloadSize == unit.bytes.size());
        if (unit.header.kind == FrameKind::Audio)
            AudioDecoder::Decode(unit.header.audioCode, unit.Payload(), unit.PayloadSize(), 65535, pcm);
        pcm.clear();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    const size_t piece = size_t(data[0]) * 16 + 1;
    const uint8_t* stream = data + 1;
    const size_t length = size - 1;
    FrameHeader header;
    FrameHeaderCodec::Read(stream, length, header);

    StreamParser parser(64 * 1024);
    size_t taken = 0;
    for (size_t pos = 0; pos < length; pos += piece) {
        parser.Feed(stream + pos, std::min(piece, length - pos));
        Drain(parser, length, taken);
        Check(parser.Pending() <= length);
    }
    parser.Finish();
    Drain(parser, length, taken);
    return 0;
}
