// The exported functions of libStreamReaderModule.so over ContainerParser.
#include "StreamReaderModule.h"

#include "ContainerParser.h"

#include <new>

using streamreader::ContainerParser;

namespace {
// The cast is unchecked: handle must be a pointer that STREAM_PARSER_Create returned and that has
// not been destroyed since.
ContainerParser* Parser(void* handle) {
    return static_cast<ContainerParser*>(handle);
}
} // namespace

void* STREAM_PARSER_Create(int reserved1, int reserved2) {
    if (reserved1 != 0 || reserved2 != 0)
        return nullptr;
    // With nothrow, a failed allocation of the parser object gives null instead of an exception
    // crossing the C interface.
    return new (std::nothrow) ContainerParser;
}

void STREAM_PARSER_Destroy(void* parser) {
    // Deleting null does nothing, so a null handle is accepted.
    delete Parser(parser);
}

int STREAM_PARSER_InputData(void* parser, const uint8_t* data, int length) {
    return parser ? Parser(parser)->Input(data, length) : -1;
}

int STREAM_PARSER_Reset(void* parser) {
    if (!parser)
        return -1;
    Parser(parser)->Reset();
    return 0;
}

// The record lives inside the parser, so the caller must not free it.
StreamFrameInfo* STREAM_PARSER_GetNextFrame(void* parser) {
    return parser ? Parser(parser)->Next() : nullptr;
}

StreamFrameInfo* STREAM_PARSER_GetNextKeyFrame(void* parser) {
    return parser ? Parser(parser)->NextKey() : nullptr;
}

int STREAM_PARSER_GetStreamType(void* parser) {
    return parser ? Parser(parser)->StreamType() : STREAM_TYPE_UNKNOWN;
}
