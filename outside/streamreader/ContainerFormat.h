// The frame header of the container (laid out in StreamReaderModule.h), read and written in one
// place for the parser and for the container writer.
#pragma once

#include "StreamReaderModule.h"

#include <cstddef>
#include <cstdint>

namespace streamreader {

struct ContainerHeader {
    uint8_t type = 0;
    uint8_t subType = 0;
    uint8_t frameRate = 0;
    uint8_t audioCode = 0;
    uint32_t length = 0;
    uint16_t year = 0;
    uint8_t month = 0, day = 0, hour = 0, minute = 0, second = 0;
    uint8_t bitsPerSample = 0;
    uint16_t width = 0, height = 0;
    uint32_t samplesPerSecond = 0;
};

enum class HeaderCheck { Good, BadMagic, TooLong };

// Reads the STREAM_PARSER_HEADER_SIZE bytes at data.
HeaderCheck ReadHeader(const uint8_t* data, ContainerHeader& header);
// Writes STREAM_PARSER_HEADER_SIZE bytes at out.
void WriteHeader(const ContainerHeader& header, uint8_t* out);

} // namespace streamreader
