// Feeds arbitrary bytes, in arbitrary pieces, to the frame parser and decodes every message it
// yields the way the client and the server read them.
#include "DevsimClient.h"
#include "DevsimFrameParser.h"
#include "DevsimPersonality.h"

#include <cstddef>
#include <cstdint>

using namespace devsim;

static void decode(const Message& m) {
    Reader r(m.payload);
    switch (m.type) {
    case MsgLoginAnswer: {
        r.i32();
        r.u64();
        DeviceDescription d;
        d.read(r);
        break;
    }
    case MsgAnswer: {
        r.u32();
        r.i32();
        std::vector<uint8_t> data = r.bytes();
        Reader files(data);
        uint32_t n = files.u32();
        for (uint32_t i = 0; i < n && files.ok(); ++i) {
            RecordingFile f;
            f.read(files);
        }
        // The same bytes as a personality answer, and as a maker's LAN search answer.
        Reader personality(data);
        MakerPersonality p;
        if (p.read(personality))
            p.deviceChannel(static_cast<int>(n & 0xFF));
        Reader lan(data);
        MakerLanEntry e;
        e.read(lan);
        break;
    }
    case MsgMediaData:
        r.u16();
        r.u32();
        r.u32();
        r.u32();
        break;
    default:
        r.str();
        r.str();
        r.bytes();
        break;
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    DevsimFrameParser parser;
    size_t pos = 0;
    size_t piece = size > 0 ? (data[0] % 17) + 1 : 1;
    while (pos < size) {
        size_t n = std::min(piece, size - pos);
        parser.feed(data + pos, n);
        pos += n;
        Message m;
        DevsimFrameParser::Status st;
        while ((st = parser.next(m)) == DevsimFrameParser::Got)
            decode(m);
        if (st == DevsimFrameParser::Bad)
            break;
    }
    return 0;
}
