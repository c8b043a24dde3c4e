// The container parser on any bytes, cut into chunks whose sizes the input's first byte chooses,
// with frames taken in between by every way the exports offer.
#include "StreamReaderModule.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

static volatile unsigned g_sink;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    const size_t chunk = 1 + data[0] % 64;
    const uint8_t mode = data[0] / 64;
    ++data;
    --size;
    void* parser = STREAM_PARSER_Create(0, 0);
    unsigned sum = 0;
    for (size_t at = 0; at < size; at += chunk) {
        const size_t length = size - at < chunk ? size - at : chunk;
        if (STREAM_PARSER_InputData(parser, data + at, static_cast<int>(length)) != 0 && mode == 3)
            STREAM_PARSER_Reset(parser);
        for (;;) {
            StreamFrameInfo* frame =
                mode == 1 ? STREAM_PARSER_GetNextKeyFrame(parser) : STREAM_PARSER_GetNextFrame(parser);
            if (!frame)
                break;
            if (frame->frameLength < 0 || frame->frameLength > STREAM_PARSER_MAX_FRAME)
                std::abort();
            for (int i = 0; i < frame->frameLength; ++i) // every byte handed out must be readable
                sum += frame->frameData[i];
            if (mode == 2) // leave the rest for the next input
                break;
        }
        sum += static_cast<unsigned>(STREAM_PARSER_GetStreamType(parser));
    }
    STREAM_PARSER_Destroy(parser);
    g_sink = sum;
    return 0;
}
